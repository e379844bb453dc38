# Shared by the mingw-w64 toolchain files: TARMOLIN_MINGW_TRIPLE and
# TARMOLIN_WINE_ARCH are set by the file that includes this one.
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
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${TARMOLIN_TOOLCHAIN_ROOT}/scripts/wine-env.sh ${TARMOLIN_WINE_ARCH} ${CMAKE_BINARY_DIR}/wine-prefix)
