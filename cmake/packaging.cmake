# The packages, made with cpack in a build directory: for Linux a Debian package (`cpack`), and an
# RPM where cmake/targets.txt gives the architecture an RPM name (`cpack -G RPM`); for Windows a
# zip and a 64-bit NSIS installer (`cpack`).

option(QUILLMARK_CHECK_PACKAGE
       "Make the package in the tests and judge it by Debian's tools (for a build with Debian's flags)"
       OFF)

set(CPACK_PACKAGE_NAME quillmark)
set(CPACK_PACKAGE_VENDOR "${QUILLMARK_COPYRIGHT_HOLDER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "quillmark greets the user, asks for a first and a last name, reads one word\n"
    "for each from standard input and prints the full name back. It works the\n"
    "same on a terminal and in a pipe, leaves the rest of a seekable input for\n"
    "the next command, and reports read, write and memory failures with exit\n"
    "status 1.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
# A test release's packages say so, last in their descriptions, as they name placeholders
# (cmake/maker.cmake).
set(test_release_paragraph "")
if(QUILLMARK_TEST_RELEASE)
  set(test_release_paragraph
      "\n\nThis is a test release, which no one answers for: the address and the home\n"
      "page it names are placeholders.")
  string(JOIN "" test_release_paragraph ${test_release_paragraph})
endif()
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
# Read by cpack when it runs: it sets SOURCE_DATE_EPOCH, the time of every member of the package.
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/package-time.cmake")
set(CPACK_QUILLMARK_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
# Run by cpack before it packs the files: each one's mode and time, whatever the umask and the
# checkout's times.
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/package-files.cmake")
# Run by cpack once the package is made: its archive's member headers, whatever the umask and
# whoever runs it.
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/package-headers.cmake")

if(WIN32)
  set(CPACK_GENERATOR ZIP NSIS64)
  set(CPACK_PACKAGE_FILE_NAME "quillmark-${PROJECT_VERSION}-win64")
  set(CPACK_PACKAGE_INSTALL_DIRECTORY quillmark)
  set(CPACK_NSIS_PACKAGE_NAME quillmark)
  set(CPACK_NSIS_DISPLAY_NAME "quillmark ${PROJECT_VERSION}")
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  # NSIS makes a 32-bit installer unless told; this one is a 64-bit program, Unicode throughout.
  set(CPACK_NSIS_DEFINES "Target amd64-unicode")
  # The uninstall entry names the maker, where there is one, and shows the program's icon.
  if(NOT QUILLMARK_TEST_RELEASE)
    set(CPACK_NSIS_CONTACT "${QUILLMARK_MAKER_CONTACT}")
    set(CPACK_NSIS_URL_INFO_ABOUT "${QUILLMARK_MAKER_HOMEPAGE}")
  endif()
  set(CPACK_NSIS_INSTALLED_ICON_NAME "quillmark.exe")
  # The Start Menu folder opens the program in a console, which stays open in the program's
  # folder once the dialogue ends, so that its answer can be read and `quillmark --help` run;
  # the uninstaller removes the shortcut with the folder. Escaped twice, as below.
  set(CPACK_NSIS_CREATE_ICONS_EXTRA
      "  SetOutPath \\\"$INSTDIR\\\"\n  CreateShortCut \\\"$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\quillmark.lnk\\\" \\\"$SYSDIR\\\\cmd.exe\\\" '/k \\\"$INSTDIR\\\\quillmark.exe\\\"' \\\"$INSTDIR\\\\quillmark.exe\\\"")
  set(CPACK_NSIS_DELETE_ICONS_EXTRA "  Delete \\\"$SMPROGRAMS\\\\$MUI_TEMP\\\\quillmark.lnk\\\"")
  # The files' own times would be stored with them, and those are of whenever cpack staged them:
  # the installer gives installed files the time of their installation instead, so that the
  # same sources make the same installer.
  set(CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS "SetDateSave off")
  # The installer keeps its directory under Software\<vendor>\quillmark; CPack's uninstaller
  # removes that key and would leave the vendor's, empty. It adds nothing to PATH, since
  # CPack's PATH entry would name a bin directory that this layout does not have.
  # Escaped twice: once for this file, once for the CPack configuration written from it.
  set(vendor_key "Software\\\\${CPACK_PACKAGE_VENDOR}")
  set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS
      "DeleteRegKey SHCTX \\\"${vendor_key}\\\\quillmark\\\"\nDeleteRegKey /ifempty SHCTX \\\"${vendor_key}\\\"")
  include(CPack)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "${QUILLMARK_MAKER_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLMARK_MAKER_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}${test_release_paragraph}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Named as dpkg names it, quillmark_<version>_<architecture>.deb, for the architecture dpkg gives
# the build (a toolchain file may say otherwise); without dpkg, cpack's default name.
if(NOT QUILLMARK_DEBIAN_ARCHITECTURE)
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE QUILLMARK_DEBIAN_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(QUILLMARK_DEBIAN_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${QUILLMARK_DEBIAN_ARCHITECTURE}")
  set(CPACK_DEBIAN_FILE_NAME "quillmark_${PROJECT_VERSION}_${QUILLMARK_DEBIAN_ARCHITECTURE}.deb")
else()
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
endif()
include("${PROJECT_SOURCE_DIR}/cmake/targets.cmake")
quillmark_target(debian "${QUILLMARK_DEBIAN_ARCHITECTURE}")
# dpkg-shlibdeps writes the Depends field from the libraries the program links, the target rows
# of cmake/packages.txt, which must be installed for its architecture (dpkg --add-architecture).
# Where they are not, the field is the one shlibdeps gives: each of them, in name order, with the
# version the program needs of it, "-" for one it does not link; the package checks compare the
# two wherever shlibdeps runs.
quillmark_table_column("${PROJECT_SOURCE_DIR}/cmake/packages.txt" package packages)
quillmark_table_column("${PROJECT_SOURCE_DIR}/cmake/packages.txt" for needed_by)
set(target_libraries "")
foreach(package needed IN ZIP_LISTS packages needed_by)
  if(needed STREQUAL "target")
    list(APPEND target_libraries "${package}")
  endif()
endforeach()
if(NOT QUILLMARK_TARGET_FOUND)
  set(QUILLMARK_TARGET_LIBGCC 3.0)
  set(QUILLMARK_TARGET_RPM -)
endif()
# The newest glibc symbol version the program links: __libc_start_main's since 2.34.
set(QUILLMARK_GLIBC_NEEDED 2.34)
set(version_needed_libc6 "${QUILLMARK_GLIBC_NEEDED}")
set(version_needed_libgcc-s1 "${QUILLMARK_TARGET_LIBGCC}")
set(version_needed_libstdc++6 5.2)
set(depends "")
list(SORT target_libraries)
foreach(library IN LISTS target_libraries)
  if(NOT DEFINED "version_needed_${library}")
    message(FATAL_ERROR "cmake/packages.txt has the target library ${library}, whose version the "
                        "program needs cmake/packaging.cmake does not say")
  endif()
  if(NOT version_needed_${library} STREQUAL "-")
    list(APPEND depends "${library} (>= ${version_needed_${library}})")
  endif()
endforeach()
list(JOIN depends ", " QUILLMARK_DEBIAN_DEPENDS)
set(shlibdeps ON)
if(CMAKE_CROSSCOMPILING)
  foreach(library IN LISTS target_libraries)
    execute_process(COMMAND dpkg-query -W -f=\${Status} ${library}:${QUILLMARK_DEBIAN_ARCHITECTURE}
                    OUTPUT_VARIABLE status ERROR_QUIET)
    if(NOT status MATCHES "install ok installed")
      set(shlibdeps OFF)
    endif()
  endforeach()
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ${shlibdeps})
if(NOT shlibdeps)
  message(STATUS "No ${QUILLMARK_DEBIAN_ARCHITECTURE} C library installed: the package depends on "
                 "${QUILLMARK_DEBIAN_DEPENDS}")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${QUILLMARK_DEBIAN_DEPENDS}")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The RPM: the same files, quillmark-<version>-1.<architecture>.rpm, installed where they are
# built for (not relocatable). Its file list leaves out the directories the system owns, and
# takes the copyright file, which holds the licence's text, for the package's %license.
set(QUILLMARK_RPM_ARCHITECTURE "")
if(NOT QUILLMARK_TARGET_RPM STREQUAL "-")
  set(QUILLMARK_RPM_ARCHITECTURE "${QUILLMARK_TARGET_RPM}")
endif()
set(CPACK_RPM_PACKAGE_ARCHITECTURE "${QUILLMARK_RPM_ARCHITECTURE}")
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_LICENSE "${QUILLMARK_LICENCE}")
set(CPACK_RPM_PACKAGE_GROUP "Applications/Text")
# CPack makes RPMs relocatable unless told, whatever CPACK_RPM_PACKAGE_RELOCATABLE says.
set(CPACK_PACKAGE_RELOCATABLE OFF)
set(CPACK_RPM_PACKAGE_URL "${PROJECT_HOMEPAGE_URL}")
# Which RPM distributions have the glibc it needs, as their releases' glibc versions say.
set(CPACK_RPM_PACKAGE_DESCRIPTION
    "${CPACK_PACKAGE_DESCRIPTION}\n\n"
    "It needs glibc ${QUILLMARK_GLIBC_NEEDED} or later (libc.so.6(GLIBC_${QUILLMARK_GLIBC_NEEDED})), which\n"
    "Fedora 35 and later, RHEL 9 and later and openSUSE Tumbleweed have."
    "${test_release_paragraph}")
