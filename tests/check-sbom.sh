#!/bin/bash
# Checks a release's bill of materials, an SPDX 2.3 JSON document, against the release's files:
#   the SPDX project's own library accepts it, having first refused copies of it made unsound
#   (a relationship to an element it lacks; another SPDX version); every regular file at the
#   top of DIST but SHA256SUMS, the signatures (*.asc), quillmark-signing-key.gpg and the SBOM
#   itself is the packageFileName of exactly one of its packages, whose SHA256 checksum is the
#   file's; and it names no file that DIST lacks; every licence it gives is an SPDX licence
#   expression, as Debian's spdx-expression-parse reads them against SPDX's licence list; and
#   the program of each static archive and of the Windows zip links statically exactly the
#   libraries, at their versions, that the THIRD-PARTY-NOTICES.txt inside the file names, and
#   the Windows program links dynamically only DLLs whose import libraries those notices name.
# The library is tools-golang, as Debian 13 packages it: fetched from Debian's archive with an
# apt state of its own (nothing is installed) into build/spdx-tools, once, and built there with
# tests/spdx-validate.go by this machine's Go.
# Usage: tests/check-sbom.sh SBOM DIST        (DIST: build/dist)
set -euo pipefail
# shellcheck source=tests/need.sh
. "$(dirname "$0")/need.sh"
need go dpkg-deb python3 node unzip
[ -f /usr/share/nodejs/spdx-expression-parse/package.json ] ||
    { echo "check-sbom: spdx-expression-parse is not installed (apt-get install node-spdx-expression-parse)" >&2; exit 77; }

fail() {
    echo "check-sbom: $*" >&2
    exit 1
}

