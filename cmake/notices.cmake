# Run by the build with -P: writes THIRD-PARTY-NOTICES.txt, the third-party notices of a
# statically linked program, from what its link took and from the package database, never from
# a list of libraries written by hand.
#   MAP      the linker's map of the program (-Wl,-Map): the archives it took members from, and
#            the start-up objects it loaded
#   VERSION  quillmark's version
#   TITLE    what the program is, for the first line ("quillmark <version> for <triplet>")
#   OUTPUT   the notices file to write
# Each file the link took comes from a Debian package (dpkg -S), and that package from a source
# package: its own, or for a cross or MinGW-w64 build the one its Built-Using names.

cmake_minimum_required(VERSION 3.25)

# The libraries a program of ours may link, by the binary packages that ship them: the upstream
# source package, what the library is, its licence as the package's copyright file gives it, and
# whether that licence asks for the library's source to go with the program (the LGPL's does).
# A file from a package that no row names fails the build: the notices would be incomplete.
set(libraries
    "^libc6-dev(-[a-z0-9]+-cross)?$#glibc#the GNU C Library#the GNU LGPL 2.1 or later#source"
    "^lib(stdc\\+\\+|gcc)-12-dev(-[a-z0-9]+-cross)?$#gcc-12#GCC's libstdc++, libgcc and start-up files#the GNU GPL 3 or later with the GCC Runtime Library Exception 3.1#"
    "^g(cc|\\+\\+)-mingw-w64-x86-64-(posix|win32)(-runtime)?$#gcc-12#GCC's libstdc++, libgcc and start-up files, built by MinGW-w64#the GNU GPL 3 or later with the GCC Runtime Library Exception 3.1#"
    "^mingw-w64-x86-64-dev$#mingw-w64#MinGW-w64's C runtime, Windows import libraries and winpthreads#the Zope Public License 2.1 and in the public domain, and winpthreads under an MIT-style licence whose notice goes with every copy#")

foreach(variable IN ITEMS MAP VERSION TITLE OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "notices.cmake: ${variable} is not set")
  endif()
endforeach()

# The archives the linker took members from, from the map's first section, and the objects it
# loaded from outside the build (the C library's and the compiler's start-up files).
# Only the lines that matter are read: a map's other lines hold brackets, which CMake's lists
# would take for their own.
file(STRINGS "${MAP}" map_lines
     REGEX "^(/|LOAD /|Archive member included|Allocating common|Discarded input|Memory Configuration)")
set(taken "")
set(in_members OFF)
foreach(line IN LISTS map_lines)
  if(line MATCHES "^Archive member included")
    set(in_members ON)
  elseif(line MATCHES "^(Allocating common symbols|Discarded input sections|Memory Configuration)")
    set(in_members OFF)
  elseif(in_members AND line MATCHES "^(/[^(]+\\.a)\\(")
    list(APPEND taken "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^LOAD (/.+\\.o)$")
    list(APPEND taken "${CMAKE_MATCH_1}")
  endif()
endforeach()
set(files "")
foreach(file IN LISTS taken)
  file(REAL_PATH "${file}" real)
  list(APPEND files "${real}")
endforeach()
list(REMOVE_DUPLICATES files)
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "notices.cmake: ${MAP} names no library the link took")
endif()

execute_process(COMMAND dpkg-query --search ${files} OUTPUT_VARIABLE owners RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "notices.cmake: dpkg knows no package for some of: ${files}")
endif()
string(REPLACE "\n" ";" owners "${owners}")
set(packages "")
foreach(owner IN LISTS owners)
  if(owner MATCHES "^([^ ,:]+(:[a-z0-9]+)?): (/.+)$")
    set(package "${CMAKE_MATCH_1}")
    cmake_path(GET CMAKE_MATCH_3 FILENAME name)
    string(MAKE_C_IDENTIFIER "${package}" key)
    list(APPEND files_of_${key} "${name}")
    list(APPEND packages "${package}")
  endif()
endforeach()
list(REMOVE_DUPLICATES packages)
list(SORT packages)

