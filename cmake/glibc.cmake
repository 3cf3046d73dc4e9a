# The C library of the static program: one glibc version for every architecture, whose source
# the release ships. Included by the static program's build, for its target architecture:
#   quillmark_glibc(<target>)
# lays out the architecture's sysroot from the pinned inputs and links <target> from it alone.
#
# The version V and every file are the ones cmake/inputs.txt pins (cmake/update-inputs.cmake
# writes it), taken from the inputs folder that `cmake -P cmake/fetch.cmake` fills
# (QUILLMARK_INPUTS, or build/inputs), each checked against its SHA-256: the configuration uses
# no network, and without the inputs it fails in one line saying what to run. In it:
#   glibc-source_<V>_all.deb   Debian's complete source of V, which the release ships
#   libc6-dev_<V>_<arch>.deb, linux-libc-dev_*_<arch>.deb   an architecture's sysroot, where
#                              Debian offers libc6-dev V for it
#   linux-libc-dev-<arch>-cross_*_all.deb   the kernel headers glibc is built on, elsewhere
# Under QUILLMARK_GLIBC_DIR/<V>/<arch>/, the sysroot: those packages extracted, or glibc built
# there from the source above with Debian's configure options, its static libraries, start-up
# files and headers alone (cmake/glibc-static.mk).
# Sets, as internal cache entries, QUILLMARK_GLIBC_VERSION, QUILLMARK_GLIBC_SOURCE (the source
# package's file), QUILLMARK_GLIBC_SYSROOT, QUILLMARK_GLIBC_DEB (the libc6-dev file the sysroot
# was extracted from, empty where glibc was built here) and QUILLMARK_GCC_DIR (GCC's own
# libraries).

include("${CMAKE_CURRENT_LIST_DIR}/inputs.cmake")
set(QUILLMARK_GLIBC_DIR "${PROJECT_BINARY_DIR}/glibc" CACHE PATH
    "Where the static program's glibc is laid out (shared by the presets' builds)")
