# The C library of the static program: one glibc version for every architecture, whose source
# the release ships. Included by the static program's build, for its target architecture:
#   quillmark_glibc(<target>)
# finds the version, lays out the architecture's sysroot and links <target> from it alone.
#
# The version V is the one that this machine's Debian release offers in its point release (the
# suite named by its codename, not its security or updates suite) for every architecture of
# cmake/targets.txt that the release has, looked up in the machine's own apt sources with an
# apt state of the build's own (QUILLMARK_GLIBC_DIR/apt): nothing is installed, and dpkg's
# architectures are left alone. A day when some architecture cannot have V fails, saying why.
# Under QUILLMARK_GLIBC_DIR/<V>/:
#   glibc-source_<V>_all.deb   Debian's complete source of V, which the release ships
#   debs/                      the architectures' libc6-dev and linux-libc-dev of the point release
#   <arch>/                    the sysroot: those packages extracted; for an architecture the
#                              release does not have, glibc built here from the source above
#                              with Debian's configure options, on the cross toolchain's kernel
#                              headers
# Sets, as internal cache entries, QUILLMARK_GLIBC_VERSION, QUILLMARK_GLIBC_SOURCE (the source
# package's file), QUILLMARK_GLIBC_SYSROOT, QUILLMARK_GLIBC_DEB (the libc6-dev file the sysroot
# was extracted from, empty where glibc was built here) and QUILLMARK_GCC_DIR (GCC's own
# libraries).

set(QUILLMARK_GLIBC_DIR "${PROJECT_BINARY_DIR}/glibc" CACHE PATH
    "Where the static program's glibc is looked up, fetched and laid out (shared by the presets' builds)")

# apt keeps its cache of the indexes in the build's state, whatever the machine's own apt.conf.d
# says (Debian's container images turn it off), so that each query does not build it again.
set(quillmark_apt_options -o Dir::Cache::pkgcache=pkgcache.bin -o Dir::Cache::srcpkgcache=srcpkgcache.bin)

# Runs a command, failing the configuration with its output when it fails.
function(quillmark_glibc_run)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "WORKING_DIRECTORY;OUTPUT_VARIABLE;LOG" "COMMAND")
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY "${QUILLMARK_GLIBC_DIR}")
  endif()
  if(arg_LOG)
    execute_process(COMMAND ${arg_COMMAND} WORKING_DIRECTORY "${arg_WORKING_DIRECTORY}"
                    OUTPUT_FILE "${arg_LOG}" ERROR_FILE "${arg_LOG}" RESULT_VARIABLE failed)
    set(output "see ${arg_LOG}")
  else()
    execute_process(COMMAND ${arg_COMMAND} WORKING_DIRECTORY "${arg_WORKING_DIRECTORY}"
                    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE failed)
  endif()
  if(failed)
    string(JOIN " " command ${arg_COMMAND})
    message(FATAL_ERROR "glibc: ${command} failed:\n${output}")
  endif()
  if(arg_OUTPUT_VARIABLE)
    set(${arg_OUTPUT_VARIABLE} "${output}" PARENT_SCOPE)
  endif()
endfunction()

# apt with the build's own state and the machine's sources, for every architecture of the table.
function(quillmark_glibc_apt_setup architectures)
  set(state "${QUILLMARK_GLIBC_DIR}/apt")
  file(MAKE_DIRECTORY "${state}/lists/partial" "${state}/cache/archives/partial")
  # Downloads go straight into the build's directories, which apt's _apt user may not write.
  file(WRITE "${state}/apt.conf"
       "Dir::State \"${state}\";\n"
       "Dir::State::Lists \"${state}/lists\";\n"
       "Dir::State::status \"/dev/null\";\n"
       "Dir::Cache \"${state}/cache\";\n"
       "Acquire::Languages \"none\";\n"
       "APT::Sandbox::User \"root\";\n")
  foreach(architecture IN LISTS architectures)
    file(APPEND "${state}/apt.conf" "APT::Architectures:: \"${architecture}\";\n")
  endforeach()
  set(ENV{APT_CONFIG} "${state}/apt.conf")
  # The indexes are fetched again when an hour old, so that a release sees today's archive.
  file(GLOB lists "${state}/lists/*_InRelease")
  set(fresh OFF)
  if(lists)
    list(GET lists 0 first)
    file(TIMESTAMP "${first}" then "%s" UTC)
    string(TIMESTAMP now "%s" UTC)
    math(EXPR age "${now} - ${then}")
    if(age LESS 3600)
      set(fresh ON)
    endif()
  endif()
  if(NOT fresh)
    string(JOIN " " names ${architectures})
    message(STATUS "glibc: fetching the indexes of this machine's apt sources for ${names}")
    quillmark_glibc_run(COMMAND apt-get ${quillmark_apt_options} -q update)
    file(GLOB lists "${state}/lists/*_InRelease")
    file(TOUCH ${lists})
  endif()
