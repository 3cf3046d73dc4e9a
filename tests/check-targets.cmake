# Checks that what names the Linux targets follows the table, cmake/targets.txt, so that a row
# added there fails here until the rest has it: the linux-<arch> presets are what
# cmake/write-presets.cmake writes from it and are the workflows CMake lists, the release table of
# BUILDING.md lists exactly its architectures, cmake/debian-releases.txt has each release it names,
# and cmake/inputs.txt pins what each target's static program is built from, and nothing else.
# Usage: cmake -DSOURCE_DIR=<the sources> -DWORK_DIR=<a scratch directory> -P check-targets.cmake

cmake_minimum_required(VERSION 3.25)
include("${SOURCE_DIR}/cmake/targets.cmake")

# Reports a problem; the check goes on to find the others, and fails at its end.
function(problem)
  string(JOIN "" text ${ARGN})
  message(SEND_ERROR "${text}")
  set_property(GLOBAL PROPERTY problems TRUE)
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" "-DOUTPUT=${WORK_DIR}/linux.json" -P
                        "${SOURCE_DIR}/cmake/write-presets.cmake" COMMAND_ERROR_IS_FATAL ANY)
file(READ "${WORK_DIR}/linux.json" written)
file(READ "${SOURCE_DIR}/cmake/presets/linux.json" committed)
if(NOT written STREQUAL committed)
  problem("cmake/presets/linux.json is not what `cmake -P cmake/write-presets.cmake` "
          "writes from cmake/targets.txt; run it")
endif()

# The workflows CMake reads from the presets, against the table's release presets.
execute_process(COMMAND "${CMAKE_COMMAND}" --list-presets=workflow WORKING_DIRECTORY "${SOURCE_DIR}"
                OUTPUT_VARIABLE listed COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "\"linux-[^\"]+\"" listed "${listed}")
string(REPLACE "\"" "" listed "${listed}")
quillmark_release_presets(wanted)
list(FILTER wanted INCLUDE REGEX "^linux-")
if(NOT listed STREQUAL wanted)
  problem("the linux-* workflows are ${listed}, but cmake/targets.txt gives ${wanted}")
endif()

# The release table of BUILDING.md: each kind of file's row ends with the table's list for it.
set(debs "")
set(releases "")
set(rpms "")
set(triplets "")
quillmark_targets(architectures)
foreach(architecture IN LISTS architectures)
  quillmark_target(debian ${architecture})
  string(REPLACE "," ";" for "${QUILLMARK_TARGET_DEBIAN_RELEASES}")
  list(JOIN for " and " for)
  if(NOT for IN_LIST releases)
    list(APPEND releases "${for}")
  endif()
  string(MAKE_C_IDENTIFIER "${for}" group)
  list(APPEND debs_${group} ${architecture})
  if(NOT QUILLMARK_TARGET_RPM STREQUAL "-")
    list(APPEND rpms ${QUILLMARK_TARGET_RPM})
  endif()
  list(APPEND triplets "`${QUILLMARK_TARGET_TRIPLET}`")
endforeach()
foreach(for IN LISTS releases)
  string(MAKE_C_IDENTIFIER "${for}" group)
  list(JOIN debs_${group} ", " group)
  list(APPEND debs "Debian ${for}: ${group}")
endforeach()
list(JOIN debs ". " debs)
list(JOIN rpms ", " rpms)
list(JOIN triplets ", " triplets)
# A row's "for" column ends with the list, as the table's reader gives the cell.
function(check_row file list)
  quillmark_table_row("${SOURCE_DIR}/BUILDING.md" file "${file}" row)
  if(NOT row_FOUND)
    problem("BUILDING.md's table of files has no row for ${file}")
    return()
  endif()
  string(LENGTH "${row_FOR}" for_length)
  string(LENGTH "${list}" list_length)
  math(EXPR start "${for_length} - ${list_length}")
  if(start LESS 0)
    set(start 0)
  endif()
  string(SUBSTRING "${row_FOR}" ${start} -1 tail)
  if(NOT tail STREQUAL list)
    problem("BUILDING.md's row for ${file} must end its \"for\" with the targets' list:\n  ${list}\n"
            "it is:\n  ${row_FOR}")
  endif()