[ $# = 2 ] || fail "usage: tests/check-sbom.sh SBOM DIST"
[ -f "$1" ] || fail "$1 is not a file"
[ -d "$2" ] || fail "$2 is not a directory"
sbom=$(realpath "$1")
dist=$(realpath "$2")
source=$(realpath "$(dirname "$0")/..")
tools=$source/build/spdx-tools
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The library and the one package of Go it imports, extracted into build/spdx-tools/root; a run
# that finds the tree there uses it as it is. Each run fetches into a directory of its own and
# moves the tree into place whole.
packages=(golang-github-spdx-tools-golang-dev golang-github-anchore-go-struct-converter-dev)
if [ ! -d "$tools/root" ]; then
    echo "fetching ${packages[*]} from Debian 13 (trixie) into $tools"
    mkdir -p "$tools"
    fetch=$(mktemp -d "$tools/fetch.XXXXXX")
    mkdir -p "$fetch/apt/lists/partial" "$fetch/apt/cache/archives/partial" "$fetch/debs" "$fetch/root"
    echo "deb http://deb.debian.org/debian trixie main" >"$fetch/apt/sources.list"
    # Downloads go straight into the build's directories, which apt's _apt user may not write.
    cat >"$fetch/apt/apt.conf" <<EOF
Dir::State "$fetch/apt";
Dir::State::Lists "$fetch/apt/lists";
Dir::State::status "/dev/null";
Dir::Cache "$fetch/apt/cache";
Dir::Etc::SourceList "$fetch/apt/sources.list";
Dir::Etc::SourceParts "/dev/null";
Acquire::Languages "none";
APT::Architectures:: "$(dpkg --print-architecture)";
APT::Sandbox::User "root";
EOF
    if ! (cd "$fetch/debs" && export APT_CONFIG=$fetch/apt/apt.conf &&
        apt-get -q update && apt-get -q download "${packages[@]}") >"$fetch/apt.log" 2>&1; then
        log=$(cat "$fetch/apt.log")
        rm -rf "$fetch"
        fail "could not fetch ${packages[*]} from Debian 13:"$'\n'"$log"
    fi
    for deb in "$fetch"/debs/*.deb; do
        dpkg-deb -x "$deb" "$fetch/root"
        dpkg-deb -W --showformat="\${Package} \${Version}\n" "$deb" >>"$fetch/root/versions"
    done
    mv -T "$fetch/root" "$tools/root" 2>/dev/null || [ -d "$tools/root" ] ||
        fail "could not move the fetched tree to $tools/root"
    rm -rf "$fetch"
fi
echo "validating with $(paste -sd ',' "$tools/root/versions" | sed 's/,/, /g') from Debian 13"

# Built each run, Go's cache under build/ making it quick when nothing has changed; GOPATH mode
# reads the library from Debian's tree, as Debian's own packages build.
validate=$tools/spdx-validate
mkdir -p "$tools/go-cache"
GO111MODULE=off GOFLAGS='' GOPATH=$tools/root/usr/share/gocode GOCACHE=$tools/go-cache \
    go build -o "$work/spdx-validate" "$source/tests/spdx-validate.go" ||
    fail "go could not build tests/spdx-validate.go with the library in $tools/root"
mv -f "$work/spdx-validate" "$validate"

# The validator must refuse copies made unsound, each for what was done to it (one refused for
# another reason is most likely a sign that the SBOM itself is unsound): a line per copy of its
# file, what its refusal must say, and what was done.
python3 - "$sbom" "$work" >"$work/unsound" <<'EOF'
import json
import sys

sbom, work = sys.argv[1:]
with open(sbom) as f:
    try:
        document = json.load(f)
    except ValueError as error:
        sys.exit(f"check-sbom: {sbom} is not JSON: {error}")
if not isinstance(document, dict):
    sys.exit(f"check-sbom: {sbom} is not a JSON object")
ids = {document.get("SPDXID")}
for kind in ("packages", "files", "snippets"):
    ids.update(element.get("SPDXID") for element in document.get(kind, []))
absent = "SPDXRef-check-sbom-absent"
while absent in ids:
    absent += "-"
copies = [
    ("dangling.json", absent[len("SPDXRef-"):], f"a relationship to {absent}, which no element has",
     dict(document, relationships=document.get("relationships", []) + [
         {"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "CONTAINS", "relatedSpdxElement": absent}])),
    ("version.json", "spdxVersion", "spdxVersion SPDX-2.2", dict(document, spdxVersion="SPDX-2.2")),
]
for name, says, done, copy in copies:
    with open(f"{work}/{name}", "w") as f:
        json.dump(copy, f)
    print(name, says, done, sep="\t")
EOF
while IFS=$'\t' read -r copy says what; do
    if "$validate" "$work/$copy" 2>"$work/refusal"; then
        fail "the validator accepted a document with $what"
    fi
    if ! grep -qF -- "$says" "$work/refusal"; then
        "$validate" "$sbom" || fail "the SPDX library refuses $sbom"
        fail "the validator refused a document with $what, but for another reason: $(cat "$work/refusal")"
    fi
    echo "the validator refuses a copy of the SBOM with $what"
done <"$work/unsound"
"$validate" "$sbom" || fail "the SPDX library refuses $sbom"
echo "the SPDX library accepts $sbom"

python3 - "$sbom" "$dist" <<'EOF'
import hashlib
import json
import os
import sys

sbom, dist = sys.argv[1:]
with open(sbom) as f:
    document = json.load(f)
present = sorted(entry.name for entry in os.scandir(dist) if entry.is_file(follow_symlinks=False))
listed = [name for name in present
          if name not in ("SHA256SUMS", "quillmark-signing-key.gpg") and not name.endswith(".asc")
          and name != os.path.basename(sbom)]
packages = {}
for package in document.get("packages", []):
    if "packageFileName" in package:
        packages.setdefault(package["packageFileName"], []).append(package)

problems = []
for name in listed:
    found = packages.get(name, [])
    if len(found) != 1:
        problems.append(f"{name} is the packageFileName of {len(found)} packages, not 1")
        continue
    with open(os.path.join(dist, name), "rb") as f:
        digest = hashlib.file_digest(f, "sha256").hexdigest()
    values = [checksum.get("checksumValue") for checksum in found[0].get("checksums", [])
              if checksum.get("algorithm") == "SHA256"]
    if values != [digest]:
        problems.append(f"{name}: the SBOM's SHA256 is {', '.join(values) or 'missing'}, the file's {digest}")
for name in sorted(set(packages) - set(present)):
    problems.append(f"the SBOM names {name}, which {dist} lacks")
for problem in problems:
    print(f"check-sbom: {problem}", file=sys.stderr)
if problems:
    sys.exit(1)
print(f"the SBOM lists the {len(listed)} files of {dist}, each once, with its SHA-256")
EOF

# Every licence expression, as SPDX's own grammar and lists read it.
python3 - "$sbom" >"$work/licences" <<'EOF'
import json
import sys

document = json.load(open(sys.argv[1]))
seen = set()
for package in document.get("packages", []):
    for field in ("licenseDeclared", "licenseConcluded"):
        value = package.get(field)
        if value not in (None, "NONE", "NOASSERTION") and value not in seen:
            seen.add(value)
            print(value)
EOF
NODE_PATH=/usr/share/nodejs node - "$work/licences" <<'EOF' || fail "the SBOM gives licences that are not SPDX expressions"
const parse = require("spdx-expression-parse");
const fs = require("fs");
let refused = 0;
for (const expression of fs.readFileSync(process.argv[2], "utf8").split("\n").filter(Boolean)) {
    try {
        parse(expression);
    } catch (error) {
        console.error(`check-sbom: "${expression}" is not an SPDX licence expression: ${error.message}`);
        refused++;
    }
}
process.exit(refused ? 1 : 0);
EOF
echo "spdx-expression-parse reads each of its $(wc -l <"$work/licences") licence expressions"

# What each statically linked program links, against the notices it ships with.
for file in "$dist"/quillmark-*-linux-gnu*.tar.gz "$dist"/quillmark-*-win64.zip; do
    [ -e "$file" ] || continue
    case $file in
    *.zip) unzip -p "$file" '*THIRD-PARTY-NOTICES.txt' ;;
    *) tar -xzOf "$file" --wildcards '*/THIRD-PARTY-NOTICES.txt' ;;
    esac >"$work/notices" || fail "$(basename "$file") holds no THIRD-PARTY-NOTICES.txt"
    python3 - "$sbom" "$(basename "$file")" "$work/notices" <<'EOF'
import json
import re
import sys

sbom, name, notices = sys.argv[1:]
document = json.load(open(sbom))
packages = {package["SPDXID"]: package for package in document["packages"]}
relationships = document.get("relationships", [])
outer = [id for id, package in packages.items() if package.get("packageFileName") == name]
programs = [r["relatedSpdxElement"] for r in relationships
            if r["spdxElementId"] in outer and r["relationshipType"] == "CONTAINS"
            and packages[r["relatedSpdxElement"]].get("primaryPackagePurpose") == "APPLICATION"]
if len(programs) != 1:
    sys.exit(f"check-sbom: {name} contains {len(programs)} programs in the SBOM, not 1")
linked = sorted((packages[r["relatedSpdxElement"]]["name"], packages[r["relatedSpdxElement"]].get("versionInfo"))
                for r in relationships
                if r["spdxElementId"] == programs[0] and r["relationshipType"] == "STATIC_LINK")
# The notices' entries of the libraries linked in, not of what the installer alone carries.
named = []
for entry in open(notices).read().split("\n* ")[1:]:
    if "\n  linked in: " not in entry:
        continue
    found = re.search(r"Debian package (\S+) ([^\s,]+)", entry) or re.search(
        r"from Debian's source package (glibc) (\S+) ", entry)
    if not found:
        sys.exit(f"check-sbom: {name}'s notices name no package in: {entry.splitlines()[0]}")
    named.append(found.groups())
named.sort()
if linked != named:
    sys.exit(f"check-sbom: in the SBOM, {name}'s program links {linked}; its notices name {named}")
print(f"{name}: the SBOM's program links the {len(named)} libraries its notices name")
# A Windows program imports at least Windows' KERNEL32, each DLL through an import library that
# the link took, and so that the notices name.
if name.endswith(".zip"):
    taken = set(re.findall(r"\n  linked in: ([^\n]+)", open(notices).read()))
    taken = {member for line in taken for member in line.split()}
    dlls = sorted(packages[r["relatedSpdxElement"]]["name"] for r in relationships
                  if r["spdxElementId"] == programs[0] and r["relationshipType"] == "DYNAMIC_LINK")
    unknown = [dll for dll in dlls if f"lib{dll.lower().removesuffix('.dll')}.a" not in taken]
    if not dlls or unknown:
        sys.exit(f"check-sbom: {name}'s program links {dlls or 'no DLL'} dynamically; the notices name "
                 f"no import library of {unknown or 'any'}")
    print(f"{name}: the SBOM's program imports {', '.join(dlls)}, whose import libraries the link took")
EOF
done
