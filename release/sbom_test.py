#!/usr/bin/python3 -B
# Proves release/sbom.py, by tables of cases:
#   Suppliers    the suppliers it gives Debian's maintainers: a person as "Person:", a team as
#                "Organization:", each with the address in parentheses;
#   Layout       its JSON laid out byte for byte as CMake's string(JSON) lays out the same
#                value, as the writer before it did (CMAKE in the environment names cmake);
#   CommandLine  its command line, on a small release made on the spot: what it prints, what
#                it lists of a .deb, an RPM, the source RPM and a static archive (each file's own
#                package URL, an RPM's capabilities as no packages), what it says of a test
#                release, and each error it must stop at.
# Usage: release/sbom_test.py [Suppliers|Layout|CommandLine]   (unittest's arguments)
import hashlib
import io
import json
import os
import shutil
import subprocess
import tarfile
import tempfile
import sys
import unittest

try:
    import sbom
except ImportError as error:
    print(f"sbom_test: {error} (apt-get install python3-debian)", file=sys.stderr)
    sys.exit(77)

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "sbom"))
import packages  # noqa: E402

for tool, package in (("dpkg-deb", "dpkg"), ("rpmbuild", "rpm")):
    if not shutil.which(tool):
        print(f"sbom_test: the fixture's packages take {tool} (apt-get install {package})", file=sys.stderr)
        sys.exit(77)
WRITER = os.path.join(HERE, "sbom.py")
CHECKER = os.path.join(HERE, "sbom_check.py")


class Suppliers(unittest.TestCase):
    # Each case: the Maintainer field, then the supplier it must give.
    CASES = [
        ("Jane Doe <jane@example.org>", "Person: Jane Doe (jane@example.org)"),
        ("Jane Doe", "Person: Jane Doe"),
        ("Jane Doe   <jane@example.org>", "Person: Jane Doe (jane@example.org)"),
        ("Jérémy Lal <kapouer@example.org>", "Person: Jérémy Lal (kapouer@example.org)"),
        ("GNU Libc Maintainers <debian-glibc@lists.debian.org>",
         "Organization: GNU Libc Maintainers (debian-glibc@lists.debian.org)"),
        ("Debian Go Packaging Team <team+pkg-go@tracker.debian.org>",
         "Organization: Debian Go Packaging Team (team+pkg-go@tracker.debian.org)"),
        ("Debian X Strike Force <debian-x@lists.debian.org>",
         "Organization: Debian X Strike Force (debian-x@lists.debian.org)"),
        ("Debian Python Team <team@alioth-lists.debian.net>",
         "Organization: Debian Python Team (team@alioth-lists.debian.net)"),
        ("Debian Tiny team <tiny@example.org>", "Organization: Debian Tiny team (tiny@example.org)"),
        ("Debian Med Packaging <med@example.org>", "Organization: Debian Med Packaging (med@example.org)"),
        # A word that holds "team", and a tracker's name inside another address, are a person's.
        ("John Teamster <john@example.org>", "Person: John Teamster (john@example.org)"),
        ("Jane Doe <jane@tracker.debian.org.example>", "Person: Jane Doe (jane@tracker.debian.org.example)"),
    ]

    def test_suppliers(self):
        for maintainer, wanted in self.CASES:
            with self.subTest(maintainer=maintainer):
                self.assertEqual(sbom.supplier(maintainer), wanted)


