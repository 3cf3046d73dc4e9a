#!/bin/bash
# Checks that the documents name the Debian releases as cmake/debian-releases.txt has them: every
# list of releases they give ("Debian 12 and 13", "Debian 12 or 13"), wherever it stands and
# however its lines break, is the table's, or the releases of one target of cmake/targets.txt
# (BUILDING.md's table of files gives a .deb's releases by architecture); and each document
# before -- gives the table's list at least once, so that a list rewritten in another form is
# not passed over.
# Usage: check-debian-releases.sh RELEASES TARGETS DOCUMENT... [-- DOCUMENT...]
set -euo pipefail
releases=$1 targets=$2
shift 2
# shellcheck source=tests/table.sh
. "$(dirname "$0")/table.sh"

# The releases of each line of numbers, one a line, as a list in words: "12, 13 and 14".
in_words() {
    awk -v joint="$1" '{ n = split($0, r, /[ ,]+/); s = r[1]
                         for (i = 2; i <= n; i++) s = s (i < n ? ", " : " " joint " ") r[i]
                         print "Debian " s }'
}
all=$(table "$releases" release | paste -sd ' ')
[ -n "$all" ] || { echo "check-debian-releases: $releases has no release" >&2; exit 1; }
groups=$( (echo "$all"; table "$targets" debian-releases) | sort -u)
wanted=$(for joint in and or; do in_words "$joint" <<<"$groups"; done)
full=$(for joint in and or; do in_words "$joint" <<<"$all"; done)

status=0
must=1
for document in "$@"; do
    if [ "$document" = -- ]; then
        must=0
        continue
    fi
    # Its lines joined, so that a list broken over two lines is read whole.
    text=$(tr -s ' \n' '  ' <"$document")
    lists=$(grep -oE 'Debian [0-9]+((, [0-9]+)* (and|or) [0-9]+)?' <<<"$text" || true)
    while read -r list; do
        case $list in '' | *' and '* | *' or '* | *', '*) ;; *) continue ;; esac
        [ -z "$list" ] || grep -qxF -- "$list" <<<"$wanted" || {
            echo "check-debian-releases: $document says \"$list\", but $releases has $(head -n 1 <<<"$full")" >&2
            status=1
        }
    done <<<"$lists"
    if [ "$must" = 1 ] && ! grep -qxF -f <(echo "$full") <<<"$lists"; then
        echo "check-debian-releases: $document never says \"$(head -n 1 <<<"$full")\" (or \"$(tail -n 1 <<<"$full")\"), the releases of $releases" >&2
        status=1
    fi
done
[ "$status" = 0 ] && echo "the documents name the Debian releases as $releases has them: $(head -n 1 <<<"$full")"
exit "$status"
