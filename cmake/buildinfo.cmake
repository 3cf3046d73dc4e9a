# The release's record of its build, in the format of Debian's .buildinfo files (deb-buildinfo(5)),
# included by cmake/publish.cmake:
#   quillmark_buildinfo(<dist> <name variable> <file>...)
# writes <dist>/quillmark-<version>.buildinfo and sets <name variable> to its name. It holds the
# release's name, version and Debian architectures; the MD5, SHA-1 and SHA-256 and size of each
# <file>; the distribution and architecture it was built on; SOURCE_DATE_EPOCH and whatever else
# of the environment the build's compilers and dpkg-buildflags read; in Installed-Build-Depends,
# the packages the release builds with, at their installed versions: cmake/packages.txt's rows for
# its workflows and for the release, Debian's cross compiler of each cross target of
# cmake/targets.txt, the essential packages and build-essential, and everything they depend on, as
# dpkg-query gives them; and in Static-Built-From the pinned .debs of cmake/inputs.txt that the
# static programs' glibc is laid out or built from. Nothing of the machine's clock, path, user,
# locale or time zone, so that the same commit on the same machine gives the same bytes.

cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/targets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/inputs.cmake")

# What of cmake/packages.txt's "for" column the release's workflows and publishing run.
set(quillmark_buildinfo_uses dev package windows linux release target)

# The environment that the compilers, CMake's first configure and dpkg-buildflags read.
set(quillmark_buildinfo_environment "^(CC|CXX|CPPFLAGS|CFLAGS|CXXFLAGS|LDFLAGS|DEB_[A-Z0-9_]+)=")

# Every installed package as variables: bi_<name>_archs (its architectures),
# bi_<name>_<arch>_version, _depends (its Pre-Depends and Depends, comma-separated) and
# _multiarch, bi_<name>_providers (the name:arch of those that provide it), and
# bi_essential (the name:arch of the essential ones). Debian's names and architectures hold
# no "_", so no two of them meet.
macro(quillmark_buildinfo_read_installed)
  # Tabs apart, which no field holds: a relation's alternatives are "|" apart.
  string(JOIN "\t" _format "\${db:Status-Abbrev}" "\${Package}" "\${Architecture}" "\${Version}"
         "\${Multi-Arch}" "\${Essential}" "\${Provides}" "\${Pre-Depends}, \${Depends}\n")
  execute_process(COMMAND dpkg-query -W -f "${_format}" OUTPUT_VARIABLE _installed COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE ";" "," _installed "${_installed}")
  string(REPLACE "\n" ";" _installed "${_installed}")
  set(bi_essential "")
  foreach(_line IN LISTS _installed)
    # Installed packages alone, held or not: one removed but for its files is not there to use.
    if(NOT _line MATCHES "^.i ")
      continue()
    endif()
    string(REPLACE "\t" ";" _fields "${_line}")
    list(GET _fields 1 _name)
    list(GET _fields 2 _arch)
    list(GET _fields 3 bi_${_name}_${_arch}_version)
    list(GET _fields 4 bi_${_name}_${_arch}_multiarch)
    list(GET _fields 5 _essential)
    list(GET _fields 6 _provides)
    list(GET _fields 7 bi_${_name}_${_arch}_depends)
    list(APPEND bi_${_name}_archs "${_arch}")
    if(_essential STREQUAL "yes")
      list(APPEND bi_essential "${_name}:${_arch}")
    endif()
    string(REGEX REPLACE " *\\([^)]*\\)" "" _provides "${_provides}")
    string(REPLACE "," ";" _provides "${_provides}")
    foreach(_virtual IN LISTS _provides)
      string(STRIP "${_virtual}" _virtual)
      if(_virtual)
        list(APPEND bi_${_virtual}_providers "${_name}:${_arch}")
      endif()
    endforeach()
  endforeach()
endmacro()

# The installed packages, as name:arch, that satisfy <relation> ("name[:any|:native|:arch]", its
# version constraint dropped) of a package of <from> architecture: the package of that name of
# <from>'s architecture (<build>'s for "all"), or architecture-independent, or, where its
# Multi-Arch says it serves others or the relation asks for any, of another; failing those, each
# installed provider of it.
function(quillmark_buildinfo_satisfying variable relation from build)
  string(REGEX REPLACE "[ (\\[<].*$" "" relation "${relation}")
  set(qualifier "")
  if(relation MATCHES "^([^:]+):(.+)$")
    set(relation "${CMAKE_MATCH_1}")
    set(qualifier "${CMAKE_MATCH_2}")
  endif()
  set(found "")
  # An architecture-independent package's relations are the build architecture's.
  if(from STREQUAL "all")
    set(from "${build}")
  endif()
  if(qualifier STREQUAL "native")
    set(wanted "${build}" all)
  elseif(qualifier AND NOT qualifier STREQUAL "any")
    set(wanted "${qualifier}")
  else()
    set(wanted "${from}" all)
  endif()
  foreach(arch IN LISTS wanted)
    if(arch IN_LIST bi_${relation}_archs)
      set(found "${relation}:${arch}")
      break()
    endif()
  endforeach()
  if(NOT found AND (qualifier STREQUAL "" OR qualifier STREQUAL "any"))
    # The build's own architecture first, where more than one would do.
    set(others ${bi_${relation}_archs})
    if(build IN_LIST others)
      list(REMOVE_ITEM others "${build}")
      list(PREPEND others "${build}")
    endif()
    foreach(arch IN LISTS others)
      if(qualifier STREQUAL "any" OR bi_${relation}_${arch}_multiarch STREQUAL "foreign")
        set(found "${relation}:${arch}")
        break()
      endif()
    endforeach()
  endif()
  if(NOT found)
    set(found ${bi_${relation}_providers})
  endif()
  set(${variable} "${found}" PARENT_SCOPE)
