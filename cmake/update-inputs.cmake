# Pins the newest glibc this machine's Debian release offers, its security suite included, in
# cmake/inputs.txt: `cmake -P cmake/update-inputs.cmake`, on a Debian machine whose apt sources
# hold its release's point release and security suite. Run it when Debian publishes a new glibc
# (a new release follows: see BUILDING.md). It fetches the files it pins into the inputs folder
# (QUILLMARK_INPUTS, or build/inputs), as `cmake -P cmake/fetch.cmake` does.
#
# The glibc version V is apt's candidate of glibc-source, with no package installed, which must
# be the host's libc6's. Pinned, at their candidates, with each its SHA-256 and address as apt's
# indexes give them, and its address at snapshot.debian.org, by the SHA-1 of the file fetched
# (Debian's indexes give none):
#   glibc-source_<V>_all.deb   Debian's complete source of V, which the release ships
#   libc6-dev, linux-libc-dev  of each architecture of cmake/targets.txt whose libc6-dev is V:
#                              its sysroot
#   linux-libc-dev-<arch>-cross  of every other architecture (the security suite leaves some
#                              out, and the release lacks some): the kernel headers glibc V is
#                              built on there
# The indexes are fetched with an apt state of its own under build/update-inputs: nothing is
# installed, and dpkg's architectures are left alone.

cmake_minimum_required(VERSION 3.25)
file(REAL_PATH "${CMAKE_CURRENT_LIST_DIR}/.." source)
include("${CMAKE_CURRENT_LIST_DIR}/targets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/inputs.cmake")

# The machine's Debian release, and the architectures of the table that it has.
file(STRINGS /etc/os-release release REGEX "^VERSION_ID=")
string(REGEX REPLACE "^VERSION_ID=\"?([0-9]+)\"?$" "\\1" release "${release}")
if(NOT release MATCHES "^[0-9]+$")
  message(FATAL_ERROR "update-inputs: this machine is no Debian release (/etc/os-release)")
endif()
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE host
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
quillmark_targets(rows)
set(native "")
set(built "")
foreach(row IN LISTS rows)
  quillmark_target(debian "${row}")
  string(REPLACE "," ";" releases "${QUILLMARK_TARGET_DEBIAN_RELEASES}")
  if(release IN_LIST releases)
    list(APPEND native "${row}")
  else()
    list(APPEND built "${row}")
  endif()
endforeach()
if(NOT native)
  message(FATAL_ERROR "update-inputs: Debian ${release} has no architecture of cmake/targets.txt")
endif()

# apt with a state of its own and the machine's sources; the cache of the indexes kept, whatever
# the machine's own apt.conf.d says (Debian's container images turn it off), so that each query
# does not build it again.
set(apt_options -o Dir::Cache::pkgcache=pkgcache.bin -o Dir::Cache::srcpkgcache=srcpkgcache.bin)
set(state "${source}/build/update-inputs")
file(MAKE_DIRECTORY "${state}/lists/partial" "${state}/cache/archives/partial")
string(JOIN "" conf "Dir::State \"${state}\";\n" "Dir::State::Lists \"${state}/lists\";\n"
       "Dir::State::status \"/dev/null\";\n" "Dir::Cache \"${state}/cache\";\n"
       "Acquire::Languages \"none\";\n" "APT::Sandbox::User \"root\";\n")
foreach(architecture IN LISTS native host)
  string(APPEND conf "APT::Architectures:: \"${architecture}\";\n")
endforeach()
file(WRITE "${state}/apt.conf" "${conf}")
set(ENV{APT_CONFIG} "${state}/apt.conf")
include("${CMAKE_CURRENT_LIST_DIR}/c-locale.cmake")
string(JOIN " " names ${native})
message(STATUS "update-inputs: fetching the indexes of this machine's apt sources for ${names}")
execute_process(COMMAND apt-get ${apt_options} -q update COMMAND_ERROR_IS_FATAL ANY)

# The security suite must be among the sources, or its fixes would be missed unseen.
execute_process(COMMAND apt-cache ${apt_options} policy OUTPUT_VARIABLE policy COMMAND_ERROR_IS_FATAL ANY)
if(NOT policy MATCHES "release v=${release},o=Debian,[^\n]*,l=Debian-Security,")
  message(FATAL_ERROR "update-inputs: this machine's apt sources have no security suite of Debian ${release}")
endif()

