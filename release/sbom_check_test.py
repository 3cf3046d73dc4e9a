#!/usr/bin/python3 -B
# Proves release/sbom_check.py on a small release made on the spot: release/sbom/release.spdx.json,
# with its files' checksums, passes; each copy of it made unsound in one way, or the release's
# files changed under it, fails, and for that reason, as the refusal it prints says. The
# release's .deb, RPM and source RPM are real (release/sbom/packages.py), so that the check reads
# their descriptions.
# Usage: release/sbom_check_test.py
import copy
import hashlib
import io
import json
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
checker = os.path.join(here, "sbom_check.py")
sys.path.insert(0, os.path.join(here, "sbom"))
import packages  # noqa: E402

for tool, package in (("dpkg-deb", "dpkg"), ("rpmbuild", "rpm")):
    if not shutil.which(tool):
        print(f"sbom_check_test: the fixture's packages take {tool} (apt-get install {package})", file=sys.stderr)
        sys.exit(77)
with open(os.path.join(here, "sbom", "release.spdx.json"), encoding="utf-8") as f:
    fixture = json.load(f)

NOTICES = """quillmark's static program holds:

* the GNU C Library, under the GNU LGPL 2.1 or later
  Debian package libc6-dev 2.36-9+deb12u14 (amd64), source package glibc 2.36-9+deb12u14
  linked in: crt1.o libc.a
"""


def make_release(dist):
    with open(os.path.join(dist, "quillmark-1.0.0.tar.gz"), "wb") as f:
        f.write(b"the sources\n")
    packages.deb(os.path.join(dist, "quillmark_1.0.0_amd64.deb"))
    packages.rpms(dist)
    with tarfile.open(os.path.join(dist, "quillmark-1.0.0-x86_64-linux-gnu.tar.gz"), "w:gz") as archive:
        data = NOTICES.encode()
        member = tarfile.TarInfo("quillmark-1.0.0-x86_64-linux-gnu/THIRD-PARTY-NOTICES.txt")
        member.size = len(data)
        archive.addfile(member, io.BytesIO(data))
    # Files a release has that the bill of materials leaves out.
    for name in ("SHA256SUMS", "SHA256SUMS.asc", "quillmark-signing-key.gpg"):
        open(os.path.join(dist, name), "w").close()


def summed(document, dist):
    """document with the checksums of the files in dist."""
    for package in document["packages"]:
        if "packageFileName" in package:
            with open(os.path.join(dist, package["packageFileName"]), "rb") as f:
                package["checksums"][0]["checksumValue"] = hashlib.sha256(f.read()).hexdigest()
    return document


def good(dist):
    return summed(copy.deepcopy(fixture), dist)


def package(document, id):
    return next(p for p in document["packages"] if p["SPDXID"] == id)


def link(document, how):
    return next(r for r in document["relationships"] if r["relationshipType"] == how)


DEB = "SPDXRef-File-quillmark-1.0.0-amd64.deb"
RPM = "SPDXRef-File-quillmark-1.0.0-1.x86-64.rpm"
SOURCE_RPM = "SPDXRef-File-quillmark-1.0.0-1.src.rpm"
STATIC = "SPDXRef-File-quillmark-1.0.0-x86-64-linux-gnu.tar.gz"
LIBRARY = "SPDXRef-Library-libc6-dev"
DEPENDENCY = "SPDXRef-Dependency-libc6"
TEST_RELEASE = "This is a test release, which no one answers for."


def located(document, id, locator):
    """The package id's package URL made locator."""
    package(document, id)["externalRefs"][0]["referenceLocator"] = locator


def test_release_package(document, dist, kind):
    """The release's .deb, or its RPMs, made again as a test release's, its checksums with them."""
    if kind == "deb":
        packages.deb(os.path.join(dist, "quillmark_1.0.0_amd64.deb"), packages.TEST_RELEASE)
    else:
        packages.rpms(dist, packages.RPM_TEST_RELEASE)
    summed(document, dist)


def capability(document, dist):
    """The RPM's capability as a package, as the release had it."""
    document["packages"].append(dict(package(document, DEPENDENCY), SPDXID="SPDXRef-Dependency-libc.so.6",
                                     name="libc.so.6(GLIBC_2.34)(64bit)", versionInfo="NOASSERTION",
                                     supplier="NOASSERTION", externalRefs=[]))

