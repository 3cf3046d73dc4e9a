#!/bin/bash
# Checks that doc/install.md lists, each as a list of its own, the files of the static archive
# and of the folder the Windows installer fills, as cmake/shipped-files.txt has them: one
# item a file, which the item starts with in backquotes, in any order.
# Usage: check-install-page.sh PAGE
set -euo pipefail
page=$1
# shellcheck source=tests/shipped.sh
. "$(dirname "$0")/shipped.sh"

# Each list of the page as its files, sorted, on one line, one list a line.
lists=$(awk '
    /^- / { if (!listing) { listing = 1; n = 0 } name = $0; sub(/^- /, "", name)
            if (name ~ /^`[^`]+`/) { sub(/`/, "", name); sub(/`.*/, "", name); files[++n] = name }
            else files[++n] = "(an item that names no file)"
            next }
    /^  / && listing { next }
    listing { flush() }
    END { if (listing) flush() }
    function flush(  i, line) {
        line = ""
        for (i = 1; i <= n; i++) line = line files[i] "\n"
        printf "%s", line | "LC_ALL=C sort | paste -sd \" \""
        close("LC_ALL=C sort | paste -sd \" \"")
        listing = 0
    }' "$page")
status=0
for folder in "archive:the static archive" "windows installer:the Windows installer's folder"; do
    wanted=$(for where in ${folder%%:*}; do shipped_paths "$where"; done | LC_ALL=C sort | paste -sd ' ')
    if ! grep -qxF "$wanted" <<<"$lists"; then
        echo "check-install-page: $page lists no files of ${folder#*:} as cmake/shipped-files.txt has them:" >&2
        echo "  $wanted" >&2
        echo "its lists:"$'\n'"${lists:-(none)}" | sed '2,$s/^/  /' >&2
        status=1
    fi
done
[ "$status" = 0 ] && echo "$page lists the static archive's files and the Windows folder's as cmake/shipped-files.txt has them"
exit "$status"
