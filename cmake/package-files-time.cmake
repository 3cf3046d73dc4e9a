# Run by cpack once it has laid out a package's files and before it packs them: every file and
# directory there gets the time SOURCE_DATE_EPOCH (cmake/package-time.cmake), exactly. Each
# generator would otherwise keep a file's own time, which is the checkout's for a file installed
# as it is (the copyright file), and rpmbuild only clamps a later time down to SOURCE_DATE_EPOCH,
# so that a checkout older than its last commit would make another package.

if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  return()
endif()
execute_process(
  COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +
  COMMAND_ERROR_IS_FATAL ANY)