endfunction()

# The versions of <package> in the suite <codename>, for <architecture> ("" for any).
function(quillmark_glibc_versions variable package architecture codename)
  set(name "${package}")
  if(architecture)
    set(name "${package}:${architecture}")
  endif()
  execute_process(COMMAND apt-cache ${quillmark_apt_options} madison "${name}" OUTPUT_VARIABLE lines ERROR_QUIET)
  string(REPLACE "\n" ";" lines "${lines}")
  set(versions "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^ *[^ ]+ \\| *([^ ]+) \\| [^ ]+ ${codename}/[^ ]+ [^ ]+ Packages$")
      list(APPEND versions "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES versions)
  set(${variable} "${versions}" PARENT_SCOPE)
endfunction()

# Downloads <package>=<version> into <directory>, unless it is there; sets <variable> to its file.
function(quillmark_glibc_download variable directory package version)
  string(REGEX REPLACE ":.*" "" bare "${package}")
  string(REGEX REPLACE "^[0-9]+:" "" file_version "${version}")
  file(GLOB found "${directory}/${bare}_${file_version}_*.deb")
  if(package MATCHES ":(.+)$")
    file(GLOB found "${directory}/${bare}_${file_version}_${CMAKE_MATCH_1}.deb")
  endif()
  if(NOT found)
    file(MAKE_DIRECTORY "${directory}")
    quillmark_glibc_run(COMMAND apt-get ${quillmark_apt_options} -q download "${package}=${version}" WORKING_DIRECTORY "${directory}")
    file(GLOB found "${directory}/${bare}_${file_version}_*.deb")
    if(package MATCHES ":(.+)$")
      file(GLOB found "${directory}/${bare}_${file_version}_${CMAKE_MATCH_1}.deb")
    endif()
  endif()
  if(NOT found)
    message(FATAL_ERROR "glibc: apt-get download ${package}=${version} gave no file")
  endif()
  set(${variable} "${found}" PARENT_SCOPE)
endfunction()

function(quillmark_glibc target)
  include("${PROJECT_SOURCE_DIR}/cmake/targets.cmake")
  set(architecture "${QUILLMARK_DEBIAN_ARCHITECTURE}")
  if(NOT architecture)
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE architecture
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endif()
  quillmark_target(debian "${architecture}")
  if(NOT QUILLMARK_TARGET_FOUND)
    message(FATAL_ERROR "glibc: ${architecture} is not an architecture of cmake/targets.txt")
  endif()
  set(target_releases "${QUILLMARK_TARGET_DEBIAN_RELEASES}")
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-multiarch OUTPUT_VARIABLE multiarch
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

  # This machine's Debian release, and the architectures of the table that it has.
  file(STRINGS /etc/os-release release REGEX "^VERSION_ID=")
  string(REGEX REPLACE "^VERSION_ID=\"?([0-9]+)\"?$" "\\1" release "${release}")
  quillmark_targets(rows)
  set(architectures "")
  foreach(row IN LISTS rows)
    quillmark_target(debian "${row}")
    string(REPLACE "," ";" releases "${QUILLMARK_TARGET_DEBIAN_RELEASES}")
    if(release IN_LIST releases)
      list(APPEND architectures "${row}")
    endif()
  endforeach()
  if(NOT architectures)
    message(FATAL_ERROR "glibc: this machine's Debian release, ${release}, has no architecture of cmake/targets.txt")
  endif()
  string(REPLACE "," ";" target_releases "${target_releases}")
  set(from_debian OFF)
  if(release IN_LIST target_releases)
    set(from_debian ON)
  endif()

  file(MAKE_DIRECTORY "${QUILLMARK_GLIBC_DIR}")
  file(LOCK "${QUILLMARK_GLIBC_DIR}" DIRECTORY GUARD FUNCTION TIMEOUT 3600)
  quillmark_glibc_apt_setup("${architectures}")

  # The point release: the suite of Debian's own archive whose version is <release>.<n>.
  execute_process(COMMAND apt-cache ${quillmark_apt_options} policy OUTPUT_VARIABLE policy COMMAND_ERROR_IS_FATAL ANY)
  if(NOT policy MATCHES "release v=${release}\\.[0-9]+,o=Debian,[^\n]*n=([^,\n]+),l=Debian,")
    message(FATAL_ERROR "glibc: this machine's apt sources have no point release of Debian ${release}")
  endif()
  set(codename "${CMAKE_MATCH_1}")

  # V: the one version of libc6-dev that the point release offers for every architecture.
  set(version "")
  set(offers "")
  foreach(row IN LISTS architectures)
    quillmark_glibc_versions(versions libc6-dev "${row}" "${codename}")
    string(APPEND offers "\n  ${row}: ${versions}")
    list(LENGTH versions count)
    if(NOT count EQUAL 1)
      set(version "")
      break()
    endif()
    if(NOT version)
      set(version "${versions}")
    elseif(NOT version STREQUAL versions)
      set(version "")
      break()
    endif()
  endforeach()
  quillmark_glibc_versions(sources glibc-source "" "${codename}")
  if(NOT version OR NOT version IN_LIST sources)
    message(FATAL_ERROR "glibc: Debian ${codename} does not offer one libc6-dev for every "
                        "architecture of Debian ${release}, and glibc-source of the same version:"
                        "${offers}\n  glibc-source: ${sources}")
  endif()
  set(top "${QUILLMARK_GLIBC_DIR}/${version}")
  quillmark_glibc_download(source "${top}" glibc-source "${version}")
  string(JOIN " " names ${architectures})
  message(STATUS "glibc: ${version}, Debian ${codename}'s for ${names}")

  set(sysroot "${top}/${architecture}")
  set(deb "")
  if(from_debian)
    quillmark_glibc_download(deb "${top}/debs" "libc6-dev:${architecture}" "${version}")
    quillmark_glibc_versions(headers linux-libc-dev "${architecture}" "${codename}")
    quillmark_glibc_download(headers "${top}/debs" "linux-libc-dev:${architecture}" "${headers}")
    if(NOT EXISTS "${sysroot}.done")
      file(REMOVE_RECURSE "${sysroot}")
      file(MAKE_DIRECTORY "${sysroot}")
      foreach(package IN ITEMS "${deb}" "${headers}")
        quillmark_glibc_run(COMMAND dpkg-deb -x "${package}" "${sysroot}")
      endforeach()
      file(TOUCH "${sysroot}.done")
    endif()
  elseif(NOT EXISTS "${sysroot}.done")
    set(package "linux-libc-dev-${architecture}-cross")
    quillmark_glibc_versions(headers "${package}" "" "${codename}")
    if(NOT headers)
      message(FATAL_ERROR "glibc: Debian ${codename} offers no ${package}, the kernel headers to build glibc on")
    endif()
    list(GET headers 0 headers)
    quillmark_glibc_download(headers "${top}/debs" "${package}" "${headers}")
    quillmark_glibc_build("${source}" "${version}" "${sysroot}" "${multiarch}" "${headers}")
    file(TOUCH "${sysroot}.done")
  endif()

  # The compiler's own headers, libstdc++'s and GCC's, before the sysroot's, and none of the
  # C library it was installed with; and its start-up files and libraries from the sysroot.
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-libgcc-file-name OUTPUT_VARIABLE libgcc
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  cmake_path(GET libgcc PARENT_PATH gcc_dir)
  file(REAL_PATH "${gcc_dir}" gcc_dir)
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -xc++ -E -v - INPUT_FILE /dev/null
                  OUTPUT_QUIET ERROR_VARIABLE search COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE ".*#include <...> search starts here:\n(.*)\nEnd of search list.*" "\\1" search "${search}")
  string(REPLACE "\n" ";" search "${search}")
  set(includes "")
  foreach(directory IN LISTS search)
    string(STRIP "${directory}" directory)
    file(REAL_PATH "${directory}" real)
    string(FIND "${real}" "${gcc_dir}/" at)
    if(real MATCHES "/c\\+\\+/" OR at EQUAL 0)
      list(APPEND includes "SHELL:-isystem ${directory}")
    endif()
  endforeach()
  list(APPEND includes "SHELL:-isystem ${sysroot}/usr/include/${multiarch}" "SHELL:-isystem ${sysroot}/usr/include")
  target_compile_options(${target} PRIVATE -nostdinc ${includes})
  target_link_options(${target} PRIVATE "--sysroot=${sysroot}" "-B${sysroot}/usr/lib/${multiarch}/")
  # Search paths from the environment would come first.
  set_target_properties(
    ${target}
    PROPERTIES RULE_LAUNCH_COMPILE "${CMAKE_COMMAND} -E env --unset=CPATH --unset=C_INCLUDE_PATH --unset=CPLUS_INCLUDE_PATH"
               RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env --unset=LIBRARY_PATH --unset=GCC_EXEC_PREFIX --unset=COMPILER_PATH")

  # In the cache too, for the release's own check (cmake/release.cmake), and looked up again at
  # every configuration.
  foreach(name IN ITEMS GLIBC_VERSION:version GLIBC_SOURCE:source GLIBC_SYSROOT:sysroot GLIBC_DEB:deb GCC_DIR:gcc_dir)
    string(REPLACE ":" ";" name "${name}")
    list(GET name 0 variable)
    list(GET name 1 value)
    set(QUILLMARK_${variable} "${${value}}" CACHE INTERNAL "The static program's C library (cmake/glibc.cmake)" FORCE)
  endforeach()
endfunction()

# glibc <version> built from Debian's source package <source> for the compiler's target, with the
# configure options of Debian's rules, and installed into <sysroot> as libc6-dev lays it out, on
# the kernel headers of <headers>, the cross toolchain's linux-libc-dev-<arch>-cross.
function(quillmark_glibc_build source version sysroot multiarch headers)
  set(work "${sysroot}.build")
  message(STATUS "glibc: building ${version} for ${multiarch} from ${source} (a few minutes)")
  file(REMOVE_RECURSE "${work}" "${sysroot}")
  file(MAKE_DIRECTORY "${work}/source" "${work}/build" "${sysroot}/usr/include")
  quillmark_glibc_run(COMMAND dpkg-deb -x "${source}" "${work}/source")
  file(GLOB tarball "${work}/source/usr/src/glibc/glibc-*.tar.xz")
  quillmark_glibc_run(COMMAND tar -xJf "${tarball}" WORKING_DIRECTORY "${work}")
  file(GLOB tree LIST_DIRECTORIES true "${work}/glibc-*")
  list(FILTER tree EXCLUDE REGEX "\\.tar\\.xz$")

  string(REGEX REPLACE "g\\+\\+$" "gcc" cc "${CMAKE_CXX_COMPILER}")
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -dumpmachine OUTPUT_VARIABLE host
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  quillmark_glibc_run(COMMAND dpkg-deb -x "${headers}" "${work}/headers")
  file(COPY "${work}/headers/usr/${host}/include/" DESTINATION "${sysroot}/usr/include")
  # What the objects say of where they were built: the same wherever the build tree is.
  set(flags "-pipe -O2 -g -ffile-prefix-map=${work}=.")
  file(WRITE "${work}/build/configparms"
       "CFLAGS = ${flags}\nASFLAGS = ${flags}\nLDFLAGS = \n"
       "libdir = /usr/lib/${multiarch}\nslibdir = /lib/${multiarch}\nrtlddir = /lib\n")
  execute_process(COMMAND nproc OUTPUT_VARIABLE jobs OUTPUT_STRIP_TRAILING_WHITESPACE)
  quillmark_glibc_run(
    COMMAND "${CMAKE_COMMAND}" -E env "CC=${cc}" "CXX=${CMAKE_CXX_COMPILER}" AUTOCONF=false MAKEINFO=:
            "${tree}/configure" "--host=${host}" --prefix=/usr --without-selinux
            --disable-crypt --enable-stackguard-randomization --enable-stack-protector=strong
            "--with-pkgversion=Debian GLIBC ${version}" "--with-bugurl=http://www.debian.org/Bugs/"
            --with-timeoutfactor=100 "--with-headers=${sysroot}/usr/include" --enable-kernel=3.2
    WORKING_DIRECTORY "${work}/build" LOG "${work}/configure.log")
  quillmark_glibc_run(COMMAND make -j${jobs} WORKING_DIRECTORY "${work}/build" LOG "${work}/make.log")
  quillmark_glibc_run(COMMAND make -j${jobs} "install_root=${work}/install" install
                      WORKING_DIRECTORY "${work}/build" LOG "${work}/install.log")
  # As libc6-dev has them, the libraries under /usr/lib/<multiarch>.
  file(COPY "${work}/install/usr/lib/${multiarch}" DESTINATION "${sysroot}/usr/lib")
  file(COPY "${work}/install/usr/include/" DESTINATION "${sysroot}/usr/include")
  file(COPY "${work}/source/usr/share/doc/glibc-source/copyright" DESTINATION "${sysroot}/usr/share/doc/glibc-source")
  # As Debian's dh_strip leaves them in libc6-dev: without the debugging information, which
  # names the build tree and so would make the program's build ID differ from one tree to another.
  file(GLOB archives "${sysroot}/usr/lib/${multiarch}/*.a")
  file(GLOB objects "${sysroot}/usr/lib/${multiarch}/*.o")
  quillmark_glibc_run(COMMAND "${host}-strip" --strip-debug --remove-section=.comment --remove-section=.note
                              --enable-deterministic-archives ${archives})
  quillmark_glibc_run(COMMAND "${host}-strip" --strip-debug ${objects})
  if(NOT EXISTS "${sysroot}/usr/lib/${multiarch}/libc.a")
    message(FATAL_ERROR "glibc: the build of ${version} for ${multiarch} installed no libc.a")
  endif()
  file(REMOVE_RECURSE "${work}")
endfunction()
