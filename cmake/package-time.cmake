# Loaded by cpack when it makes a package, not at configure time, so that the time is that of the
# sources being packaged now. Every time in the package is SOURCE_DATE_EPOCH
# (reproducible-builds.org): one given by whoever runs cpack is kept; otherwise it is the time of
# the last commit, or, in sources that are not a git checkout, the time of the changelog's newest
# entry.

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
  execute_process(
    COMMAND dpkg-parsechangelog -l "${CPACK_QUILLMARK_SOURCE_DIR}/cmake/debian/changelog"
            -S Timestamp
    OUTPUT_VARIABLE epoch
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed
    ERROR_QUIET)
endif()
if(failed OR NOT epoch MATCHES "^[0-9]+$")
  message(WARNING "No time for SOURCE_DATE_EPOCH: the package carries the time it was made")
  return()
endif()
set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
