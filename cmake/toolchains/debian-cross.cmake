# Cross-compiles for Linux on another architecture with Debian's cross compilers
# (g++-<triplet>), and runs what it builds under qemu-user (qemu-<arch>, from qemu-user) where
# that is installed, as the emulator CMake runs target programs with. The target is the cache
# variable QUILLMARK_TARGET_TRIPLET, a cross target's triplet in cmake/targets.txt; the rest
# follows from its row.

set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUILLMARK_TARGET_TRIPLET)
include("${CMAKE_CURRENT_LIST_DIR}/../targets.cmake")
quillmark_target(triplet "${QUILLMARK_TARGET_TRIPLET}")
if(NOT QUILLMARK_TARGET_FOUND OR QUILLMARK_TARGET_QEMU STREQUAL "-")
  message(FATAL_ERROR "QUILLMARK_TARGET_TRIPLET is \"${QUILLMARK_TARGET_TRIPLET}\": it must be "
                      "the triplet of a cross target in cmake/targets.txt")
endif()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${QUILLMARK_TARGET_PROCESSOR})
set(CMAKE_CXX_COMPILER ${QUILLMARK_TARGET_TRIPLET}-g++)
set(QUILLMARK_DEBIAN_ARCHITECTURE ${QUILLMARK_TARGET_DEBIAN})

set(CMAKE_FIND_ROOT_PATH /usr/${QUILLMARK_TARGET_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The guest's libraries are the cross toolchain's alone: -L gives its loader /usr/<triplet> for
# a root, and LD_LIBRARY_PATH keeps it from the host's ld.so.cache, which names the host's own
# multiarch copies of the same libraries (installed for dpkg-shlibdeps), another build of them.
find_program(QUILLMARK_QEMU qemu-${QUILLMARK_TARGET_QEMU})
if(QUILLMARK_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${QUILLMARK_QEMU}" -L "/usr/${QUILLMARK_TARGET_TRIPLET}" -E
                                    "LD_LIBRARY_PATH=/usr/${QUILLMARK_TARGET_TRIPLET}/lib")
endif()
