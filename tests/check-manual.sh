#!/bin/sh
# Checks the manual page: groff renders it without a single warning, and man renders its
# EXIT STATUS section with both statuses.
# Usage: check-manual.sh PAGE
set -eu
page=$1
skipped=77

command -v groff >/dev/null || { echo "groff is not installed"; exit "$skipped"; }
command -v man >/dev/null || { echo "man is not installed"; exit "$skipped"; }

warnings=$(groff -man -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
    printf 'groff warns about %s:\n%s\n' "$page" "$warnings"
    exit 1
fi

rendered=$(MANWIDTH=80 man -l "$page" 2>&1)
section=$(printf '%s\n' "$rendered" | sed -n '/^EXIT STATUS$/,/^[A-Z]/p')
for expected in 'EXIT STATUS' '       0 ' '       1 '; do
    if ! printf '%s\n' "$section" | grep -q -- "^$expected"; then
        printf 'man -l renders no "%s" in the EXIT STATUS section of %s:\n%s\n' \
            "$expected" "$page" "$rendered"
        exit 1
    fi
done
echo "the manual renders cleanly"