endfunction()

# <roots> and every installed package they depend on, Pre-Depends and Depends, as name:arch:
# of a relation's alternatives, each one installed.
function(quillmark_buildinfo_closure variable build)
  set(done "")
  set(queue ${ARGN})
  while(queue)
    list(POP_FRONT queue package)
    if(package IN_LIST done)
      continue()
    endif()
    list(APPEND done "${package}")
    string(REPLACE ":" ";" parts "${package}")
    list(GET parts 0 name)
    list(GET parts 1 arch)
    string(REPLACE "," ";" relations "${bi_${name}_${arch}_depends}")
    foreach(relation IN LISTS relations)
      string(REPLACE "|" ";" alternatives "${relation}")
      foreach(alternative IN LISTS alternatives)
        string(STRIP "${alternative}" alternative)
        if(alternative)
          quillmark_buildinfo_satisfying(found "${alternative}" "${arch}" "${build}")
          list(APPEND queue ${found})
        endif()
      endforeach()
    endforeach()
  endwhile()
  set(${variable} "${done}" PARENT_SCOPE)
endfunction()

# " name[:arch] (= version)" lines, sorted, comma-separated as Debian writes a relation field;
# <build>'s architecture and "all" unqualified.
function(quillmark_buildinfo_relations variable build)
  set(lines "")
  foreach(package IN LISTS ARGN)
    string(REPLACE "|" ";" parts "${package}")
    list(GET parts 0 name)
    list(GET parts 1 arch)
    list(GET parts 2 version)
    if(arch STREQUAL build OR arch STREQUAL "all")
      list(APPEND lines " ${name} (= ${version})")
    else()
      list(APPEND lines " ${name}:${arch} (= ${version})")
    endif()
  endforeach()
  # Sorted as their names: the " " after a name comes before whatever a longer name goes on with.
  list(SORT lines)
  list(REMOVE_DUPLICATES lines)
  list(JOIN lines ",\n" lines)
  set(${variable} "${lines}" PARENT_SCOPE)
endfunction()

