# shellcheck shell=bash
# Sourced by the checks of a program that carries other people's libraries.
# linked_in SHOWN GLIBC FOLDER: fails unless SHOWN, what the program's --version printed, its
# lines joined by spaces, names each library of QUILLMARK_LINKED_IN (what release/libraries.py
# has --version say of them, "|" between them, as release/notices.py --linked-in prints it) with
# <version> as GLIBC, and names as its notices a file that is in FOLDER, the folder that holds
# the program.
# notices_installed SHOWN: the folder, as --version names it (~/...), where the README's install
# puts the notices; nothing where it names none.
linked_in() {
    local shown=$1 glibc=$2 folder=$3 text texts
    [ -n "${QUILLMARK_LINKED_IN:-}" ] || fail "QUILLMARK_LINKED_IN names no library"
    IFS='|' read -r -a texts <<<"$QUILLMARK_LINKED_IN"
    for text in "${texts[@]}"; do
        text=${text//<version>/$glibc}
        [[ $shown == *"$text"* ]] || fail "--version does not name $text: $shown"
    done
    [[ $shown =~ Their\ notices\ and\ licences:\ ([^ ]+),\ in\ the\ folder\ that\ holds\ the\ program[,.] ]] ||
        fail "--version names no notices in the folder of the program: $shown"
    [ -f "$folder/${BASH_REMATCH[1]}" ] ||
        fail "--version names ${BASH_REMATCH[1]} as the notices, which $folder, the program's folder, lacks"
}
notices_installed() {
    local named='in the folder that holds the program, (~/[^ ]+) once installed as its README says[.]'
    [[ $1 =~ $named ]] && echo "${BASH_REMATCH[1]}"
}