endfunction()
check_row("quillmark_<version>_<arch>.deb" "${debs}")
check_row("quillmark-<version>-1.<arch>.rpm" "${rpms}")
check_row("quillmark-<version>-<triplet>.tar.gz" "${triplets}")

# Each target's Debian releases are rows of cmake/debian-releases.txt, which gives their apt
# suites and fresh roots, and each of its rows is some target's.
quillmark_table_column("${SOURCE_DIR}/cmake/debian-releases.txt" release known)
set(used "")
foreach(architecture IN LISTS architectures)
  quillmark_target(debian ${architecture})
  string(REPLACE "," ";" for "${QUILLMARK_TARGET_DEBIAN_RELEASES}")
  foreach(release IN LISTS for)
    if(NOT release IN_LIST known)
      problem("cmake/targets.txt gives ${architecture} Debian ${release}, "
              "which is no row of cmake/debian-releases.txt")
    endif()
  endforeach()
  list(APPEND used ${for})
endforeach()
foreach(release IN LISTS known)
  if(NOT release IN_LIST used)
    problem("cmake/debian-releases.txt has Debian ${release}, which no target of cmake/targets.txt is for")
  endif()
endforeach()

# Each target's static program takes its glibc from the pinned inputs, as cmake/glibc.cmake
# finds them: Debian's libc6-dev of the pinned version and its linux-libc-dev where the list pins
# that libc6-dev, and elsewhere the cross toolchain's kernel headers to build glibc on. A target
# without them fails only once its preset is configured; a pin that no target takes is left over.
include("${SOURCE_DIR}/cmake/inputs.cmake")
quillmark_table_column("${SOURCE_DIR}/cmake/inputs.txt" file pinned)
set(taken "${pinned}")
list(FILTER taken INCLUDE REGEX "^glibc-source_[^_]+_all\\.deb$")
list(LENGTH taken count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cmake/inputs.txt pins not one glibc-source_<version>_all.deb: ${taken}")
endif()
string(REGEX REPLACE "^glibc-source_([^_]+)_all\\.deb$" "\\1" version "${taken}")
foreach(architecture IN LISTS architectures)
  set(deb "libc6-dev_${version}_${architecture}.deb")
  if(deb IN_LIST pinned)
    list(APPEND taken "${deb}")
    set(headers "^linux-libc-dev_[^_]+_${architecture}\\.deb$")
    set(named "no linux-libc-dev_<version>_${architecture}.deb, the kernel headers beside ${deb}")
  else()
    set(headers "^linux-libc-dev-${architecture}-cross_[^_]+_all\\.deb$")
    set(named "neither ${deb} nor linux-libc-dev-${architecture}-cross_<version>_all.deb, the kernel headers to build glibc on")
  endif()
  set(found "${pinned}")
  list(FILTER found INCLUDE REGEX "${headers}")
  list(LENGTH found count)
  if(count EQUAL 0)
    problem("cmake/inputs.txt pins ${named}, which the target ${architecture} of "
            "cmake/targets.txt needs for its static program (cmake/glibc.cmake): "
            "run `cmake -P cmake/update-inputs.cmake`")
  elseif(count GREATER 1)
    problem("cmake/inputs.txt pins more than one file for the target ${architecture}: ${found}")
  endif()
  list(APPEND taken ${found})
endforeach()
set(left "${pinned}")
list(REMOVE_ITEM left ${taken})
if(left)
  problem("cmake/inputs.txt pins ${left}, which no target of cmake/targets.txt takes")
endif()

get_property(problems GLOBAL PROPERTY problems)
if(NOT problems)
  message(STATUS "the presets, BUILDING.md, cmake/debian-releases.txt and cmake/inputs.txt follow cmake/targets.txt")
endif()
