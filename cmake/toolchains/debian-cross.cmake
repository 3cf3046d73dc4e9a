# Cross-compiles for Linux on another architecture with Debian's cross compilers
# (g++-<triplet>), and runs what it builds under qemu-user (qemu-<arch>, from qemu-user) where
# that is installed, as the emulator CMake runs target programs with. The target is the cache
# variable QUILLMARK_TARGET_TRIPLET, one of Debian's cross triplets below; the rest follows
# from it.

set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUILLMARK_TARGET_TRIPLET)
# triplet, CMake's processor, qemu's name, Debian's architecture
set(targets
    "aarch64-linux-gnu|aarch64|aarch64|arm64"
    "arm-linux-gnueabi|arm|arm|armel"
    "arm-linux-gnueabihf|arm|arm|armhf"
    "i686-linux-gnu|i686|i386|i386"
    "mips64el-linux-gnuabi64|mips64|mips64el|mips64el"
    "mipsel-linux-gnu|mips|mipsel|mipsel"
    "powerpc64le-linux-gnu|ppc64le|ppc64le|ppc64el"
    "riscv64-linux-gnu|riscv64|riscv64|riscv64"
    "s390x-linux-gnu|s390x|s390x|s390x")
set(target "")
foreach(entry IN LISTS targets)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 triplet)
  if(triplet STREQUAL QUILLMARK_TARGET_TRIPLET)
    set(target "${fields}")
  endif()
endforeach()
if(NOT target)
  message(FATAL_ERROR "QUILLMARK_TARGET_TRIPLET is \"${QUILLMARK_TARGET_TRIPLET}\": it must be "
                      "one of Debian's cross triplets: ${targets}")
endif()
list(GET target 1 processor)
list(GET target 2 qemu)
list(GET target 3 debian_architecture)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${processor})
set(CMAKE_CXX_COMPILER ${QUILLMARK_TARGET_TRIPLET}-g++)
set(QUILLMARK_DEBIAN_ARCHITECTURE ${debian_architecture})

set(CMAKE_FIND_ROOT_PATH /usr/${QUILLMARK_TARGET_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The guest's libraries are the cross toolchain's alone: -L gives its loader /usr/<triplet> for
# a root, and LD_LIBRARY_PATH keeps it from the host's ld.so.cache, which names the host's own
# multiarch copies of the same libraries (installed for dpkg-shlibdeps), another build of them.
find_program(QUILLMARK_QEMU qemu-${qemu})
if(QUILLMARK_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${QUILLMARK_QEMU}" -L "/usr/${QUILLMARK_TARGET_TRIPLET}" -E
                                    "LD_LIBRARY_PATH=/usr/${QUILLMARK_TARGET_TRIPLET}/lib")
endif()
