# The RPM's checks, for a build of an architecture that RPM distributions ship, where the
# package is checked: cpack makes it once, as a fixture, and each check looks at that one file.
# The installed program runs under `rpm_launcher`, a list, empty for this machine's own.

if(NOT QUILLMARK_RPM_ARCHITECTURE OR NOT QUILLMARK_CHECK_PACKAGE)
  return()
endif()
set(check_rpm bash "${PROJECT_SOURCE_DIR}/tests/check-rpm.sh")
set(rpm_dir "${PROJECT_BINARY_DIR}/rpm-check")
set(rpm "${rpm_dir}/quillmark-${PROJECT_VERSION}-${CPACK_RPM_PACKAGE_RELEASE}.${QUILLMARK_RPM_ARCHITECTURE}.rpm")
add_test(NAME rpm.make COMMAND ${check_rpm} make "${PROJECT_BINARY_DIR}" "${rpm_dir}")
add_test(NAME rpm.lint COMMAND ${check_rpm} lint "${rpm}" "${PROJECT_SOURCE_DIR}/cmake/rpm/rpmlint.toml")
add_test(NAME rpm.install COMMAND ${check_rpm} install "${rpm}" ${rpm_launcher})
set_tests_properties(rpm.make PROPERTIES FIXTURES_SETUP rpm)
set_tests_properties(rpm.lint rpm.install PROPERTIES FIXTURES_REQUIRED rpm)
set_tests_properties(rpm.make rpm.lint rpm.install PROPERTIES LABELS package TIMEOUT 300 ${skip_when_missing})
