# The developer's checks, on with QUILLMARK_DEVELOPER_MODE: the warning set and libstdc++'s
# assertions, for the project's own targets (which link quillmark-developer-mode) and no others.
# Off, as in a packager's build, the target adds nothing. Whether warnings are errors is the
# standard CMAKE_COMPILE_WARNING_AS_ERROR.

option(QUILLMARK_DEVELOPER_MODE "Build the project's own code with its warning set and libstdc++'s assertions" OFF)

add_library(quillmark-developer-mode INTERFACE)
if(QUILLMARK_DEVELOPER_MODE)
  target_compile_options(
    quillmark-developer-mode
    INTERFACE -Wall
              -Wextra
              -Wpedantic
              -Wconversion
              -Wsign-conversion
              -Wshadow
              -Wcast-qual
              -Wformat=2
              -Wundef
              -Wold-style-cast
              -Wnon-virtual-dtor
              -Woverloaded-virtual
              -Wnull-dereference
              -Wimplicit-fallthrough)
  # Not a warning: libstdc++ checks its preconditions (an index in range, say) at run time.
  target_compile_definitions(quillmark-developer-mode INTERFACE _GLIBCXX_ASSERTIONS)
endif()

# The level of _FORTIFY_SOURCE for the project's own targets, in place of any the compiler sets
# by itself; empty leaves the compiler's. It needs an optimised build.
set(QUILLMARK_FORTIFY_SOURCE "" CACHE STRING "_FORTIFY_SOURCE's level for the project's own code (empty: the compiler's default)")
if(QUILLMARK_FORTIFY_SOURCE)
  target_compile_options(quillmark-developer-mode INTERFACE -U_FORTIFY_SOURCE
                                                            "-D_FORTIFY_SOURCE=${QUILLMARK_FORTIFY_SOURCE}")
endif()
