# The third-party notices of a statically linked program: its link writes a map, and
# cmake/notices.cmake makes THIRD-PARTY-NOTICES.txt of it. Sets QUILLMARK_NOTICES and
# QUILLMARK_NOTICES_MAP to those files' paths.

function(quillmark_third_party_notices target title)
  set(directory "${PROJECT_BINARY_DIR}/notices")
  set(map "${directory}/${target}.map")
  set(notices "${directory}/THIRD-PARTY-NOTICES.txt")
  file(MAKE_DIRECTORY "${directory}")
  target_link_options(${target} PRIVATE "LINKER:-Map=${map}")
  add_custom_command(
    OUTPUT "${notices}"
    COMMAND "${CMAKE_COMMAND}" "-DMAP=${map}" "-DVERSION=${PROJECT_VERSION}" "-DTITLE=${title}" "-DOUTPUT=${notices}"
            -P "${PROJECT_SOURCE_DIR}/cmake/notices.cmake"
    DEPENDS ${target} "${PROJECT_SOURCE_DIR}/cmake/notices.cmake"
    COMMENT "Writing the third-party notices of ${target}"
    VERBATIM)
  add_custom_target(${target}-notices ALL DEPENDS "${notices}")
  set(QUILLMARK_NOTICES "${notices}" PARENT_SCOPE)
  set(QUILLMARK_NOTICES_MAP "${map}" PARENT_SCOPE)
endfunction()
