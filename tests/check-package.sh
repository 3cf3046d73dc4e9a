#!/bin/bash
# Installs the build into a fresh prefix, makes the Debian package from it, and checks what the
# package holds, what it says of itself, and that the binary inside it runs one dialogue.
# Usage: check-package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
skipped=77

for tool in cpack dpkg-deb dpkg-shlibdeps; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit "$skipped"; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "check-package: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
for file in bin/quillmark share/man/man1/quillmark.1; do
    [ -f "$work/prefix/$file" ] || fail "cmake --install did not lay out $file"
done

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
package="$work/out/quillmark_${version}_$(dpkg --print-architecture).deb"
[ -f "$package" ] || fail "no package named $(basename "$package"): $(ls "$work/out")"

contents=$(dpkg-deb -c "$package")
for file in ./usr/bin/quillmark ./usr/share/man/man1/quillmark.1; do
    grep -q " $file\$" <<<"$contents" || fail "the package holds no $file: $contents"
done

field() { dpkg-deb -f "$package" "$1"; }
[ "$(field Package)" = quillmark ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version)"
[ "$(field Section)" = utils ] || fail "Section is $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
grep -q 'libc6' <<<"$(field Depends)" || fail "Depends does not name libc6: $(field Depends)"
[ "$(field Description | wc -l)" -gt 1 ] || fail "the Description has no long text"

dpkg-deb -x "$package" "$work/root"
expected=$(printf 'Welcome to Quillmark Part 1!\n\nPlease enter your first name: %s\n\n\nYour name is: Ada Lovelace' \
    'Please enter your last name: ')
actual=$(printf 'Ada Lovelace\n' | "$work/root/usr/bin/quillmark")
[ "$actual" = "$expected" ] || fail "the packaged binary wrote: $actual"
echo "$(basename "$package") installs, packages and runs"
