# Publishes the release in build/dist, as the last step of cmake/release.cmake, or alone on a
# release made before: `cmake [-DDIST=<dir>] -P cmake/publish.cmake`. Writes the record of the
# release's build, quillmark-<version>.buildinfo (release/buildinfo.py); the release's bill
# of materials, quillmark-<version>.spdx.json (release/sbom.py); SHA256SUMS over the release's
# files and it, by bare name; an apt repository in apt/ (dists/ and pool/) holding every .deb
# for each Debian release that cmake/targets.txt gives its architecture; and an RPM repository in
# rpm/ holding every binary RPM. Every time in them is SOURCE_DATE_EPOCH, as in the packages, so
# the same commit gives the same bytes.
#
# Given QUILLMARK_SIGNING_KEY, the fingerprint of an OpenPGP key in GnuPG's home (GNUPGHOME, as
# gpg reads it), it first signs every RPM, then writes SHA256SUMS.asc, the apt repository's
# InRelease and Release.gpg, the RPM repository's repomd.xml.asc, and the public key as
# quillmark-signing-key.asc and .gpg. Without one the release is unsigned, and it says so.

cmake_minimum_required(VERSION 3.25)
get_filename_component(source "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
include("${CMAKE_CURRENT_LIST_DIR}/targets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/c-locale.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/release-files.cmake")
if(NOT DIST)
  set(DIST "${source}/build/dist")
endif()
get_filename_component(dist "${DIST}" ABSOLUTE)


function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed)
  if(failed)
    string(JOIN " " command ${ARGN})
    message(FATAL_ERROR "publish: ${command} failed")
  endif()
endfunction()

set(CPACK_QUILLMARK_SOURCE_DIR "${source}")
include("${CMAKE_CURRENT_LIST_DIR}/package-time.cmake")
set(epoch "$ENV{SOURCE_DATE_EPOCH}")

# What the release made: every file but what this script writes, as BUILDING.md's table of
# files names it, which goes first.
quillmark_release_globs(publish written)
quillmark_release_globs(signing signed)
list(APPEND written ${signed})
list(TRANSFORM written REPLACE "/$" "")
list(TRANSFORM written PREPEND "${dist}/")
file(GLOB written LIST_DIRECTORIES true ${written})
if(written)
  file(REMOVE_RECURSE ${written})
endif()
file(GLOB files LIST_DIRECTORIES false RELATIVE "${dist}" "${dist}/*")
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "publish: ${dist} holds no release")
endif()

set(key "$ENV{QUILLMARK_SIGNING_KEY}")
if(key)
  if(NOT key MATCHES "^[0-9A-Fa-f]+$")
    message(FATAL_ERROR "publish: QUILLMARK_SIGNING_KEY must be a key's fingerprint, in hex")
  endif()
  find_program(gpg_program gpg REQUIRED)
  set(gpg "${gpg_program}" --batch --no-tty --yes --local-user "${key}")
  run(${gpg} --list-secret-keys "${key}" OUTPUT_QUIET)
  foreach(file IN LISTS files)
    if(file MATCHES "\\.rpm$")
      # Debian's rpm names a gpg2 that Debian does not ship.
      run(rpmsign --define "__gpg ${gpg_program}" --define "_gpg_name ${key}" --addsign
          "${dist}/${file}" OUTPUT_QUIET)
    endif()
  endforeach()
else()
  message(STATUS "publish: the release is unsigned (QUILLMARK_SIGNING_KEY names no key)")
endif()

