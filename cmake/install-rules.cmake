include(GNUInstallDirs)

# On Windows everything lies side by side, as Windows programs do: the program, the licence, the
# third-party notices, and the manual rendered as plain text, where groff is there to render it.
if(WIN32)
  install(TARGETS quillmark RUNTIME DESTINATION .)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  if(QUILLMARK_NOTICES)
    install(FILES "${QUILLMARK_NOTICES}" DESTINATION .)
  endif()
  find_program(QUILLMARK_GROFF groff)
  if(NOT QUILLMARK_GROFF)
    message(STATUS "No groff: the manual is not rendered as text, nor installed")
    return()
  endif()
  set(manual_text "${PROJECT_BINARY_DIR}/doc/quillmark.txt")
  add_custom_command(
    OUTPUT "${manual_text}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/doc"
    COMMAND "${QUILLMARK_GROFF}" -man -Tascii -P-cbu "${PROJECT_SOURCE_DIR}/doc/quillmark.1" > "${manual_text}"
    DEPENDS "${PROJECT_SOURCE_DIR}/doc/quillmark.1"
    COMMENT "Rendering the manual as plain text"
    VERBATIM)
  add_custom_target(quillmark-doc ALL DEPENDS "${manual_text}")
  install(FILES "${manual_text}" DESTINATION .)
  return()
endif()

install(TARGETS quillmark RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# A stripping install (`cmake --install --strip`, or cpack) also removes what Debian's dh_strip
# removes besides the symbols: the .comment section, which names the compiler. The .note.*
# sections (the build ID, the ABI tag) stay, as they must.
install(
  CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(
    COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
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

install(FILES "${doc_dir}/quillmark.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
# The copyright file is in Debian's machine-readable format; a test checks it against LICENSE.
install(FILES cmake/debian/copyright "${doc_dir}/changelog.gz" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