class Layout(unittest.TestCase):
    # Each case: a value, which both lay out; a few that sit on the line between one line and
    # many (an array of two strings of 73 and 74 characters, brackets and commas counted).
    CASES = [
        {"b": ["x", "y"], "a": {}, "c": [], "d": [{"k": True, "n": None}], "e": False},
        {"escaped": "caf\u00e9 \u0001 / \" \\ \n \t \x7f \u2028 \U0001F600", "Z": "", "_": "", "a": ""},
        {"short": ["a" * 30, "b" * 33], "long": ["a" * 30, "b" * 34]},
        [["one", "two"], [], {}, "three", [{"deep": [[]]}]],
        {"empty in an array": [{}, []], "at the top": []},
    ]

    def cmake(self, value, work):
        """value as CMake's string(JSON) lays it out."""
        with open(os.path.join(work, "in.json"), "w", encoding="utf-8") as f:
            json.dump({"value": value}, f)
        script = os.path.join(work, "layout.cmake")
        with open(script, "w", encoding="utf-8") as f:
            f.write('file(READ "${DIR}/in.json" document)\n'
                    'string(JSON value GET "${document}" value)\n'
                    'file(WRITE "${DIR}/out.json" "${value}")\n')
        subprocess.run([os.environ.get("CMAKE", "cmake"), f"-DDIR={work}", "-P", script], check=True)
        with open(os.path.join(work, "out.json"), "rb") as f:
            return f.read()

    def test_as_cmake_lays_out(self):
        with open(os.path.join(HERE, "sbom", "release.spdx.json"), encoding="utf-8") as f:
            fixture = json.load(f)
        with tempfile.TemporaryDirectory() as work:
            for value in [*self.CASES, fixture]:
                with self.subTest(value=str(value)[:60]):
                    self.assertEqual(sbom.layout(value).encode("ascii"), self.cmake(value, work))


# The fixture's static archive: its notices, and what its build's link took.
NOTICES = """quillmark's static program holds:

* the GNU C Library, under the GNU LGPL 2.1 or later
  Debian package libc6-dev 2.36-9+deb12u14 (amd64), source package glibc 2.36-9+deb12u14
  linked in: crt1.o libc.a
"""
COMPONENTS = (
    "static|libc6-dev|2.36-9+deb12u14|amd64|Debian's source package glibc 2.36-9+deb12u14|"
    "LGPL-2.1-or-later AND LicenseRef-public-domain|GNU Libc Maintainers <debian-glibc@lists.debian.org>|"
    "crt1.o libc.a\n"
    "installer|nsis-common|3.08-3|all|Debian's source package nsis 3.08-3|Zlib|Jane Doe <jane@example.org>|stub\n")
DEB = "quillmark_1.0.0_amd64.deb"
SOURCES = "quillmark-1.0.0.tar.gz"
STATIC = "quillmark-1.0.0-x86_64-linux-gnu.tar.gz"
RPM = "quillmark-1.0.0-1.x86_64.rpm"
SOURCE_RPM = "quillmark-1.0.0-1.src.rpm"
# The RPM's requirements: capabilities, and a package by its name.
REQUIRES = ("libc.so.6(GLIBC_2.34)(64bit)", "rtld(GNU_HASH)", "/bin/sh", "glibc >= 2.34")


def make_release(root, test_release=False):
    """A release in root/dist, and the build that made its static archive in root/build."""
    dist, build = os.path.join(root, "dist"), os.path.join(root, "build", "linux")
    os.makedirs(os.path.join(build, "notices"))
    os.makedirs(dist)
    with open(os.path.join(dist, SOURCES), "wb") as f:
        f.write(b"the sources\n")
    packages.deb(os.path.join(dist, DEB), packages.TEST_RELEASE if test_release else packages.DESCRIPTION)
    packages.rpms(dist, packages.RPM_TEST_RELEASE if test_release else packages.RPM_DESCRIPTION, REQUIRES)
    with tarfile.open(os.path.join(build, STATIC), "w:gz") as archive:
        member = tarfile.TarInfo("quillmark-1.0.0-x86_64-linux-gnu/THIRD-PARTY-NOTICES.txt")
        member.size = len(NOTICES.encode())
        archive.addfile(member, io.BytesIO(NOTICES.encode()))
    with open(os.path.join(build, STATIC), "rb") as f, open(os.path.join(dist, STATIC), "wb") as g:
        g.write(f.read())
    with open(os.path.join(build, "notices", "components.txt"), "w", encoding="utf-8") as f:
        f.write(COMPONENTS)
    return dist, os.path.dirname(build)