# The record of the build, of the files as they are published: the RPMs signed.
execute_process(COMMAND "${source}/release/buildinfo.py" "${dist}" ${files} OUTPUT_VARIABLE buildinfo
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
list(APPEND files "${buildinfo}")
list(SORT files)

# The bill of materials, of the files as they are published: the RPMs signed.
execute_process(COMMAND "${source}/release/sbom.py" "${dist}" "${source}/build" ${files}
                OUTPUT_VARIABLE sbom OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
list(APPEND files "${sbom}")
list(SORT files)

# SHA256SUMS, in sha256sum's own format, by bare name, as the files are downloaded.
set(sums "")
foreach(file IN LISTS files)
  file(SHA256 "${dist}/${file}" sum)
  string(APPEND sums "${sum}  ${file}\n")
endforeach()
file(WRITE "${dist}/SHA256SUMS" "${sums}")

# The apt repository: one pool, and for each Debian release the Packages of each architecture
# it has, and a Release that lists them.
set(pool "pool/main/q/quillmark")
file(MAKE_DIRECTORY "${dist}/apt/${pool}")
set(suites_made "")
foreach(file IN LISTS files)
  if(NOT file MATCHES "^quillmark_.*\\.deb$")
    continue()
  endif()
  file(CREATE_LINK "${dist}/${file}" "${dist}/apt/${pool}/${file}" COPY_ON_ERROR)
  execute_process(COMMAND dpkg-deb -f "${dist}/${file}" Architecture OUTPUT_VARIABLE architecture
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  quillmark_target(debian "${architecture}")
  if(NOT QUILLMARK_TARGET_FOUND)
    message(FATAL_ERROR "publish: ${file} is for ${architecture}, which cmake/targets.txt lacks")
  endif()
  string(REPLACE "," ";" releases "${QUILLMARK_TARGET_DEBIAN_RELEASES}")
  foreach(release IN LISTS releases)
    # The suite of each Debian release the table gives the architecture, by its codename.
    quillmark_table_row("${CMAKE_CURRENT_LIST_DIR}/debian-releases.txt" release "${release}" debian)
    if(NOT debian_FOUND)
      message(FATAL_ERROR "publish: cmake/debian-releases.txt has no Debian ${release}")
    endif()
    set(suite "${debian_CODENAME}")
    list(APPEND suites_made "${suite}")
    list(APPEND "architectures_${suite}" "${architecture}")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES suites_made)
foreach(suite IN LISTS suites_made)
  list(SORT "architectures_${suite}")
  foreach(architecture IN LISTS "architectures_${suite}")
    set(index "dists/${suite}/main/binary-${architecture}")
    file(MAKE_DIRECTORY "${dist}/apt/${index}")
    execute_process(COMMAND apt-ftparchive --arch "${architecture}" packages pool
                    WORKING_DIRECTORY "${dist}/apt" OUTPUT_VARIABLE packages COMMAND_ERROR_IS_FATAL ANY)
    if(NOT packages MATCHES "Architecture: ${architecture}\n")
      message(FATAL_ERROR "publish: no package for ${architecture} in ${pool}")
    endif()
    file(WRITE "${dist}/apt/${index}/Packages" "${packages}")
    run(gzip -9nkf "${dist}/apt/${index}/Packages")
  endforeach()
  list(JOIN "architectures_${suite}" " " architectures)
  # apt-ftparchive dates a Release with the time it runs: give it SOURCE_DATE_EPOCH instead.
  execute_process(COMMAND date -u -d "@${epoch}" "+%a, %d %b %Y %H:%M:%S UTC" OUTPUT_VARIABLE date
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  execute_process(
    COMMAND
      apt-ftparchive -o "APT::FTPArchive::Release::Date=${date}"
      -o "APT::FTPArchive::Release::Origin=quillmark" -o "APT::FTPArchive::Release::Label=quillmark"
      -o "APT::FTPArchive::Release::Suite=${suite}" -o "APT::FTPArchive::Release::Codename=${suite}"
      -o "APT::FTPArchive::Release::Architectures=${architectures}"
      -o "APT::FTPArchive::Release::Components=main"
      -o "APT::FTPArchive::Release::Description=quillmark for Debian ${suite}" release .
    WORKING_DIRECTORY "${dist}/apt/dists/${suite}" OUTPUT_VARIABLE release COMMAND_ERROR_IS_FATAL ANY)
  file(WRITE "${dist}/apt/dists/${suite}/Release" "${release}")
  if(key)
    run(${gpg} --clearsign -o "${dist}/apt/dists/${suite}/InRelease" "${dist}/apt/dists/${suite}/Release")
    run(${gpg} --armor --detach-sign -o "${dist}/apt/dists/${suite}/Release.gpg"
        "${dist}/apt/dists/${suite}/Release")
  endif()
endforeach()

# The RPM repository. Its metadata records each package's file time: that is SOURCE_DATE_EPOCH
# too, and the repository's own revision and times are.
file(GLOB rpms LIST_DIRECTORIES false "${dist}/*.rpm")
# dnf installs from it: the source RPM is beside it, not in it.
list(FILTER rpms EXCLUDE REGEX "\\.src\\.rpm$")
if(rpms)
  file(MAKE_DIRECTORY "${dist}/rpm")
  foreach(rpm IN LISTS rpms)
    get_filename_component(name "${rpm}" NAME)
    file(CREATE_LINK "${rpm}" "${dist}/rpm/${name}" COPY_ON_ERROR)
    run(touch -h -d "@${epoch}" "${dist}/rpm/${name}")
  endforeach()
  run(createrepo_c --quiet --no-database --revision "${epoch}" --set-timestamp-to-revision
      "${dist}/rpm")
  if(key)
    run(${gpg} --armor --detach-sign -o "${dist}/rpm/repodata/repomd.xml.asc"
        "${dist}/rpm/repodata/repomd.xml")
  endif()
endif()

if(key)
  run(${gpg} --armor --detach-sign -o "${dist}/SHA256SUMS.asc" "${dist}/SHA256SUMS")
  # The public key, armoured for dnf and rpm, and as the keyring that gpgv and apt read.
  run(${gpg} --armor --export -o "${dist}/quillmark-signing-key.asc" "${key}")
  run(${gpg} --export -o "${dist}/quillmark-signing-key.gpg" "${key}")
  message(STATUS "publish: signed with ${key}")
endif()
message(STATUS "publish: build/dist holds\n${sums}")
