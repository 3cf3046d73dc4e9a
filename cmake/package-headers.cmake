# Run by cpack after it has made a package, to set what the package's own member headers record
# of whoever ran cpack, which no setting of CMake 3.25 reaches:
# - A .deb is an ar archive whose member headers carry a file mode, and cpack copies there the
#   modes of the temporary files it made the members from, which follow the umask. Each member
#   header gets the mode dpkg-deb writes, 0644.
# - A zip's members each carry an Info-ZIP Unix extra field (0x7875), in the local and in the
#   central header, with the uid and gid of the file's owner: the builder's. Each gets root's, 0,
#   as the static archive's members have, in the field's own sizes.
# A .deb's Installed-Size, which cpack adds up from the st_size of the files it staged, as the file
# system it staged them on decides, is first set to what dpkg-gencontrol counts of the package's
# own files (release/installed_size.py).

# Writes COUNT zero bytes into FILE at OFFSET, in place.
function(quillmark_zero file offset count)
  execute_process(COMMAND dd if=/dev/zero "of=${file}" bs=1 seek=${offset} count=${count} conv=notrunc
                          status=none COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# Sets VARIABLE to the unsigned little-endian number of LENGTH bytes at OFFSET in FILE.
function(quillmark_read_number variable file offset length)
  file(READ "${file}" hex OFFSET ${offset} LIMIT ${length} HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR wanted "${length} * 2")
  if(NOT digits EQUAL wanted)
    message(FATAL_ERROR "${file}: ends before byte ${offset} + ${length}")
  endif()
  set(number "")
  foreach(at RANGE 0 ${digits} 2)
    if(at LESS digits)
      string(SUBSTRING "${hex}" ${at} 2 byte)
      string(PREPEND number "${byte}")
    endif()
  endforeach()
  math(EXPR number "0x${number}")
  set(${variable} ${number} PARENT_SCOPE)
endfunction()

# Fails unless FILE holds the 4-byte zip SIGNATURE (as hex) at OFFSET.
function(quillmark_zip_signature file offset signature what)
  file(READ "${file}" found OFFSET ${offset} LIMIT 4 HEX)
  if(NOT found STREQUAL signature)
    message(FATAL_ERROR "${file}: no ${what} at byte ${offset}")
  endif()
endfunction()

# Zeroes the uid and the gid of each Info-ZIP Unix field among the LENGTH bytes of extra fields
# at OFFSET in the zip FILE. Each field is a 2-byte id and a 2-byte size, then its data: here a
# version (1), the uid's size and the uid, the gid's size and the gid.
function(quillmark_zip_owners file offset length)
  math(EXPR end "${offset} + ${length}")
  set(at ${offset})
  while(at LESS end)
    quillmark_read_number(id "${file}" ${at} 2)
    math(EXPR size_at "${at} + 2")
    quillmark_read_number(size "${file}" ${size_at} 2)
    if(id EQUAL 30837) # 0x7875
      math(EXPR version_at "${at} + 4")
      quillmark_read_number(version "${file}" ${version_at} 1)
      if(NOT version EQUAL 1)
        message(FATAL_ERROR "${file}: a Unix extra field of version ${version} at byte ${at}")
      endif()
      math(EXPR uid_size_at "${at} + 5")
      quillmark_read_number(uid_size "${file}" ${uid_size_at} 1)
      math(EXPR gid_size_at "${uid_size_at} + 1 + ${uid_size}")
      quillmark_read_number(gid_size "${file}" ${gid_size_at} 1)
      math(EXPR wanted "3 + ${uid_size} + ${gid_size}")
      if(NOT size EQUAL wanted)
        message(FATAL_ERROR "${file}: the Unix extra field at byte ${at} is ${size} bytes long, "
                            "not 3 and its uid's ${uid_size} and gid's ${gid_size}")
      endif()
      math(EXPR uid_at "${uid_size_at} + 1")
      math(EXPR gid_at "${gid_size_at} + 1")
      quillmark_zero("${file}" ${uid_at} ${uid_size})
      quillmark_zero("${file}" ${gid_at} ${gid_size})
    endif()
    math(EXPR at "${at} + 4 + ${size}")
  endwhile()
  if(NOT at EQUAL end)
    message(FATAL_ERROR "${file}: extra fields overrun their length at byte ${offset}")
  endif()
endfunction()

# Each member's owner in ZIP, through its central directory, which names every member and where
# its local header is. The zip has no comment, as cpack makes it: its end record is its last 22
# bytes.
function(quillmark_zip_members_owners zip)
  file(SIZE "${zip}" size)
  math(EXPR end_record "${size} - 22")
  quillmark_zip_signature("${zip}" ${end_record} 504b0506 "end of central directory")
  math(EXPR count_at "${end_record} + 10")
  quillmark_read_number(count "${zip}" ${count_at} 2)
  math(EXPR directory_at "${end_record} + 16")
  quillmark_read_number(entry "${zip}" ${directory_at} 4)
  foreach(member RANGE 1 ${count})
    if(member GREATER count)
      break()
    endif()
    # A central header: lengths of the name, the extra fields and the comment at 28, 30 and 32,
    # the local header's offset at 42, and the name at 46, then the extra fields.
    quillmark_zip_signature("${zip}" ${entry} 504b0102 "central directory header")
    foreach(field IN ITEMS name:28:2 extra:30:2 comment:32:2 local:42:4)
      string(REPLACE ":" ";" field "${field}")
      list(GET field 0 variable)
      list(GET field 1 at)
      list(GET field 2 length)
      math(EXPR at "${entry} + ${at}")
      quillmark_read_number(${variable} "${zip}" ${at} ${length})
    endforeach()
    math(EXPR extra_at "${entry} + 46 + ${name}")
    quillmark_zip_owners("${zip}" ${extra_at} ${extra})
    # Its local header: lengths of the name and the extra fields at 26 and 28, the name at 30.
    quillmark_zip_signature("${zip}" ${local} 504b0304 "local header")
    math(EXPR at "${local} + 26")
    quillmark_read_number(local_name "${zip}" ${at} 2)
    math(EXPR at "${local} + 28")
    quillmark_read_number(local_extra "${zip}" ${at} 2)
    math(EXPR extra_at "${local} + 30 + ${local_name}")
    quillmark_zip_owners("${zip}" ${extra_at} ${local_extra})
    math(EXPR entry "${entry} + 46 + ${name} + ${extra} + ${comment}")
  endforeach()
endfunction()

# Each member header of the .deb PACKAGE gets the mode 0644.
function(quillmark_deb_members_modes package)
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
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    execute_process(COMMAND "${CPACK_QUILLMARK_SOURCE_DIR}/release/installed_size.py" "${package}"
                    COMMAND_ERROR_IS_FATAL ANY)
    quillmark_deb_members_modes("${package}")
  elseif(package MATCHES "\\.zip$")
    quillmark_zip_members_owners("${package}")
  endif()
endforeach()
