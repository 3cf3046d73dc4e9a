#!/bin/bash
# Checks NEWS.md, from which the packages' changelogs are made: each entry headed
# "## VERSION (YYYY-MM-DD)" with at least one item, newest first, the newest VERSION, which alone
# may be "(not released yet)", and no release dated before the one below it.
# Usage: check-news.sh NEWS VERSION
set -euo pipefail
news=$1 version=$2

fail() {
    echo "check-news: $news: $*" >&2
    exit 1
}

# Each entry as one line, "version day items", the day "unreleased" for one not released yet;
# a heading of any other form as "malformed HEADING".
entries=$(awk '
    /^## / { if (entry) print entry, items
             if ($0 ~ /^## [^ ]+ \(not released yet\)$/) entry = $2 " unreleased"
             else if ($0 ~ /^## [^ ]+ \([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\)$/) entry = $2 " " substr($3, 2, 10)
             else entry = "malformed " substr($0, 4)
             items = 0; next }
    entry && /^- / { items++ }
    END { if (entry) print entry, items }' "$news")

[ -n "$entries" ] || fail "no entry"
malformed=$(grep '^malformed ' <<<"$entries" || true)
[ -z "$malformed" ] || fail "a heading is not \"## VERSION (YYYY-MM-DD)\" nor \"## VERSION (not released yet)\": $(sed 's/^malformed //; s/ [0-9]*$//' <<<"$malformed")"
empty=$(awk '$3 == 0 { print $1 }' <<<"$entries")
[ -z "$empty" ] || fail "no item under $empty"
newest=${entries%%$'\n'*}
[ "${newest%% *}" = "$version" ] || fail "the newest entry is ${newest%% *}, not project()'s $version"
older=$(tail -n +2 <<<"$entries")
unreleased=$(awk '$2 == "unreleased" { print $1 }' <<<"$older")
[ -z "$unreleased" ] || fail "only the newest entry may be not released yet, not $unreleased"
days=$(awk '$2 != "unreleased" { print $2 }' <<<"$entries")
[ "$days" = "$(sort -r <<<"$days")" ] || fail "the releases are not dated newest first"
state=$(cut -d ' ' -f 2 <<<"$newest")
[ "$state" = unreleased ] && state="not released yet" || state="released $state"
echo "$news holds $(wc -l <<<"$entries") entries, the newest $version, $state"
