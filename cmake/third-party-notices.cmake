# The third-party notices of a statically linked program: its link writes a map, and
# cmake/notices.cmake makes THIRD-PARTY-NOTICES.txt of it, and components.txt beside it, the
# same facts for the release's bill of materials. Sets QUILLMARK_NOTICES and
# QUILLMARK_NOTICES_MAP to those files' paths, and gives the program the lines --version adds
# of the libraries it carries (QUILLMARK_BUILT_WITH), from the same table the notices use.
#   quillmark_third_party_notices(<target> <title> linux|windows)
# A Linux program is linked from the sysroot of cmake/glibc.cmake, whose QUILLMARK_GLIBC_*
# variables the caller has; a Windows one's installer carries NSIS's stub, named here too.

include("${CMAKE_CURRENT_LIST_DIR}/libraries.cmake")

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
  quillmark_built_with(built_with ${system} "${QUILLMARK_GLIBC_VERSION}")
  target_compile_definitions(${target} PRIVATE "QUILLMARK_BUILT_WITH=\"${built_with}\"")
  set(arguments "-DSYSTEM=${system}" "-DCOMPONENTS=${components}" "-DHOLDER=${QUILLMARK_COPYRIGHT_HOLDER}"
                "-DARCHITECTURE=${QUILLMARK_DEBIAN_ARCHITECTURE}")
  if(system STREQUAL "linux")
    list(APPEND arguments "-DSYSROOT=${QUILLMARK_GLIBC_SYSROOT}" "-DSYSROOT_DEB=${QUILLMARK_GLIBC_DEB}"
         "-DGLIBC_SOURCE=${QUILLMARK_GLIBC_SOURCE}" "-DGLIBC_VERSION=${QUILLMARK_GLIBC_VERSION}")
  else()
    # CPack's NSIS installer, of the Target packaging.cmake gives it, with CPack's compressor.
    set(stub /usr/share/nsis/Stubs/lzma-amd64-unicode)
    if(EXISTS "${stub}")
      list(APPEND arguments "-DINSTALLER_STUB=${stub}")
    endif()
  endif()
  add_custom_command(
    OUTPUT "${notices}" "${components}"
    COMMAND "${CMAKE_COMMAND}" "-DMAP=${map}" "-DVERSION=${PROJECT_VERSION}" "-DTITLE=${title}" "-DOUTPUT=${notices}"
            ${arguments} -P "${PROJECT_SOURCE_DIR}/cmake/notices.cmake"
    DEPENDS ${target} "${PROJECT_SOURCE_DIR}/cmake/notices.cmake" "${PROJECT_SOURCE_DIR}/cmake/libraries.cmake"
    COMMENT "Writing the third-party notices of ${target}"
    VERBATIM)
  add_custom_target(${target}-notices ALL DEPENDS "${notices}")
  set(QUILLMARK_NOTICES "${notices}" PARENT_SCOPE)
  set(QUILLMARK_NOTICES_MAP "${map}" PARENT_SCOPE)
endfunction()
