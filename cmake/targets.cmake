# Reads the table of Linux targets, cmake/targets.txt, with cmake/table.cmake.
#   quillmark_targets(<var>)           every row's Debian architecture, in the table's order
#   quillmark_target(<column> <value>) quillmark_table_row of that table, with the prefix
#       QUILLMARK_TARGET: QUILLMARK_TARGET_<COLUMN> for each column of the row, and
#       QUILLMARK_TARGET_FOUND

include("${CMAKE_CURRENT_LIST_DIR}/table.cmake")

function(quillmark_targets variable)
  quillmark_table_column("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/targets.txt" debian names)
  set(${variable} "${names}" PARENT_SCOPE)
endfunction()

function(quillmark_target column value)
  quillmark_table_row("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/targets.txt" "${column}" "${value}" QUILLMARK_TARGET)
  foreach(variable IN LISTS QUILLMARK_TARGET_VARIABLES)
    set(${variable} "${${variable}}" PARENT_SCOPE)
  endforeach()
endfunction()

# The presets whose workflows make what a release ships: the package, Windows, and linux-<arch>
# for each cross target. Run as a script, prints them one a line.
function(quillmark_release_presets variable)
  set(presets package windows)
  quillmark_targets(architectures)
  foreach(architecture IN LISTS architectures)
    quillmark_target(debian ${architecture})
    if(NOT QUILLMARK_TARGET_QEMU STREQUAL "-")
      list(APPEND presets linux-${architecture})
    endif()
  endforeach()
  set(${variable} "${presets}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  quillmark_release_presets(presets)
  list(JOIN presets "\n" presets)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${presets}")
endif()
