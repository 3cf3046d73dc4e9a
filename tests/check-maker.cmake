# The maker's settings (cmake/maker.cmake): given neither, a test release with placeholders; given
# both, the maker's own; given one alone, a malformed one, or an address that reaches no one, a
# refusal naming the setting. Each case runs in a cmake of its own, as a refusal ends the run.
# Usage: cmake -P check-maker.cmake
cmake_minimum_required(VERSION 3.25)

if(DEFINED CASE_CONTACT)
  include("${CMAKE_CURRENT_LIST_DIR}/../cmake/maker.cmake")
  quillmark_maker("${CASE_CONTACT}" "${CASE_HOMEPAGE}" "The Holder")
  message(NOTICE "${QUILLMARK_TEST_RELEASE}|${QUILLMARK_MAKER_CONTACT}|${QUILLMARK_MAKER_HOMEPAGE}")
  return()
endif()

# Each case: the contact, the homepage, then what the settings give, "test release|contact|
# homepage", or "refused" and a word the refusal must hold.
set(maker "Ada Maker <ada@quillmark.dev>")
set(home "https://quillmark.dev/")
set(cases
    "||ON|The Holder <quillmark@example.org>|https://example.org/quillmark"
    "${maker}|${home}|OFF|${maker}|${home}"
    "Ada <ada@mail.quillmark.dev>|http://quillmark.dev:8080/quillmark|OFF|Ada <ada@mail.quillmark.dev>|http://quillmark.dev:8080/quillmark"
    "${maker}||refused|both"
    "|${home}|refused|both"
    "ada@quillmark.dev|${home}|refused|QUILLMARK_CONTACT"
    "Ada Maker ada@quillmark.dev|${home}|refused|QUILLMARK_CONTACT"
    "<ada@quillmark.dev>|${home}|refused|QUILLMARK_CONTACT"
    "Ada <ada@localhost>|${home}|refused|QUILLMARK_CONTACT"
    "${maker}|quillmark.dev|refused|QUILLMARK_HOMEPAGE"
    "${maker}|ftp://quillmark.dev/|refused|QUILLMARK_HOMEPAGE"
    "Quillmark developers <quillmark@example.org>|${home}|refused|example.org"
    "Ada <ada@Example.COM>|${home}|refused|example.com"
    "Ada <ada@lists.example.net>|${home}|refused|example.net"
    "Ada <ada@quillmark.invalid>|${home}|refused|quillmark.invalid"
    "${maker}|https://example.org/quillmark|refused|QUILLMARK_HOMEPAGE"
    "${maker}|https://www.example.com/|refused|www.example.com"
    "${maker}|https://quillmark.test/|refused|quillmark.test"
    "${maker}|http://localhost/quillmark|refused|QUILLMARK_HOMEPAGE"
    "${maker}|https://notexample.org/|OFF|${maker}|https://notexample.org/")

set(failed "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 contact)
  list(GET fields 1 homepage)
  list(SUBLIST fields 2 -1 wanted)
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DCASE_CONTACT=${contact}" "-DCASE_HOMEPAGE=${homepage}"
                          -P "${CMAKE_CURRENT_LIST_FILE}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
  string(STRIP "${error}" error)
  list(GET wanted 0 outcome)
  if(outcome STREQUAL "refused")
    list(GET wanted 1 word)
    if(status EQUAL 0)
      string(APPEND failed "\n  \"${contact}\", \"${homepage}\" is taken: ${error}")
    elseif(NOT error MATCHES "CMake Error" OR NOT error MATCHES "${word}")
      string(APPEND failed "\n  \"${contact}\", \"${homepage}\" is refused without naming ${word}: ${error}")
    endif()
  else()
    list(JOIN wanted "|" wanted)
    if(NOT status EQUAL 0 OR NOT error STREQUAL wanted)
      string(APPEND failed "\n  \"${contact}\", \"${homepage}\" gives \"${error}\", not \"${wanted}\"")
    endif()
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "check-maker:${failed}")
endif()
list(LENGTH cases count)
message(STATUS "check-maker: the maker's settings of ${count} cases give what they must")
