# Checks that the documents count the targets as the tables do, wherever the count stands and
# however its lines break: the cross workflows, one for each target of cmake/targets.txt that runs
# under qemu ("the nine cross workflows"), and the glibc builds, one for each target that
# cmake/inputs.txt pins no libc6-dev of the pinned version for, as cmake/glibc.cmake decides ("the
# five glibc builds"). Each count must be said at least once, so that a phrase rewritten is not
# passed over unseen.
# Usage: cmake -DSOURCE_DIR=<the sources> -P check-counts.cmake

cmake_minimum_required(VERSION 3.25)
include("${SOURCE_DIR}/cmake/targets.cmake")
include("${SOURCE_DIR}/cmake/inputs.cmake")

# Reports a problem; the check goes on to find the others, and fails at its end.
function(problem)
  string(JOIN "" text ${ARGN})
  message(SEND_ERROR "${text}")
  set_property(GLOBAL PROPERTY problems TRUE)
endfunction()

quillmark_table_column("${SOURCE_DIR}/cmake/inputs.txt" file pinned)
set(source "${pinned}")
list(FILTER source INCLUDE REGEX "^glibc-source_[^_]+_all\\.deb$")
string(REGEX REPLACE "^glibc-source_([^_]+)_all\\.deb$" "\\1" version "${source}")

set(cross 0)
set(built 0)
quillmark_targets(architectures)
foreach(architecture IN LISTS architectures)
  quillmark_target(debian ${architecture})
  if(NOT QUILLMARK_TARGET_QEMU STREQUAL "-")
    math(EXPR cross "${cross} + 1")
  endif()
  if(NOT "libc6-dev_${version}_${architecture}.deb" IN_LIST pinned)
    math(EXPR built "${built} + 1")
  endif()
endforeach()

# Each phrase that gives a count: what it counts, and the pattern of its words in lower case,
# whose one group is the count, in words or in digits.
set(phrases
    "cross|([a-z0-9]+) cross workflows"
    "cross|([a-z0-9]+) cross targets"
    "built|([a-z0-9]+) glibc builds"
    "built|([a-z0-9]+) architectures of `cmake/inputs\\.txt` that get no `libc6-dev`"
    "built|the ([a-z0-9]+) take")
set(words one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen
          sixteen seventeen eighteen nineteen twenty)
set(said_cross "")
set(said_built "")
foreach(document IN ITEMS README.md BUILDING.md CONTRIBUTING.md doc/install.md bench/README.md)
  file(READ "${SOURCE_DIR}/${document}" text)
  string(TOLOWER "${text}" text)
  string(REGEX REPLACE "[ \n]+" " " text "${text}")
  foreach(phrase IN LISTS phrases)
    string(REPLACE "|" ";" phrase "${phrase}")
    list(GET phrase 0 kind)
    list(GET phrase 1 pattern)
    string(REGEX MATCHALL "${pattern}" found "${text}")
    foreach(match IN LISTS found)
      string(REGEX MATCH "${pattern}" match "${match}")
      set(count "${CMAKE_MATCH_1}")
      list(FIND words "${count}" at)
      if(at GREATER_EQUAL 0)
        math(EXPR count "${at} + 1")
      elseif(NOT count MATCHES "^[0-9]+$")
        # "the glibc builds": no count.
        continue()
      endif()
      list(APPEND said_${kind} "${document}")
      if(NOT count EQUAL ${kind})
        problem("${document} says \"${match}\", but the tables give ${${kind}} "
                "(cmake/targets.txt, cmake/inputs.txt)")
      endif()
    endforeach()
  endforeach()
endforeach()
set(cross_name "cross workflows")
set(built_name "glibc builds")
foreach(kind IN ITEMS cross built)
  if(NOT said_${kind})
    set(known "${phrases}")
    list(FILTER known INCLUDE REGEX "^${kind}\\|")
    list(TRANSFORM known REPLACE "^${kind}\\|" "")
    list(JOIN known "\", \"" known)
    problem("no document counts the ${${kind}_name} in words this check knows: \"${known}\"")
  endif()
endforeach()

get_property(problems GLOBAL PROPERTY problems)
if(NOT problems)
  message(STATUS "the documents count ${cross} cross workflows and ${built} glibc builds, as the tables do")
endif()
