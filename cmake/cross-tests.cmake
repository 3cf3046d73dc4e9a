# The tests of a Windows build made on Linux: the suite is built for this machine, in a build of
# its own, and drives the .exe through the Wine launcher (cmake/wine.cmake). The prefix's server
# is started once before the tests and stopped after them, for that prefix alone.

if(NOT CMAKE_CROSSCOMPILING_EMULATOR OR NOT QUILLMARK_WINESERVER)
  message(FATAL_ERROR "The tests of a Windows build run under Wine, which is not installed "
                      "(apt-get install wine64); or configure with -DBUILD_TESTING=OFF")
endif()

include(ExternalProject)
ExternalProject_Add(
  quillmark-suite
  SOURCE_DIR "${PROJECT_SOURCE_DIR}"
  BINARY_DIR "${PROJECT_BINARY_DIR}/suite"
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Debug
             -DQUILLMARK_DEVELOPER_MODE=${QUILLMARK_DEVELOPER_MODE}
             -DCMAKE_COMPILE_WARNING_AS_ERROR=${CMAKE_COMPILE_WARNING_AS_ERROR}
             -DQUILLMARK_TEST_PROGRAM=$<TARGET_FILE:quillmark>
             -DQUILLMARK_TEST_LAUNCHER=${QUILLMARK_WINE_LAUNCHER}
             -DQUILLMARK_TEST_FIXTURE=wine
  BUILD_COMMAND "${CMAKE_COMMAND}" --build <BINARY_DIR> --target quillmark-tests
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  DEPENDS quillmark)
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${PROJECT_BINARY_DIR}/suite/tests/CTestTestfile.cmake")

foreach(action IN ITEMS start stop)
  add_test(NAME wine.${action} COMMAND sh "${PROJECT_SOURCE_DIR}/tests/wine-server.sh" ${action} "${QUILLMARK_WINE_LAUNCHER}")
  set_tests_properties(wine.${action} PROPERTIES LABELS wine)
endforeach()
set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine TIMEOUT 120)
set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)

# The zip and the installer: cpack makes them once, as a fixture, and each check looks at them.
set(check_package bash "${PROJECT_SOURCE_DIR}/tests/check-windows-package.sh")
set(package_dir "${PROJECT_BINARY_DIR}/package-check")
set(package "${package_dir}/quillmark-${PROJECT_VERSION}-win64")
add_test(NAME windows-package.make COMMAND ${check_package} make "${PROJECT_BINARY_DIR}" "${package_dir}")
add_test(NAME windows-package.zip COMMAND ${check_package} zip "${package}.zip" "${QUILLMARK_WINE_LAUNCHER}")
add_test(NAME windows-package.installer COMMAND ${check_package} installer "${package}.exe" "${QUILLMARK_WINE_LAUNCHER}")
set_tests_properties(windows-package.make PROPERTIES FIXTURES_SETUP windows-package)
set_tests_properties(windows-package.zip windows-package.installer
                     PROPERTIES FIXTURES_REQUIRED "windows-package;wine" RESOURCE_LOCK wine-prefix)
set_tests_properties(windows-package.make windows-package.zip windows-package.installer
                     PROPERTIES LABELS package TIMEOUT 300)
