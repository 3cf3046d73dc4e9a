# Cross-compiles for 64-bit Windows with MinGW-w64 (Debian's g++-mingw-w64-x86-64), in its win32
# thread model: the program starts no thread, and the posix model would link winpthreads into
# the .exe for nothing. Programs are linked statically, so that an .exe needs none of the
# compiler's DLLs beside it, and run under Wine where it is installed (wine64), as the emulator
# CMake runs target programs with.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triplet}-gcc-win32)
set(CMAKE_CXX_COMPILER ${triplet}-g++-win32)
set(CMAKE_RC_COMPILER ${triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Debian keeps wine64 out of PATH unless the wine package is installed too.
find_program(QUILLMARK_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(QUILLMARK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${QUILLMARK_WINE}")
endif()
