# shellcheck shell=sh
# Sourced by the checks. need TOOL ...: ends the check with status 77 when a tool is not
# installed, naming the Debian package that has it (cmake/packages.txt); CTest takes 77 for a
# skip, and where checks are required, as in CI and a release, the build has CTest take it for
# a failure.
# shellcheck source=tests/table.sh
. "$(dirname "$0")/table.sh"
# The checks read what other programs print, untranslated: in the C locale, whatever the caller's.
LC_ALL=C
export LC_ALL
unset LANGUAGE
need() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null && continue
        package=$(table "$(dirname "$0")/../cmake/packages.txt" package tools | awk -v tool="$tool" '
            { n = split($2, tools, ","); for (i = 1; i <= n; i++) if (tools[i] == tool) { print $1; exit } }')
        echo "$tool is not installed (apt-get install ${package:-$tool})"
        exit 77
    done
}
