# Loaded by cpack when it makes a package, not at configure time, so that the time is that of the
# sources being packaged now. Every time in the package is SOURCE_DATE_EPOCH
# (reproducible-builds.org): one given by whoever runs cpack is kept; otherwise it is the one the
# release's source archive carries in its file of that name (release/source_archive.py), or, in
# a git checkout, the time of the last commit, which is what the source archive carries.

# A zip's member times are in the local time of whoever makes it: make them in UTC.
set(ENV{TZ} UTC)

# The file of a source archive that holds its release's time.
set(quillmark_source_date_file SOURCE_DATE_EPOCH)

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()

# The archive's file comes first: an extracted archive may sit inside another project's checkout,
# whose last commit is not the release's.
set(epoch "")
if(EXISTS "${CPACK_QUILLMARK_SOURCE_DIR}/${quillmark_source_date_file}")
  file(STRINGS "${CPACK_QUILLMARK_SOURCE_DIR}/${quillmark_source_date_file}" epoch LIMIT_COUNT 1)
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "${CPACK_QUILLMARK_SOURCE_DIR}/${quillmark_source_date_file} holds no time "
                        "in seconds since 1970: \"${epoch}\"")
  endif()
else()
  execute_process(
    COMMAND git -C "${CPACK_QUILLMARK_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE epoch
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  message(WARNING "No time for SOURCE_DATE_EPOCH: the package carries the time it was made")
  return()
endif()
set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
