# A Windows build made on Linux runs its programs under Wine, through a launcher script written
# here: it gives Wine a prefix of this build directory's own, quiet and without the .NET and HTML
# runtimes it would offer to install, and without the menu entries it would write into the home
# directory; fontconfig's cache goes beside the prefix too. The tests and the benchmark both run
# the .exe through it, and start and stop that prefix's server with tests/wine-server.sh, which
# makes this build directory a drive of its own.

find_program(QUILLMARK_WINESERVER NAMES wineserver wineserver64 PATHS /usr/lib/wine)
set(wine_directory "${PROJECT_BINARY_DIR}/wine")
file(
  WRITE "${wine_directory}/wine-environment.sh"
  "export WINEPREFIX='${wine_directory}/prefix' WINEARCH=win64 WINEDEBUG=-all\n"
  "export XDG_CACHE_HOME='${wine_directory}/cache'\n"
  "export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'\n"
  "QUILLMARK_WINE='${CMAKE_CROSSCOMPILING_EMULATOR}' QUILLMARK_WINESERVER='${QUILLMARK_WINESERVER}'\n"
  "QUILLMARK_WINE_DRIVE='${PROJECT_BINARY_DIR}'\n")
file(WRITE "${wine_directory}/wine-launcher"
     "#!/bin/sh\n. '${wine_directory}/wine-environment.sh'\nexec \"$QUILLMARK_WINE\" \"$@\"\n")
file(CHMOD "${wine_directory}/wine-launcher" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                                                             GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(QUILLMARK_WINE_LAUNCHER "${wine_directory}/wine-launcher")
