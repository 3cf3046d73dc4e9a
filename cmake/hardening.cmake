# The hardening of a Debian package, on with QUILLMARK_HARDENING (the package preset), for the
# program (which links quillmark-hardening). It is what dpkg-buildflags gives on Debian 12 under
# hardening=+all (the stack protector, _FORTIFY_SOURCE=2, format-security errors, -z relro and
# -z now), a file-prefix map so that no build path enters the binary, stack-clash protection,
# which newer dpkg adds, and PIE, which Debian's GCC makes by default. Not control-flow
# protection: Debian 12's C start-up files are not built for it, so the linker would drop the
# mark from the program whatever its own objects say.

option(QUILLMARK_HARDENING "Build the program with the hardening of a Debian package" OFF)

add_library(quillmark-hardening INTERFACE)
if(QUILLMARK_HARDENING)
  # Each flag only where the compiler takes it for the target.
  include(CheckCXXCompilerFlag)
  foreach(flag IN ITEMS -fstack-protector-strong -fstack-clash-protection)
    string(MAKE_C_IDENTIFIER "QUILLMARK_HAS${flag}" accepted)
    check_cxx_compiler_flag(${flag} ${accepted})
    if(${accepted})
      target_compile_options(quillmark-hardening INTERFACE ${flag})
    endif()
  endforeach()
  target_compile_options(
    quillmark-hardening
    INTERFACE -Wformat
              -Werror=format-security
              -Wdate-time
              "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
              -fPIE)
  target_compile_definitions(quillmark-hardening INTERFACE _FORTIFY_SOURCE=2)
  target_link_options(quillmark-hardening INTERFACE -pie LINKER:-z,relro LINKER:-z,now)
endif()
