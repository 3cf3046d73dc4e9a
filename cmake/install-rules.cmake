include(GNUInstallDirs)

# On Windows everything lies side by side, as Windows programs do: the windows rows of
# cmake/shipped-files.txt. Its text files (.txt) end their lines with CR LF, as Windows' own do:
# Notepad before Windows 10 1809 shows a file of LF alone as one line.
if(WIN32)
  include("${PROJECT_SOURCE_DIR}/cmake/shipped-files.cmake")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QUILLMARK_SHIPPED_FILES}")
  quillmark_shipped(windows rows program notices manual-text)
  set(texts "")
  foreach(row IN LISTS rows)
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 path)
    list(GET row 2 from)
    cmake_path(GET path PARENT_PATH destination)
    cmake_path(GET path FILENAME name)
    if(destination STREQUAL "")
      set(destination .)
    endif()
    if(from STREQUAL "program")
      # install(TARGETS) cannot rename, and strips as cpack asks.
      if(NOT name STREQUAL "quillmark${CMAKE_EXECUTABLE_SUFFIX}")
        message(FATAL_ERROR "${QUILLMARK_SHIPPED_FILES}: the program is quillmark${CMAKE_EXECUTABLE_SUFFIX}, not ${name}")
      endif()
      install(TARGETS quillmark RUNTIME DESTINATION "${destination}")
      continue()
    elseif(from STREQUAL "notices")
      if(NOT QUILLMARK_NOTICES)
        continue()
      endif()
      set(file "${QUILLMARK_NOTICES}")
    elseif(from STREQUAL "manual-text")
      find_program(QUILLMARK_GROFF groff)
      if(NOT QUILLMARK_GROFF)
        message(STATUS "No groff: the manual is not rendered as text, nor installed")
        continue()
      endif()
      set(file "${PROJECT_BINARY_DIR}/doc/quillmark.txt")
      add_custom_command(
        OUTPUT "${file}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/doc"
        COMMAND "${QUILLMARK_GROFF}" -man -Tascii -P-cbu "${PROJECT_SOURCE_DIR}/doc/quillmark.1" > "${file}"
        DEPENDS "${PROJECT_SOURCE_DIR}/doc/quillmark.1"
        COMMENT "Rendering the manual as plain text"
        VERBATIM)
    else()
      set(file "${from}")
    endif()
    if(name MATCHES "\\.txt$")
      set(text "${PROJECT_BINARY_DIR}/windows/${path}")
      add_custom_command(
        OUTPUT "${text}"
        COMMAND "${CMAKE_COMMAND}" "-DINPUT=${file}" "-DOUTPUT=${text}" -P "${PROJECT_SOURCE_DIR}/cmake/crlf.cmake"
        DEPENDS "${file}" "${PROJECT_SOURCE_DIR}/cmake/crlf.cmake"
        COMMENT "Ending the lines of ${path} with CR LF"
        VERBATIM)
      list(APPEND texts "${text}")
      set(file "${text}")
    endif()
    install(FILES "${file}" DESTINATION "${destination}" RENAME "${name}")
  endforeach()
  add_custom_target(quillmark-doc ALL DEPENDS ${texts})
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
add_custom_command(
  OUTPUT "${doc_dir}/quillmark.1.gz"
  COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/doc/quillmark.1" "${doc_dir}/quillmark.1"
  COMMAND "${QUILLMARK_GZIP}" -9nf "${doc_dir}/quillmark.1"
  DEPENDS "${PROJECT_SOURCE_DIR}/doc/quillmark.1"
  COMMENT "Compressing doc/quillmark.1"
  VERBATIM)
add_custom_target(quillmark-doc ALL DEPENDS "${doc_dir}/quillmark.1.gz")

# A package's changelog, <format> debian or rpm (release/changelog.py), made from NEWS.md into
# <output> on every build, since an entry not released yet takes the time of the last commit; the
# script rewrites it only when its text changes.
function(quillmark_changelog target format output)
  set(made "${output}")
  if(format STREQUAL "debian")
    list(APPEND made "${output}.gz")
  endif()
  set(script "${PROJECT_SOURCE_DIR}/release/changelog.py")
  add_custom_target(
    ${target} ALL
    COMMAND "${script}" --format ${format} ${ARGN} --news "${PROJECT_SOURCE_DIR}/NEWS.md"
            --contact "${QUILLMARK_MAKER_CONTACT}" --source-dir "${PROJECT_SOURCE_DIR}" "${output}"
    DEPENDS "${script}"
    BYPRODUCTS ${made}
    COMMENT "Making the ${format} changelog from NEWS.md"
    VERBATIM)
endfunction()
set(QUILLMARK_CHANGELOG "${doc_dir}/changelog")
quillmark_changelog(quillmark-changelog debian "${QUILLMARK_CHANGELOG}")

install(FILES "${doc_dir}/quillmark.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
# The copyright file is in Debian's machine-readable format; a test checks it against LICENSE.
install(FILES cmake/debian/copyright "${QUILLMARK_CHANGELOG}.gz" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
