# Run by the build with -P: writes THIRD-PARTY-NOTICES.txt, the third-party notices of a
# statically linked program. Which libraries it names comes from what its link took and from the
# package database; what each one is and its licence come from the table below, written by hand,
# which a library the link took but the table does not know fails.
#   MAP      the linker's map of the program (-Wl,-Map): the archives it took members from, and
#            the start-up objects it loaded
#   VERSION  quillmark's version
#   TITLE    what the program is, for the first line ("quillmark <version> for <triplet>")
#   OUTPUT   the notices file to write
#   SYSTEM   linux or windows: the rows of cmake/libraries.cmake that --version names
#   SYSROOT, SYSROOT_DEB, GLIBC_SOURCE, GLIBC_VERSION
#            for a Linux program, its C library (cmake/glibc.cmake): the sysroot, the libc6-dev
#            file it was extracted from (empty where glibc was built here), the glibc source
#            package's file, and its version
#   INSTALLER_STUB  for Windows, NSIS's stub that the installer carries
#   COMPONENTS  where to write the same facts for the release's bill of materials, one line per
#            library: how it is in the release (static, or installer for what the installer
#            alone carries), then its package, version, architecture, origin, SPDX licence,
#            supplier (its maintainer, as Debian gives it) and the files the link took, split by
#            "|"
#   HOLDER, ARCHITECTURE  who builds the program, and for which Debian architecture: the
#            supplier of what is built here rather than by Debian
# Each file the link took comes from a Debian package (dpkg -S, or the package extracted into
# the sysroot), and that package from a source package: its own, or for a cross or MinGW-w64
# build the one its Built-Using names.

cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/libraries.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/c-locale.cmake")

foreach(variable IN ITEMS MAP VERSION TITLE OUTPUT SYSTEM)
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
set(sysroot_files "")
if(SYSROOT)
  file(REAL_PATH "${SYSROOT}" SYSROOT)
endif()
foreach(file IN LISTS taken)
  file(REAL_PATH "${file}" real)
  string(FIND "${real}" "${SYSROOT}/" at)
  if(SYSROOT AND at EQUAL 0)
    cmake_path(GET real FILENAME name)
    list(APPEND sysroot_files "${name}")
  else()
    list(APPEND files "${real}")
  endif()
endforeach()
list(REMOVE_DUPLICATES files)
list(SORT files)
list(REMOVE_DUPLICATES sysroot_files)
list(SORT sysroot_files)
if(NOT files AND NOT sysroot_files)
  message(FATAL_ERROR "notices.cmake: ${MAP} names no library the link took")
endif()

set(owners "")
if(files)
  execute_process(COMMAND dpkg-query --search ${files} OUTPUT_VARIABLE owners RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "notices.cmake: dpkg knows no package for some of: ${files}")
  endif()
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
set(rows_taken "")

# The row of cmake/libraries.cmake for a binary package, in `row`; none fails.
macro(quillmark_library_row package)
  set(row "")
  foreach(candidate IN LISTS quillmark_libraries)
    string(REPLACE "#" ";" candidate "${candidate}")
    list(GET candidate 0 pattern)
    if("${package}" MATCHES "${pattern}")
      set(row "${candidate}")
    endif()
  endforeach()
  if(NOT row)
    message(FATAL_ERROR "notices.cmake: the link took ${names} from ${package}, a package the "
                        "notices do not know: add its row to ${CMAKE_CURRENT_LIST_DIR}/libraries.cmake")
  endif()
  list(GET row 2 what)
  list(GET row 3 licence)
  list(GET row 4 ships_source)
  list(GET row 6 named)
  list(GET row 7 spdx_licence)
  list(APPEND rows_taken "${named}")
endmacro()
set(components "")

