# Run by cpack after it has made a package. A .deb is an ar archive whose member headers carry a
# file mode, and cpack copies there the modes of the temporary files it made the members from,
# which follow the umask of whoever runs it. Each member header gets the mode dpkg-deb writes,
# 0644, so that the package's bytes do not depend on the umask.

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" package_size)
  file(WRITE "${package}.mode" "100644  ")
  # After the archive's 8-byte signature, each member is a 60-byte header (its mode at 40, eight
  # bytes; its size at 48, ten) and then its data, padded to an even length.
  set(offset 8)
  while(offset LESS package_size)
    file(READ "${package}" header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    if(NOT member_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no ar member header at byte ${offset}")
    endif()
    math(EXPR mode_offset "${offset} + 40")
    execute_process(
      COMMAND dd "if=${package}.mode" "of=${package}" bs=1 seek=${mode_offset} conv=notrunc
              status=none
      COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR offset "${offset} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
  file(REMOVE "${package}.mode")
endforeach()
