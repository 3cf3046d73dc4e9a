# shellcheck shell=bash
# Sourced by the package checks, which define `fail`.
# runs_a_dialogue COMMAND ...: the command, an installed or unpacked quillmark (behind a launcher,
# say), answers one dialogue with exactly the bytes of the whole dialogue.
runs_a_dialogue() {
    local expected actual
    # The dot keeps the final line feed, which command substitution would drop.
    expected=$(printf 'Welcome to Quillmark Part 1!\n\nPlease enter your first name: %s\n\n\nYour name is: Ada Lovelace\n.' \
        'Please enter your last name: ')
    actual=$(printf 'Ada Lovelace\n' | "$@" && echo .) || fail "$* failed"
    [ "$actual" = "$expected" ] || fail "$* wrote: $actual"
}
