# Debian's maintainers as the bill of materials' suppliers: a person as "Person:", a team as
# "Organization:", each with the address in parentheses. Run with cmake -P.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/sbom.cmake")

# Each case: the Maintainer field, then the supplier it must give.
set(cases
    "Jane Doe <jane@example.org>|Person: Jane Doe (jane@example.org)"
    "Jane Doe|Person: Jane Doe"
    "GNU Libc Maintainers <debian-glibc@lists.debian.org>|Organization: GNU Libc Maintainers (debian-glibc@lists.debian.org)"
    "Debian Go Packaging Team <team+pkg-go@tracker.debian.org>|Organization: Debian Go Packaging Team (team+pkg-go@tracker.debian.org)"
    "Debian X Strike Force <debian-x@lists.debian.org>|Organization: Debian X Strike Force (debian-x@lists.debian.org)"
    "Debian Python Team <team@alioth-lists.debian.net>|Organization: Debian Python Team (team@alioth-lists.debian.net)"
    "Debian Tiny team <tiny@example.org>|Organization: Debian Tiny team (tiny@example.org)"
    "John Teamster <john@example.org>|Person: John Teamster (john@example.org)")
set(failed "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 maintainer)
  list(GET case 1 wanted)
  quillmark_spdx_supplier(supplier "${maintainer}")
  if(NOT supplier STREQUAL wanted)
    string(APPEND failed "\n  \"${maintainer}\" gives \"${supplier}\", not \"${wanted}\"")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "check-suppliers:${failed}")
endif()
