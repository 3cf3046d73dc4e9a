# The static program's archive, quillmark-<version>-<triplet>.tar.gz, the triplet the compiler's
# own (-dumpmachine): one top directory of the same name with the files of the archive rows of
# cmake/shipped-files.txt. Made by the build, reproducibly: every member's time is
# SOURCE_DATE_EPOCH, owned by root, in name order, gzip -9n.

execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -dumpmachine OUTPUT_VARIABLE triplet
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(QUILLMARK_ARCHIVE_NAME "quillmark-${PROJECT_VERSION}-${triplet}")
set(QUILLMARK_ARCHIVE "${PROJECT_BINARY_DIR}/${QUILLMARK_ARCHIVE_NAME}.tar.gz")
find_program(QUILLMARK_TAR tar REQUIRED)
include("${PROJECT_SOURCE_DIR}/cmake/third-party-notices.cmake")
quillmark_third_party_notices(quillmark-static "quillmark ${PROJECT_VERSION} for ${triplet}" linux)
# Made again at every build, as cpack makes the packages at every run: its members' time is
# the last commit's (cmake/package-time.cmake), which no file of the build follows. So it depends
# only on what the build makes first: the program and its notices; make-archive.cmake reads the
# table's archive rows and their files each time.
add_custom_target(
  quillmark-archive ALL
  COMMAND "${CMAKE_COMMAND}" "-DPROGRAM=$<TARGET_FILE:quillmark-static>" "-DSTRIP=${CMAKE_STRIP}"
          "-DTAR=${QUILLMARK_TAR}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}" "-DNAME=${QUILLMARK_ARCHIVE_NAME}"
          "-DVERSION=${PROJECT_VERSION}"
          "-DWORK_DIR=${PROJECT_BINARY_DIR}/archive" "-DARCHIVE=${QUILLMARK_ARCHIVE}"
          "-DNOTICES=${QUILLMARK_NOTICES}"
          -P "${PROJECT_SOURCE_DIR}/cmake/make-archive.cmake"
  BYPRODUCTS "${QUILLMARK_ARCHIVE}"
  DEPENDS quillmark-static "${QUILLMARK_NOTICES}"
  COMMENT "Making ${QUILLMARK_ARCHIVE_NAME}.tar.gz"
  VERBATIM)
