# Checks that the two readers of cmake/'s tables, cmake/table.cmake and tests/table.sh, find a
# column by its name and agree: on a copy of each table with its columns in reverse order, every
# column, and the row of each table's first value, read as on the table itself; a column that a
# table lacks fails either reader.
# Usage: cmake -DSOURCE_DIR=<the sources> -DWORK_DIR=<a scratch directory> -P check-tables.cmake
cmake_minimum_required(VERSION 3.25)
include("${SOURCE_DIR}/cmake/table.cmake")
set(shell_reader "${SOURCE_DIR}/tests/table.sh")
file(REMOVE_RECURSE "${WORK_DIR}")

# The shell reader's lines for `table FILE ARGUMENT...`, as a list, in <var>.
function(shell_table variable file)
  execute_process(COMMAND sh -c ". \"$0\" && table \"$@\"" "${shell_reader}" "${file}" ${ARGN}
                  OUTPUT_VARIABLE lines RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "table ${file} ${ARGN} failed: ${error}")
  endif()
  string(REGEX REPLACE "\n$" "" lines "${lines}")
  string(REPLACE "\n" ";" lines "${lines}")
  set(${variable} "${lines}" PARENT_SCOPE)
endfunction()

# The same, in each reader, from <file> and from <moved>; any difference is an error.
function(expect_same_column file moved column)
  quillmark_table_column("${file}" "${column}" cmake_values)
  quillmark_table_column("${moved}" "${column}" cmake_moved)
  shell_table(shell_values "${file}" "${column}")
  shell_table(shell_moved "${moved}" "${column}")
  foreach(got IN ITEMS cmake_moved shell_values shell_moved)
    if(NOT "${${got}}" STREQUAL "${cmake_values}")
      message(SEND_ERROR "${file}'s column ${column}: ${got} gives ${${got}}, not ${cmake_values}")
    endif()
  endforeach()
endfunction()

file(GLOB tables "${SOURCE_DIR}/cmake/*.txt")
foreach(table IN LISTS tables)
  get_filename_component(name "${table}" NAME)
  set(moved "${WORK_DIR}/${name}")
  file(STRINGS "${table}" lines)
  set(header "")
  set(text "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" fields)
    if(line MATCHES "^#" OR fields STREQUAL "")
      string(APPEND text "${line}\n")
      continue()
    endif()
    string(REGEX REPLACE "[ \t]+" ";" fields "${fields}")
    if(NOT header)
      set(header "${fields}")
    endif()
    list(REVERSE fields)
    list(JOIN fields "   " line)
    string(APPEND text "${line}\n")
  endforeach()
  list(LENGTH header columns)
  if(columns LESS 2)
    message(SEND_ERROR "${table} has no header of columns")
    continue()
  endif()
  file(WRITE "${moved}" "${text}")

  foreach(column IN LISTS header)
    expect_same_column("${table}" "${moved}" "${column}")
  endforeach()

  # The first row, looked up by its first column's value, column by column.
  list(GET header 0 key)
  quillmark_table_column("${table}" "${key}" keys)
  list(GET keys 0 value)
  quillmark_table_row("${table}" "${key}" "${value}" WANTED)
  quillmark_table_row("${moved}" "${key}" "${value}" MOVED)
  if(NOT WANTED_FOUND OR NOT MOVED_FOUND)
    message(SEND_ERROR "${name}: no row whose ${key} is ${value}")
  endif()
  foreach(column IN LISTS header)
    string(TOUPPER "${column}" variable)
    string(REPLACE "-" "_" variable "${variable}")
    shell_table(shell_field "${moved}" "${key}=${value}" "${column}")
    # The shell's first line, as CMake's is the first row.
    string(REGEX REPLACE ";.*" "" shell_field "${shell_field}")
    foreach(got IN ITEMS MOVED_${variable} shell_field)
      if(NOT "${${got}}" STREQUAL "${WANTED_${variable}}")
        message(SEND_ERROR "${name}'s row ${key}=${value}, column ${column}: ${got} gives "
                           "${${got}}, not ${WANTED_${variable}}")
      endif()
    endforeach()
  endforeach()

  # A column the table lacks.
  execute_process(COMMAND sh -c ". \"$0\" && table \"$1\" no-such-column" "${shell_reader}" "${moved}"
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error)
  if(status EQUAL 0 OR NOT error MATCHES "no column no-such-column")
    message(SEND_ERROR "tests/table.sh reads ${name}'s column no-such-column: ${status} ${error}")
  endif()
  file(WRITE "${WORK_DIR}/missing.cmake"
       "include(\"${SOURCE_DIR}/cmake/table.cmake\")\n"
       "quillmark_table_column(\"${moved}\" no-such-column values)\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" -P "${WORK_DIR}/missing.cmake" RESULT_VARIABLE status
                  OUTPUT_QUIET ERROR_VARIABLE error)
  # CMake wraps its messages, at any space.
  string(REGEX REPLACE "[ \n]+" " " error "${error}")
  if(status EQUAL 0 OR NOT error MATCHES "no column no-such-column")
    message(SEND_ERROR "cmake/table.cmake reads ${name}'s column no-such-column: ${status} ${error}")
  endif()
  message(STATUS "${name}: both readers read its ${columns} columns by name")
endforeach()
