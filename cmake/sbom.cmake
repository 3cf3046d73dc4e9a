# The release's bill of materials, an SPDX 2.3 JSON document, included by cmake/publish.cmake:
#   quillmark_sbom(<dist> <builds> <name variable> <file>...)
# writes <dist>/quillmark-<version>.spdx.json and sets <name variable> to its name. It lists
# every file of the release in <dist> with its SHA-256, and what each file that carries quillmark
# holds, as its row of BUILDING.md's table of files says:
#   - the program itself;
#   - for a static archive and for Windows, every library linked in, as the link's notices found
#     it: notices/components.txt of the build in <builds> that made the very file, written by
#     cmake/notices.cmake from the link map and Debian's package database, with the licence of
#     cmake/libraries.cmake's row for it;
#   - for Windows, the system libraries the program imports, read from the program in the zip;
#   - for a .deb and an RPM, the packages it depends on, read from the package itself;
#   - for the source RPM, the source archive it holds.
# The record of the build, quillmark-<version>.buildinfo, is a file of quillmark's, the metafile
# of every other.
# Each package has a supplier and a version, NOASSERTION where none can be known (a dependency's
# version is its constraint as a version range, vers:deb/>=2.34); quillmark and each Debian
# package have a package URL.
# Every fact comes from those files, from LICENSE and from the release's files; its one time is
# SOURCE_DATE_EPOCH, so that the same commit gives the same document.

include("${CMAKE_CURRENT_LIST_DIR}/libraries.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/copyright.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/release-files.cmake")

