# The one reader in CMake of the tables of cmake/ (targets.txt, packages.txt, shipped-files.txt),
# by column name, so that a column may move; tests/table.sh is the shell's. A table is a header
# of column names and rows of fields, split at spaces; lines starting with "#" are comments.
#   quillmark_table_column(<file> <column> <var>)  every row's <column>, in the table's order
#   quillmark_table_row(<file> <column> <value> <prefix>)  for the first row whose <column> is
#       <value>, sets <prefix>_<COLUMN> for each of its columns (upper case, "-" as "_") and
#       <prefix>_FOUND; with no such row, only <prefix>_FOUND, false. <prefix>_VARIABLES lists
#       what it set, for a caller that hands them on to its own caller.

# The table's header and rows, each a list of its fields, in `header` and `rows` (a list of
# rows joined by "|").
macro(quillmark_table_read file)
  file(STRINGS "${file}" lines REGEX "^[^#]")
  set(header "")
  set(rows "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    if(header)
      list(JOIN fields "|" row)
      list(APPEND rows "${row}")
    else()
      set(header "${fields}")
    endif()
  endforeach()
endmacro()

# The index of <column> in the header, in <var>; a column the table lacks is an error.
macro(quillmark_table_index file column var)
  list(FIND header "${column}" ${var})
  if(${var} LESS 0)
    message(FATAL_ERROR "${file} has no column ${column}: ${header}")
  endif()
endmacro()

function(quillmark_table_column file column variable)
  quillmark_table_read("${file}")
  quillmark_table_index("${file}" "${column}" at)
  set(values "")
  foreach(row IN LISTS rows)
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields ${at} field)
    list(APPEND values "${field}")
  endforeach()
  set(${variable} "${values}" PARENT_SCOPE)
endfunction()

function(quillmark_table_row file column value prefix)
  quillmark_table_read("${file}")
  quillmark_table_index("${file}" "${column}" at)
  set(${prefix}_FOUND FALSE PARENT_SCOPE)
  set(${prefix}_VARIABLES ${prefix}_FOUND PARENT_SCOPE)
  foreach(row IN LISTS rows)
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields ${at} field)
    if(NOT field STREQUAL value)
      continue()
    endif()
    set(variables ${prefix}_FOUND)
    foreach(name IN LISTS header)
      list(POP_FRONT fields field)
      string(TOUPPER "${name}" name)
      string(REPLACE "-" "_" name "${name}")
      set(${prefix}_${name} "${field}" PARENT_SCOPE)
      list(APPEND variables ${prefix}_${name})
    endforeach()
    set(${prefix}_FOUND TRUE PARENT_SCOPE)
    set(${prefix}_VARIABLES "${variables}" PARENT_SCOPE)
    return()
  endforeach()
endfunction()
