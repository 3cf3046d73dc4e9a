include(GNUInstallDirs)

install(TARGETS quillmark RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# A stripping install (`cmake --install --strip`, or cpack) also drops the .comment and .note
# sections, which name the compiler and carry nothing a user needs, as Debian's dh_strip does.
install(
  CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(
    COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:quillmark>\"
    COMMAND_ERROR_IS_FATAL ANY)
endif()")

# The manual page and the changelog are installed compressed as Debian compresses them, with
# gzip -9n: the best compression, and neither the file's name nor its time in the header, so that
# the same source gives the same bytes.
find_program(QUILLMARK_GZIP gzip REQUIRED)
set(doc_dir "${PROJECT_BINARY_DIR}/doc")
foreach(source IN ITEMS doc/quillmark.1 cmake/debian/changelog)
  cmake_path(GET source FILENAME name)
  add_custom_command(
    OUTPUT "${doc_dir}/${name}.gz"
    COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/${source}" "${doc_dir}/${name}"
    COMMAND "${QUILLMARK_GZIP}" -9nf "${doc_dir}/${name}"
    DEPENDS "${PROJECT_SOURCE_DIR}/${source}"
    COMMENT "Compressing ${source}"
    VERBATIM)
endforeach()
add_custom_target(quillmark-doc ALL DEPENDS "${doc_dir}/quillmark.1.gz" "${doc_dir}/changelog.gz")

# The copyright file in Debian's machine-readable format, made from LICENSE so that the two
# always agree: its holder from LICENSE's copyright line, its text from the permission on.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" license)
if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)")
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) <year> <holder>\"")
endif()
set(QUILLMARK_COPYRIGHT "${CMAKE_MATCH_1}")
string(FIND "${license}" "Permission is hereby granted" permission)
if(permission EQUAL -1)
  message(FATAL_ERROR "LICENSE holds no MIT permission text")
endif()
string(SUBSTRING "${license}" ${permission} -1 license_text)
string(STRIP "${license_text}" license_text)
# Each line of a field's text is indented by one space, and an empty line is written " .".
string(REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " QUILLMARK_LICENSE_TEXT " ${license_text}")
configure_file(cmake/debian/copyright.in "${doc_dir}/copyright" @ONLY)

install(FILES "${doc_dir}/quillmark.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${doc_dir}/copyright" "${doc_dir}/changelog.gz" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
