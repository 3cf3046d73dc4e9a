#!/bin/sh
# Checks the manual page.
# Usage: check-manual.sh warnings PAGE      groff and man render it without a single warning
#        check-manual.sh lint PAGE          mandoc finds nothing to warn of
#        check-manual.sh exit-status PAGE   man renders its EXIT STATUS section with every status
#        check-manual.sh options PAGE PROGRAM
#                                           its OPTIONS section lists the options --help lists
# Exits 77 (skipped) when a tool it needs is not installed.
set -eu
check=$1
page=$2

# shellcheck source=tests/need.sh
. "$(dirname "$0")/need.sh"

case $check in
warnings)
    need groff
    need man
    warnings=$(groff -man -ww -z "$page" 2>&1; man --warnings -l "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        printf 'groff or man warns about %s:\n%s\n' "$page" "$warnings"
        exit 1
    fi
    echo "groff and man render the manual without a warning"
    ;;
lint)
    need mandoc
    mandoc -T lint -W warning "$page"
    echo "mandoc finds nothing to warn of"
    ;;
options)
    need man
    # Each option as the first word of a line: the OPTIONS section's tags, the usage text's lines.
    listed=$(MANWIDTH=80 man -l "$page" | sed -n '/^OPTIONS$/,/^[A-Z]/p' |
        sed -n 's/^ *\(--[a-z-]*\).*/\1/p' | grep -vx -- -- | sort)
    usage=$("$3" --help | sed -n 's/^ *\(--[a-z-]*\).*/\1/p' | sort)
    if [ -z "$listed" ] || [ "$listed" != "$usage" ]; then
        printf 'the manual lists the options:\n%s\nbut --help lists:\n%s\n' "$listed" "$usage"
        exit 1
    fi
    echo "the manual and --help list the same options: $(printf "%s\n" "$listed" | tr "\n" " ")"
    ;;
exit-status)
    need man
    rendered=$(MANWIDTH=80 man -l "$page" 2>&1)
    section=$(printf '%s\n' "$rendered" | sed -n '/^EXIT STATUS$/,/^[A-Z]/p')
    for expected in 'EXIT STATUS' '       0 ' '       1 ' '       2 '; do
        if ! printf '%s\n' "$section" | grep -q -- "^$expected"; then
            printf 'man -l renders no "%s" in the EXIT STATUS section of %s:\n%s\n' \
                "$expected" "$page" "$rendered"
            exit 1
        fi
    done
    echo "man renders the EXIT STATUS section"
    ;;
*)
    echo "check-manual.sh: unknown check $check" >&2
    exit 2
    ;;
esac
