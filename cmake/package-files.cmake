# Run by cpack once it has laid out a package's files and before it packs them, so that the
# package records the release's modes and times, not those of whoever runs cpack:
# - every directory there gets the mode 0755. CMake 3.25 makes them under the umask, whatever
#   CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS says, so that a umask of 027 or 077 would give
#   0750 or 0700. The files keep the modes that install() gives them, which no umask touches.
# - every file and directory gets the time SOURCE_DATE_EPOCH (cmake/package-time.cmake), exactly.
#   Each generator would otherwise keep a file's own time, which is the checkout's for a file
#   installed as it is (the copyright file), and rpmbuild only clamps a later time down to
#   SOURCE_DATE_EPOCH, so that a checkout older than its last commit would make another package.

execute_process(COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" -type d -exec chmod 0755 {} +
                COMMAND_ERROR_IS_FATAL ANY)
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  return()
endif()
execute_process(
  COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +
  COMMAND_ERROR_IS_FATAL ANY)
