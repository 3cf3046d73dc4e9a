# Choices that every object file and every link of the tree must share, GoogleTest's included when
# it is built here: the C++ standard library, and the sanitizers. Each is a cache variable of its
# own, set by a preset or by hand, and empty by default.

set(QUILLMARK_CXX_STDLIB "" CACHE STRING "The C++ standard library: empty for the compiler's own, or libc++")
set_property(CACHE QUILLMARK_CXX_STDLIB PROPERTY STRINGS "" libc++)
if(QUILLMARK_CXX_STDLIB STREQUAL "libc++")
  add_compile_options(-stdlib=libc++)
  add_link_options(-stdlib=libc++)
elseif(NOT QUILLMARK_CXX_STDLIB STREQUAL "")
  message(FATAL_ERROR "QUILLMARK_CXX_STDLIB is \"${QUILLMARK_CXX_STDLIB}\": it may be empty or libc++")
endif()

set(QUILLMARK_SANITIZERS "" CACHE STRING "Sanitizers to build with, as -fsanitize takes them (address,undefined)")
if(QUILLMARK_SANITIZERS)
  # Any finding ends the run, so that a test fails on it.
  add_compile_options(-fsanitize=${QUILLMARK_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${QUILLMARK_SANITIZERS})
endif()
