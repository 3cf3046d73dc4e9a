# Checks that the configure presets compose by key: no two parents of a preset set the same key,
# so the order of parents means nothing. Also that CXXFLAGS from the environment still reach the
# compiler.
# Usage: cmake -DSOURCE_DIR=<the sources> -DWORK_DIR=<a scratch directory> -P check-presets.cmake

cmake_minimum_required(VERSION 3.25)

file(READ "${SOURCE_DIR}/CMakePresets.json" presets)
string(JSON preset_count LENGTH "${presets}" configurePresets)
math(EXPR last "${preset_count} - 1")

# The parents of the preset JSON, as a list, in `parents`.
function(parents_of preset)
  set(names "")
  string(JSON count ERROR_VARIABLE none LENGTH "${preset}" inherits)
  if(NOT none AND count GREATER 0)
    math(EXPR parent_last "${count} - 1")
    foreach(index RANGE ${parent_last})
      string(JSON parent GET "${preset}" inherits ${index})
      list(APPEND names "${parent}")
    endforeach()
  endif()
  set(parents "${names}" PARENT_SCOPE)
endfunction()

# The preset named NAME, as JSON, in `result`.
function(find_preset name)
  foreach(index RANGE ${last})
    string(JSON entry GET "${presets}" configurePresets ${index})
    string(JSON entry_name GET "${entry}" name)
    if(entry_name STREQUAL name)
      set(result "${entry}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no configure preset ${name}")
endfunction()

# Every key the preset NAME sets, itself or through its parents, in `keys`: its fields, and each
# cache variable and environment variable as cacheVariables.NAME and environment.NAME.
function(keys_of name)
  find_preset("${name}")
  set(preset "${result}")
  set(found "")
  string(JSON field_count LENGTH "${preset}")
  math(EXPR field_last "${field_count} - 1")
  foreach(index RANGE ${field_last})
    string(JSON field MEMBER "${preset}" ${index})
    if(field MATCHES "^(name|hidden|inherits|description|displayName)$")
      continue()
    endif()
    if(field MATCHES "^(cacheVariables|environment)$")
      string(JSON member_count LENGTH "${preset}" ${field})
      math(EXPR member_last "${member_count} - 1")
      foreach(member_index RANGE ${member_last})
        string(JSON member MEMBER "${preset}" ${field} ${member_index})
        list(APPEND found "${field}.${member}")
      endforeach()
    else()
      list(APPEND found "${field}")
    endif()
  endforeach()
  parents_of("${preset}")
  foreach(parent IN LISTS parents)
    keys_of("${parent}")
    list(APPEND found ${keys})
  endforeach()
  list(REMOVE_DUPLICATES found)
  set(keys "${found}" PARENT_SCOPE)
endfunction()

set(checked "")
foreach(index RANGE ${last})
  string(JSON preset GET "${presets}" configurePresets ${index})
  string(JSON name GET "${preset}" name)
  string(JSON hidden ERROR_VARIABLE not_hidden GET "${preset}" hidden)
  parents_of("${preset}")
  if(hidden STREQUAL "ON" OR NOT parents)
    continue()
  endif()
  # No key may come from two parents.
  set(seen "")
  foreach(parent IN LISTS parents)
    keys_of("${parent}")
    foreach(key IN LISTS keys)
      if(key IN_LIST seen)
        message(SEND_ERROR "preset ${name}: two of its parents (${parents}) set ${key}")
      endif()
    endforeach()
    list(APPEND seen ${keys})
  endforeach()
  list(APPEND checked "${name}")
endforeach()
message(STATUS "no two parents set one key: ${checked}")


# A flag from the environment's CXXFLAGS reaches the compile commands of a preset's build.
file(REMOVE_RECURSE "${WORK_DIR}")
set(ENV{CXXFLAGS} "-DQUILLMARK_FROM_CXXFLAGS")
execute_process(
  COMMAND "${CMAKE_COMMAND}" --preset release -S "${SOURCE_DIR}" -B "${WORK_DIR}/build"
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cmake --preset release failed:\n${output}")
endif()
file(READ "${WORK_DIR}/build/compile_commands.json" commands)
if(NOT commands MATCHES "-DQUILLMARK_FROM_CXXFLAGS")
  message(SEND_ERROR "CXXFLAGS from the environment do not reach the compiler:\n${commands}")
endif()
message(STATUS "CXXFLAGS from the environment reach the compiler")