# Each case: its name, what it does to the document (and the release's folder), and what the
# refusal must say.
CASES = [
    ("a package without a name, which the schema requires",
     lambda d, dist: package(d, DEB).pop("name"), "'name' is a required property"),
    ("a relationship type that SPDX does not have",
     lambda d, dist: link(d, "DEPENDS_ON").update(relationshipType="NEEDS"), "relationships/5/relationshipType"),
    ("a checksum that is not SHA-256's shape",
     lambda d, dist: package(d, DEB)["checksums"][0].update(algorithm="SHA-256"), "checksums/0/algorithm"),
    ("another SPDX version",
     lambda d, dist: d.update(spdxVersion="SPDX-2.2"), "not SPDX-2.3"),
    ("a relationship to an element it lacks",
     lambda d, dist: d["relationships"].append({"spdxElementId": DEB, "relationshipType": "CONTAINS",
                                                "relatedSpdxElement": "SPDXRef-absent"}),
     "to SPDXRef-absent, which no element has"),
    ("a relationship from an element it lacks",
     lambda d, dist: link(d, "STATIC_LINK").update(spdxElementId="SPDXRef-Program-gone"),
     "from SPDXRef-Program-gone, which no element has"),
    ("two elements of one SPDXID",
     lambda d, dist: package(d, DEPENDENCY).update(SPDXID=LIBRARY), f"{LIBRARY} is the SPDXID of more than one"),
    ("a wrong checksum",
     lambda d, dist: package(d, DEB)["checksums"][0].update(checksumValue="0" * 64),
     "quillmark_1.0.0_amd64.deb: the SBOM's SHA256 is 0000"),
    ("a file of the release changed after it was written",
     lambda d, dist: open(os.path.join(dist, "quillmark-1.0.0.tar.gz"), "ab").write(b"more"),
     "quillmark-1.0.0.tar.gz: the SBOM's SHA256"),
    ("a file of the release it does not list",
     lambda d, dist: open(os.path.join(dist, "quillmark-1.0.0-win64.exe"), "w").close(),
     "quillmark-1.0.0-win64.exe is the packageFileName of 0 packages"),
    ("a file the release lacks",
     lambda d, dist: os.remove(os.path.join(dist, "quillmark_1.0.0_amd64.deb")),
     "names quillmark_1.0.0_amd64.deb, which"),
    ("a licence that is no expression",
     lambda d, dist: package(d, DEB).update(licenseDeclared="MIT ANDD Zlib"), '"MIT ANDD Zlib" is not an SPDX licence'),
    ("a licence SPDX's list lacks",
     lambda d, dist: package(d, DEB).update(licenseDeclared="Quillmark-1.0"), '"Quillmark-1.0" is not an SPDX licence'),
    ("a licence taken for an exception",
     lambda d, dist: package(d, LIBRARY).update(licenseDeclared="GPL-3.0-or-later WITH MIT"), "WITH MIT"),
    ("a LicenseRef- of no extracted licence",
     lambda d, dist: d.pop("hasExtractedLicensingInfos"), "uses LicenseRef-fixture-notice, which"),
    ("a package with no supplier",
     lambda d, dist: package(d, DEPENDENCY).pop("supplier"), f"{DEPENDENCY} has no supplier"),
    ("a package with no version",
     lambda d, dist: package(d, DEPENDENCY).pop("versionInfo"), f"{DEPENDENCY} has no versionInfo"),
    ("a version range without its constraint",
     lambda d, dist: package(d, DEPENDENCY).update(versionInfo="vers:deb/"), "is not a version range"),
    ("a supplier of neither kind",
     lambda d, dist: package(d, LIBRARY).update(supplier="GNU Libc Maintainers"), "is not NOASSERTION, Person: or"),
    ("a quillmark package without its package URL",
     lambda d, dist: package(d, DEB).pop("externalRefs"),
     "quillmark_1.0.0_amd64.deb's package URL is missing, not pkg:deb/debian/quillmark@1.0.0?arch=amd64"),
    ("a .deb's package URL of another kind",
     lambda d, dist: located(d, DEB, "pkg:generic/quillmark@1.0.0?arch=amd64"),
     "quillmark_1.0.0_amd64.deb's package URL is pkg:generic/quillmark@1.0.0?arch=amd64, not pkg:deb/"),
    ("an RPM's package URL without its architecture",
     lambda d, dist: located(d, RPM, "pkg:rpm/quillmark@1.0.0-1"), "not pkg:rpm/quillmark@1.0.0-1?arch=x86_64"),
    ("an RPM's package URL without its release",
     lambda d, dist: (located(d, RPM, "pkg:rpm/quillmark@1.0.0?arch=x86_64"),
                      package(d, RPM).update(versionInfo="1.0.0")),
     "not pkg:rpm/quillmark@1.0.0-1?arch=x86_64"),
    ("the source RPM's package URL of the binary RPM's architecture",
     lambda d, dist: located(d, SOURCE_RPM, "pkg:rpm/quillmark@1.0.0-1?arch=x86_64"),
     "quillmark-1.0.0-1.src.rpm and quillmark-1.0.0-1.x86_64.rpm share the package URL"),
    ("an archive's package URL that names no target",
     lambda d, dist: located(d, STATIC,
                             "pkg:generic/quillmark@1.0.0?file_name=quillmark-1.0.0-x86_64-linux-gnu.tar.gz"),
     "not pkg:generic/quillmark@1.0.0?arch=x86_64&file_name=quillmark-1.0.0-x86_64-linux-gnu.tar.gz&os=linux"),
    ("two files of one package URL",
     lambda d, dist: package(d, STATIC).update(externalRefs=package(d, DEB)["externalRefs"]),
     "quillmark-1.0.0-x86_64-linux-gnu.tar.gz and quillmark_1.0.0_amd64.deb share the package URL "
     "pkg:deb/debian/quillmark@1.0.0?arch=amd64"),
    ("an RPM's capability as a package", capability,
     "SPDXRef-Dependency-libc.so.6 is the capability libc.so.6(GLIBC_2.34)(64bit), not a package"),
    ("a dependency on NOASSERTION that does not say what it is",
     lambda d, dist: next(r for r in d["relationships"] if r["relatedSpdxElement"] == "NOASSERTION").pop("comment"),
     f"{RPM} DEPENDS_ON NOASSERTION has no comment"),
    ("a document of a test release, of packages that are not",
     lambda d, dist: d.update(comment=TEST_RELEASE),
     "quillmark_1.0.0_amd64.deb's description does not say \"test release\", but the document's comment does"),
    ("a test release's .deb in a document that does not say so",
     lambda d, dist: test_release_package(d, dist, "deb"),
     "quillmark_1.0.0_amd64.deb's description says \"test release\", but the document's comment does not"),
    ("a test release's RPMs in a document that does not say so",
     lambda d, dist: test_release_package(d, dist, "rpm"),
     "quillmark-1.0.0-1.src.rpm's description says \"test release\", but the document's comment does not"),
    ("a Debian dependency without a package URL",
     lambda d, dist: package(d, DEPENDENCY).pop("externalRefs"), f"{DEPENDENCY}, a Debian package, has no"),
    ("a package URL of another version",
     lambda d, dist: package(d, LIBRARY)["externalRefs"][0].update(
         referenceLocator="pkg:deb/debian/libc6-dev@2.36-9?arch=amd64"), "is of version 2.36-9, the package's"),
    ("a Debian package URL without its architecture",
     lambda d, dist: package(d, DEPENDENCY)["externalRefs"][0].update(referenceLocator="pkg:deb/debian/libc6"),
     "gives no arch"),
    ("a static program that links less than its notices name",
     lambda d, dist: d["relationships"].remove(link(d, "STATIC_LINK")), "its notices name [('libc6-dev'"),
    ("a static library at another version than its notices'",
     lambda d, dist: (package(d, LIBRARY).update(versionInfo="2.36-9"),
                      package(d, LIBRARY)["externalRefs"][0].update(
                          referenceLocator="pkg:deb/debian/libc6-dev@2.36-9?arch=amd64")),
     "links [('libc6-dev', '2.36-9')]"),
]


