# The libraries a statically linked program of ours may carry, by the binary packages that ship
# them, one row each, fields split by "#":
#   the package's name, as a regular expression
#   the upstream source package
#   what the library is, and its licence as the package's copyright file gives it, for the notices
#   whether that licence asks for the library's source to go with the program (the LGPL's does)
#   the system whose programs carry it: linux or windows
#   what --version says of it, library and licence, where <version> is the glibc version linked
#   its licence as an SPDX expression, for the release's bill of materials (release/sbom.py, which
#   reads release/libraries.py)
# cmake/notices.cmake writes the notices from the rows that a link's files match, and fails when
# those are not the rows of the program's system that --version names.
set(quillmark_libraries
    "^libc6-dev(-[a-z0-9]+-cross)?$#glibc#the GNU C Library#the GNU LGPL 2.1 or later#source#linux#the GNU C Library <version> (LGPL 2.1 or later)#LGPL-2.1-or-later"
    "^lib(stdc\\+\\+|gcc)-12-dev(-[a-z0-9]+-cross)?$#gcc-12#GCC's libstdc++, libgcc and start-up files#the GNU GPL 3 or later with the GCC Runtime Library Exception 3.1##linux#GCC's libstdc++ and libgcc (GPL 3 or later with the GCC Runtime Library Exception)#GPL-3.0-or-later WITH GCC-exception-3.1"
    "^mingw-w64-x86-64-dev$#mingw-w64#MinGW-w64's C runtime and Windows import libraries#the Zope Public License 2.1 and in the public domain##windows#MinGW-w64's C runtime (ZPL 2.1 and public domain)#ZPL-2.1 AND LicenseRef-public-domain"
    "^g(cc|\\+\\+)-mingw-w64-x86-64-(posix|win32)(-runtime)?$#gcc-12#GCC's libstdc++, libgcc and start-up files, built by MinGW-w64#the GNU GPL 3 or later with the GCC Runtime Library Exception 3.1##windows#GCC's libstdc++ and libgcc (GPL 3 or later with the GCC Runtime Library Exception)#GPL-3.0-or-later WITH GCC-exception-3.1")

# What --version says of each library a program of <system> ("linux" or "windows") carries, in
# the table's order, <version> as it stands there; for the build, and for the checks that read it
# in the program.
function(quillmark_linked_in variable system)
  set(names "")
  foreach(row IN LISTS quillmark_libraries)
    string(REPLACE "#" ";" row "${row}")
    list(GET row 5 row_system)
    list(GET row 6 name)
    if(row_system STREQUAL system)
      list(APPEND names "${name}")
    endif()
  endforeach()
  set(${variable} "${names}" PARENT_SCOPE)
endfunction()

# The same as the environment variable QUILLMARK_LINKED_IN of a check, "|" between them
# (tests/linked-in.sh).
function(quillmark_linked_in_environment variable system)
  quillmark_linked_in(names ${system})
  list(JOIN names "|" names)
  set(${variable} "QUILLMARK_LINKED_IN=${names}" PARENT_SCOPE)
endfunction()

# The lines --version adds for a program of <system> that links glibc <glibc_version> (empty on
# Windows), as a C string literal's contents: which libraries the program carries, under which
# licences, and where their notices are.
function(quillmark_built_with variable system glibc_version)
  quillmark_linked_in(names ${system})
  list(TRANSFORM names REPLACE "<version>" "${glibc_version}")
  list(POP_BACK names last)
  string(JOIN ", " text ${names})
  if(text)
    string(APPEND text " and ")
  endif()
  set(text "Linked in: ${text}${last}.")
  # Wrapped at 79 columns, as the lines above it are.
  string(REPLACE " " ";" words "${text}")
  set(lines "")
  set(line "")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(line AND length GREATER 79)
      string(APPEND lines "${line}\n")
      set(line "${word}")
    elseif(line)
      string(APPEND line " ${word}")
    else()
      set(line "${word}")
    endif()
  endforeach()
  string(APPEND lines "${line}\nTheir notices and licences: THIRD-PARTY-NOTICES.txt, beside the program.\n")
  string(REPLACE "\\" "\\\\" lines "${lines}")
  string(REPLACE "\"" "\\\"" lines "${lines}")
  string(REPLACE "\n" "\\n" lines "${lines}")
  set(${variable} "${lines}" PARENT_SCOPE)
endfunction()

# The licences an SPDX expression above names that SPDX's list lacks: identifier, name and text.
set(quillmark_licence_refs
    "LicenseRef-public-domain#Public domain#Placed in the public domain by its authors: the files carry no licence.")
