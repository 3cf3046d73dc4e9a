#!/bin/bash
# Checks that Debian has the tools of every cross target of cmake/targets.txt, which otherwise show
# missing only once its preset is configured: its cross compiler, g++-<triplet>, which .ci/run
# installs by that name, installed here or offered by apt's package lists; and, where qemu-user is
# installed, its qemu-<qemu>, a program of that package.
# Usage: check-cross-tools.sh TARGETS
set -euo pipefail
targets=$1
# shellcheck source=tests/need.sh
. "$(dirname "$0")/need.sh"
need apt-cache dpkg-query
# shellcheck disable=SC2016 # apt's own $(FILENAME), for it to expand
if [ -z "$(apt-get indextargets --format '$(FILENAME)' 'Created-By: Packages')" ]; then
    echo "apt has no package lists here (apt-get update fetches them): the cross compilers cannot be looked up"
    exit 77
fi
emulators=
if dpkg-query -W -f='${Status}' qemu-user 2>/dev/null | grep -q 'install ok installed'; then
    emulators=$(dpkg-query -L qemu-user)
fi
rows=$(table "$targets" debian triplet qemu)
# Every compiler's candidate in one query, which reads apt's cache once.
# shellcheck disable=SC2046 # one package a word
policy=$(apt-cache policy $(awk '$3 != "-" { print "g++-" $2 }' <<<"$rows"))
status=0
while read -r architecture triplet qemu; do
    [ "$qemu" != - ] || continue
    candidate=$(awk -v package="g++-$triplet:" '$0 == package { found = 1; next }
                                               found && /^  Candidate:/ { print $2; exit }' <<<"$policy")
    case $candidate in '' | '(none)')
        echo "check-cross-tools: Debian has no cross compiler g++-$triplet for $architecture (cmake/targets.txt's triplet), neither installed nor in apt's lists" >&2
        status=1
        ;;
    esac
    [ -z "$emulators" ] || grep -qx "/usr/bin/qemu-$qemu" <<<"$emulators" || {
        echo "check-cross-tools: qemu-user has no qemu-$qemu for $architecture (cmake/targets.txt's qemu)" >&2
        status=1
    }
done <<<"$rows"
[ "$status" = 0 ] && echo "Debian has the cross compiler${emulators:+ and qemu-user the emulator} of every cross target of $targets"
exit "$status"
