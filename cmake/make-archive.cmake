# Run by the build (cmake/static-archive.cmake) with -P: lays out NAME/ in WORK_DIR and packs it
# into ARCHIVE.

set(CPACK_QUILLMARK_SOURCE_DIR "${SOURCE_DIR}")
include("${SOURCE_DIR}/cmake/package-time.cmake")

set(top "${WORK_DIR}/${NAME}")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${top}")
file(COPY_FILE "${PROGRAM}" "${top}/quillmark")
# As the packages are: no symbols, and no .comment naming the compiler.
execute_process(COMMAND "${STRIP}" --strip-all --remove-section=.comment "${top}/quillmark"
                COMMAND_ERROR_IS_FATAL ANY)
file(COPY_FILE "${SOURCE_DIR}/doc/quillmark.1" "${top}/quillmark.1")
file(COPY_FILE "${SOURCE_DIR}/README.md" "${top}/README.md")
file(COPY_FILE "${SOURCE_DIR}/LICENSE" "${top}/LICENSE")
file(COPY_FILE "${NOTICES}" "${top}/THIRD-PARTY-NOTICES.txt")
file(CHMOD "${top}/quillmark" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                          GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(CHMOD "${top}/quillmark.1" "${top}/README.md" "${top}/LICENSE" "${top}/THIRD-PARTY-NOTICES.txt"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(CHMOD "${top}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)

set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT epoch)
  set(epoch 0)
endif()
execute_process(
  COMMAND "${TAR}" --sort=name --format=gnu --owner=0 --group=0 --numeric-owner "--mtime=@${epoch}"
          -cf "${WORK_DIR}/${NAME}.tar" -C "${WORK_DIR}" "${NAME}"
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND gzip -9nf "${WORK_DIR}/${NAME}.tar" COMMAND_ERROR_IS_FATAL ANY)
file(RENAME "${WORK_DIR}/${NAME}.tar.gz" "${ARCHIVE}")
