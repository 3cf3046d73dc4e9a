# Makes a release into build/dist: `cmake -P cmake/release.cmake`, from the top of a checkout.
# Configures every target's preset (cmake/targets.cmake's release presets) at once, then runs their
# workflows one after another, each of which builds, tests, makes and checks its packages with every
# check required; then copies into build/dist exactly the files those checks looked at, never made
# again after them. Adds the source archive of the commit checked out (cmake/source-archive.cmake)
# and the source RPM made from it (cmake/source-rpm.cmake), the archive proven as `make distcheck`
# proves one (extracted read-only, configured out of its tree, built and tested), checks that every
# file carries the version the program prints, adds the source of the glibc that every static
# program carries (cmake/glibc.cmake) and checks each program's link against it
# (tests/check-glibc.sh), and publishes them (cmake/publish.cmake): SHA256SUMS, the apt and RPM
# repositories, and, given a key, the signatures. The tools it runs get a home and a temporary
# folder of its own under build/, so that it writes nothing outside the checkout.

cmake_minimum_required(VERSION 3.25)
get_filename_component(source "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
include("${CMAKE_CURRENT_LIST_DIR}/targets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/release-files.cmake")
set(dist "${source}/build/dist")

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${source}" RESULT_VARIABLE failed)
  if(failed)
    string(JOIN " " command ${ARGN})
    message(FATAL_ERROR "release: ${command} failed")
  endif()
endfunction()

# The source archive holds the commit: what is not committed would be in no archive.
execute_process(COMMAND git -C "${source}" status --porcelain --untracked-files=no
                OUTPUT_VARIABLE changes COMMAND_ERROR_IS_FATAL ANY)
if(changes)
  message(FATAL_ERROR "release: the checkout has uncommitted changes:\n${changes}")
endif()

# A check whose tool is missing fails, naming the package to install, instead of being skipped.
set(ENV{QUILLMARK_CHECKS_REQUIRED} 1)
foreach(directory IN ITEMS home tmp)
  file(REMOVE_RECURSE "${source}/build/release-${directory}")
  file(MAKE_DIRECTORY "${source}/build/release-${directory}")
endforeach()
# The signing key stays where its owner keeps it: GnuPG's home, as gpg reads it.
if(DEFINED ENV{QUILLMARK_SIGNING_KEY} AND NOT DEFINED ENV{GNUPGHOME})
  set(ENV{GNUPGHOME} "$ENV{HOME}/.gnupg")
endif()
set(ENV{HOME} "${source}/build/release-home")
set(ENV{TMPDIR} "${source}/build/release-tmp")
foreach(variable IN ITEMS XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME)
  unset(ENV{${variable}})
endforeach()

file(REMOVE_RECURSE "${dist}")
file(MAKE_DIRECTORY "${dist}")
quillmark_release_presets(workflows)
# Every preset configured first, all at once: a configure lays out its architecture's glibc, and
# builds it from source where the pinned inputs hold no libc6-dev of it (cmake/glibc.cmake), a
# build whose subdirectories run one after another and keep few cores busy. Together they fill
# the machine; each log is kept in build/release-configure, and a failed one is printed. The
# workflows then run one after another, each on every core, their configure steps finding the
# sysroots made.
set(logs "${source}/build/release-configure")
file(REMOVE_RECURSE "${logs}")
file(MAKE_DIRECTORY "${logs}")
list(JOIN workflows "\n" presets)
file(WRITE "${logs}/presets" "${presets}\n")
message(STATUS "release: the presets configured at once: ${workflows}")
execute_process(
  COMMAND xargs -P 0 -I {} sh -c [[
    "$0" --preset "$1" >"$2/$1.log" 2>&1 && exit
    cat "$2/$1.log"
    echo "release: configuring the preset $1 failed"
    exit 1]] "${CMAKE_COMMAND}" {} "${logs}"
  INPUT_FILE "${logs}/presets" WORKING_DIRECTORY "${source}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "release: configuring the presets failed")
endif()
quillmark_release_globs(workflow made)
foreach(workflow IN LISTS workflows)
  message(STATUS "release: the ${workflow} workflow")
  run("${CMAKE_COMMAND}" --workflow --preset ${workflow})
  # What the workflow's checks made and looked at, as BUILDING.md's table names it.
  set(build "${source}/build/${workflow}")
  list(TRANSFORM made PREPEND "${build}/" OUTPUT_VARIABLE globs)
  file(GLOB checked ${globs})
  if(NOT checked)
    message(FATAL_ERROR "release: the ${workflow} workflow checked no package")
  endif()
  file(COPY ${checked} DESTINATION "${dist}")
endforeach()

# The glibc of every static program, one version, whose source goes with them.
set(glibc_version "")
foreach(workflow IN LISTS workflows)
  set(build "${source}/build/${workflow}")
  file(STRINGS "${build}/CMakeCache.txt" glibc REGEX "^QUILLMARK_(GLIBC_[A-Z]+|GCC_DIR):INTERNAL=")
  if(NOT glibc)
    continue()
  endif()
  foreach(line IN LISTS glibc)
    string(REGEX MATCH "^QUILLMARK_([A-Z_]+):INTERNAL=(.*)$" _ "${line}")
    set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endforeach()
  if(glibc_version AND NOT GLIBC_VERSION STREQUAL glibc_version)
    message(FATAL_ERROR "release: the ${workflow} workflow linked glibc ${GLIBC_VERSION}, another "
                        "carries ${glibc_version}")
  endif()
  set(glibc_version "${GLIBC_VERSION}")
  cmake_path(GET GLIBC_SOURCE FILENAME glibc_source)
  if(NOT EXISTS "${dist}/${glibc_source}")
    file(COPY "${GLIBC_SOURCE}" DESTINATION "${dist}")
  endif()
  run(bash tests/check-glibc.sh "${build}/notices/quillmark-static.map" "${GLIBC_SYSROOT}" "${GLIBC_VERSION}"
      "${dist}/${glibc_source}" "${GCC_DIR}")
endforeach()
if(NOT glibc_version)
  message(FATAL_ERROR "release: no workflow built a static program")
endif()

# The version, as the program built for this machine prints it.
execute_process(COMMAND "${source}/build/package/quillmark" --version OUTPUT_VARIABLE banner
                COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "^quillmark ([^\n]+)\n" line "${banner}")
set(version "${CMAKE_MATCH_1}")
if(NOT version)
  message(FATAL_ERROR "release: quillmark --version printed no version:\n${banner}")
endif()

# The source archive, with the time its packages carry.
set(name "quillmark-${version}")
run("${CMAKE_COMMAND}" "-DVERSION=${version}" "-DDIST=${dist}" -P "${CMAKE_CURRENT_LIST_DIR}/source-archive.cmake")
# The source RPM that every RPM names, made from that archive and checked as the package
# workflow checks its own (tests/check-rpm.sh).
file(GLOB rpms "${dist}/*.rpm")
run("${CMAKE_COMMAND}" "-DVERSION=${version}" "-DDIST=${dist}" -P "${CMAKE_CURRENT_LIST_DIR}/source-rpm.cmake")
file(GLOB source_rpm "${dist}/*.src.rpm")
run(bash tests/check-rpm.sh source "${source_rpm}" "${dist}/${name}.tar.gz" ${rpms})
run(bash tests/check-rpm.sh rebuild "${source_rpm}")
run(bash tests/check-rpm.sh lint "${source_rpm}" cmake/rpm/rpmlint.toml)
message(STATUS "release: ${name}.tar.gz, extracted read-only, configured, built and tested")
set(check "${source}/build/distcheck")
file(REMOVE_RECURSE "${check}")
file(MAKE_DIRECTORY "${check}")
run(tar -xzf "${dist}/${name}.tar.gz" -C "${check}")
run(chmod -R a-w "${check}/${name}")
run("${CMAKE_COMMAND}" -S "${check}/${name}" -B "${check}/build" -G Ninja -DCMAKE_BUILD_TYPE=Debug
    -DQUILLMARK_DEVELOPER_MODE=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
run("${CMAKE_COMMAND}" --build "${check}/build")
# As many tests at a time as the presets run them (the test preset "base").
file(READ "${source}/cmake/presets/parents.json" parents)
string(JSON test_jobs GET "${parents}" testPresets 0 execution jobs)
run(ctest --test-dir "${check}/build" --output-on-failure -j "${test_jobs}")
run(chmod -R u+w "${check}/${name}")
file(REMOVE_RECURSE "${check}")

# Every file is one that a row of BUILDING.md's table names, with that version, and a package
# says it is that version in its own field too.
include("${CMAKE_CURRENT_LIST_DIR}/c-locale.cmake")
file(GLOB files RELATIVE "${dist}" "${dist}/*")
list(SORT files)
foreach(file IN LISTS files)
  quillmark_release_file("${file}" "${version}" "${glibc_version}" row)
  if(NOT row_FOUND)
    message(FATAL_ERROR "release: ${file} is no file of version ${version} that BUILDING.md's table names")
  endif()
  if(file MATCHES "\\.deb$" AND row_HOLDS STREQUAL "package")
    set(query dpkg-deb -f "${dist}/${file}" Version)
  elseif(file MATCHES "\\.rpm$" AND row_HOLDS STREQUAL "package")
    set(query rpm -qp --queryformat "%{VERSION}" "${dist}/${file}")
  else()
    continue()
  endif()
  execute_process(COMMAND ${query} OUTPUT_VARIABLE field OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  if(NOT field STREQUAL version)
    message(FATAL_ERROR "release: ${file} says it is version ${field}, not ${version}")
  endif()
endforeach()
message(STATUS "release: every file is of version ${version}, which quillmark --version prints, "
               "and ${glibc_source} is the source of glibc ${glibc_version}, which every static program carries")

# SHA256SUMS, the package repositories, and the signatures where a key is given.
run("${CMAKE_COMMAND}" -P "${CMAKE_CURRENT_LIST_DIR}/publish.cmake")

# The release is the files of BUILDING.md's table: each row names one at least, but for a
# signature and its keys in a release without a key, and nothing else is in it.
quillmark_table_column("${quillmark_release_table}" file names)
file(GLOB entries LIST_DIRECTORIES true RELATIVE "${dist}" "${dist}/*")
set(named "")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${dist}/${entry}")
    string(APPEND entry "/")
  endif()
  quillmark_release_file("${entry}" "${version}" "${glibc_version}" row)
  if(NOT row_FOUND)
    message(FATAL_ERROR "release: publishing wrote ${entry}, which no row of BUILDING.md's table names")
  endif()
  list(APPEND named "${row_FILE}")
endforeach()
foreach(name IN LISTS names)
  quillmark_table_row("${quillmark_release_table}" file "${name}" row)
  if(NOT name IN_LIST named AND NOT (row_MADE_BY STREQUAL "signing" AND "$ENV{QUILLMARK_SIGNING_KEY}" STREQUAL ""))
    message(FATAL_ERROR "release: BUILDING.md's table names ${name}, which the release lacks")
  endif()
endforeach()
# A release gives its date (CONTRIBUTING.md); before that, this was a rehearsal.
file(STRINGS "${source}/NEWS.md" newest REGEX "^## " LIMIT_COUNT 1)
if(newest MATCHES " \\(not released yet\\)$")
  message(STATUS "release: ${version} is not released yet (NEWS.md): build/dist is a "
                 "rehearsal, not a release to publish")
endif()
