#!/bin/sh
# Checks the manual page.
# Usage: check-manual.sh warnings PAGE      groff renders it without a single warning
#        check-manual.sh exit-status PAGE   man renders its EXIT STATUS section with both statuses
# Exits 77 (skipped) when the tool it needs is not installed, unless QUILLMARK_CHECKS_REQUIRED is
# set (as in CI), where a check that cannot run fails.
set -eu
check=$1
page=$2

need() {
    command -v "$1" >/dev/null && return
    echo "$1 is not installed"
    [ -n "${QUILLMARK_CHECKS_REQUIRED:-}" ] && exit 1
    exit 77
}

case $check in
warnings)
    need groff
    warnings=$(groff -man -ww -z "$page" 2>&1)
    if [ -n "$warnings" ]; then
        printf 'groff warns about %s:\n%s\n' "$page" "$warnings"
        exit 1
    fi
    echo "groff renders the manual without a warning"
    ;;
exit-status)
    need man
    rendered=$(MANWIDTH=80 man -l "$page" 2>&1)
    section=$(printf '%s\n' "$rendered" | sed -n '/^EXIT STATUS$/,/^[A-Z]/p')
    for expected in 'EXIT STATUS' '       0 ' '       1 '; do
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