# A JSON string of <value>.
function(quillmark_json_string variable value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  string(REPLACE "\t" "\\t" value "${value}")
  set(${variable} "\"${value}\"" PARENT_SCOPE)
endfunction()

# An SPDX identifier of <kind> and <name>: SPDXRef- and letters, digits, "." and "-" alone. A
# name that holds other characters gets its hash too, so that two such names never meet.
function(quillmark_spdx_id variable kind name)
  string(REGEX REPLACE "[^A-Za-z0-9.-]+" "-" id "${name}")
  if(NOT id STREQUAL name)
    string(SHA256 hash "${name}")
    string(SUBSTRING "${hash}" 0 8 hash)
    string(APPEND id "-${hash}")
  endif()
  set(${variable} "SPDXRef-${kind}-${id}" PARENT_SCOPE)
endfunction()

# Debian's maintainer "Name <address>" as SPDX's "Person: Name (address)", or "Organization:"
# for a team, as Debian writes one: a mailing list's or the package tracker's address, or a name
# such as "... Maintainers" or "... Team".
function(quillmark_spdx_supplier variable maintainer)
  set(name "${maintainer}")
  set(address "")
  if(maintainer MATCHES "^([^<]*[^< ]) *<([^>]+)>$")
    set(name "${CMAKE_MATCH_1}")
    set(address "${CMAKE_MATCH_2}")
  endif()
  string(TOLOWER "${name}" lower)
  if(address MATCHES "@(lists\\.|alioth-lists\\.|tracker\\.debian\\.org$)"
     OR lower MATCHES "(^| )(maintainers|team|group|project|packagers|developers|packaging)( |$)")
    set(type Organization)
  else()
    set(type Person)
  endif()
  if(address)
    set(${variable} "${type}: ${name} (${address})" PARENT_SCOPE)
  else()
    set(${variable} "${type}: ${name}" PARENT_SCOPE)
  endif()
endfunction()

# <version> as a package URL writes it: "+" and an epoch's ":" percent-encoded.
function(quillmark_purl_version variable version)
  string(REPLACE "+" "%2B" version "${version}")
  string(REPLACE ":" "%3A" version "${version}")
  set(${variable} "${version}" PARENT_SCOPE)
endfunction()

# A package URL's externalRefs: <purl> as SPDX writes one.
function(quillmark_spdx_purl variable purl)
  set(reference "{\"referenceCategory\": \"PACKAGE-MANAGER\", \"referenceType\": \"purl\", "
                "\"referenceLocator\": \"${purl}\"}")
  string(JOIN "" reference ${reference})
  set(${variable} "[${reference}]" PARENT_SCOPE)
endfunction()

# Appends to `packages` one package: <id> then field and value pairs; a value that is true or
# false, or starts with "[" or "{", is JSON already, any other a string.
macro(quillmark_sbom_package id)
  set(_fields "\"SPDXID\": \"${id}\"")
  set(_rest ${ARGN})
  list(LENGTH _rest _count)
  while(_count GREATER 1)
    list(POP_FRONT _rest _field _value)
    if(_value MATCHES "^([[{]|true$|false$)")
      string(APPEND _fields ", \"${_field}\": ${_value}")
    else()
      quillmark_json_string(_quoted "${_value}")
      string(APPEND _fields ", \"${_field}\": ${_quoted}")
    endif()
    math(EXPR _count "${_count} - 2")
  endwhile()
  list(APPEND packages "{${_fields}}")
  list(APPEND package_ids "${id}")
endmacro()

# The DLLs that the Windows program in <zip> imports, as its import table names them.
function(quillmark_windows_imports variable zip work)
  find_program(QUILLMARK_MINGW_OBJDUMP x86_64-w64-mingw32-objdump)
  if(NOT QUILLMARK_MINGW_OBJDUMP)
    message(FATAL_ERROR "sbom: reading what the Windows program imports takes x86_64-w64-mingw32-objdump "
                        "(apt-get install binutils-mingw-w64-x86-64)")
  endif()
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${zip}" WORKING_DIRECTORY "${work}"
                  COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB_RECURSE programs "${work}/*/quillmark.exe")
  if(NOT programs)
    message(FATAL_ERROR "sbom: ${zip} holds no quillmark.exe")
  endif()
  execute_process(COMMAND "${QUILLMARK_MINGW_OBJDUMP}" -p ${programs} OUTPUT_VARIABLE headers
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${work}")
  string(REGEX MATCHALL "DLL Name: [^\n]+" names "${headers}")
  list(TRANSFORM names REPLACE "^DLL Name: " "")
  list(REMOVE_DUPLICATES names)
  list(SORT names)
  set(${variable} "${names}" PARENT_SCOPE)
endfunction()

macro(quillmark_sbom_relationship from type to)
  list(APPEND relationships
       "{\"spdxElementId\": \"${from}\", \"relationshipType\": \"${type}\", \"relatedSpdxElement\": \"${to}\"}")
endmacro()

function(quillmark_sbom dist builds name_variable)
  set(files ${ARGN})
  get_filename_component(source "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.." ABSOLUTE)

  # What each file holds, as its row of BUILDING.md's table says, and the Windows zip, whose
  # program is read for what it imports; quillmark's version, licence and copyright, as its
  # source archive and LICENSE give them.
  set(version "")
  foreach(file IN LISTS files)
    if(file MATCHES "^quillmark-([0-9][0-9.]*)\\.tar\\.gz$")
      set(version "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(NOT version)
    message(FATAL_ERROR "sbom: ${dist} holds no source archive quillmark-<version>.tar.gz")
  endif()
  set(zip "")
  foreach(file IN LISTS files)
    quillmark_release_file("${file}" "${version}" "" row)
    if(NOT row_FOUND)
      message(FATAL_ERROR "sbom: ${file} is no file of version ${version} that BUILDING.md's table names")
    endif()
    set("holds_${file}" "${row_HOLDS}")
    if(row_HOLDS STREQUAL "windows archive")
      set(zip "${file}")
    endif()
  endforeach()
  quillmark_copyright("${source}/LICENSE")
  set(licence "${QUILLMARK_LICENCE}")
  set(copyright "Copyright (c) ${QUILLMARK_COPYRIGHT}")
  # Its supplier is whom its packages name to write to (QUILLMARK_CONTACT of the build).
  set(supplier "")
  foreach(file IN LISTS files)
    if(file MATCHES "^quillmark_.*\\.deb$")
      execute_process(COMMAND dpkg-deb -f "${dist}/${file}" Maintainer OUTPUT_VARIABLE contact
                      OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      string(REGEX REPLACE "^(.*[^ ]) *<(.*)>$" "Organization: \\1 (\\2)" supplier "${contact}")
      break()
    endif()
  endforeach()
  if(NOT supplier)
    message(FATAL_ERROR "sbom: ${dist} holds no .deb, whose Maintainer is quillmark's supplier")
  endif()
  quillmark_purl_version(purl_version "${version}")
  # The sources also carry SPDX's schema, which checks this document, under its own licence.
  file(STRINGS "${source}/tests/spdx/README.md" schema_licence REGEX "^SPDX-License-Identifier: ")
  list(TRANSFORM schema_licence REPLACE "^SPDX-License-Identifier: " "")
  if(NOT schema_licence)
    message(FATAL_ERROR "sbom: tests/spdx/README.md gives no line SPDX-License-Identifier: <licence>")
  endif()
  set(source_licence "${licence} AND ${schema_licence}")
  quillmark_spdx_purl(purl "pkg:generic/quillmark@${purl_version}")
  # glibc's licence, as its row of cmake/libraries.cmake gives it, for its source.
  set(glibc_licence "")
  foreach(row IN LISTS quillmark_libraries)
    string(REPLACE "#" ";" row "${row}")
    list(GET row 1 upstream)
    if(upstream STREQUAL "glibc")
      list(GET row 7 glibc_licence)
    endif()
  endforeach()

  set(packages "")
  set(package_ids "")
  set(relationships "")
  set(licence_refs_used "")
  set(glibc_source_id "")
  set(sums "")
  foreach(file IN LISTS files)
    file(SHA256 "${dist}/${file}" sum)
    string(APPEND sums "${sum}  ${file}\n")
    quillmark_spdx_id(id File "${file}")
    set(checksums "[{\"algorithm\": \"SHA256\", \"checksumValue\": \"${sum}\"}]")
    set(common downloadLocation NOASSERTION filesAnalyzed false checksums "${checksums}"
               licenseConcluded NOASSERTION)

    set(holds "${holds_${file}}")
    # The glibc source that the static programs' LGPL asks for: Debian's package as it is.
    if(holds STREQUAL "glibc sources")
      execute_process(COMMAND dpkg-deb -f "${dist}/${file}" Package Version Maintainer
                      OUTPUT_VARIABLE fields COMMAND_ERROR_IS_FATAL ANY)
      string(REGEX MATCH "Version: ([^\n]+)" _ "${fields}")
      set(glibc_version "${CMAKE_MATCH_1}")
      string(REGEX MATCH "Maintainer: ([^\n]+)" _ "${fields}")
      quillmark_spdx_supplier(glibc_supplier "${CMAKE_MATCH_1}")
      quillmark_purl_version(glibc_purl_version "${glibc_version}")
      quillmark_spdx_purl(glibc_purl "pkg:deb/debian/glibc-source@${glibc_purl_version}?arch=all")
      quillmark_sbom_package("${id}" name glibc-source versionInfo "${glibc_version}"
                             packageFileName "${file}" supplier "${glibc_supplier}" ${common}
                             externalRefs "${glibc_purl}"
                             licenseDeclared "${glibc_licence}" copyrightText NOASSERTION
                             primaryPackagePurpose SOURCE)
      set(glibc_source_id "${id}")
      quillmark_sbom_relationship(SPDXRef-DOCUMENT DESCRIBES "${id}")
      continue()
    endif()

    # The record of the release's build, which describes every other file of it.
    if(holds STREQUAL "build record")
      quillmark_sbom_package("${id}" name quillmark-buildinfo versionInfo "${version}" packageFileName "${file}"
                             supplier "${supplier}" ${common} licenseDeclared NOASSERTION
                             copyrightText NOASSERTION primaryPackagePurpose FILE
                             comment "The release's build: its files' checksums and the packages it was built with")
      quillmark_sbom_relationship(SPDXRef-DOCUMENT DESCRIBES "${id}")
      foreach(described IN LISTS files)
        if(NOT described STREQUAL file)
          quillmark_spdx_id(described_id File "${described}")
          quillmark_sbom_relationship("${id}" METAFILE_OF "${described_id}")
        endif()
      endforeach()
      continue()
    endif()

    set(file_licence "${licence}")
    if(holds STREQUAL "sources")
      set(purpose SOURCE)
      set(file_licence "${source_licence}")
    elseif(holds STREQUAL "source package")
      # The source archive and a spec (cmake/source-rpm.cmake): no program, and what it needs to
      # build is no part of it.
      set(purpose SOURCE)
      set(file_licence "${source_licence}")
      quillmark_spdx_id(archive_id File "quillmark-${version}.tar.gz")
      quillmark_sbom_relationship("${id}" CONTAINS "${archive_id}")
    elseif(holds MATCHES "^(static|windows) archive$")
      set(purpose ARCHIVE)
    elseif(holds MATCHES "^(package|windows installer)$")
      set(purpose INSTALL)
    else()
      message(FATAL_ERROR "sbom: ${file} holds ${holds}, which the bill of materials has no way to list")
    endif()
    quillmark_sbom_package("${id}" name quillmark versionInfo "${version}" packageFileName "${file}"
                           supplier "${supplier}" ${common} externalRefs "${purl}" licenseDeclared "${file_licence}"
                           copyrightText "${copyright}" primaryPackagePurpose ${purpose})
    quillmark_sbom_relationship(SPDXRef-DOCUMENT DESCRIBES "${id}")
    if(purpose STREQUAL SOURCE)
      continue()
    endif()

    # The program in the file, and what it carries or needs.
    quillmark_spdx_id(program_id Program "${file}")
    quillmark_sbom_package("${program_id}" name quillmark versionInfo "${version}" supplier "${supplier}"
                           downloadLocation NOASSERTION filesAnalyzed false externalRefs "${purl}"
                           licenseConcluded NOASSERTION licenseDeclared "${licence}"
                           copyrightText "${copyright}" primaryPackagePurpose APPLICATION)
    quillmark_sbom_relationship("${id}" CONTAINS "${program_id}")

    # A program linked statically: the static archives, and Windows' zip and installer.
    if(holds MATCHES " (archive|installer)$")
      # The build that made this file, byte for byte, and what its link took.
      set(components "")
      file(GLOB made "${builds}/*/${file}")
      foreach(candidate IN LISTS made)
        file(SHA256 "${candidate}" candidate_sum)
        cmake_path(GET candidate PARENT_PATH build)
        if(candidate_sum STREQUAL sum AND EXISTS "${build}/notices/components.txt")
          set(components "${build}/notices/components.txt")
        endif()
      endforeach()
      if(NOT components)
        message(FATAL_ERROR "sbom: no build in ${builds} made ${file} as it is with notices/components.txt "
                            "beside it, which says what its program links")
      endif()
      file(STRINGS "${components}" lines)
      foreach(line IN LISTS lines)
        string(REPLACE "|" ";" fields "${line}")
        list(LENGTH fields count)
        if(NOT count EQUAL 8)
          message(FATAL_ERROR "sbom: ${components}: \"${line}\" is not 8 fields")
        endif()
        list(GET fields 0 how)
        list(GET fields 1 name)
        list(GET fields 2 library_version)
        list(GET fields 3 architecture)
        list(GET fields 4 origin)
        list(GET fields 5 library_licence)
        list(GET fields 6 maintainer)
        list(GET fields 7 linked)
        # The installer's own code is in the installer alone.
        if(how STREQUAL "installer" AND NOT holds STREQUAL "windows installer")
          continue()
        endif()
        quillmark_spdx_id(library_id Library "${name}-${architecture}-${library_version}")
        if(NOT library_id IN_LIST package_ids)
          # Debian's package, by its package URL; what was built here is supplied as quillmark is,
          # and has none.
          set(reference "")
          if(origin MATCHES "^built by ")
            set(library_supplier "${supplier}")
          else()
            quillmark_spdx_supplier(library_supplier "${maintainer}")
            quillmark_purl_version(library_purl_version "${library_version}")
            quillmark_spdx_purl(library_purl "pkg:deb/debian/${name}@${library_purl_version}?arch=${architecture}")
            set(reference externalRefs "${library_purl}")
          endif()
          quillmark_sbom_package("${library_id}" name "${name}" versionInfo "${library_version}"
                                 supplier "${library_supplier}" downloadLocation NOASSERTION
                                 filesAnalyzed false licenseConcluded NOASSERTION
                                 licenseDeclared "${library_licence}" copyrightText NOASSERTION
                                 sourceInfo "${origin}" comment "The files taken: ${linked}"
                                 ${reference} primaryPackagePurpose LIBRARY)
          string(REGEX MATCHALL "LicenseRef-[A-Za-z0-9.-]+" refs "${library_licence}")
          list(APPEND licence_refs_used ${refs})
          if(name MATCHES "^(libc6-dev|glibc)$" AND glibc_source_id)
            quillmark_sbom_relationship("${library_id}" GENERATED_FROM "${glibc_source_id}")
          endif()
        endif()
        if(how STREQUAL "installer")
          quillmark_sbom_relationship("${id}" CONTAINS "${library_id}")
        else()
          quillmark_sbom_relationship("${program_id}" STATIC_LINK "${library_id}")
        endif()
      endforeach()
    endif()

    # Windows' own libraries, which the program links dynamically: the same program is in the
    # zip and the installer, and the zip's is read.
    if(holds MATCHES "^windows ")
      if(NOT DEFINED windows_imports)
        if(NOT zip)
          message(FATAL_ERROR "sbom: ${file} has no Windows zip beside it to read its program's imports from")
        endif()
        quillmark_windows_imports(windows_imports "${dist}/${zip}" "${builds}/sbom-windows")
      endif()
      foreach(dll IN LISTS windows_imports)
        quillmark_spdx_id(dll_id Windows "${dll}")
        if(NOT dll_id IN_LIST package_ids)
          # Whichever Windows runs the program supplies it, at that Windows' version.
          quillmark_sbom_package("${dll_id}" name "${dll}" versionInfo NOASSERTION
                                 supplier "Organization: Microsoft Corporation"
                                 downloadLocation NOASSERTION filesAnalyzed false
                                 licenseConcluded NOASSERTION licenseDeclared NOASSERTION copyrightText NOASSERTION
                                 comment "A library of Windows itself, which the program imports"
                                 primaryPackagePurpose LIBRARY)
        endif()
        quillmark_sbom_relationship("${program_id}" DYNAMIC_LINK "${dll_id}")
      endforeach()
    endif()

    # A package's dependencies, as the package states them.
    set(needs "")
    if(file MATCHES "\\.deb$")
      execute_process(COMMAND dpkg-deb -f "${dist}/${file}" Depends Architecture
                      OUTPUT_VARIABLE fields COMMAND_ERROR_IS_FATAL ANY)
      string(REGEX MATCH "Architecture: ([^\n]+)" _ "${fields}")
      set(architecture "${CMAKE_MATCH_1}")
      string(REGEX MATCH "Depends: ([^\n]+)" _ "${fields}")
      string(REPLACE ", " ";" needs "${CMAKE_MATCH_1}")
      set(field "Depends")
      set(kind deb)
    elseif(file MATCHES "\\.rpm$")
      execute_process(COMMAND rpm -qp --nosignature --queryformat "%{ARCH}" "${dist}/${file}"
                      OUTPUT_VARIABLE architecture COMMAND_ERROR_IS_FATAL ANY)
      execute_process(COMMAND rpm -qp --nosignature --requires "${dist}/${file}" OUTPUT_VARIABLE needs
                      OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      string(REPLACE "\n" ";" needs "${needs}")
      # rpmlib(...) names a feature of rpm itself, not a package.
      list(FILTER needs EXCLUDE REGEX "^rpmlib\\(")
      set(field "Requires")
      set(kind rpm)
    endif()
    foreach(need IN LISTS needs)
      quillmark_spdx_id(need_id Dependency "${architecture}-${need}")
      if(NOT need_id IN_LIST package_ids)
        # Any version the package accepts: its constraint as a version range, if it has one.
        string(REGEX REPLACE " .*" "" need_name "${need}")
        set(need_version NOASSERTION)
        # Debian's "name (>= 1.0)", RPM's "name >= 1.0", matched one at a time: if() evaluates
        # both sides of an OR, and the second match would clear the first's groups.
        set(constraint "")
        if(need MATCHES "^[^ ]+ \\(([<>=]+) ([^)]+)\\)$")
          set(constraint "${CMAKE_MATCH_1};${CMAKE_MATCH_2}")
        elseif(need MATCHES "^[^ ]+ ([<>=]+) ([^ ]+)$")
          set(constraint "${CMAKE_MATCH_1};${CMAKE_MATCH_2}")
        endif()
        if(constraint)
          list(GET constraint 0 operator)
          list(GET constraint 1 need_version)
          # Debian's strict ">>" and "<<" are a range's ">" and "<".
          if(operator MATCHES "^(>>|<<)$")
            string(SUBSTRING "${operator}" 0 1 operator)
          endif()
          set(need_version "vers:${kind}/${operator}${need_version}")
        endif()
        # A Debian package comes from Debian, by name; an RPM's capability from whichever
        # distribution provides it.
        set(need_supplier NOASSERTION)
        set(reference "")
        if(kind STREQUAL "deb")
          set(need_supplier "Organization: Debian")
          quillmark_spdx_purl(need_purl "pkg:deb/debian/${need_name}?arch=${architecture}")
          set(reference externalRefs "${need_purl}")
        endif()
        quillmark_sbom_package("${need_id}" name "${need_name}" versionInfo "${need_version}"
                               supplier "${need_supplier}" downloadLocation NOASSERTION ${reference}
                               filesAnalyzed false licenseConcluded NOASSERTION licenseDeclared NOASSERTION
                               copyrightText NOASSERTION comment "${field}: ${need} (${architecture})")
      endif()
      quillmark_sbom_relationship("${id}" DEPENDS_ON "${need_id}")
    endforeach()
  endforeach()

  # The licences of SPDX's list that the libraries' expressions lack.
  set(extracted "")
  list(REMOVE_DUPLICATES licence_refs_used)
  foreach(ref IN LISTS licence_refs_used)
    set(text "")
    foreach(row IN LISTS quillmark_licence_refs)
      if(row MATCHES "^${ref}#([^#]+)#(.+)$")
        quillmark_json_string(ref_name "${CMAKE_MATCH_1}")
        quillmark_json_string(text "${CMAKE_MATCH_2}")
      endif()
    endforeach()
    if(NOT text)
      message(FATAL_ERROR "sbom: ${ref} has no text in cmake/libraries.cmake's quillmark_licence_refs")
    endif()
    list(APPEND extracted "{\"licenseId\": \"${ref}\", \"name\": ${ref_name}, \"extractedText\": ${text}}")
  endforeach()

  # The document: named for the release, and told apart from any other by its files' checksums.
  string(SHA256 namespace_hash "${sums}")
  string(TIMESTAMP created "%Y-%m-%dT%H:%M:%SZ" UTC)
  string(JOIN ", " packages ${packages})
  string(JOIN ", " relationships ${relationships})
  string(JOIN ", " extracted ${extracted})
  quillmark_json_string(creator "${supplier}")
  set(document
      "{\"spdxVersion\": \"SPDX-2.3\", \"dataLicense\": \"CC0-1.0\", \"SPDXID\": \"SPDXRef-DOCUMENT\", "
      "\"name\": \"quillmark-${version}\", "
      "\"documentNamespace\": \"https://spdx.org/spdxdocs/quillmark-${version}-${namespace_hash}\", "
      "\"creationInfo\": {\"created\": \"${created}\", \"creators\": [${creator}, \"Tool: quillmark-release-${version}\"]}, "
      "\"packages\": [${packages}], \"relationships\": [${relationships}]")
  if(extracted)
    list(APPEND document ", \"hasExtractedLicensingInfos\": [${extracted}]")
  endif()
  list(APPEND document "}")
  string(JOIN "" document ${document})
  # Parsed once, which proves it JSON, and written out indented, one field a line.
  string(JSON document SET "${document}" spdxVersion "\"SPDX-2.3\"")
  set(name "quillmark-${version}.spdx.json")
  file(WRITE "${dist}/${name}" "${document}\n")
  set(${name_variable} "${name}" PARENT_SCOPE)
endfunction()
