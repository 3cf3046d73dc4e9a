# A Debian package, made with `cpack -G DEB` in a build directory.

set(QUILLMARK_PACKAGE_MAINTAINER
    "Quillmark developers <quillmark@example.org>"
    CACHE STRING "The Maintainer field of the Debian package: a name and an address")

set(CPACK_PACKAGE_NAME quillmark)
set(CPACK_PACKAGE_VENDOR "Quillmark developers")
set(CPACK_PACKAGE_CONTACT "${QUILLMARK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "quillmark greets the user, asks for a first and a last name, reads one word\n"
    "for each from standard input and prints the full name back. It works the\n"
    "same on a terminal and in a pipe, leaves the rest of a seekable input for\n"
    "the next command, and reports read, write and memory failures with exit\n"
    "status 1.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
# The directories cpack makes get these modes whatever the umask of whoever runs it.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Read by cpack when it runs: it sets SOURCE_DATE_EPOCH, the time of every member of the package.
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/package-time.cmake")
set(CPACK_QUILLMARK_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
# Run by cpack once the package is made: its archive's member modes, whatever the umask.
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/package-modes.cmake")

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLMARK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
