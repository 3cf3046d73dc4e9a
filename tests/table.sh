# shellcheck shell=sh
# Sourced by every script that reads a table (cmake/*.txt, and the table of files of BUILDING.md):
# the one reader of them in the shell, by column name, so that a column may move.
# cmake/table.cmake is CMake's, and says what a table is; release/table.py is Python's.
# table FILE [COLUMN=VALUE]... COLUMN...: the named columns of each row whose COLUMN is VALUE,
# in the order named, one row a line, split by spaces (a field that holds spaces is best named
# last); fails, naming it, on a column the table lacks.
table() {
    awk '
        BEGIN {
            # The arguments after the file are the columns, not more files to read.
            for (i = 2; i < ARGC; i++) {
                split_at = index(ARGV[i], "=")
                if (split_at) {
                    filters++
                    filter_column[filters] = substr(ARGV[i], 1, split_at - 1)
                    filter_value[filters] = substr(ARGV[i], split_at + 1)
                } else {
                    wanted[++columns] = ARGV[i]
                }
            }
            ARGC = 2
            # A markdown file: its table, whose fields are the cells between the bars.
            if (ARGV[1] ~ /[.]md$/) { markdown = 1; FS = "|" }
        }
        markdown {
            if (!/^[|]/ || /^[|][-:| ]*$/) next
            # The cells, trimmed and out of their code spans; the names of the header joined by "-".
            cells = NF - 2
            for (i = 1; i <= cells; i++) {
                cell = $(i + 1)
                gsub(/^[ \t]+|[ \t]+$/, "", cell)
                if (cell ~ /^`[^`]*`$/) cell = substr(cell, 2, length(cell) - 2)
                if (!header) gsub(/ /, "-", cell)
                field[i] = cell
            }
        }
        !markdown && (/^#/ || NF == 0) { next }
        !markdown {
            cells = NF
            for (i = 1; i <= NF; i++) field[i] = $i
        }
        !header {
            header = 1
            for (i = 1; i <= cells; i++) at[field[i]] = i
            for (i = 1; i <= columns; i++) known(wanted[i])
            for (i = 1; i <= filters; i++) known(filter_column[i])
            next
        }
        {
            for (i = 1; i <= filters; i++) if (field[at[filter_column[i]]] != filter_value[i]) next
            line = ""
            for (i = 1; i <= columns; i++) line = line (i > 1 ? " " : "") field[at[wanted[i]]]
            print line
        }
        function known(column) {
            if (!(column in at)) {
                printf "table: %s has no column %s\n", FILENAME, column > "/dev/stderr"
                failed = 1
                exit 2
            }
        }
        END { if (!header && !failed) { printf "table: %s has no header\n", FILENAME > "/dev/stderr"; exit 2 } }' "$@"
}
