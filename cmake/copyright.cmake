# What LICENSE says, for the build and for scripts run with -P: its licence as an SPDX identifier
# (QUILLMARK_LICENCE), for the RPM, the bill of materials and --version, with the licence's
# address (QUILLMARK_LICENCE_URL), for --version too; the years and the holder of the copyright
# (QUILLMARK_COPYRIGHT), for --version; and the holder alone (QUILLMARK_COPYRIGHT_HOLDER), the
# packages' vendor and the name a test release's packages give.

function(quillmark_copyright licence_file)
  file(STRINGS "${licence_file}" lines)
  list(GET lines 0 title)
  if(title STREQUAL "MIT License")
    set(licence MIT)
    set(address https://opensource.org/license/mit)
  else()
    message(FATAL_ERROR "LICENSE is \"${title}\", whose SPDX identifier cmake/copyright.cmake does not know")
  endif()
  list(FILTER lines INCLUDE REGEX "^Copyright \\(c\\) ")
  string(REGEX REPLACE "^Copyright \\(c\\) " "" copyright "${lines}")
  string(REGEX REPLACE "^[-0-9, ]+ " "" holder "${copyright}")
  if(NOT copyright OR holder STREQUAL copyright)
    message(FATAL_ERROR "LICENSE has no line \"Copyright (c) YEARS HOLDER\"")
  endif()
  set(QUILLMARK_LICENCE "${licence}" PARENT_SCOPE)
  set(QUILLMARK_LICENCE_URL "${address}" PARENT_SCOPE)
  set(QUILLMARK_COPYRIGHT "${copyright}" PARENT_SCOPE)
  set(QUILLMARK_COPYRIGHT_HOLDER "${holder}" PARENT_SCOPE)
endfunction()