def check(spoil=None):
    """Runs the checker on the fixture's release made afresh, spoilt by spoil if given."""
    with tempfile.TemporaryDirectory() as dist:
        make_release(dist)
        document = good(dist)
        if spoil:
            spoil(document, dist)
        sbom = os.path.join(dist, "quillmark-1.0.0.spdx.json")
        with open(sbom, "w", encoding="utf-8") as f:
            json.dump(document, f)
        return subprocess.run([checker, sbom, dist], capture_output=True, text=True)


result = check()
if result.returncode == 77:
    print(result.stderr, end="")
    sys.exit(77)
if result.returncode != 0:
    sys.exit(f"sbom_check_test: the checker refuses the sound fixture:\n{result.stderr}")
print("the checker accepts the sound fixture")
failures = []
for name, spoil, says in CASES:
    result = check(spoil)
    if result.returncode != 1:
        failures.append(f"{name}: the checker ended with {result.returncode}, not 1:\n{result.stderr}")
    elif says not in result.stderr:
        failures.append(f"{name}: the checker refused it, but its refusal does not say {says!r}:\n{result.stderr}")
    else:
        print(f"the checker refuses {name}")
for failure in failures:
    print(f"sbom_check_test: {failure}", file=sys.stderr)
sys.exit(1 if failures else 0)
