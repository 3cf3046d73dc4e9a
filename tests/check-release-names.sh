#!/bin/bash
# Checks that each file of the release that a document names is one of BUILDING.md's table of the
# release's files, so that a file renamed there, or gone, cannot leave the document naming the old
# one. Given a column of the document's table (the README's install table), the names are the
# cells' code spans that hold a placeholder (`quillmark_<version>_<arch>.deb`). Without one, they
# are the words of the document's code, its code spans and its code blocks alike, that name a
# file of a release: one whose name starts with quillmark- or quillmark_ (not quillmark.1, a file
# inside a package) or SHA256, a folder of one standing alone (`apt/`), and whatever follows
# RELEASE/, the release's address in doc/install.md's lines.
# Usage: check-release-names.sh BUILDING DOCUMENT [COLUMN]   (COLUMN: of DOCUMENT's table, by name)
set -euo pipefail
building=$1 document=$2 column=${3:-}
# shellcheck source=tests/table.sh
. "$(dirname "$0")/table.sh"
files=$(table "$building" file)

# The document's code, one code span or line of a code block a line.
code() {
    awk '
        fenced && /^```/ { fenced = 0; next }
        fenced { print; next }
        /^```/ { fenced = 1; next }
        # A code span may run on into the next line of its paragraph.
        { text = text " " $0 }
        END { while (match(text, /`[^`]+`/)) { print substr(text, RSTART + 1, RLENGTH - 2); text = substr(text, RSTART + RLENGTH) } }' "$1"
}

# The names of the release's files that lines of code give, one a line.
release_names() {
    tr -s ' \t"'"'"'=[]();,' '\n' | awk '
        sub(/^.*RELEASE\//, "") { sub(/\/.*/, ""); print; next }
        /^[a-z]+\/$/ { print; next }
        { sub(/^.*\//, "") }
        /^(quillmark[-_]|SHA256)/ { print }'
}

if [ -n "$column" ]; then
    cells=$(table "$document" "$column")
    # shellcheck disable=SC2016 # the backquotes of markdown's code spans
    named=$(grep -o '`[^`]*<version>[^`]*`' <<<"$cells" | tr -d '`' | sort -u) ||
        { echo "check-release-names: $document's column $column names no file of the release" >&2; exit 1; }
else
    named=$(code "$document" | release_names | sort -u)
    [ -n "$named" ] || { echo "check-release-names: $document's code names no file of the release" >&2; exit 1; }
fi
# A name as a command's glob gives it (quillmark_*.deb) matches a row's name with each placeholder
# filled in.
# shellcheck disable=SC2001 # a regular expression, which ${var//} has not
filled=$(sed 's/<[^>]*>/x/g' <<<"$files")
globbed() {
    local row
    while read -r row; do
        # shellcheck disable=SC2053 # the name is a glob
        [[ $row == $1 ]] && return 0
    done <<<"$filled"
    return 1
}
status=0
while read -r name; do
    # A folder of the release may be named without its slash.
    grep -qxF -e "$name" -e "$name/" <<<"$files" || { [[ $name == *[*?]* ]] && globbed "$name"; } ||
        { echo "check-release-names: $document names $name, which $building's table of files lacks" >&2; status=1; }
done <<<"$named"
[ "$status" = 0 ] && echo "every file $document names is one of $building's table: $(paste -sd ' ' <<<"$named")"
exit "$status"
