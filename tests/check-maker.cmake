# The maker's settings (cmake/maker.cmake): given neither, a test release with placeholders; given
# both, the maker's own; given one alone, a malformed one, or an address that reaches no one, a
# refusal naming the setting. Each case runs in a cmake of its own, as a refusal ends the run.
# Then a small project configured as if from a source archive: the archive's file MAKER names the
# maker where nothing else does, the environment and -D win over it, and a malformed one is refused.
# Usage: cmake -DWORK_DIR=<an empty folder's path> -P check-maker.cmake
cmake_minimum_required(VERSION 3.25)

if(DEFINED CASE_CONTACT)
  include("${CMAKE_CURRENT_LIST_DIR}/../cmake/maker.cmake")
  quillmark_maker("${CASE_CONTACT}" "${CASE_HOMEPAGE}" "The Holder")
  message(NOTICE "${QUILLMARK_TEST_RELEASE}|${QUILLMARK_MAKER_CONTACT}|${QUILLMARK_MAKER_HOMEPAGE}")
  return()
endif()
if(NOT WORK_DIR)
  message(FATAL_ERROR "usage: cmake -DWORK_DIR=<an empty folder's path> -P check-maker.cmake")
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

# The archive's file, as release/source_archive.py writes it, for a maker and for a test release.
set(other "Bo Other <bo@other.dev>")
set(other_home "https://other.dev/")
set(maker_file "# The maker.\nQUILLMARK_CONTACT=${maker}\nQUILLMARK_HOMEPAGE=${home}\n")
set(test_file "# A test release.\nQUILLMARK_CONTACT=\nQUILLMARK_HOMEPAGE=\n")
set(placeholders "ON|The Holder <quillmark@example.org>|https://example.org/quillmark")
# Each case: a name; the file (NONE for no file); the environment (cmake -E env's arguments, ","
# between them); -D arguments (","); then what the configure gives, or "refused" and a word of
# the refusal.
set(archive_cases
    "the archive's maker|${maker_file}||||OFF|${maker}|${home}"
    "the archive's test release|${test_file}||||${placeholders}"
    "no file, nothing given|NONE||||${placeholders}"
    "a test release by the environment|${maker_file}|QUILLMARK_CONTACT=,QUILLMARK_HOMEPAGE=|||${placeholders}"
    "another maker by the environment|${test_file}|QUILLMARK_CONTACT=${other},QUILLMARK_HOMEPAGE=${other_home}|||OFF|${other}|${other_home}"
    "another maker by -D|${maker_file}||-DQUILLMARK_CONTACT=${other},-DQUILLMARK_HOMEPAGE=${other_home}||OFF|${other}|${other_home}"
    "a line of neither setting|QUILLMARK_CONTACT=${maker}\nHOMEPAGE=${home}\n||||refused|MAKER"
    "a setting given twice|QUILLMARK_CONTACT=${maker}\nQUILLMARK_CONTACT=${maker}\nQUILLMARK_HOMEPAGE=${home}\n||||refused|MAKER"
    "the homepage missing|QUILLMARK_CONTACT=${maker}\n||||refused|both"
    "the archive's file of one setting alone|QUILLMARK_CONTACT=${maker}\nQUILLMARK_HOMEPAGE=\n||||refused|only one")
set(project "${WORK_DIR}/archive")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${project}")
file(WRITE "${project}/CMakeLists.txt"
     "cmake_minimum_required(VERSION 3.25)\n"
     "include(\"${CMAKE_CURRENT_LIST_DIR}/../cmake/maker.cmake\")\n"
     "quillmark_maker_settings(\"The Holder\")\n"
     "project(fixture LANGUAGES NONE)\n"
     "message(NOTICE \"\${QUILLMARK_TEST_RELEASE}|\${QUILLMARK_MAKER_CONTACT}|\${QUILLMARK_MAKER_HOMEPAGE}\")\n")
set(index 0)
foreach(case IN LISTS archive_cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 content)
  list(GET fields 2 environment)
  list(GET fields 3 definitions)
  list(SUBLIST fields 5 -1 wanted)
  string(REPLACE "," ";" environment "${environment}")
  string(REPLACE "," ";" definitions "${definitions}")
  file(REMOVE "${project}/MAKER")
  if(NOT content STREQUAL "NONE")
    string(REPLACE "\\n" "\n" content "${content}")
    file(WRITE "${project}/MAKER" "${content}")
  endif()
  math(EXPR index "${index} + 1")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=QUILLMARK_CONTACT --unset=QUILLMARK_HOMEPAGE
                          ${environment} "${CMAKE_COMMAND}" ${definitions} -S "${project}"
                          -B "${WORK_DIR}/build-${index}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
  list(GET wanted 0 outcome)
  if(outcome STREQUAL "refused")
    list(GET wanted 1 word)
    if(status EQUAL 0)
      string(APPEND failed "\n  ${name}: configured: ${error}")
    elseif(NOT error MATCHES "${word}")
      string(APPEND failed "\n  ${name}: refused without naming ${word}: ${error}")
    endif()
  else()
    list(JOIN wanted "|" wanted)
    string(REGEX MATCH "[^\n]*\\|[^\n]*\\|[^\n]*" given "${error}")
    if(NOT status EQUAL 0 OR NOT given STREQUAL wanted)
      string(APPEND failed "\n  ${name}: the configure gives \"${given}\", not \"${wanted}\": ${error}")
    endif()
  endif()
endforeach()

if(failed)
  message(FATAL_ERROR "check-maker:${failed}")
endif()
list(LENGTH cases count)
list(LENGTH archive_cases archive_count)
message(STATUS "check-maker: the maker's settings of ${count} cases, and the configures of "
               "${archive_count} sources as an archive holds them, give what they must")