string(JOIN "" CPACK_RPM_PACKAGE_DESCRIPTION ${CPACK_RPM_PACKAGE_DESCRIPTION})
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/man /usr/share/man/man1 /usr/share/doc /usr/share/licenses)
set(CPACK_RPM_USER_FILELIST "%license /usr/share/doc/quillmark/copyright")
# Its %changelog is NEWS.md's, made on every build as Debian's is (cmake/install-rules.cmake).
set(CPACK_RPM_CHANGELOG_FILE "${PROJECT_BINARY_DIR}/doc/changelog.rpm")
quillmark_changelog(quillmark-rpm-changelog rpm "${CPACK_RPM_CHANGELOG_FILE}"
                    --rpm-release "${CPACK_RPM_PACKAGE_RELEASE}")
# The Packager tag is the maker's; no /usr/lib/.build-id links, which would belong to the
# system's directories; and no time or host of the build in the package, but SOURCE_DATE_EPOCH.
string(JOIN "\n" CPACK_RPM_SPEC_MORE_DEFINE
       "%define packager ${QUILLMARK_MAKER_CONTACT}"
       "%define _build_id_links none"
       "%define use_source_date_epoch_as_buildtime 1"
       "%define clamp_mtime_to_source_date_epoch 1"
       "%define _buildhost reproducible")
set(CPACK_RPM_COMPRESSION_TYPE xz)

include(CPack)
