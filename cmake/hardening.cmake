# The hardening of a Debian package, on with QUILLMARK_HARDENING (the package and linux-<arch>
# presets), for the program (which links quillmark-hardening). Its flags are those that
# dpkg-buildflags gives under hardening=+all for the target's architecture, read from it when the
# build is configured, but for its -g and -O2, which are the build type's to choose, and its map
# of the directory it runs in, which is replaced by one of the source directory, so that no build
# path enters the binary. Beside them, where the compiler takes them: stack-clash protection,
# which newer dpkg adds, and PIE, which Debian's GCC makes by default. Not control-flow
# protection, unless dpkg gives it: Debian 12's C start-up files are not built for it, so the
# linker would drop the mark from the program whatever its own objects say.

option(QUILLMARK_HARDENING "Build the program with the hardening of a Debian package" OFF)

add_library(quillmark-hardening INTERFACE)
if(QUILLMARK_HARDENING)
  find_program(QUILLMARK_DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT QUILLMARK_DPKG_BUILDFLAGS)
    message(FATAL_ERROR "QUILLMARK_HARDENING takes Debian's hardening flags from dpkg-buildflags, "
                        "which is not installed (apt-get install dpkg-dev)")
  endif()
  # A cross toolchain file names the target's architecture; otherwise it is this machine's.
  set(host_architecture "")
  if(QUILLMARK_DEBIAN_ARCHITECTURE)
    set(host_architecture "DEB_HOST_ARCH=${QUILLMARK_DEBIAN_ARCHITECTURE}")
  endif()
  foreach(kind IN ITEMS CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${host_architecture}
              "${QUILLMARK_DPKG_BUILDFLAGS}" --get ${kind}
      OUTPUT_VARIABLE flags
      OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^(-g|-O[0-9sgz]?|-ffile-prefix-map=.*|-fdebug-prefix-map=.*)$")
    set(dpkg_${kind} "${flags}")
  endforeach()
  message(STATUS "Debian's hardening, from dpkg-buildflags: ${dpkg_CPPFLAGS} ${dpkg_CXXFLAGS} ${dpkg_LDFLAGS}")

  set(compile_flags ${dpkg_CPPFLAGS} ${dpkg_CXXFLAGS})
  include(CheckCXXCompilerFlag)
  foreach(flag IN ITEMS -fstack-clash-protection)
    string(MAKE_C_IDENTIFIER "QUILLMARK_HAS${flag}" accepted)
    check_cxx_compiler_flag(${flag} ${accepted})
    if(${accepted} AND NOT flag IN_LIST compile_flags)
      list(APPEND compile_flags ${flag})
    endif()
  endforeach()
  target_compile_options(quillmark-hardening INTERFACE ${compile_flags}
                                                       "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=." -fPIE)
  target_link_options(quillmark-hardening INTERFACE -pie ${dpkg_LDFLAGS})
endif()
