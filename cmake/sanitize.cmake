# The sanitizer build (cmake -DTARMOLIN_SANITIZE=ON): AddressSanitizer (with
# LeakSanitizer) and UndefinedBehaviorSanitizer on everything built, and the
# one place that says how its tests run. scripts/test.sh builds it in
# build-asan and fails on any report.
add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                    -fno-sanitize-recover=all)
add_link_options(-fsanitize=address,undefined)

# Each report is also written to a file here, so one in a program that an
# end-to-end test started (whose own exit status a test may not see) still
# fails the run.
set(TARMOLIN_SANITIZER_REPORTS ${CMAKE_BINARY_DIR}/sanitizer-reports)
file(MAKE_DIRECTORY ${TARMOLIN_SANITIZER_REPORTS})
set(TARMOLIN_TEST_ENV
  # verify_asan_link_order=0: tests that preload libfaketime put it before
  # the ASan runtime, which is harmless (it wraps only the clock calls).
  "ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:verify_asan_link_order=0:log_path=${TARMOLIN_SANITIZER_REPORTS}/asan"
  "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:log_path=${TARMOLIN_SANITIZER_REPORTS}/ubsan"
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
