#!/usr/bin/env bash
# Run by .ci/fresh-root --rebuild in the fresh root, a chroot, as root, with the release at
# /release and the pinned inputs at /fresh-root/inputs: installs the packages that the source
# archive's BUILDING.md names for rebuilding it, and nothing else; then a user, builder, who may
# make no user namespace there, runs that section's commands as written in a folder whose path,
# outside the home, is 250 characters long, with spaces and letters outside ASCII, with no
# network, in French, another time zone and the umask 077, as reprotest varies the user and the
# umask. What the workflows made must be the release's files: each RPM by its digests
# (tests/explain.sh), every other file byte for byte. The builder's home must hold nothing new.
# Usage: bash /src/.ci/fresh-root-rebuild.sh SUITE
set -euo pipefail
user=builder home=/home/builder
fail() {
    echo "fresh-root: $*" >&2
    exit 1
}
# shellcheck source=tests/table.sh
. /src/tests/table.sh
# shellcheck source=tests/sh-blocks.sh
. /src/tests/sh-blocks.sh
# shellcheck source=tests/explain.sh
. /src/tests/explain.sh

# 250 characters: /build, ten folders of 24 and one of 4.
work=/build
for _ in 1 2 3 4 5 6 7 8 9 10; do work+="/un dossier où bâtir ビルド"; done
work+=/été
[ "$(printf %s "$work" | LC_ALL=C.UTF-8 wc -m)" = 250 ] || fail "the rebuild's folder is not 250 characters long"

archive=$(find /release -maxdepth 1 -regex '.*/quillmark-[0-9.]*[0-9]\.tar\.gz')
name=$(basename "$archive" .tar.gz)
version=${name#quillmark-}
# The distributor's documents are the archive's own.
documents=/root/documents
mkdir -p "$documents"
tar -xzf "$archive" -C "$documents" --strip-components=1 \
    "$name/BUILDING.md" "$name/cmake/packages.txt"
commands=$(sh_blocks "$documents/BUILDING.md" rebuild | sed "s/<version>/$version/g")
[ -n "$commands" ] || fail "$name's BUILDING.md has no sh rebuild block"
# Its packages: the dev rows, and those of each workflow the commands run.
mapfile -t workflows < <(sed -n 's/^cmake --workflow --preset \([^ ]*\).*/\1/p' <<<"$commands")
mapfile -t packages < <(table "$documents/cmake/packages.txt" for=dev package)
wait $!
for workflow in "${workflows[@]}"; do
    mapfile -t -O "${#packages[@]}" packages < <(table "$documents/cmake/packages.txt" "for=$workflow" package)
    wait $!
done
echo "== apt-get install ${packages[*]}"
apt-get update -q >/dev/null
apt-get install -q "${packages[@]}" >/root/install.log 2>&1 || { tail -n 30 /root/install.log; exit 1; }
localedef -i fr_FR -f UTF-8 fr_FR.UTF-8

useradd -m -s /bin/bash "$user"
# The chroot is what is proven: rpm --root there takes another way, for want of a user namespace.
! runuser -u "$user" -- unshare --user true 2>/dev/null ||
    fail "$user may make a user namespace here: this is no chroot as sbuild builds in"
home_before=$(find "$home" | sort)
mkdir -p "$work"
chown "$user:" "$work"
install -o "$user" -g "$user" -m 644 "$archive" "$work/"
printf '== %s\n' "$commands"
# Offline: a network namespace of its own, with nothing in it. The time zone is Kiritimati's,
# as a POSIX rule, which needs no zone files.
status=0
# shellcheck disable=SC2016 # the commands are expanded by the bash that runs them
unshare -n runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="$home" USER="$user" LOGNAME="$user" \
    LC_ALL=fr_FR.UTF-8 LANGUAGE=fr 'TZ=<+14>-14' QUILLMARK_INPUTS=/fresh-root/inputs \
    bash -euo pipefail -c 'cd "$1"; umask 077; eval "$2"' rebuild "$work" "$commands" \
    >/root/build.log 2>&1 || status=$?
if [ "$status" != 0 ]; then
    tail -n 60 /root/build.log
    fail "the rebuild's commands failed, with status $status"
fi
# What its tests could not run here, and how the RPM was installed without a user namespace.
sed -n '/^The following tests did not run:/,/^$/p' /root/build.log
for workflow in "${workflows[@]}"; do
    grep -h '^check-rpm install: ' "$work/$name/build/$workflow/Testing/Temporary/LastTest.log" 2>/dev/null || true
done

status=0
left=$(comm -13 <(echo "$home_before") <(find "$home" | sort))
[ -z "$left" ] || { echo "fresh-root: the rebuild left in $home:"$'\n'"$left" >&2; status=1; }

# What the workflows make of the release's files, by BUILDING.md's table: each row must have
# made one file at least, in the folder of one of them, and each the release's.
compared=()
while read -r glob; do
    found='' pattern=$(sed "s/<version>/$version/g; s/<[^>]*>/*/g" <<<"$glob")
    for workflow in "${workflows[@]}"; do
        # Unquoted, the pattern expands in the build folder.
        for file in "$work/$name/build/$workflow"/$pattern; do
            [ -f "$file" ] || continue
            found=1 file_name=${file##*/}
            if [ ! -f "/release/$file_name" ]; then
                echo "fresh-root: the rebuild made $file_name, which the release lacks" >&2
                status=1
            elif same "/release/$file_name" "$file"; then
                compared+=("$file_name")
            else
                echo "fresh-root: $file_name differs from the release's" >&2
                explain "/release/$file_name" "$file" >&2 || true
                status=1
            fi
        done
    done
    [ -n "$found" ] || { echo "fresh-root: the rebuild made no $glob" >&2; status=1; }
done < <(table "$documents/BUILDING.md" made-by=workflow file)
[ "$status" = 0 ] || fail "the rebuild in a fresh root is not the release"
echo "the rebuild in a fresh root gave the release's files, each RPM by its digests and every other byte for byte,"
echo "and left nothing in the builder's home:"
(cd /release && sha256sum "${compared[@]}")
