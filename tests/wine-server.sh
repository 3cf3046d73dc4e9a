#!/bin/sh
# Starts or stops the Wine server of a prefix, for the suite or the benchmark under Wine.
# Usage: wine-server.sh start LAUNCHER     a persistent server, and the prefix made ready
#        wine-server.sh stop LAUNCHER      that server ended
# LAUNCHER is the script that runs a program under Wine in that prefix (cmake/wine.cmake writes
# it), and says where Wine and its server are. Started once, the server spares every test
# Wine's cold start, and is not started by a test under a resource limit, which it would keep.
set -eu
action=$1
launcher=$2
# shellcheck source=/dev/null # written by the build
. "${launcher%/*}/wine-environment.sh"

case $action in
start)
    mkdir -p "$WINEPREFIX"
    # Wine's servers and services outlive this script: none may keep its output open.
    # A server left from a run that was cut short would refuse a second one.
    "$QUILLMARK_WINESERVER" -k >/dev/null 2>&1 || true
    "$QUILLMARK_WINESERVER" -w
    "$QUILLMARK_WINESERVER" -p </dev/null >/dev/null 2>&1
    "$launcher" wineboot --init </dev/null >/dev/null 2>&1
    # Wine cannot open a working folder whose Windows path is longer than 260 characters, and
    # says so on standard error: the build directory is drive Q:, so that Wine names a working
    # folder in it, where the tests run, Q:\ and its path within the build.
    ln -sfn "$QUILLMARK_WINE_DRIVE" "$WINEPREFIX/dosdevices/q:"
    echo "the Wine server of $WINEPREFIX is running"
    ;;
stop)
    "$QUILLMARK_WINESERVER" -k || true
    "$QUILLMARK_WINESERVER" -w || true
    echo "the Wine server of $WINEPREFIX has stopped"
    ;;
*)
    echo "wine-server.sh: unknown action $action" >&2
    exit 2
    ;;
esac
