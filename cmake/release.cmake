# Makes a release into build/dist: `cmake -P cmake/release.cmake`, from the top of a checkout.
# Runs the workflow of every target (the package for x86-64, each other Debian architecture,
# Windows), each of which builds, tests and checks its packages; then copies into build/dist
# exactly the files those checks looked at, never made again after them: each .deb, RPM, static
# archive, zip and installer. Adds the source archive, quillmark-<version>.tar.gz, made from the
# commit checked out and proven as `make distcheck` proves one (extracted read-only, configured
# out of its tree, built and tested), and SHA256SUMS over every other file, by bare name.
# Needs what each workflow needs (CONTRIBUTING.md), git, and a checkout with nothing uncommitted.

cmake_minimum_required(VERSION 3.25)
get_filename_component(source "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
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
file(STRINGS "${source}/CMakeLists.txt" version_line REGEX "^  VERSION [0-9.]+$")
string(REGEX REPLACE "^  VERSION " "" version "${version_line}")

file(REMOVE_RECURSE "${dist}")
file(MAKE_DIRECTORY "${dist}")

# The targets: the package preset, Windows, and every linux-<arch> of the presets.
set(workflows package windows)
file(READ "${source}/CMakePresets.json" presets)
string(JSON count LENGTH "${presets}" workflowPresets)
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON workflow GET "${presets}" workflowPresets ${index} name)
  if(workflow MATCHES "^linux-")
    list(APPEND workflows ${workflow})
  endif()
endforeach()
foreach(workflow IN LISTS workflows)
  message(STATUS "release: the ${workflow} workflow")
  run("${CMAKE_COMMAND}" --workflow --preset ${workflow})
  # What the workflow's checks made and looked at.
  file(GLOB checked "${source}/build/${workflow}/package-check/*.deb"
       "${source}/build/${workflow}/package-check/*.zip" "${source}/build/${workflow}/package-check/*.exe"
       "${source}/build/${workflow}/rpm-check/*.rpm" "${source}/build/${workflow}/quillmark-*.tar.gz")
  if(NOT checked)
    message(FATAL_ERROR "release: the ${workflow} workflow checked no package")
  endif()
  file(COPY ${checked} DESTINATION "${dist}")
endforeach()

# The source archive: the commit's tracked files under quillmark-<version>/, times and owners
# from git, so that the same commit gives the same bytes.
set(name "quillmark-${version}")
run(git archive --format=tar "--prefix=${name}/" -o "${dist}/${name}.tar" HEAD)
run(gzip -9n "${dist}/${name}.tar")
message(STATUS "release: ${name}.tar.gz, extracted read-only, configured, built and tested")
set(check "${source}/build/distcheck")
file(REMOVE_RECURSE "${check}")
file(MAKE_DIRECTORY "${check}")
run(tar -xzf "${dist}/${name}.tar.gz" -C "${check}")
run(chmod -R a-w "${check}/${name}")
run("${CMAKE_COMMAND}" -S "${check}/${name}" -B "${check}/build" -G Ninja -DCMAKE_BUILD_TYPE=Debug
    -DQUILLMARK_DEVELOPER_MODE=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
run("${CMAKE_COMMAND}" --build "${check}/build")
run(ctest --test-dir "${check}/build" --output-on-failure -j 4)
run(chmod -R u+w "${check}/${name}")
file(REMOVE_RECURSE "${check}")

# SHA256SUMS, in sha256sum's own format, by bare name, as the files are downloaded.
file(GLOB files RELATIVE "${dist}" "${dist}/*")
list(SORT files)
set(sums "")
foreach(file IN LISTS files)
  file(SHA256 "${dist}/${file}" sum)
  string(APPEND sums "${sum}  ${file}\n")
endforeach()
file(WRITE "${dist}/SHA256SUMS" "${sums}")
message(STATUS "release: build/dist holds\n${sums}")
