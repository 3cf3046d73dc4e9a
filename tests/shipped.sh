# shellcheck shell=bash
# Sourced by the package checks: the files a package or an archive holds, from
# cmake/shipped-files.txt.
# shipped WHERE [PREFIX]: the table's rows for WHERE, as "MODE PREFIXPATH" with the mode as ls
# shows it (-rwxr-xr-x, or drwxr-xr-x for the rows of directories, rpm-dir), one a line, sorted
# by path. shipped_paths WHERE [PREFIX]: the paths alone. shipped_copies WHERE DIR: checks that
# each file of WHERE's rows that the table takes from the sources is, in DIR, that file (a
# Windows text file, .txt, with each line ended by CR LF); names the first that is not, and fails.
# shellcheck source=tests/table.sh
. "${BASH_SOURCE[0]%/*}/table.sh"
shipped() {
    table "${BASH_SOURCE[0]%/*}/../cmake/shipped-files.txt" "where=$1" mode path |
        awk -v where="$1" -v prefix="${2:-}" '{
            mode = where ~ /-dir$/ ? "d" : "-"
            if ($1 != "-") {
                for (i = 1; i <= 3; i++) {
                    digit = substr($1, i, 1)
                    mode = mode (digit >= 4 ? "r" : "-") (digit % 4 >= 2 ? "w" : "-") (digit % 2 ? "x" : "-")
                }
            }
            print mode, prefix $2
        }' | LC_ALL=C sort -k 2
}
shipped_paths() {
    shipped "$@" | cut -d ' ' -f 2-
}
shipped_copies() {
    local path from sources
    sources=$(cd "${BASH_SOURCE[0]%/*}/.." && pwd)
    while read -r path from; do
        case $from in
        program | notices | manual-text | readme | -) ;; # made by the build, not copied
        *)
            if [ "$1" = windows ] && [[ $path == *.txt ]]; then
                sed 's/$/\r/' "$sources/$from" | cmp -s "$2/$path" - ||
                    { echo "$path is not a copy of $from with its lines ended by CR LF"; return 1; }
            else
                cmp -s "$2/$path" "$sources/$from" || { echo "$path is not a copy of $from"; return 1; }
            fi
            ;;
        esac
    done < <(table "${BASH_SOURCE[0]%/*}/../cmake/shipped-files.txt" "where=$1" path from)
}