# The C library, from the sysroot: extracted from Debian's libc6-dev, or built here from
# Debian's source. Its copyright file is named by the path it has in the package.
if(sysroot_files)
  string(JOIN " " names ${sysroot_files})
  if(SYSROOT_DEB)
    execute_process(COMMAND dpkg-deb -f "${SYSROOT_DEB}" Package Version Architecture Source Maintainer
                    OUTPUT_VARIABLE fields COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCH "Package: ([^\n]+)" _ "${fields}")
    set(package "${CMAKE_MATCH_1}")
    string(REGEX MATCH "Version: ([^\n]+)" _ "${fields}")
    set(version "${CMAKE_MATCH_1}")
    string(REGEX MATCH "Architecture: ([^\n]+)" _ "${fields}")
    set(architecture "${CMAKE_MATCH_1}")
    string(REGEX MATCH "Source: ([^ \n]+)" _ "${fields}")
    set(source "${CMAKE_MATCH_1}")
    string(REGEX MATCH "Maintainer: ([^\n]+)" _ "${fields}")
    set(maintainer "${CMAKE_MATCH_1}")
    quillmark_library_row("${package}")
    set(origin "  Debian package ${package} ${version} (${architecture}), source package ${source} ${version}\n")
    list(APPEND components "static|${package}|${version}|${architecture}|Debian's source package ${source} ${version}|${spdx_licence}|${maintainer}|${names}")
    set(copyright "/usr/share/doc/${package}/copyright")
  else()
    quillmark_library_row(libc6-dev)
    set(origin "  built for this program from Debian's source package glibc ${GLIBC_VERSION} with\n"
               "  Debian's configure options, not by Debian, which has no build of it for this architecture\n")
    string(JOIN "" origin ${origin})
    set(copyright "/usr/share/doc/glibc-source/copyright")
    list(APPEND components "static|glibc|${GLIBC_VERSION}|${ARCHITECTURE}|built by ${HOLDER} from Debian's source package glibc ${GLIBC_VERSION}|${spdx_licence}|${HOLDER}|${names}")
  endif()
  string(APPEND entries "* ${what}, under ${licence}\n${origin}  linked in: ${names}\n")
  set(sysroot_copyright "${SYSROOT}${copyright}")
  set(sysroot_copyright_name "${copyright}")
  list(APPEND copyrights "${sysroot_copyright}")
  if(ships_source)
    list(APPEND source_lines "glibc ${GLIBC_VERSION}")
  endif()
endif()

foreach(package IN LISTS packages)
  execute_process(
    COMMAND dpkg-query -W "-f=\${Version}|\${source:Package}|\${source:Version}|\${Built-Using}|\${Architecture}|\${Maintainer}"
            "${package}"
    OUTPUT_VARIABLE fields COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "|" ";" fields "${fields}")
  list(GET fields 0 version)
  list(GET fields 1 source)
  list(GET fields 2 source_version)
  list(GET fields 3 built_using)
  list(GET fields 4 architecture)
  list(GET fields 5 maintainer)
  string(REGEX REPLACE ":[a-z0-9]+$" "" bare_package "${package}")
  string(MAKE_C_IDENTIFIER "${package}" key)

  string(JOIN " " names ${files_of_${key}})
  quillmark_library_row("${bare_package}")
  list(GET row 1 upstream)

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
  list(APPEND components "static|${bare_package}|${version}|${architecture}|Debian's ${origin}|${spdx_licence}|${maintainer}|${names}")
  if(ships_source)
    list(APPEND source_lines "${upstream} ${upstream_version}")
  endif()
  file(REAL_PATH "/usr/share/doc/${bare_package}/copyright" copyright)
  list(APPEND copyrights "${copyright}")
endforeach()

