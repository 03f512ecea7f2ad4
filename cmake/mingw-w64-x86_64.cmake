# Cross build for 64-bit Windows with Debian's MinGW-w64 (the posix thread
# model, which std::thread and friends need). The programs and tests run
# under Wine through the cross-compiling emulator, so ctest drives them as on
# Linux.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(tinMingwPrefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${tinMingwPrefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tinMingwPrefix}-g++-posix)
set(CMAKE_RC_COMPILER ${tinMingwPrefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${tinMingwPrefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Each .exe stands alone: libstdc++, libgcc and winpthread linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(TIN_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TIN_WINE})
