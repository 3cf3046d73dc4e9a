# Checks that what names quillmark's licence names LICENSE's, as cmake/copyright.cmake reads it:
# the one licence rpmlint takes for valid (cmake/rpm/rpmlint.toml's ValidLicenses), and the
# documents' "under the MIT licence", wherever it stands, which the README says at least once.
# What --version says of it, the suite checks (command_line_test.cpp).
# Usage: cmake -DSOURCE_DIR=<the sources> -P check-licence.cmake

cmake_minimum_required(VERSION 3.25)
include("${SOURCE_DIR}/cmake/copyright.cmake")

# Reports a problem; the check goes on to find the others, and fails at its end.
function(problem)
  string(JOIN "" text ${ARGN})
  message(SEND_ERROR "${text}")
  set_property(GLOBAL PROPERTY problems TRUE)
endfunction()
quillmark_copyright("${SOURCE_DIR}/LICENSE")

file(STRINGS "${SOURCE_DIR}/cmake/rpm/rpmlint.toml" valid REGEX "^ValidLicenses *=")
if(NOT valid MATCHES "^ValidLicenses *= *\\[ *\"([^\"]*)\" *\\]$")
  problem("cmake/rpm/rpmlint.toml's ValidLicenses is not one licence, as LICENSE's ${QUILLMARK_LICENCE}: ${valid}")
elseif(NOT CMAKE_MATCH_1 STREQUAL QUILLMARK_LICENCE)
  problem("cmake/rpm/rpmlint.toml's ValidLicenses is ${CMAKE_MATCH_1}, but LICENSE is ${QUILLMARK_LICENCE}")
endif()

set(said "")
foreach(document IN ITEMS README.md BUILDING.md CONTRIBUTING.md doc/install.md bench/README.md)
  file(READ "${SOURCE_DIR}/${document}" text)
  string(REGEX REPLACE "[ \n]+" " " text "${text}")
  string(REGEX MATCHALL "under the [^ ]+ licen[cs]e" found "${text}")
  foreach(phrase IN LISTS found)
    list(APPEND said "${document}")
    if(NOT phrase STREQUAL "under the ${QUILLMARK_LICENCE} licence")
      problem("${document} says \"${phrase}\", but LICENSE is ${QUILLMARK_LICENCE}: "
              "\"under the ${QUILLMARK_LICENCE} licence\"")
    endif()
  endforeach()
endforeach()
if(NOT "README.md" IN_LIST said)
  problem("README.md never says \"under the ${QUILLMARK_LICENCE} licence\", LICENSE's licence")
endif()

get_property(problems GLOBAL PROPERTY problems)
if(NOT problems)
  message(STATUS "cmake/rpm/rpmlint.toml and the documents name LICENSE's licence, ${QUILLMARK_LICENCE}")
endif()
