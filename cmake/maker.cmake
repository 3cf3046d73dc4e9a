# Who makes the packages: the maker's settings, which whoever makes a release gives, in the
# environment as the signing key is, or as cache variables; a source archive's file MAKER gives
# its release's:
#   QUILLMARK_CONTACT   who answers for the packages, "Name <address>": the .deb's Maintainer, the
#                       RPM's Packager, the changelogs' signature and the installer's Contact
#   QUILLMARK_HOMEPAGE  quillmark's home page, an http or https address: the .deb's Homepage, the
#                       RPM's URL and the installer's link
# A build given neither is a test release: its packages name placeholders, and say "test
# release" in their descriptions. A build given one alone, or an address of a domain reserved for
# examples and tests, is refused, so that no package that does not say "test release" names an
# address that reaches no one.
#   quillmark_maker(<contact> <homepage> <holder>)  sets QUILLMARK_TEST_RELEASE (ON or OFF),
#       QUILLMARK_MAKER_CONTACT and QUILLMARK_MAKER_HOMEPAGE, the placeholders' name <holder>
#   quillmark_maker_settings(<holder>)  the same from the environment, the cache and the source
#       archive's file MAKER
# Run as a script, `cmake -P cmake/maker.cmake`, it checks the environment's settings as a build
# would take them, and fails as a build would: release/release.py runs it before building.

# Domains that reach no one: RFC 2606's and RFC 6761's.
set(quillmark_placeholder_domain "(^|\\.)(example\\.(org|com|net)|example|invalid|test|localhost)$")

function(quillmark_maker contact homepage holder)
  if(contact STREQUAL "" AND homepage STREQUAL "")
    set(QUILLMARK_TEST_RELEASE ON PARENT_SCOPE)
    set(QUILLMARK_MAKER_CONTACT "${holder} <quillmark@example.org>" PARENT_SCOPE)
    set(QUILLMARK_MAKER_HOMEPAGE "https://example.org/quillmark" PARENT_SCOPE)
    return()
  endif()
  if(contact STREQUAL "" OR homepage STREQUAL "")
    message(FATAL_ERROR "A release names its maker by QUILLMARK_CONTACT and QUILLMARK_HOMEPAGE "
                        "both, and a test release by neither: only one is given "
                        "(contact \"${contact}\", homepage \"${homepage}\")")
  endif()
  if(NOT contact MATCHES "^[^<>]*[^ <>] <[^ <>@]+@([^ <>@]+\\.[^ <>@.]+)>$")
    message(FATAL_ERROR "QUILLMARK_CONTACT is \"${contact}\", not a name and an address, "
                        "\"Name <name@example.org>\"")
  endif()
  string(TOLOWER "${CMAKE_MATCH_1}" contact_domain)
  if(NOT homepage MATCHES "^https?://([^/ :@]+\\.[^/ :@.]+)(:[0-9]+)?(/[^ ]*)?$")
    message(FATAL_ERROR "QUILLMARK_HOMEPAGE is \"${homepage}\", not an http or https address")
  endif()
  string(TOLOWER "${CMAKE_MATCH_1}" homepage_domain)
  foreach(setting IN ITEMS contact homepage)
    if(${setting}_domain MATCHES "${quillmark_placeholder_domain}")
      string(TOUPPER "${setting}" name)
      message(FATAL_ERROR "QUILLMARK_${name} is \"${${setting}}\", whose domain "
                          "${${setting}_domain} reaches no one: a release names its maker's own")
    endif()
  endforeach()
  set(QUILLMARK_TEST_RELEASE OFF PARENT_SCOPE)
  set(QUILLMARK_MAKER_CONTACT "${contact}" PARENT_SCOPE)
  set(QUILLMARK_MAKER_HOMEPAGE "${homepage}" PARENT_SCOPE)
endfunction()

# The file of a source archive that names its release's maker, as release/source_archive.py
# writes it: a line QUILLMARK_CONTACT=... and a line QUILLMARK_HOMEPAGE=..., both empty for a test
# release, after comment lines of "#". A build of the archive names the same maker without being
# told, as it takes the archive's SOURCE_DATE_EPOCH (cmake/package-time.cmake).
set(quillmark_maker_file MAKER)

# The settings the source archive's file in source gives, as quillmark_maker_file_<NAME>; none
# where it has no such file, as in a git checkout.
function(quillmark_maker_read source)
  set(path "${source}/${quillmark_maker_file}")
  if(NOT EXISTS "${path}")
    return()
  endif()
  file(STRINGS "${path}" lines)
  set(found "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^#")
      continue()
    endif()
    if(NOT line MATCHES "^QUILLMARK_(CONTACT|HOMEPAGE)=(.*)$" OR CMAKE_MATCH_1 IN_LIST found)
      message(FATAL_ERROR "${path}: \"${line}\" is not one line QUILLMARK_CONTACT= or QUILLMARK_HOMEPAGE=")
    endif()
    list(APPEND found "${CMAKE_MATCH_1}")
    set(quillmark_maker_file_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}" PARENT_SCOPE)
  endforeach()
  list(LENGTH found count)
  if(NOT count EQUAL 2)
    message(FATAL_ERROR "${path} gives ${found}, not both QUILLMARK_CONTACT and QUILLMARK_HOMEPAGE")
  endif()
endfunction()

# The environment's setting, where it is set (even empty), wins over the cache's, so that a
# release configures every build it reuses with the maker it is run with. The source archive's
# file gives a first configure its settings, where neither is given.
macro(quillmark_maker_settings holder)
  set(quillmark_maker_help_CONTACT
      "Who answers for the packages, \"Name <address>\" (else the environment's QUILLMARK_CONTACT; neither: a test release)")
  set(quillmark_maker_help_HOMEPAGE
      "quillmark's home page, http or https (else the environment's QUILLMARK_HOMEPAGE; neither: a test release)")
  quillmark_maker_read("${CMAKE_SOURCE_DIR}")
  foreach(quillmark_setting IN ITEMS CONTACT HOMEPAGE)
    set(quillmark_default "$ENV{QUILLMARK_${quillmark_setting}}")
    if(NOT DEFINED ENV{QUILLMARK_${quillmark_setting}} AND DEFINED quillmark_maker_file_${quillmark_setting})
      set(quillmark_default "${quillmark_maker_file_${quillmark_setting}}")
    endif()
    set(QUILLMARK_${quillmark_setting} "${quillmark_default}" CACHE STRING
        "${quillmark_maker_help_${quillmark_setting}}")
    if(DEFINED ENV{QUILLMARK_${quillmark_setting}})
      set(QUILLMARK_${quillmark_setting} "$ENV{QUILLMARK_${quillmark_setting}}" CACHE STRING
          "${quillmark_maker_help_${quillmark_setting}}" FORCE)
    endif()
  endforeach()
  quillmark_maker("${QUILLMARK_CONTACT}" "${QUILLMARK_HOMEPAGE}" "${holder}")
  if(QUILLMARK_TEST_RELEASE)
    message(STATUS "No maker's settings (QUILLMARK_CONTACT, QUILLMARK_HOMEPAGE): a test release")
  endif()
endmacro()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  quillmark_maker("$ENV{QUILLMARK_CONTACT}" "$ENV{QUILLMARK_HOMEPAGE}" "")
endif()
