# Makes the source archive of the commit checked out: `cmake -DVERSION=<version> -DDIST=<folder>
# -P cmake/source-archive.cmake` writes <folder>/quillmark-<version>.tar.gz. It holds the
# commit's tracked files under quillmark-<version>/, times and owners from git, and beside them
# the commit's SOURCE_DATE_EPOCH in a file of that name (cmake/package-time.cmake), so that the
# same commit gives the same bytes, and the archive, built without git, the same packages.

cmake_minimum_required(VERSION 3.25)
get_filename_component(source "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
foreach(variable IN ITEMS VERSION DIST)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "source-archive.cmake: ${variable} is not set")
  endif()
endforeach()

set(CPACK_QUILLMARK_SOURCE_DIR "${source}")
include("${CMAKE_CURRENT_LIST_DIR}/package-time.cmake")
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  message(FATAL_ERROR "source-archive.cmake: ${source} gives no SOURCE_DATE_EPOCH")
endif()

set(name "quillmark-${VERSION}")
execute_process(
  COMMAND git -C "${source}" archive --format=tar "--prefix=${name}/"
          "--add-virtual-file=${name}/${quillmark_source_date_file}:$ENV{SOURCE_DATE_EPOCH}\n" HEAD
  COMMAND gzip -9n
  OUTPUT_FILE "${DIST}/${name}.tar.gz"
  COMMAND_ERROR_IS_FATAL ANY)
