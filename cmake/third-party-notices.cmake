# The third-party notices of a statically linked program: its link writes a map, and
# release/notices.py makes THIRD-PARTY-NOTICES.txt of it, and components.txt beside it, the
# same facts for the release's bill of materials. Sets QUILLMARK_NOTICES and
# QUILLMARK_NOTICES_MAP to those files' paths, and gives the program the lines --version adds
# of the libraries it carries (QUILLMARK_BUILT_WITH), from the same table the notices use
# (release/libraries.py).
#   quillmark_third_party_notices(<target> <title> linux|windows)
# A Linux program is linked from the sysroot of cmake/glibc.cmake, whose QUILLMARK_GLIBC_*
# variables the caller has; a Windows one's installer carries NSIS's stub, named here too.

set(quillmark_notices_script "${PROJECT_SOURCE_DIR}/release/notices.py")
set(quillmark_libraries_table "${PROJECT_SOURCE_DIR}/release/libraries.py")
# What the table says at configure time is built into the program: a change to it configures again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${quillmark_notices_script}"
                                                               "${quillmark_libraries_table}")

function(quillmark_third_party_notices target title system)
  set(directory "${PROJECT_BINARY_DIR}/notices")
  set(map "${directory}/${target}.map")
  set(notices "${directory}/THIRD-PARTY-NOTICES.txt")
  set(components "${directory}/components.txt")
  file(MAKE_DIRECTORY "${directory}")
  target_link_options(${target} PRIVATE "LINKER:-Map=${map}")
  # The linker writes the map's headings in the builder's language; the readers of the map know
  # the untranslated ones (cmake/c-locale.cmake).
  set_property(TARGET ${target} PROPERTY CXX_LINKER_LAUNCHER "${CMAKE_COMMAND}" -E env --unset=LANGUAGE LC_ALL=C)
  execute_process(COMMAND "${quillmark_notices_script}" --built-with ${system}
                          "--glibc-version=${QUILLMARK_GLIBC_VERSION}"
                  OUTPUT_VARIABLE built_with COMMAND_ERROR_IS_FATAL ANY)
  # As a C string literal's contents.
  string(REPLACE "\\" "\\\\" built_with "${built_with}")
  string(REPLACE "\"" "\\\"" built_with "${built_with}")
  string(REPLACE "\n" "\\n" built_with "${built_with}")
  target_compile_definitions(${target} PRIVATE "QUILLMARK_BUILT_WITH=\"${built_with}\"")
  set(arguments "--system=${system}" "--components=${components}" "--holder=${QUILLMARK_COPYRIGHT_HOLDER}"
                "--architecture=${QUILLMARK_DEBIAN_ARCHITECTURE}")
  if(system STREQUAL "linux")
    list(APPEND arguments "--sysroot=${QUILLMARK_GLIBC_SYSROOT}" "--sysroot-deb=${QUILLMARK_GLIBC_DEB}"
         "--glibc-source=${QUILLMARK_GLIBC_SOURCE}" "--glibc-version=${QUILLMARK_GLIBC_VERSION}")
  else()
    # CPack's NSIS installer, of the Target packaging.cmake gives it, with CPack's compressor.
    set(stub /usr/share/nsis/Stubs/lzma-amd64-unicode)
    if(EXISTS "${stub}")
      list(APPEND arguments "--installer-stub=${stub}")
    endif()
  endif()
  add_custom_command(
    OUTPUT "${notices}" "${components}"
    COMMAND "${quillmark_notices_script}" "--map=${map}" "--version=${PROJECT_VERSION}" "--title=${title}"
            "--output=${notices}" ${arguments}
    DEPENDS ${target} "${quillmark_notices_script}" "${quillmark_libraries_table}"
    COMMENT "Writing the third-party notices of ${target}"
    VERBATIM)
  add_custom_target(${target}-notices ALL DEPENDS "${notices}")
  set(QUILLMARK_NOTICES "${notices}" PARENT_SCOPE)
  set(QUILLMARK_NOTICES_MAP "${map}" PARENT_SCOPE)
endfunction()

# The environment variable QUILLMARK_LINKED_IN of a check, in <variable>: what --version is to
# say of each library a program of <system> carries, "|" between them
# (release/notices_linked_in.sh).
function(quillmark_linked_in_environment variable system)
  execute_process(COMMAND "${PROJECT_SOURCE_DIR}/release/notices.py" --linked-in ${system}
                  OUTPUT_VARIABLE names OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(${variable} "QUILLMARK_LINKED_IN=${names}" PARENT_SCOPE)
endfunction()
