# Fetches every file the build takes from outside the repository and the installed packages, as
# cmake/inputs.txt pins them, into the inputs folder: `cmake -P cmake/fetch.cmake`, from the top
# of a checkout or anywhere (the folder: QUILLMARK_INPUTS, or build/inputs). A file already there
# with its pinned sum is kept; any other is fetched again. After it the build needs no network.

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
  set(path "${folder}/${file}")
  if(EXISTS "${path}")
    file(SHA256 "${path}" actual)
    if(actual STREQUAL sum)
      math(EXPR kept "${kept} + 1")
      continue()
    endif()
  endif()
  message(STATUS "fetch: ${url}")
  # Into a file of its own first, so that no half-fetched file ever has the pinned name.
  file(DOWNLOAD "${url}" "${path}.part" STATUS status TIMEOUT 600)
  list(GET status 0 code)
  if(NOT code EQUAL 0)
    file(REMOVE "${path}.part")
    list(GET status 1 reason)
    # Begun with a space, CMake prints it as it is: one line, unwrapped.
    message(FATAL_ERROR " fetch: ${url}: ${reason}. Debian's archive keeps only its current versions: "
                        "when this one has left it, `cmake -P cmake/update-inputs.cmake` pins the "
                        "current ones (and that makes a new release)")
  endif()
  file(SHA256 "${path}.part" actual)
  if(NOT actual STREQUAL sum)
    file(REMOVE "${path}.part")
    message(FATAL_ERROR " fetch: ${url} has the SHA-256 ${actual}, not the ${sum} cmake/inputs.txt pins")
  endif()
  file(RENAME "${path}.part" "${path}")
  math(EXPR fetched "${fetched} + 1")
endforeach()
message(STATUS "fetch: ${fetched} files fetched and ${kept} kept in ${folder}, each with the SHA-256 cmake/inputs.txt pins")
