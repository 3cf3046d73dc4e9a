# shellcheck shell=bash
# Sourced by the package checks: the files a package or an archive holds, from
# cmake/shipped-files.txt.
# shipped WHERE [PREFIX]: the table's rows for WHERE, as "MODE PREFIXPATH" with the mode as ls
# shows it (-rwxr-xr-x, or drwxr-xr-x for the rows of directories, rpm-dir), one a line, sorted
# by path. shipped_paths WHERE [PREFIX]: the paths alone.
shipped() {
    awk -v where="$1" -v prefix="${2:-}" '/^#/ || NF == 0 { next } !header { header = 1; next }
        $1 == where {
            mode = where ~ /-dir$/ ? "d" : "-"
            if ($2 != "-") {
                for (i = 1; i <= 3; i++) {
                    digit = substr($2, i, 1)
                    mode = mode (digit >= 4 ? "r" : "-") (digit % 4 >= 2 ? "w" : "-") (digit % 2 ? "x" : "-")
                }
            }
            print mode, prefix $3
        }' "${BASH_SOURCE[0]%/*}/../cmake/shipped-files.txt" | LC_ALL=C sort -k 2
}
shipped_paths() {
    shipped "$@" | cut -d ' ' -f 2-
}
