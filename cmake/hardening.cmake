# Release and package builds of the Linux program are hardened as Debian
# hardens its own packages: the flags dpkg-buildflags gives with every
# hardening feature on (stack protector, _FORTIFY_SOURCE, read-only
# relocations, immediate binding; PIE is the compiler's default). Newer dpkg
# (1.22) also gives stack clash protection and x86 control-flow protection
# (CET); where the dpkg at hand does not, they are added here. Not for a
# Debug build (_FORTIFY_SOURCE needs optimisation), the sanitizer build, or
# a cross build.
option(TARMOLIN_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)" ON)
if(NOT TARMOLIN_HARDENING OR TARMOLIN_SANITIZE OR CMAKE_CROSSCOMPILING
   OR NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  return()
endif()
find_program(TARMOLIN_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT TARMOLIN_DPKG_BUILDFLAGS)
  message(WARNING "dpkg-buildflags not found (package dpkg-dev): the build is not hardened")
  return()
endif()
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${TARMOLIN_DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(tarmolin_${kind} ${flags})
endforeach()
add_compile_options(${tarmolin_CPPFLAGS} ${tarmolin_CXXFLAGS})
add_link_options(${tarmolin_LDFLAGS})

include(CheckCXXCompilerFlag)
foreach(flag -fstack-clash-protection -fcf-protection)
  if(NOT flag IN_LIST tarmolin_CXXFLAGS AND NOT "${tarmolin_CXXFLAGS}" MATCHES "${flag}=")
    string(MAKE_C_IDENTIFIER "TARMOLIN_HAS${flag}" has)
    check_cxx_compiler_flag(${flag} ${has})
    if(${has})
      add_compile_options(${flag})
    endif()
  endif()
endforeach()
message(STATUS "Hardened with dpkg-buildflags: ${tarmolin_CPPFLAGS} ${tarmolin_CXXFLAGS} ${tarmolin_LDFLAGS}")
