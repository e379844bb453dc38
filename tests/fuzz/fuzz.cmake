# The fuzz targets are built by clang with libFuzzer, in a build of their
# own (fuzz/ in this build folder) made along with this one, and each run
# for a minute by the tests fuzz_ico (the icon head and the icon read back)
# and fuzz_sni (calls to the tray item and its menu): any crash or memory
# error fails them. Left out where clang or its libFuzzer runtime is
# missing, and from the sanitizer build (this build runs them already).
find_program(TARMOLIN_CLANGXX NAMES clang++ clang++-14)
set(fuzzer_runtime "")
if(TARMOLIN_CLANGXX)
  execute_process(COMMAND ${TARMOLIN_CLANGXX} -print-file-name=libclang_rt.fuzzer-${CMAKE_SYSTEM_PROCESSOR}.a
    OUTPUT_VARIABLE fuzzer_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
if(NOT TARMOLIN_CLANGXX OR NOT IS_ABSOLUTE "${fuzzer_runtime}" OR NOT EXISTS "${fuzzer_runtime}" OR TARMOLIN_SANITIZE)
  message(STATUS "Fuzz target left out (needs clang and libFuzzer: packages clang, libclang-rt-14-dev)")
  return()
endif()
include(ExternalProject)
ExternalProject_Add(tarmolin_fuzz_build
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz
  CMAKE_GENERATOR ${CMAKE_GENERATOR}
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${TARMOLIN_CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
             -DTARMOLIN_FUZZ=ON -DTARMOLIN_TESTS=OFF -DTARMOLIN_WERROR=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target ico_fuzz sni_fuzz
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)
add_test(NAME fuzz_ico
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/run.sh ${CMAKE_BINARY_DIR}/fuzz/tests/fuzz/ico_fuzz
          ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus ${CMAKE_BINARY_DIR}/fuzz/work 60)
set_tests_properties(fuzz_ico PROPERTIES TIMEOUT 180 LABELS fuzz SKIP_RETURN_CODE 77)
add_test(NAME fuzz_sni
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/run.sh ${CMAKE_BINARY_DIR}/fuzz/tests/fuzz/sni_fuzz
          ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus-sni ${CMAKE_BINARY_DIR}/fuzz/work-sni 60)
set_tests_properties(fuzz_sni PROPERTIES TIMEOUT 180 LABELS fuzz SKIP_RETURN_CODE 77)
