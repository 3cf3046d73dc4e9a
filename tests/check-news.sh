#!/bin/bash
# Checks that NEWS.md and the Debian changelog tell one history: the same releases, newest first,
# the newest VERSION, each on the same day with the same items, word for word. The newest alone
# may be not released yet: "(not released yet)" in NEWS.md where a release gives its date, and
# the distribution UNRELEASED in the changelog.
# Usage: check-news.sh NEWS CHANGELOG VERSION
set -euo pipefail
news=$1 changelog=$2 version=$3

fail() {
    echo "check-news: $*" >&2
    exit 1
}

# Each release as one line: "version day item | item | ...", the items' words joined by spaces,
# the day "unreleased" for one not released yet.
from_news() {
    awk '/^## / { if (entry) print entry items
                  entry = $2 " " ($0 ~ / \(not released yet\)$/ ? "unreleased" : substr($3, 2, 10))
                  items = ""; next }
         /^- / { items = items " |"; sub(/^- /, "") }
         entry && NF { $1 = $1; items = items " " $0 }
         END { if (entry) print entry items }' "$news"
}
from_changelog() {
    awk '/^[^ ]/ { version = substr($2, 2, length($2) - 2); unreleased = $3 == "UNRELEASED;"; items = ""; next }
         /^  \* / { items = items " |"; sub(/^  \* /, "") }
         /^ -- / { sub(/^.*>  /, ""); cmd = "date -u -d \"" $0 "\" +%F"; cmd | getline day; close(cmd)
                   print version " " (unreleased ? "unreleased" : day) items; next }
         version && NF { $1 = $1; items = items " " $0 }' "$changelog"
}

told=$(from_news)
[ -n "$told" ] || fail "$news has no release"
newest=${told%%$'\n'*}
[ "${newest%% *}" = "$version" ] || fail "the newest release in $news is ${newest%% *}, not $version"
! tail -n +2 <<<"$told" | grep -q '^[^ ]* unreleased' || fail "in $news only the newest may be not released yet"
[ "$told" = "$(from_changelog)" ] ||
    fail "$news and $changelog differ:"$'\n'"$(diff <(echo "$told") <(from_changelog) || true)"
state=$(cut -d ' ' -f 2 <<<"$newest")
[ "$state" = unreleased ] && state="not released yet" || state="released $state"
echo "$news and $changelog tell the same $(wc -l <<<"$told") entries, the newest $version, $state"