def write(dist, builds, *files):
    return subprocess.run([WRITER, dist, builds, *files], capture_output=True, text=True,
                          env=dict(os.environ, SOURCE_DATE_EPOCH="1767225600"))


def checked(dist):
    """The check's refusal of the document in dist, "" where it accepts it (or cannot run)."""
    check = subprocess.run([CHECKER, os.path.join(dist, "quillmark-1.0.0.spdx.json"), dist],
                           capture_output=True, text=True)
    return "" if check.returncode in (0, 77) else check.stderr or f"the check ended with {check.returncode}"


class CommandLine(unittest.TestCase):
    def test_release(self):
        with tempfile.TemporaryDirectory() as root:
            self.dist, self.builds = make_release(root)
            self.release()

    def document(self, *files):
        """The document the writer writes of files, read."""
        result = write(self.dist, self.builds, *files)
        self.assertEqual((result.returncode, result.stdout), (0, "quillmark-1.0.0.spdx.json\n"), result.stderr)
        with open(os.path.join(self.dist, "quillmark-1.0.0.spdx.json"), encoding="ascii") as f:
            return json.load(f)

    def release(self):
        document = self.document(STATIC, SOURCES, DEB, RPM, SOURCE_RPM)
        packages = {p["SPDXID"]: p for p in document["packages"]}
        self.assertEqual(document["creationInfo"]["created"], "2026-01-01T00:00:00Z")
        self.assertEqual(document["creationInfo"]["creators"][0],
                         "Organization: Quillmark developers (quillmark@example.org)")
        with open(os.path.join(self.dist, DEB), "rb") as f:
            deb_sum = hashlib.sha256(f.read()).hexdigest()
        deb = packages[sbom.spdx_id("File", DEB)]
        self.assertEqual(deb["checksums"], [{"algorithm": "SHA256", "checksumValue": deb_sum}])
        self.assertEqual(packages[sbom.spdx_id("File", SOURCES)]["licenseDeclared"], "MIT AND CC-BY-3.0")

        def related(left, kind):
            return [packages[r["relatedSpdxElement"]] for r in document["relationships"]
                    if r["spdxElementId"] == left and r["relationshipType"] == kind
                    and r["relatedSpdxElement"] != "NOASSERTION"]

        needs = {p["name"]: p["versionInfo"] for p in related(deb["SPDXID"], "DEPENDS_ON")}
        self.assertEqual(needs, {"libc6": "vers:deb/>=2.34", "libgcc-s1": "vers:deb/>3.0", "adduser": "NOASSERTION"})
        # The installer's own code is not in a static archive.
        [program] = related(sbom.spdx_id("File", STATIC), "CONTAINS")
        [library] = related(program["SPDXID"], "STATIC_LINK")
        self.assertEqual((library["name"], library["supplier"]),
                         ("libc6-dev", "Organization: GNU Libc Maintainers (debian-glibc@lists.debian.org)"))
        self.assertEqual([info["licenseId"] for info in document["hasExtractedLicensingInfos"]],
                         ["LicenseRef-public-domain"])
        # Each file its own package URL, of its kind and architecture; the programs in them none.
        located = {p["packageFileName"]: [r["referenceLocator"] for r in p["externalRefs"]]
                   for p in document["packages"] if "packageFileName" in p}
        self.assertEqual(located, {
            DEB: ["pkg:deb/debian/quillmark@1.0.0?arch=amd64"],
            RPM: ["pkg:rpm/quillmark@1.0.0-1?arch=x86_64"],
            SOURCE_RPM: ["pkg:rpm/quillmark@1.0.0-1?arch=src"],
            STATIC: [f"pkg:generic/quillmark@1.0.0?arch=x86_64&file_name={STATIC}&os=linux"],
            SOURCES: [f"pkg:generic/quillmark@1.0.0?file_name={SOURCES}"],
        })
        self.assertEqual([p["SPDXID"] for p in document["packages"] if p["name"] == "quillmark" and
                          "packageFileName" not in p and "externalRefs" in p], [])
        # The RPM's capabilities are what it depends on, whichever package provides them; a package
        # it names is a package.
        rpm = packages[sbom.spdx_id("File", RPM)]
        self.assertEqual(rpm["versionInfo"], "1.0.0-1")
        unknown = [r.get("comment", "") for r in document["relationships"]
                   if r["spdxElementId"] == rpm["SPDXID"] and r["relatedSpdxElement"] == "NOASSERTION"]
        self.assertEqual([comment.split(" (", 1)[0] for comment in unknown],
                         ["Requires: /bin/sh", "Requires: libc.so.6(GLIBC_2.34)(64bit)", "Requires: rtld(GNU_HASH)"])
        self.assertTrue(all(comment.endswith("a capability, which whichever package provides it meets")
                            for comment in unknown), unknown)
        self.assertEqual({p["name"]: p["versionInfo"] for p in related(rpm["SPDXID"], "DEPENDS_ON")},
                         {"glibc": "vers:rpm/>=2.34"})
        self.assertEqual([p["name"] for p in document["packages"] if "(" in p["name"] or p["name"].startswith("/")],
                         [])
        # No test release: the document does not say it is one.
        self.assertNotIn("comment", document)
        # The writer's document is one its check accepts.
        self.assertEqual(checked(self.dist), "")

    def test_test_release(self):
        with tempfile.TemporaryDirectory() as root:
            self.dist, self.builds = make_release(root, test_release=True)
            document = self.document(STATIC, SOURCES, DEB, RPM, SOURCE_RPM)
            self.assertIn("test release", document["comment"])
            self.assertEqual(checked(self.dist), "")
            # The check holds the document to its packages: a test release's packages in a
            # document that does not say it is one are refused.
            del document["comment"]
            with open(os.path.join(self.dist, "quillmark-1.0.0.spdx.json"), "w", encoding="ascii") as f:
                json.dump(document, f)
            self.assertIn(f'{DEB}\'s description says "test release"', checked(self.dist))

    def test_errors(self):
        def add(name):
            return lambda dist, builds: open(os.path.join(dist, name), "w").close()

        def change_build(dist, builds):
            with open(os.path.join(builds, "linux", STATIC), "ab") as f:
                f.write(b"\0")

        def spoil_components(dist, builds):
            with open(os.path.join(builds, "linux", "notices", "components.txt"), "a") as f:
                f.write("static|too|few|fields\n")

        # Each case: what it does to the release, the files named, and what the error must say.
        cases = [
            (None, [DEB], "holds no source archive quillmark-<version>.tar.gz"),
            (None, [SOURCES], "holds no .deb, whose Maintainer is quillmark's supplier"),
            (add("notes.txt"), [SOURCES, DEB, "notes.txt"], "notes.txt is no file of version 1.0.0"),
            (add("SHA256SUMS"), [SOURCES, DEB, "SHA256SUMS"], "SHA256SUMS holds checksums, which the bill of"),
            (None, [SOURCES, f"dist/{DEB}"], "is not the bare name of one file"),
            (None, [SOURCES, DEB, DEB], "is not the bare name of one file"),
            (None, [SOURCES, DEB, "quillmark_1.0.0_arm64.deb"], "has no file quillmark_1.0.0_arm64.deb"),
            (change_build, [SOURCES, DEB, STATIC], f"made {STATIC} as it is with notices/components.txt"),
            (spoil_components, [SOURCES, DEB, STATIC], '"static|too|few|fields" is not 8 fields'),
        ]
        for spoil, files, says in cases:
            with self.subTest(files=files, says=says), tempfile.TemporaryDirectory() as root:
                dist, builds = make_release(root)
                if spoil:
                    spoil(dist, builds)
                result = write(dist, builds, *files)
                self.assertEqual((result.returncode, result.stdout), (1, ""))
                self.assertTrue(result.stderr.startswith("sbom: "), result.stderr)
                self.assertIn(says, result.stderr)
                self.assertFalse(os.path.exists(os.path.join(dist, "quillmark-1.0.0.spdx.json")))


if __name__ == "__main__":
    unittest.main()
