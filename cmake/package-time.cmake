# Loaded by cpack when it makes a package, not at configure time, so that the time is that of the
# sources being packaged now. Every time in the package is SOURCE_DATE_EPOCH
# (reproducible-builds.org): one given by whoever runs cpack is kept; otherwise it is the time of
# the last commit, or, in sources that are not a git checkout, the day of NEWS.md's newest release.

# A zip's member times are in the local time of whoever makes it: make them in UTC.
set(ENV{TZ} UTC)

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()

execute_process(
  COMMAND git -C "${CPACK_QUILLMARK_SOURCE_DIR}" log -1 --format=%ct
  OUTPUT_VARIABLE epoch
  OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE failed
  ERROR_QUIET)
if(failed OR NOT epoch MATCHES "^[0-9]+$")
  file(STRINGS "${CPACK_QUILLMARK_SOURCE_DIR}/NEWS.md" released REGEX "^## [^ ]+ \\([0-9-]+\\)$")
  set(epoch "")
  if(released)
    list(GET released 0 newest)
    string(REGEX REPLACE "^.*\\((.*)\\)$" "\\1" newest "${newest}")
    execute_process(COMMAND date -u -d "${newest}" +%s OUTPUT_VARIABLE epoch
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  message(WARNING "No time for SOURCE_DATE_EPOCH: the package carries the time it was made")
  return()
endif()
set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
