# Run by the build (cmake/static-archive.cmake) with -P: lays out NAME/ in WORK_DIR, with the
# archive rows of cmake/shipped-files.txt, and packs it into ARCHIVE. Its README is the
# sources', whose links to a file the archive lacks name instead the source archive of VERSION,
# which holds it.

cmake_minimum_required(VERSION 3.25)

set(CPACK_QUILLMARK_SOURCE_DIR "${SOURCE_DIR}")
include("${SOURCE_DIR}/cmake/package-time.cmake")

include("${SOURCE_DIR}/cmake/shipped-files.cmake")

set(top "${WORK_DIR}/${NAME}")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${top}")
quillmark_shipped(archive rows program notices readme)
set(held "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "\\|.*" "" path "${row}")
  list(APPEND held "${path}")
endforeach()
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 path)
  list(GET row 1 mode)
  list(GET row 2 from)
  if(from STREQUAL "program")
    file(COPY_FILE "${PROGRAM}" "${top}/${path}")
    # As the packages are: no symbols, and no .comment naming the compiler.
    execute_process(COMMAND "${STRIP}" --strip-all --remove-section=.comment "${top}/${path}"
                    COMMAND_ERROR_IS_FATAL ANY)
  elseif(from STREQUAL "notices")
    file(COPY_FILE "${NOTICES}" "${top}/${path}")
  elseif(from STREQUAL "readme")
    file(READ "${SOURCE_DIR}/README.md" readme)
    string(REGEX MATCHALL "\\[[^]]*\\]\\([^)]*\\)" links "${readme}")
    list(REMOVE_DUPLICATES links)
    foreach(link IN LISTS links)
      string(REGEX MATCH "^\\[([^]]*)\\]\\(([^)#]*)" _ "${link}")
      set(text "${CMAKE_MATCH_1}")
      set(target "${CMAKE_MATCH_2}")
      if(NOT target STREQUAL "" AND NOT target MATCHES "^[a-z]+:" AND NOT target IN_LIST held)
        string(REPLACE "${link}" "${text} (in quillmark-${VERSION}.tar.gz)" readme "${readme}")
      endif()
    endforeach()
    file(WRITE "${top}/${path}" "${readme}")
  else()
    file(COPY_FILE "${from}" "${top}/${path}")
  endif()
  quillmark_shipped_permissions("${mode}" permissions)
  file(CHMOD "${top}/${path}" PERMISSIONS ${permissions})
endforeach()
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
