# Fetches every file the build takes from outside the repository and the installed packages, as
# cmake/inputs.txt pins them, into the inputs folder: `cmake -P cmake/fetch.cmake`, from the top
# of a checkout or anywhere (the folder: QUILLMARK_INPUTS, or build/inputs). A file already there
# with its pinned sum is kept; any other is fetched again, from its address in Debian's archive,
# or failing that from snapshot.debian.org, which keeps every file Debian has published. Each
# file must have its pinned SHA-256, and the SHA-1 its snapshot address names. After it the build
# needs no network.

cmake_minimum_required(VERSION 3.25)
file(REAL_PATH "${CMAKE_CURRENT_LIST_DIR}/.." source)
include("${CMAKE_CURRENT_LIST_DIR}/inputs.cmake")
quillmark_inputs_folder(folder "${source}")
quillmark_inputs(rows)
file(MAKE_DIRECTORY "${folder}")

set(fetched 0)
set(kept 0)
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 file)
  list(GET fields 1 sum)
  list(GET fields 2 url)
  list(GET fields 3 snapshot)
  quillmark_fetch_input(from "${folder}" "${file}" "${sum}" "${url}" "${snapshot}")
  if(NOT from)
    # Begun with a space, CMake prints it as it is: one line, unwrapped.
    message(FATAL_ERROR " fetch: no address serves ${file} with its pinned SHA-256: ${from_FAILURES}. "
                        "Debian's archive keeps only its current versions, and snapshot.debian.org every "
                        "one: check the network; for a new release, `cmake -P cmake/update-inputs.cmake` "
                        "pins the current ones")
  elseif(from STREQUAL "kept")
    math(EXPR kept "${kept} + 1")
  else()
    math(EXPR fetched "${fetched} + 1")
  endif()
  # The list's snapshot address is the one a rebuild in years relies on: it must be the file's.
  string(REGEX REPLACE "^.*/file/" "" sha1 "${snapshot}")
  file(SHA1 "${folder}/${file}" actual)
  if(NOT actual STREQUAL sha1)
    message(FATAL_ERROR " fetch: ${file} has the SHA-1 ${actual}, but cmake/inputs.txt gives it the "
                        "snapshot address ${snapshot}: its address is https://snapshot.debian.org/file/${actual}")
  endif()
endforeach()
message(STATUS "fetch: ${fetched} files fetched and ${kept} kept in ${folder}, each with the SHA-256 "
               "cmake/inputs.txt pins and the SHA-1 of its snapshot address")