# The installer's own code: NSIS's stub, with the decompressor of the installer's data.
if(INSTALLER_STUB)
  file(REAL_PATH "${INSTALLER_STUB}" stub)
  execute_process(COMMAND dpkg-query --search "${stub}" OUTPUT_VARIABLE owner COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE ":.*" "" package "${owner}")
  execute_process(COMMAND dpkg-query -W "-f=\${Version}|\${source:Package}|\${source:Version}|\${Architecture}|\${Maintainer}" "${package}"
                  OUTPUT_VARIABLE fields COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "|" ";" fields "${fields}")
  list(GET fields 0 version)
  list(GET fields 1 source)
  list(GET fields 2 source_version)
  list(GET fields 3 architecture)
  list(GET fields 4 maintainer)
  cmake_path(GET stub FILENAME name)
  string(APPEND entries
         "* NSIS's installer stub with its LZMA decoder, which the installer and its Uninstall.exe\n"
         "  carry (the program does not), under the zlib licence, the decoder under the Common\n"
         "  Public License 1.0 with its exception for the code it is linked with\n"
         "  Debian package ${package} ${version}, source package ${source} ${source_version}\n"
         "  in the installer: ${name}\n")
  list(APPEND components "installer|${package}|${version}|${architecture}|Debian's source package ${source} ${source_version}|Zlib AND CPL-1.0|${maintainer}|${name}")
  file(REAL_PATH "/usr/share/doc/${package}/copyright" copyright)
  list(APPEND copyrights "${copyright}")
endif()

# What --version names is what the link took.
list(REMOVE_DUPLICATES rows_taken)
list(SORT rows_taken)
set(rows_named "")
foreach(row IN LISTS quillmark_libraries)
  string(REPLACE "#" ";" fields "${row}")
  list(GET fields 5 row_system)
  if(row_system STREQUAL SYSTEM)
    list(GET fields 6 named)
    list(APPEND rows_named "${named}")
  endif()
endforeach()
list(SORT rows_named)
if(NOT rows_taken STREQUAL rows_named)
  string(JOIN "\n  " taken_text ${rows_taken})
  string(JOIN "\n  " named_text ${rows_named})
  message(FATAL_ERROR "notices.cmake: the link took, by the rows of libraries.cmake:\n  ${taken_text}\n"
                      "but --version names the ${SYSTEM} rows:\n  ${named_text}")
endif()

list(REMOVE_DUPLICATES copyrights)
list(REMOVE_DUPLICATES source_lines)
list(SORT source_lines)

string(CONCAT text
    "Third-party notices for ${TITLE}\n\n"
    "The program is linked statically with these libraries, which are other people's work,\n"
    "each under its own licence:\n\n"
    "${entries}\n")
# The source the LGPL asks for goes with the release, or the program is not made.
if(source_lines)
  if(NOT source_lines STREQUAL "glibc ${GLIBC_VERSION}" OR NOT GLIBC_SOURCE)
    message(FATAL_ERROR "notices.cmake: the program carries ${source_lines}, whose source the "
                        "release does not ship: it ships glibc ${GLIBC_VERSION}'s")
  endif()
  cmake_path(GET GLIBC_SOURCE FILENAME source_file)
  execute_process(COMMAND dpkg-deb -c "${GLIBC_SOURCE}" OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
  if(NOT listing MATCHES "\\./usr/src/glibc/([^/\n]+\\.tar\\.xz)\n")
    message(FATAL_ERROR "notices.cmake: ${GLIBC_SOURCE} holds no usr/src/glibc/*.tar.xz")
  endif()
  set(tarball "${CMAKE_MATCH_1}")
  string(APPEND text
         "The GNU LGPL asks that the complete corresponding source of a library under it go\n"
         "with the program: for the GNU C Library it is Debian's source package glibc\n"
         "${GLIBC_VERSION}, which goes with this release as ${source_file}.\n"
         "`dpkg-deb -x ${source_file} DIR` unpacks it into DIR/usr/src/glibc:\n"
         "${tarball}, the source with Debian's patches applied, and debian/, Debian's\n"
         "rules for building it.\n")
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
  set(shown "${copyright}")
  if(copyright STREQUAL sysroot_copyright)
    set(shown "${sysroot_copyright_name}")
  endif()
  string(APPEND text "\n======== ${shown}\n\n${content}")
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
if(COMPONENTS)
  list(JOIN components "\n" components)
  file(WRITE "${COMPONENTS}" "${components}\n")
endif()