set(QUILLMARK_INPUTS "" CACHE PATH
    "The folder of the build's pinned inputs, which cmake/fetch.cmake fills (empty: the environment's QUILLMARK_INPUTS, or build/inputs)")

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
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-multiarch OUTPUT_VARIABLE multiarch
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

  quillmark_inputs_folder(inputs "${PROJECT_SOURCE_DIR}")
  quillmark_input(source "${inputs}" glibc-source_ _all.deb)
  string(REGEX REPLACE "^.*/glibc-source_(.*)_all\\.deb$" "\\1" version "${source}")
  # Where the list pins the architecture's libc6-dev, its sysroot is Debian's own.
  quillmark_input(deb "${inputs}" "libc6-dev_${version}_${architecture}.deb" "" OPTIONAL)
  if(deb)
    quillmark_input(headers "${inputs}" linux-libc-dev_ "_${architecture}.deb")
  else()
    quillmark_input(headers "${inputs}" "linux-libc-dev-${architecture}-cross_" _all.deb)
  endif()
  message(STATUS "glibc: ${version}, as cmake/inputs.txt pins it, from ${inputs}")

  set(sysroot "${QUILLMARK_GLIBC_DIR}/${version}/${architecture}")
  # One build at a time lays out an architecture's sysroot; builds for other architectures lay
  # out theirs meanwhile, as the release's configures do (release/release.py).
  file(MAKE_DIRECTORY "${QUILLMARK_GLIBC_DIR}/${version}")
  file(LOCK "${sysroot}.lock" GUARD FUNCTION TIMEOUT 3600)
  # The sysroot is laid out again when the list pins other files for it, or when the recipe
  # that lays it out or builds it changes: this file, or the goals it adds to glibc's makefiles.
  cmake_path(GET deb FILENAME made_from)
  cmake_path(GET headers FILENAME headers_file)
  file(SHA256 "${CMAKE_CURRENT_FUNCTION_LIST_FILE}" recipe)
  file(SHA256 "${PROJECT_SOURCE_DIR}/cmake/glibc-static.mk" static_goals)
  string(APPEND made_from " ${headers_file}\nrecipe ${recipe} ${static_goals}\n")
  set(done "")
  if(EXISTS "${sysroot}.done")
    file(READ "${sysroot}.done" done)
  endif()
  if(NOT done STREQUAL made_from)
    if(deb)
      file(REMOVE_RECURSE "${sysroot}")
      file(MAKE_DIRECTORY "${sysroot}")
      foreach(package IN ITEMS "${deb}" "${headers}")
        quillmark_glibc_run(COMMAND dpkg-deb -x "${package}" "${sysroot}")
      endforeach()
    else()
      quillmark_glibc_build("${source}" "${version}" "${sysroot}" "${multiarch}" "${headers}")
    endif()
    file(WRITE "${sysroot}.done" "${made_from}")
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
      list(APPEND includes "-isystem${directory}")
    endif()
  endforeach()
  # Joined to its folder, each an option of its own, which the build quotes as it passes it on.
  list(APPEND includes "-isystem${sysroot}/usr/include/${multiarch}" "-isystem${sysroot}/usr/include")
  target_compile_options(${target} PRIVATE -nostdinc ${includes})
  target_link_options(${target} PRIVATE "--sysroot=${sysroot}" "-B${sysroot}/usr/lib/${multiarch}/")
  # Search paths from the environment would come first.
  set_target_properties(
    ${target}
    PROPERTIES RULE_LAUNCH_COMPILE "${CMAKE_COMMAND} -E env --unset=CPATH --unset=C_INCLUDE_PATH --unset=CPLUS_INCLUDE_PATH"
               RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env --unset=LIBRARY_PATH --unset=GCC_EXEC_PREFIX --unset=COMPILER_PATH")

  # In the cache too, for the release's own check (release/release.py), and looked up again at
  # every configuration.
  foreach(name IN ITEMS GLIBC_VERSION:version GLIBC_SOURCE:source GLIBC_SYSROOT:sysroot GLIBC_DEB:deb GCC_DIR:gcc_dir)
    string(REPLACE ":" ";" name "${name}")
    list(GET name 0 variable)
    list(GET name 1 value)
    set(QUILLMARK_${variable} "${${value}}" CACHE INTERNAL "The static program's C library (cmake/glibc.cmake)" FORCE)
  endforeach()
endfunction()

# glibc <version> built from Debian's source package <source> for the compiler's target, with the
# configure options of Debian's rules, on the kernel headers of <headers>, the cross toolchain's
# linux-libc-dev-<arch>-cross: what a static link takes of it, the archives, the start-up files
# and the headers, installed into <sysroot> as libc6-dev lays them out.
function(quillmark_glibc_build source version sysroot multiarch headers)
  set(work "${sysroot}.build")
  # glibc's makefiles split a folder whose name holds a space: such a build goes to /tmp.
  if(work MATCHES " ")
    string(SHA256 key "${work}")
    string(SUBSTRING "${key}" 0 16 key)
    set(work "/tmp/quillmark-glibc-${key}")
  endif()
  # Its scripts/gen-as-const.py runs the compiler through a shell on a file in the temporary
  # folder, unquoted: that folder is one of the work folder's, whatever TMPDIR the caller gave.
  set(temporary "${work}/tmp")
  message(STATUS "glibc: building ${version} for ${multiarch} from ${source} (a few minutes)")
  file(REMOVE_RECURSE "${work}" "${sysroot}")
  file(MAKE_DIRECTORY "${work}/source" "${work}/build" "${temporary}" "${sysroot}/usr/include")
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
  # What the objects say of where they were built: the same wherever the build tree is. With -g,
  # as Debian builds, though it is stripped below: without it GCC makes other code for MIPS and
  # RISC-V.
  set(flags "-pipe -O2 -g -ffile-prefix-map=${work}=.")
  file(WRITE "${work}/build/configparms"
       "CFLAGS = ${flags}\nASFLAGS = ${flags}\nLDFLAGS = \nbuild-programs = no\n"
       "libdir = /usr/lib/${multiarch}\nslibdir = /lib/${multiarch}\nrtlddir = /lib\n")
  execute_process(COMMAND nproc OUTPUT_VARIABLE jobs OUTPUT_STRIP_TRAILING_WHITESPACE)
  quillmark_glibc_run(
    COMMAND "${CMAKE_COMMAND}" -E env "CC=${cc}" "CXX=${CMAKE_CXX_COMPILER}" AUTOCONF=false MAKEINFO=: "TMPDIR=${temporary}"
            "${tree}/configure" "--host=${host}" --prefix=/usr --without-selinux
            --disable-crypt --enable-stackguard-randomization --enable-stack-protector=strong
            "--with-pkgversion=Debian GLIBC ${version}" "--with-bugurl=http://www.debian.org/Bugs/"
            --with-timeoutfactor=100 "--with-headers=${work}/headers/usr/${host}/include" --enable-kernel=3.2
    WORKING_DIRECTORY "${work}/build" LOG "${work}/configure.log")
  # Only what a static link reads: each subdirectory's static objects, archives and start-up
  # files (cmake/glibc-static.mk), in the order glibc's top Makefile walks them, then libc.a,
  # libc_nonshared.a and the headers. Left out are the shared libraries, their second compile of
  # every object, the gconv modules, the programs and the locales, which a static program never
  # loads; the configuration stays Debian's, so libc.a is the one a whole build makes.
  set(make "${CMAKE_COMMAND}" -E env "TMPDIR=${temporary}" make -r "-j${jobs}" "objdir=${work}/build")
  # Copied into the work folder, whose path holds no space, as make needs.
  file(COPY "${PROJECT_SOURCE_DIR}/cmake/glibc-static.mk" DESTINATION "${work}")
  quillmark_glibc_run(COMMAND ${make} -C "${tree}" "${work}/build/sysd-sorted"
                      WORKING_DIRECTORY "${work}/build" LOG "${work}/subdirs.log")
  file(STRINGS "${work}/build/sysd-sorted" subdirs REGEX "^sorted-subdirs := ")
  string(REGEX REPLACE "^sorted-subdirs := " "" subdirs "${subdirs}")
  separate_arguments(subdirs UNIX_COMMAND "${subdirs}")
  set(libraries "")
  foreach(subdir IN LISTS subdirs)
    file(MAKE_DIRECTORY "${work}/build/${subdir}")
    quillmark_glibc_run(
      COMMAND ${make} -C "${tree}/${subdir}" "subdir=${subdir}" ..=../ -f Makefile
              -f "${work}/glibc-static.mk" static-only
      WORKING_DIRECTORY "${work}/build" LOG "${work}/make-${subdir}.log")
    file(STRINGS "${work}/build/${subdir}/static-only-lib" installed)
    list(FILTER installed EXCLUDE REGEX "^$")
    list(TRANSFORM installed PREPEND "${work}/build/${subdir}/")
    list(APPEND libraries ${installed})
  endforeach()
  # The subdirectories' own goals are made: -o keeps the top Makefile from walking them again.
  quillmark_glibc_run(
    COMMAND ${make} -C "${tree}" -o subdir_lib -o subdir_install "install_root=${work}/install"
            "${work}/build/libc.a" "${work}/build/libc_nonshared.a" install-headers install-others-nosubdir
    WORKING_DIRECTORY "${work}/build" LOG "${work}/install.log")
  # As libc6-dev has them, the archives and start-up files under /usr/lib/<multiarch>, each a
  # file of its own, where the build tree has some as links (libmcheck.a).
  file(MAKE_DIRECTORY "${sysroot}/usr/lib/${multiarch}")
  foreach(library IN LISTS libraries ITEMS "${work}/build/libc.a" "${work}/build/libc_nonshared.a")
    cmake_path(GET library FILENAME name)
    file(REAL_PATH "${library}" library)
    file(COPY_FILE "${library}" "${sysroot}/usr/lib/${multiarch}/${name}")
  endforeach()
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