# The candidates of <package>..., in one query: apt-cache gives them in the order asked.
function(candidates variable)
  execute_process(COMMAND apt-cache ${apt_options} policy ${ARGN} OUTPUT_VARIABLE policy
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "\n  Candidate: [^\n]+" found "\n${policy}")
  list(TRANSFORM found REPLACE "^\n  Candidate: " "")
  list(LENGTH found count)
  list(LENGTH ARGN expected)
  if(NOT count EQUAL expected OR "(none)" IN_LIST found)
    message(FATAL_ERROR "update-inputs: Debian ${release} does not offer each of ${ARGN}:\n${policy}")
  endif()
  set(${variable} "${found}" PARENT_SCOPE)
endfunction()

# V is glibc-source's candidate, the same as the host's libc6; an architecture whose libc6-dev is
# V has Debian's sysroot, and every other one (one the security suite leaves out, or the release
# lacks) has glibc V built from that source, on the cross toolchain's kernel headers.
set(libcs "")
foreach(architecture IN LISTS native)
  list(APPEND libcs "libc6-dev:${architecture}")
endforeach()
candidates(versions glibc-source "libc6:${host}" ${libcs})
list(POP_FRONT versions version host_libc)
if(NOT version STREQUAL host_libc)
  message(FATAL_ERROR "update-inputs: Debian ${release} offers glibc-source ${version} but libc6 ${host_libc}")
endif()
set(wanted "glibc-source=${version}")
set(sysroots "")
set(headers "")
foreach(architecture libc IN ZIP_LISTS native versions)
  if(libc STREQUAL version)
    list(APPEND sysroots "libc6-dev:${architecture}" "linux-libc-dev:${architecture}")
  else()
    message(STATUS "update-inputs: ${architecture} has glibc ${version} built from its source: "
                   "Debian ${release} offers it libc6-dev ${libc}")
    list(APPEND built "${architecture}")
  endif()
endforeach()
foreach(architecture IN LISTS built)
  list(APPEND headers "linux-libc-dev-${architecture}-cross")
endforeach()
set(packages ${sysroots} ${headers})
candidates(versions ${packages})
foreach(package candidate IN ZIP_LISTS packages versions)
  list(APPEND wanted "${package}=${candidate}")
endforeach()

# Each file's address and sum, as apt would fetch it.
execute_process(COMMAND apt-get ${apt_options} -q download --print-uris ${wanted} OUTPUT_VARIABLE uris
                COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" uris "${uris}")
set(pins "")
foreach(line IN LISTS uris)
  if(line MATCHES "^'([^']+)' ([^ ]+) [0-9]+ SHA256:([0-9a-f]+)$")
    list(APPEND pins "${CMAKE_MATCH_2}|${CMAKE_MATCH_3}|${CMAKE_MATCH_1}")
  endif()
endforeach()
list(LENGTH pins count)
list(LENGTH wanted expected)
if(NOT count EQUAL expected)
  string(JOIN "\n" uris ${uris})
  message(FATAL_ERROR "update-inputs: apt gave ${count} addresses with SHA-256 sums for ${expected} packages:\n${uris}")
endif()

# Each file fetched, for its SHA-1: snapshot.debian.org's address of it.
quillmark_inputs_folder(folder "${source}")
file(MAKE_DIRECTORY "${folder}")
message(STATUS "update-inputs: fetching the ${count} files into ${folder}, for their SHA-1")
set(lines "")
foreach(pin IN LISTS pins)
  string(REPLACE "|" ";" pin "${pin}")
  list(GET pin 0 file)
  list(GET pin 1 sum)
  list(GET pin 2 url)
  quillmark_fetch_input(from "${folder}" "${file}" "${sum}" "${url}")
  if(NOT from)
    message(FATAL_ERROR " update-inputs: ${from_FAILURES}")
  endif()
  file(SHA1 "${folder}/${file}" sha1)
  list(APPEND lines "${file} ${sum} ${url} https://snapshot.debian.org/file/${sha1}")
endforeach()
list(SORT lines)
string(JOIN "\n" lines ${lines})
file(WRITE "${source}/cmake/inputs.txt"
     "# The files the build takes from outside the repository and the installed packages: the static\n"
     "# programs' glibc ${version}, the newest that Debian ${release} offered, its security suite included,\n"
     "# and what it is laid out or built on. Written by `cmake -P cmake/update-inputs.cmake`;\n"
     "# `cmake -P cmake/fetch.cmake` fetches them.\n"
     "#   file      the .deb's name\n"
     "#   sha256    its SHA-256, which every fetch checks\n"
     "#   url       its address in Debian's archive, which drops it when a newer version comes\n"
     "#   snapshot  its address at snapshot.debian.org, by its SHA-1, which keeps it for good: the\n"
     "#             fetch's second try\n"
     "file sha256 url snapshot\n"
     "${lines}\n")
message(STATUS "update-inputs: cmake/inputs.txt pins glibc ${version}, and ${folder} holds its files")
