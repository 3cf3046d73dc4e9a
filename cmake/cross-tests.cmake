# The tests of a cross build: the suite is built for this machine, in a build of its own, and
# drives the cross-built program through a launcher, a program and its arguments: for Windows
# the Wine launcher (cmake/wine.cmake), whose prefix's server is started once before the tests
# and stopped after them; for another Linux, the emulator of the toolchain file (qemu-user).
# Then the packages are checked (cmake/package-tests.cmake, or below for Windows).

include("${PROJECT_SOURCE_DIR}/cmake/checks-required.cmake")

if(WIN32)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR OR NOT QUILLMARK_WINESERVER)
    message(FATAL_ERROR "The tests of a Windows build run under Wine, which is not installed "
                        "(apt-get install wine64); or configure with -DBUILD_TESTING=OFF")
  endif()
  set(launcher "${QUILLMARK_WINE_LAUNCHER}")
  set(fixture wine)
else()
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    message(FATAL_ERROR "The tests of a ${CMAKE_SYSTEM_PROCESSOR} build run under qemu-user, "
                        "which is not installed (apt-get install qemu-user); or configure with "
                        "-DBUILD_TESTING=OFF")
  endif()
  set(launcher ${CMAKE_CROSSCOMPILING_EMULATOR})
  set(fixture "")
endif()

# The suite drives the program, and the static one where there is one.
set(programs quillmark)
set(static_program "")
if(TARGET quillmark-static)
  list(APPEND programs quillmark-static)
  set(static_program "$<TARGET_FILE:quillmark-static>")
endif()

# The launcher is a list, which ExternalProject would split into arguments of its own.
list(JOIN launcher "|" launcher_argument)
include(ExternalProject)
ExternalProject_Add(
  quillmark-suite
  SOURCE_DIR "${PROJECT_SOURCE_DIR}"
  BINARY_DIR "${PROJECT_BINARY_DIR}/suite"
  LIST_SEPARATOR "|"
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Debug
             -DQUILLMARK_DEVELOPER_MODE=${QUILLMARK_DEVELOPER_MODE}
             -DCMAKE_COMPILE_WARNING_AS_ERROR=${CMAKE_COMPILE_WARNING_AS_ERROR}
             -DQUILLMARK_TEST_PROGRAM=$<TARGET_FILE:quillmark>
             -DQUILLMARK_TEST_LAUNCHER=${launcher_argument}
             -DQUILLMARK_TEST_FIXTURE=${fixture}
             -DQUILLMARK_TEST_FOREIGN=ON
             -DQUILLMARK_TEST_STATIC_PROGRAM=${static_program}
  BUILD_COMMAND "${CMAKE_COMMAND}" --build <BINARY_DIR> --target quillmark-tests
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  DEPENDS ${programs})
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${PROJECT_BINARY_DIR}/suite/tests/CTestTestfile.cmake")

if(NOT WIN32)
  set(package_launcher ${launcher})
  include("${PROJECT_SOURCE_DIR}/cmake/package-tests.cmake")
  return()
endif()

foreach(action IN ITEMS start stop)
  add_test(NAME wine.${action} COMMAND sh "${PROJECT_SOURCE_DIR}/tests/wine-server.sh" ${action} "${launcher}")
  set_tests_properties(wine.${action} PROPERTIES LABELS wine)
endforeach()
set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine TIMEOUT 120)
set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)

# The zip and the installer.
set(check_package bash "${PROJECT_SOURCE_DIR}/tests/check-windows-package.sh")
set(package "${PROJECT_BINARY_DIR}/quillmark-${PROJECT_VERSION}-win64")
add_test(NAME windows-package.make COMMAND ${check_package} make "${PROJECT_BINARY_DIR}")
add_test(NAME windows-package.zip COMMAND ${check_package} zip "${package}.zip" "${launcher}"
                                          "${QUILLMARK_NOTICES_MAP}")
# The uninstall entry names the maker, and nothing in a test release.
set(contact "")
set(homepage "")
if(NOT QUILLMARK_TEST_RELEASE)
  set(contact "${QUILLMARK_MAKER_CONTACT}")
  set(homepage "${QUILLMARK_MAKER_HOMEPAGE}")
endif()
add_test(NAME windows-package.installer COMMAND ${check_package} installer "${package}.exe" "${launcher}"
                                                "${contact}" "${homepage}")
# The zip's owners made root's, on a small zip of another's: a build by root shows no other owner.
add_test(NAME windows-package.owners COMMAND ${check_package} owners)
# What --version is to say of the libraries, as the table of libraries has it.
include("${PROJECT_SOURCE_DIR}/cmake/third-party-notices.cmake")
quillmark_linked_in_environment(linked_in windows)
set_tests_properties(windows-package.zip PROPERTIES ENVIRONMENT "${linked_in}")
set_tests_properties(windows-package.make PROPERTIES FIXTURES_SETUP windows-package)
set_tests_properties(windows-package.zip windows-package.installer
                     PROPERTIES FIXTURES_REQUIRED "windows-package;wine" RESOURCE_LOCK wine-prefix)
set_tests_properties(windows-package.make windows-package.zip windows-package.installer windows-package.owners
                     PROPERTIES LABELS package TIMEOUT 300)
