# The checks of this build's packages, for a build's own tests and a cross build's alike. Their
# programs run under `package_launcher`, a list: empty for this machine's own, a cross build's
# emulator otherwise. The static archive is checked wherever it is made; the .deb and the RPM
# where QUILLMARK_CHECK_PACKAGE asks for it (the package and linux-<arch> presets), since
# lintian and hardening-check ask for the flags dpkg-buildflags gives. cpack makes each package
# once, as a fixture, and each check looks at that one file.

# The static archive's program runs under the emulator alone, with no library path.
if(TARGET quillmark-archive)
  set(archive_launcher "")
  if(package_launcher)
    list(GET package_launcher 0 archive_launcher)
  endif()
  add_test(NAME archive.contents COMMAND bash "${PROJECT_SOURCE_DIR}/tests/check-archive.sh"
                                         "${QUILLMARK_ARCHIVE}" "${QUILLMARK_NOTICES_MAP}"
                                         ${archive_launcher})
  # What --version is to say of the libraries, as the table of libraries has it.
  include("${PROJECT_SOURCE_DIR}/cmake/third-party-notices.cmake")
  quillmark_linked_in_environment(linked_in linux)
  set_tests_properties(
    archive.contents
    PROPERTIES LABELS package ENVIRONMENT
               "QUILLMARK_SYSROOT=${QUILLMARK_GLIBC_SYSROOT};QUILLMARK_SYSROOT_DEB=${QUILLMARK_GLIBC_DEB};QUILLMARK_GLIBC_VERSION=${QUILLMARK_GLIBC_VERSION};${linked_in}"
               ${skip_when_missing})
  # Its C library is the one glibc whose source goes with the release.
  add_test(NAME archive.glibc COMMAND bash "${PROJECT_SOURCE_DIR}/tests/check-glibc.sh" "${QUILLMARK_NOTICES_MAP}"
                                      "${QUILLMARK_GLIBC_SYSROOT}" "${QUILLMARK_GLIBC_VERSION}"
                                      "${QUILLMARK_GLIBC_SOURCE}" "${QUILLMARK_GCC_DIR}")
  set_tests_properties(archive.glibc PROPERTIES LABELS package ${skip_when_missing})
endif()

if(NOT QUILLMARK_CHECK_PACKAGE)
  return()
endif()

set(check_package bash "${PROJECT_SOURCE_DIR}/tests/check-package.sh")
set(package "${PROJECT_BINARY_DIR}/${CPACK_DEBIAN_FILE_NAME}")
add_test(NAME package.make COMMAND ${check_package} make "${PROJECT_BINARY_DIR}")
add_test(NAME package.contents COMMAND ${check_package} contents "${package}"
                                       "${QUILLMARK_DEBIAN_DEPENDS}" ${package_launcher})
foreach(check IN ITEMS lintian hardening)
  add_test(NAME package.${check} COMMAND ${check_package} ${check} "${package}")
endforeach()
add_test(NAME package.maker COMMAND ${check_package} maker "${package}" "${QUILLMARK_MAKER_CONTACT}"
                                    "${PROJECT_HOMEPAGE_URL}" "${QUILLMARK_TEST_RELEASE}"
                                    "${PROJECT_SOURCE_DIR}/README.md")
set_tests_properties(package.make PROPERTIES FIXTURES_SETUP package)
set_tests_properties(package.contents package.lintian package.hardening package.maker
                     PROPERTIES FIXTURES_REQUIRED package)
set_tests_properties(package.make package.contents package.lintian package.hardening package.maker
                     PROPERTIES LABELS package TIMEOUT 300 ${skip_when_missing})

# The RPM, for an architecture that RPM distributions ship.
if(NOT QUILLMARK_RPM_ARCHITECTURE)
  return()
endif()
set(check_rpm bash "${PROJECT_SOURCE_DIR}/tests/check-rpm.sh")
set(rpm "${PROJECT_BINARY_DIR}/quillmark-${PROJECT_VERSION}-${CPACK_RPM_PACKAGE_RELEASE}.${QUILLMARK_RPM_ARCHITECTURE}.rpm")
add_test(NAME rpm.make COMMAND ${check_rpm} make "${PROJECT_BINARY_DIR}")
add_test(NAME rpm.lint COMMAND ${check_rpm} lint "${rpm}" "${PROJECT_SOURCE_DIR}/cmake/rpm/rpmlint.toml")
add_test(NAME rpm.fields COMMAND ${check_rpm} fields "${rpm}" "${QUILLMARK_GLIBC_NEEDED}" "${PROJECT_HOMEPAGE_URL}"
                                 "${QUILLMARK_MAKER_CONTACT}" "${QUILLMARK_TEST_RELEASE}"
                                 "${PROJECT_SOURCE_DIR}/README.md")
add_test(NAME rpm.install COMMAND ${check_rpm} install "${rpm}" ${package_launcher})
add_test(NAME rpm.glibc COMMAND ${check_rpm} glibc "${rpm}" "${PROJECT_SOURCE_DIR}/README.md")
set_tests_properties(rpm.make PROPERTIES FIXTURES_SETUP rpm)
set_tests_properties(rpm.lint rpm.fields rpm.install rpm.glibc PROPERTIES FIXTURES_REQUIRED rpm)
set_tests_properties(rpm.make rpm.lint rpm.fields rpm.install rpm.glibc PROPERTIES LABELS package
                                                                                   TIMEOUT 300 ${skip_when_missing}
                                                                                   ${in_checks_home})
