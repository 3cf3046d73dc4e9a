# Loaded before project(): a build tree inside the source tree would mix build output with the
# sources, so refuse it early.

if(CMAKE_SOURCE_DIR STREQUAL CMAKE_BINARY_DIR)
  message(
    FATAL_ERROR
      "In-source builds are not supported. Choose a build directory, for example:\n"
      "  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release\n"
      "and remove CMakeCache.txt and CMakeFiles/ from the source directory.")
endif()
