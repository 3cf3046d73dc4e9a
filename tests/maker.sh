# shellcheck shell=bash
# Sourced by the package checks: who a package says made it (cmake/maker.cmake).
# maker_says NAME CONTACT HOMEPAGE DESCRIPTION TEST_RELEASE: fails unless the package NAME, whose
# fields are CONTACT ("Name <address>"), HOMEPAGE and DESCRIPTION, says "test release" in its
# description exactly when TEST_RELEASE is ON, and names an address of a domain that reaches no
# one (example.org, .invalid, ...) only when it says so.
maker_says() {
    local name=$1 contact=$2 homepage=$3 description=$4 test_release=$5 says=OFF domain
    [[ $description == *"test release"* ]] && says=ON
    [ "$says" = "$test_release" ] ||
        fail "$name's description says \"test release\": $says, but the build's is $test_release"
    for domain in "$(sed -n 's/.*@\([^>]*\)>$/\1/p' <<<"$contact")" \
        "$(sed -n 's,^[a-z]*://\([^/:]*\).*,\1,p' <<<"$homepage")"; do
        [ -n "$domain" ] || fail "$name names no address in \"$contact\" or \"$homepage\""
        if grep -Eqi '(^|\.)(example\.(org|com|net)|example|invalid|test|localhost)$' <<<"$domain" &&
            [ "$says" = OFF ]; then
            fail "$name names $domain, which reaches no one, and does not say \"test release\""
        fi
    done
}
# readme_address README TOOL PACKAGE: what the command of README's paragraph on problems that
# starts with TOOL (dpkg-deb, rpm) prints for PACKAGE, its FILE; fails where README has none, or
# does not say what a test release is.
readme_address() {
    local paragraph command
    paragraph=$(awk '/^Problems and questions/ { on = 1 } on && NF == 0 { exit } on' "$1")
    [ -n "$paragraph" ] || fail "$1 has no paragraph \"Problems and questions ...\""
    [[ ${paragraph//$'\n'/ } == *'"test release"'* ]] || fail "$1's paragraph on problems does not say what a \"test release\" is"
    # shellcheck disable=SC2016 # the backquotes of markdown's code spans
    command=$(grep -o '`'"$2"' [^`]*FILE[^`]*`' <<<"${paragraph//$'\n'/ }" | head -n 1 | tr -d '`')
    [ -n "$command" ] || fail "$1's paragraph on problems gives no $2 command that reads FILE"
    bash -c "${command//FILE/\"\$1\"}" readme "$3" || fail "$1's command $command failed on $3"
}
