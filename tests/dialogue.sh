# shellcheck shell=bash
# Sourced by the package checks, which define `fail`.
# runs_a_dialogue COMMAND ...: the command, an installed or unpacked quillmark (behind a launcher,
# say), answers one dialogue with exactly the bytes of the whole dialogue, whose texts it reads
# from the suite's copy of them, tests/support/texts.hpp.
runs_a_dialogue() {
    local texts=${BASH_SOURCE[0]%/*}/support/texts.hpp expected actual
    text() { sed -n "s/^inline constexpr std::string_view $1 = \"\(.*\)\";$/\1/p" "$texts"; }
    # The dot keeps the final line feed, which command substitution would drop.
    expected=$(printf '%b' "$(text banner)$(text first_prompt)$(text last_prompt)$(text report)Ada Lovelace\n.")
    [ "$expected" != "Ada Lovelace"$'\n'. ] || fail "no texts in $texts"
    actual=$(printf 'Ada Lovelace\n' | "$@" && echo .) || fail "$* failed"
    [ "$actual" = "$expected" ] || fail "$* wrote: $actual"
}
