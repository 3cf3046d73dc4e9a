# Makes the source RPM that the binary RPMs name as theirs: `cmake -DVERSION=<version>
# -DDIST=<folder> [-DPACKAGE_BUILD=<build>] -P cmake/source-rpm.cmake` writes
# <folder>/quillmark-<version>-<release>.src.rpm from <folder>/quillmark-<version>.tar.gz
# (cmake/source-archive.cmake) and a spec written from cmake/rpm/quillmark.spec.in. Every fact
# the binary RPM carries comes from where cpack took it, the CPackConfig.cmake of the package
# build (by default build/package), and its files are cmake/shipped-files.txt's; the times are
# SOURCE_DATE_EPOCH, as cpack's packages', so that the same archive gives the same bytes.

cmake_minimum_required(VERSION 3.25)
get_filename_component(source "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
foreach(variable IN ITEMS VERSION DIST)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "source-rpm.cmake: ${variable} is not set")
  endif()
endforeach()
if(NOT PACKAGE_BUILD)
  set(PACKAGE_BUILD "${source}/build/package")
endif()
get_filename_component(dist "${DIST}" ABSOLUTE)
set(archive "${dist}/quillmark-${VERSION}.tar.gz")
if(NOT EXISTS "${archive}")
  message(FATAL_ERROR "source-rpm.cmake: no source archive ${archive}")
endif()
if(NOT EXISTS "${PACKAGE_BUILD}/CPackConfig.cmake")
  message(FATAL_ERROR "source-rpm.cmake: ${PACKAGE_BUILD} holds no CPackConfig.cmake: build the package preset first")
endif()
include("${PACKAGE_BUILD}/CPackConfig.cmake")
if(NOT CPACK_PACKAGE_VERSION STREQUAL VERSION)
  message(FATAL_ERROR "source-rpm.cmake: ${PACKAGE_BUILD} packages version ${CPACK_PACKAGE_VERSION}, not ${VERSION}")
endif()
include("${CMAKE_CURRENT_LIST_DIR}/c-locale.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/table.cmake")

# rpm reads a "%" in a tag or a section as a macro.
function(spec_text variable text)
  string(REPLACE "%" "%%" text "${text}")
  string(REGEX REPLACE "\n+$" "" text "${text}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()
set(SPEC_DEFINES "${CPACK_RPM_SPEC_MORE_DEFINE}")
# The CMake it builds with, as the sources ask for it.
file(STRINGS "${source}/CMakeLists.txt" minimum REGEX "^cmake_minimum_required\\(VERSION [0-9.]+\\)$")
if(NOT minimum MATCHES "VERSION ([0-9.]+)")
  message(FATAL_ERROR "source-rpm.cmake: CMakeLists.txt names no cmake_minimum_required(VERSION ...)")
endif()
set(SPEC_CMAKE_VERSION "${CMAKE_MATCH_1}")
set(summary "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}")
if(CPACK_RPM_PACKAGE_SUMMARY)
  set(summary "${CPACK_RPM_PACKAGE_SUMMARY}")
endif()
spec_text(SPEC_SUMMARY "${summary}")
spec_text(SPEC_DESCRIPTION "${CPACK_RPM_PACKAGE_DESCRIPTION}")
file(READ "${CPACK_RPM_CHANGELOG_FILE}" changelog)
spec_text(SPEC_CHANGELOG "${changelog}")

# The files, below the prefix as the table has them; a file that cpack's own list marks (the
# %license) is marked so here too, and the directories the package owns are its %dir.
quillmark_table_column("${source}/cmake/shipped-files.txt" where wheres)
quillmark_table_column("${source}/cmake/shipped-files.txt" path paths)
set(files "")
foreach(where path IN ZIP_LISTS wheres paths)
  set(entry "%{_prefix}/${path}")
  if(where STREQUAL "rpm-dir")
    set(entry "%dir ${entry}")
  elseif(NOT where STREQUAL "linux")
    continue()
  endif()
  foreach(marked IN LISTS CPACK_RPM_USER_FILELIST)
    if(marked MATCHES "^(%[a-z]+) (.+)$" AND CMAKE_MATCH_2 STREQUAL "${CPACK_PACKAGING_INSTALL_PREFIX}/${path}")
      set(entry "${CMAKE_MATCH_1} ${entry}")
    endif()
  endforeach()
  list(APPEND files "${entry}")
endforeach()
list(JOIN files "\n" SPEC_FILES)

# rpmbuild works in a folder of its own, whose path holds no space, which it cannot take.
set(tmp "$ENV{TMPDIR}")
if(NOT tmp OR tmp MATCHES " ")
  set(tmp /tmp)
endif()
execute_process(COMMAND mktemp -d "${tmp}/quillmark-srpm.XXXXXX" OUTPUT_VARIABLE top
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(sources "${top}/SOURCES")
set(spec "${sources}/${CPACK_PACKAGE_NAME}.spec")
configure_file("${CMAKE_CURRENT_LIST_DIR}/rpm/quillmark.spec.in" "${spec}" @ONLY)
file(COPY_FILE "${archive}" "${sources}/quillmark-${VERSION}.tar.gz")
file(CHMOD "${spec}" "${sources}/quillmark-${VERSION}.tar.gz" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# The packages' time, and the files' own times set to it as cpack's are.
set(CPACK_QUILLMARK_SOURCE_DIR "${source}")
include("${CMAKE_CURRENT_LIST_DIR}/package-time.cmake")
set(CPACK_TEMPORARY_INSTALL_DIRECTORY "${sources}")
include("${CMAKE_CURRENT_LIST_DIR}/package-files-time.cmake")

set(srpm "${CPACK_PACKAGE_NAME}-${VERSION}-${CPACK_RPM_PACKAGE_RELEASE}.src.rpm")
# The source RPM records its spec as this rpmbuild expands it: with a folder named relative to
# where it runs, and one job, whatever this machine's processors, so that neither reaches it;
# and its files are root's, as the binary RPMs' are, whoever makes it.
execute_process(
  COMMAND rpmbuild -bs --define "_topdir ." --define "_srcrpmdir ." --define "_smp_build_ncpus 1"
          --define "_srcdefattr (-,root,root)"
          "SOURCES/${CPACK_PACKAGE_NAME}.spec"
  WORKING_DIRECTORY "${top}"
  OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE failed)
if(failed OR NOT EXISTS "${top}/${srpm}")
  file(REMOVE_RECURSE "${top}")
  message(FATAL_ERROR "source-rpm.cmake: rpmbuild -bs made no ${srpm}:\n${log}")
endif()
file(COPY_FILE "${top}/${srpm}" "${dist}/${srpm}")
file(REMOVE_RECURSE "${top}")
message(STATUS "source-rpm: ${dist}/${srpm}")