set(entries "")
set(copyrights "")
set(source_lines "")
foreach(package IN LISTS packages)
  execute_process(
    COMMAND dpkg-query -W "-f=\${Version}|\${source:Package}|\${source:Version}|\${Built-Using}"
            "${package}"
    OUTPUT_VARIABLE fields COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "|" ";" fields "${fields}")
  list(GET fields 0 version)
  list(GET fields 1 source)
  list(GET fields 2 source_version)
  list(GET fields 3 built_using)
  string(REGEX REPLACE ":[a-z0-9]+$" "" bare_package "${package}")
  string(MAKE_C_IDENTIFIER "${package}" key)

  set(row "")
  foreach(candidate IN LISTS libraries)
    string(REPLACE "#" ";" candidate "${candidate}")
    list(GET candidate 0 pattern)
    if(bare_package MATCHES "${pattern}")
      set(row "${candidate}")
    endif()
  endforeach()
  if(NOT row)
    message(FATAL_ERROR "notices.cmake: the link took ${files_of_${key}} from ${package}, a "
                        "package the notices do not know: add its row to ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  list(GET row 1 upstream)
  list(GET row 2 what)
  list(GET row 3 licence)
  list(GET row 4 ships_source)

  # The upstream source and its version: the package's own source, or the one its Built-Using
  # names.
  if(source STREQUAL upstream)
    set(upstream_version "${source_version}")
    set(origin "source package ${source} ${source_version}")
  elseif(built_using MATCHES "(^|, )${upstream} \\(= ([^)]+)\\)")
    set(upstream_version "${CMAKE_MATCH_2}")
    set(origin "source package ${source} ${source_version}, built using ${upstream} ${upstream_version}")
  else()
    message(FATAL_ERROR "notices.cmake: ${package} is built from ${source}, and its Built-Using "
                        "(${built_using}) names no ${upstream}")
  endif()

  list(REMOVE_DUPLICATES files_of_${key})
  list(SORT files_of_${key})
  string(JOIN " " names ${files_of_${key}})
  string(APPEND entries
         "* ${what}, under ${licence}\n"
         "  Debian package ${bare_package} ${version}, ${origin}\n"
         "  linked in: ${names}\n")
  if(ships_source)
    list(APPEND source_lines "${upstream} ${upstream_version}")
  endif()
  file(REAL_PATH "/usr/share/doc/${bare_package}/copyright" copyright)
  list(APPEND copyrights "${copyright}")
endforeach()
list(REMOVE_DUPLICATES copyrights)
list(REMOVE_DUPLICATES source_lines)
list(SORT source_lines)

string(CONCAT text
    "Third-party notices for ${TITLE}\n\n"
    "The program is linked statically with these libraries, which are other people's work,\n"
    "each under its own licence:\n\n"
    "${entries}\n")
if(source_lines)
  string(JOIN ", " sources ${source_lines})
  string(APPEND text
         "The GNU LGPL asks that the complete corresponding source of a library under it go\n"
         "with the program: it is Debian's source package ${sources}.\n")
endif()
string(APPEND text
       "quillmark's own source, quillmark-${VERSION}.tar.gz in the same release, lets you link\n"
       "the program again with a changed library.\n\n"
       "Each library's copyright file from Debian follows, and then the full text of every\n"
       "licence those files name.\n")

# The licences the copyright files point to in /usr/share/common-licenses instead of quoting.
set(licences "")
foreach(copyright IN LISTS copyrights)
  file(READ "${copyright}" content)
  string(APPEND text "\n======== ${copyright}\n\n${content}")
  string(REGEX MATCHALL "/usr/share/common-licenses/[A-Za-z0-9.+_-]*[A-Za-z0-9+_-]" named
               "${content}")
  list(APPEND licences ${named})
endforeach()
list(REMOVE_DUPLICATES licences)
list(SORT licences)
set(licence_files "")
foreach(licence IN LISTS licences)
  if(EXISTS "${licence}")
    file(REAL_PATH "${licence}" real)
    list(APPEND licence_files "${real}")
  endif()
endforeach()
list(REMOVE_DUPLICATES licence_files)
foreach(licence IN LISTS licence_files)
  file(READ "${licence}" content)
  string(APPEND text "\n======== ${licence}\n\n${content}")
endforeach()

file(WRITE "${OUTPUT}" "${text}")