function(quillmark_buildinfo dist name_variable)
  set(files ${ARGN})
  get_filename_component(source "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.." ABSOLUTE)
  set(version "")
  set(architectures "")
  set(MD5 "")
  set(SHA1 "")
  set(SHA256 "")
  foreach(file IN LISTS files)
    if(file MATCHES "^quillmark-([0-9][0-9.]*)\\.tar\\.gz$")
      set(version "${CMAKE_MATCH_1}")
      list(APPEND architectures source)
    elseif(file MATCHES "^quillmark_.*\\.deb$")
      execute_process(COMMAND dpkg-deb -f "${dist}/${file}" Architecture OUTPUT_VARIABLE architecture
                      OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      list(APPEND architectures "${architecture}")
    endif()
    file(SIZE "${dist}/${file}" size)
    foreach(algorithm IN ITEMS MD5 SHA1 SHA256)
      file(${algorithm} "${dist}/${file}" sum)
      string(APPEND ${algorithm} "\n ${sum} ${size} ${file}")
    endforeach()
  endforeach()
  if(NOT version)
    message(FATAL_ERROR "buildinfo: ${dist} holds no source archive quillmark-<version>.tar.gz")
  endif()
  list(SORT architectures)
  list(REMOVE_DUPLICATES architectures)
  list(JOIN architectures " " architectures)

  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE build
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND dpkg-vendor --query Vendor OUTPUT_VARIABLE origin
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

  # SOURCE_DATE_EPOCH, which every time in the release is, and what else the build reads.
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "buildinfo: SOURCE_DATE_EPOCH is \"$ENV{SOURCE_DATE_EPOCH}\", not the release's time")
  endif()
  set(environment "\n SOURCE_DATE_EPOCH=\"$ENV{SOURCE_DATE_EPOCH}\"")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E environment OUTPUT_VARIABLE variables
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE ";" "\\;" variables "${variables}")
  string(REPLACE "\n" ";" variables "${variables}")
  list(SORT variables)
  foreach(variable IN LISTS variables)
    if(variable MATCHES "${quillmark_buildinfo_environment}")
      string(REGEX MATCH "^([^=]+)=(.*)$" _ "${variable}")
      string(REPLACE "\\" "\\\\" value "${CMAKE_MATCH_2}")
      string(REPLACE "\"" "\\\"" value "${value}")
      string(APPEND environment "\n ${CMAKE_MATCH_1}=\"${value}\"")
    endif()
  endforeach()

  # What the release builds with: the table's rows for it, by the "for" column, the cross
  # compilers, and Debian's own: the essential packages and build-essential.
  quillmark_buildinfo_read_installed()
  quillmark_table_column("${source}/cmake/packages.txt" package names)
  quillmark_table_column("${source}/cmake/packages.txt" for uses)
  quillmark_table_column("${source}/cmake/targets.txt" debian targets)
  set(roots ${bi_essential})
  if(bi_build-essential_archs)
    quillmark_buildinfo_satisfying(roots_found build-essential "${build}" "${build}")
    list(APPEND roots ${roots_found})
  endif()
  foreach(name use IN ZIP_LISTS names uses)
    if(NOT use IN_LIST quillmark_buildinfo_uses)
      continue()
    endif()
    if(use STREQUAL "target")
      # The target's libraries, which dpkg-shlibdeps reads, of each architecture that has them.
      foreach(target IN LISTS targets)
        if(target IN_LIST bi_${name}_archs)
          list(APPEND roots "${name}:${target}")
        endif()
      endforeach()
      continue()
    endif()
    quillmark_buildinfo_satisfying(found "${name}" "${build}" "${build}")
    if(NOT found)
      message(FATAL_ERROR "buildinfo: ${name}, which the release builds with (cmake/packages.txt), is not installed")
    endif()
    list(APPEND roots ${found})
  endforeach()
  foreach(target IN LISTS targets)
    quillmark_target(debian "${target}")
    if(QUILLMARK_TARGET_QEMU STREQUAL "-")
      continue()
    endif()
    quillmark_buildinfo_satisfying(found "g++-${QUILLMARK_TARGET_TRIPLET}" "${build}" "${build}")
    if(NOT found)
      message(FATAL_ERROR "buildinfo: g++-${QUILLMARK_TARGET_TRIPLET}, the cross compiler for ${target}, "
                          "is not installed")
    endif()
    list(APPEND roots ${found})
  endforeach()
  quillmark_buildinfo_closure(closure "${build}" ${roots})
  set(installed "")
  foreach(package IN LISTS closure)
    string(REPLACE ":" ";" parts "${package}")
    list(GET parts 0 name)
    list(GET parts 1 arch)
    list(APPEND installed "${name}|${arch}|${bi_${name}_${arch}_version}")
  endforeach()
  quillmark_buildinfo_relations(installed "${build}" ${installed})

  # The pinned .debs, as the packages themselves name them; every one arch-qualified, being no
  # package installed here.
  quillmark_inputs_folder(folder "${source}")
  quillmark_inputs(rows)
  set(pinned "")
  foreach(row IN LISTS rows)
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 file)
    if(NOT file MATCHES "\\.deb$")
      continue()
    endif()
    string(REGEX REPLACE "_.*$" "" prefix "${file}")
    string(REGEX REPLACE "^[^_]+" "" suffix "${file}")
    quillmark_input(path "${folder}" "${prefix}" "${suffix}")
    execute_process(COMMAND dpkg-deb -f "${path}" Package Version Architecture OUTPUT_VARIABLE fields
                    COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCH "Package: ([^\n]+)\nVersion: ([^\n]+)\nArchitecture: ([^\n]+)" _ "${fields}")
    if(CMAKE_MATCH_3 STREQUAL "all")
      list(APPEND pinned " ${CMAKE_MATCH_1} (= ${CMAKE_MATCH_2})")
    else()
      list(APPEND pinned " ${CMAKE_MATCH_1}:${CMAKE_MATCH_3} (= ${CMAKE_MATCH_2})")
    endif()
  endforeach()
  list(SORT pinned)
  list(JOIN pinned ",\n" pinned)

  set(name "quillmark-${version}.buildinfo")
  file(WRITE "${dist}/${name}"
       "Format: 1.0\n"
       "Source: quillmark\n"
       "Binary: quillmark\n"
       "Architecture: ${architectures}\n"
       "Version: ${version}\n"
       "Checksums-Md5:${MD5}\n"
       "Checksums-Sha1:${SHA1}\n"
       "Checksums-Sha256:${SHA256}\n"
       "Build-Origin: ${origin}\n"
       "Build-Architecture: ${build}\n"
       "Installed-Build-Depends:\n${installed}\n"
       "Static-Built-From:\n${pinned}\n"
       "Environment:${environment}\n")
  set(${name_variable} "${name}" PARENT_SCOPE)
endfunction()

# `cmake -DDIST=<dir> -P cmake/buildinfo.cmake` writes the record of every other file in <dir>,
# as publish.cmake does, for the test of its check.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  file(GLOB files LIST_DIRECTORIES false RELATIVE "${DIST}" "${DIST}/*")
  list(FILTER files EXCLUDE REGEX "\\.buildinfo$")
  list(SORT files)
  quillmark_buildinfo("${DIST}" name ${files})
endif()
