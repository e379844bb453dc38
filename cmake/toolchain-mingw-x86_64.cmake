# Cross-compiling for Windows (x86_64) with mingw-w64; tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARMOLIN_MINGW_TRIPLE x86_64-w64-mingw32)
# The POSIX thread model: GoogleTest needs std::mutex, which the win32
# model of this GCC lacks. winpthread is linked in statically below.
set(CMAKE_C_COMPILER ${TARMOLIN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARMOLIN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TARMOLIN_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TARMOLIN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's own runtime linked in: the program imports system DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine in a prefix of this build's own.
get_filename_component(TARMOLIN_TOOLCHAIN_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(TARMOLIN_WINE_ARCH win64)
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${TARMOLIN_TOOLCHAIN_ROOT}/scripts/wine-env.sh win64 ${CMAKE_BINARY_DIR}/wine-prefix)
