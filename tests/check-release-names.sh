#!/bin/bash
# Checks that each file of the release that a document's table names by its pattern (the README's
# install table: `quillmark_<version>_<arch>.deb`) is one of BUILDING.md's table of the release's
# files, so that a file renamed there, or gone, cannot leave the document naming the old one.
# Usage: check-release-names.sh BUILDING DOCUMENT COLUMN   (COLUMN: of DOCUMENT's table, by name)
set -euo pipefail
building=$1 document=$2 column=$3
# shellcheck source=tests/table.sh
. "$(dirname "$0")/table.sh"
files=$(table "$building" file)
cells=$(table "$document" "$column")
# shellcheck disable=SC2016 # the backquotes of markdown's code spans
named=$(grep -o '`[^`]*<version>[^`]*`' <<<"$cells" | tr -d '`' | sort -u) ||
    { echo "check-release-names: $document's column $column names no file of the release" >&2; exit 1; }
status=0
while read -r name; do
    grep -qxF -- "$name" <<<"$files" ||
        { echo "check-release-names: $document names $name, which $building's table of files lacks" >&2; status=1; }
done <<<"$named"
[ "$status" = 0 ] && echo "every file $document names is one of $building's table: $(paste -sd ' ' <<<"$named")"
exit "$status"
