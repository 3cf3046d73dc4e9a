#!/usr/bin/python3 -B
# Writes the release's bill of materials, an SPDX 2.3 JSON document:
#   release/sbom.py DIST BUILDS FILE...
# writes DIST/quillmark-<version>.spdx.json and prints its bare name, nothing else. FILE... are
# bare names of files in DIST; BUILDS is the folder of the build trees (build/ of the sources).
# It lists every FILE with its SHA-256, and what each file that carries quillmark holds, as its
# row of BUILDING.md's table of files says:
#   - the program itself;
#   - for a static archive and for Windows, every library linked in, as the link's notices found
#     it: notices/components.txt of the build in BUILDS that made the very file, written by
#     release/notices.py from the link map and Debian's package database;
#   - for Windows, the system libraries the program imports, read from the program in the zip;
#   - for a .deb and an RPM, the packages it depends on, read from the package itself; an RPM's
#     requirement of a capability (a library's soname and symbol version, rtld(GNU_HASH), a
#     file), which whichever package provides it meets, is no package but a relationship
#     DEPENDS_ON NOASSERTION whose comment names it;
#   - for the source RPM, the source archive it holds.
# The record of the build, quillmark-<version>.buildinfo, is a file of quillmark's, the metafile
# of every other.
# Each package has a supplier and a version, NOASSERTION where none can be known (a dependency's
# version is its constraint as a version range, vers:deb/>=2.34); each file of quillmark's and
# each Debian package have a package URL. A file's names its kind and architecture, one file's
# alone: pkg:deb/debian/quillmark@<version>?arch=<arch> for a .deb, pkg:rpm/quillmark@<version>-
# <release>?arch=<arch> for an RPM (arch=src for the source RPM), and for the archives and
# Windows' files pkg:generic/quillmark@<version> qualified by the target's arch and os and by
# the file_name, since the target alone does not tell apart armel's and armhf's archives, both
# arm Linux, nor Windows' zip and installer. A test release (a .deb whose description says
# "test release") says so in the document's comment.
# Every fact comes from those files, from LICENSE, from release/libraries.py and from the
# release's files; its one time is SOURCE_DATE_EPOCH, so that the same commit gives the same
# document. The document is laid out as the CMake writer before this one laid it out (keys in
# order, two spaces a level), so that the same release gives the same bytes.
# Errors go to standard error, "sbom: " first, and it exits 1.
import glob
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse
import zipfile

from debian import deb822

import libraries
import release_files

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCHEMA_README = os.path.join(SOURCE, "release", "sbom", "README.md")
OBJDUMP = "x86_64-w64-mingw32-objdump"


class Failure(Exception):
    pass


# The layout: keys in order, two spaces a level, " : " after a key; an object or an array that
# spans lines starts on a line of its own; an array of a few short values stays on one line.
MARGIN = 74


def layout(value, indent=""):
    """value as JSON text, laid out as above."""
    inner = indent + "  "
    if isinstance(value, dict) and value:
        members = [f"\n{inner}{quoted(key)} : {member(value[key], inner)}" for key in sorted(value)]
        return "{" + ",".join(members) + f"\n{indent}}}"
    if isinstance(value, list) and value and not one_line(value):
        return "[" + ",".join(f"\n{inner}{layout(item, inner)}" for item in value) + f"\n{indent}]"
    if isinstance(value, list) and value:
        return "[ " + ", ".join(layout(item) for item in value) + " ]"
    return quoted(value)


def quoted(value):
    """A JSON scalar, every character past ASCII as its \\u escape (two for one past 16 bits)."""
    text = json.dumps(value, ensure_ascii=False)
    return "".join(c if ord(c) < 0x80 else "".join(f"\\u{unit:04x}" for unit in utf16(c)) for c in text)


def utf16(character):
    code = ord(character)
    if code < 0x10000:
        return [code]
    code -= 0x10000
    return [0xD800 + (code >> 10), 0xDC00 + (code & 0x3FF)]


def one_line(array):
    """Whether a non-empty array is a few short values, which fit on one line."""
    if len(array) * 3 >= MARGIN or any(isinstance(item, (dict, list)) and item for item in array):
        return False
    return 4 + 2 * (len(array) - 1) + sum(len(layout(item)) for item in array) < MARGIN


def member(value, indent):
    """An object's member's value: one that spans lines goes under its key."""
    text = layout(value, indent)
    return f"\n{indent}{text}" if "\n" in text else text


def spdx_id(kind, name):
    """SPDXRef-<kind>-<name> with letters, digits, "." and "-" alone. A name that holds other
    characters gets its hash too, so that two such names never meet."""
    id = re.sub(r"[^A-Za-z0-9.-]+", "-", name)
    if id != name:
        id += "-" + hashlib.sha256(name.encode()).hexdigest()[:8]
    return f"SPDXRef-{kind}-{id}"


# A team's address, as Debian writes one: a mailing list's or the package tracker's.
TEAM_ADDRESS = re.compile(r"@(lists\.|alioth-lists\.|tracker\.debian\.org$)")
TEAM_NAME = re.compile(r"(^| )(maintainers|team|group|project|packagers|developers|packaging)( |$)",
                       re.IGNORECASE | re.ASCII)


def supplier(maintainer):
    """Debian's maintainer "Name <address>" as SPDX's "Person: Name (address)", or
    "Organization:" for a team: by its address, or a name such as "... Maintainers"."""
    found = re.fullmatch(r"([^<]*[^< ]) *<([^>]+)>", maintainer)
    name, address = found.groups() if found else (maintainer, "")
    team = TEAM_ADDRESS.search(address) or TEAM_NAME.search(name)
    kind = "Organization" if team else "Person"
    return f"{kind}: {name} ({address})" if address else f"{kind}: {name}"


def purl_version(version):
    """version as a package URL writes it: "+" and an epoch's ":" percent-encoded."""
    return version.replace("+", "%2B").replace(":", "%3A")


def purl(locator):
    return [{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl", "referenceLocator": locator}]


def generic_purl(version, name, arch=None, os=None):
    """The generic package URL of quillmark's file name: its qualifiers in order of key, as a package
    URL's canonical form has them."""
    qualifiers = {"arch": arch, "file_name": name, "os": os}
    text = "&".join(f"{key}={urllib.parse.quote(value, safe='')}" for key, value in sorted(qualifiers.items())
                    if value)
    return f"pkg:generic/quillmark@{purl_version(version)}?{text}"


# An RPM's requirement of a capability rather than of a package: a library's soname, a feature of
# rpm's dependency generators (rtld(GNU_HASH)), or a file.
CAPABILITY = re.compile(r"^/|\(")

# What a test release's document says, as its packages' descriptions do.
TEST_RELEASE = ("This is a test release, which no one answers for: the address and the home page "
                "its packages name are placeholders.")


def run(command):
    """What command prints, in the C locale; it failing fails."""
    environment = dict(os.environ, LC_ALL="C")
    environment.pop("LANGUAGE", None)
    try:
        return subprocess.run(command, stdout=subprocess.PIPE, env=environment, check=True).stdout
    except (OSError, subprocess.CalledProcessError) as error:
        raise Failure(f"{' '.join(command)} failed: {error}")


def control(path):
    """The control paragraph of the .deb at path."""
    return deb822.Deb822(run(["dpkg-deb", "-f", path]).decode("utf-8"))


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.file_digest(f, "sha256").hexdigest()


def licence_and_copyright():
    """LICENSE's licence as an SPDX identifier, and its copyright line."""
    with open(os.path.join(SOURCE, "LICENSE"), encoding="utf-8") as f:
        lines = f.read().splitlines()
    if not lines or lines[0] != "MIT License":
        title = lines[0] if lines else ""
        raise Failure(f"LICENSE is \"{title}\", whose SPDX identifier release/sbom.py does not know")
    copyrights = [line for line in lines if re.match(r"Copyright \(c\) [-0-9, ]+ ", line)]
    if len(copyrights) != 1:
        raise Failure("LICENSE has no one line \"Copyright (c) YEARS HOLDER\"")
    return "MIT", copyrights[0]


def schema_licence():
    """The licence of SPDX's schema, which the sources carry, as its README gives it."""
    with open(SCHEMA_README, encoding="utf-8") as f:
        found = re.findall(r"^SPDX-License-Identifier: (.+)$", f.read(), re.MULTILINE)
    if len(found) != 1:
        raise Failure("release/sbom/README.md gives no one line SPDX-License-Identifier: <licence>")
    return found[0]


def windows_imports(zip_path):
    """The DLLs that the Windows program in the zip imports, as its import table names them."""
    if not shutil.which(OBJDUMP):
        raise Failure(f"reading what the Windows program imports takes {OBJDUMP} "
                      "(apt-get install binutils-mingw-w64-x86-64)")
    with zipfile.ZipFile(zip_path) as archive, tempfile.TemporaryDirectory() as work:
        programs = []
        for index, name in enumerate(n for n in archive.namelist() if n.endswith("/quillmark.exe")):
            programs.append(os.path.join(work, f"{index}.exe"))
            with open(programs[-1], "wb") as f:
                f.write(archive.read(name))
        if not programs:
            raise Failure(f"{zip_path} holds no quillmark.exe")
        headers = run([OBJDUMP, "-p", *programs]).decode("utf-8", "replace")
    return sorted(set(re.findall(r"DLL Name: ([^\n]+)", headers)))


def components_of(builds, name, sum):
    """notices/components.txt of the build in builds that made name, whose SHA-256 is sum."""
    found = None
    for candidate in sorted(glob.glob(os.path.join(glob.escape(builds), "*", glob.escape(name)))):
        components = os.path.join(os.path.dirname(candidate), "notices", "components.txt")
        if os.path.isfile(candidate) and sha256(candidate) == sum and os.path.isfile(components):
            found = components
    if not found:
        raise Failure(f"no build in {builds} made {name} as it is with notices/components.txt beside it, "
                      "which says what its program links")
    with open(found, encoding="utf-8") as f:
        lines = f.read().splitlines()
    for line in lines:
        if line.count("|") != 7:
            raise Failure(f"{found}: \"{line}\" is not 8 fields")
    return [line.split("|") for line in lines]


def package_of(path, name):
    """A .deb's or an RPM's facts, as the package states them: its kind (deb or rpm), version (an
    RPM's with its release), architecture, the field of its dependencies and each dependency;
    None for another file."""
    if name.endswith(".deb"):
        fields = control(path)
        needs = [need.strip() for need in fields.get("Depends", "").split(",") if need.strip()]
        return {"kind": "deb", "version": fields.get("Version", ""), "arch": fields.get("Architecture", ""),
                "field": "Depends", "needs": needs}
    if name.endswith(".rpm"):
        text = run(["rpm", "-qp", "--nosignature", "--queryformat",
                    "%{VERSION}-%{RELEASE}\n%{ARCH}\n[%{REQUIRENEVRS}\n]", path])
        version, architecture, *needs = text.decode("utf-8").rstrip("\n").split("\n")
        # rpmlib(...) names a feature of rpm itself, not a package.
        return {"kind": "rpm", "version": version, "arch": architecture, "field": "Requires",
                "needs": [need for need in needs if not need.startswith("rpmlib(")]}
    return None


def dependency(need, field, architecture, kind):
    """The package of one dependency: any version the package accepts, its constraint as a
    version range if it has one; a Debian package from Debian, by name, and a package an RPM
    names from whichever distribution has it."""
    name = need.split(" ", 1)[0]
    version = "NOASSERTION"
    constraint = (re.fullmatch(r"[^ ]+ \(([<>=]+) ([^)]+)\)", need)
                  or re.fullmatch(r"[^ ]+ ([<>=]+) ([^ ]+)", need))
    if constraint:
        operator, bound = constraint.groups()
        # Debian's strict ">>" and "<<" are a range's ">" and "<".
        if operator in (">>", "<<"):
            operator = operator[0]
        version = f"vers:{kind}/{operator}{bound}"
    package = {"name": name, "versionInfo": version, "supplier": "NOASSERTION", "downloadLocation": "NOASSERTION",
               "filesAnalyzed": False, "licenseConcluded": "NOASSERTION", "licenseDeclared": "NOASSERTION",
               "copyrightText": "NOASSERTION", "comment": f"{field}: {need} ({architecture})"}
    if kind == "deb":
        package["supplier"] = "Organization: Debian"
        package["externalRefs"] = purl(f"pkg:deb/debian/{name}?arch={architecture}")
    return package


class Document:
    """The packages and relationships of the bill of materials, as they are added."""

    def __init__(self):
        self.packages = []
        self.ids = set()
        self.relationships = []
        self.licence_refs = []

    def add(self, id, **fields):
        self.packages.append({"SPDXID": id, **fields})
        self.ids.add(id)

    def relate(self, left, kind, right, comment=None):
        self.relationships.append({"spdxElementId": left, "relationshipType": kind, "relatedSpdxElement": right,
                                   **({"comment": comment} if comment else {})})


def version_of(dist, files):
    """quillmark's version, as the name of its source archive gives it."""
    versions = [m.group(1) for m in (re.fullmatch(r"quillmark-([0-9][0-9.]*)\.tar\.gz", f) for f in files) if m]
    if not versions:
        raise Failure(f"{dist} holds no source archive quillmark-<version>.tar.gz")
    return versions[-1]


def quillmark_maker(dist, files):
    """quillmark's supplier: whom its packages name to write to (QUILLMARK_CONTACT of the build);
    and whether it is a test release, whose packages' descriptions say so."""
    debs = [f for f in files if re.fullmatch(r"quillmark_.*\.deb", f)]
    if not debs:
        raise Failure(f"{dist} holds no .deb, whose Maintainer is quillmark's supplier")
    fields = control(os.path.join(dist, debs[0]))
    contact = fields.get("Maintainer", "")
    found = re.fullmatch(r"(.*[^ ]) *<(.*)>", contact)
    if not found:
        raise Failure(f"{debs[0]}'s Maintainer \"{contact}\" is not \"Name <address>\"")
    return "Organization: {} ({})".format(*found.groups()), "test release" in fields.get("Description", "")


def glibc_licence():
    """glibc's licence, as its row of release/libraries.py gives it, for its source."""
    found = [row["spdx"] for row in libraries.LIBRARIES if row["source"] == "glibc"]
    if not found:
        raise Failure("release/libraries.py has no row of glibc, whose licence its source has")
    return found[-1]


class Writer:
    """What the bill of materials says of each file, in turn."""

    def __init__(self, dist, builds, files):
        self.dist, self.builds, self.files = dist, builds, files
        self.version = version_of(dist, files)
        self.holds = {}
        for name in files:
            try:
                row = release_files.row(name, self.version, "")
            except ValueError as error:
                raise Failure(str(error)) from error
            if row is None:
                raise Failure(f"{name} is no file of version {self.version} that BUILDING.md's table names")
            self.holds[name] = row["holds"]
        self.zip = next((f for f in files if self.holds[f] == "windows archive"), None)
        self.licence, self.copyright = licence_and_copyright()
        self.source_licence = f"{self.licence} AND {schema_licence()}"
        self.supplier, self.test_release = quillmark_maker(dist, files)
        self.document = Document()
        self.glibc_source_id = None
        self.imports = None

    def write(self):
        sums = ""
        for name in self.files:
            sum = sha256(os.path.join(self.dist, name))
            sums += f"{sum}  {name}\n"
            self.file(name, sum)
        return self.finish(hashlib.sha256(sums.encode()).hexdigest())

    def file(self, name, sum):
        d = self.document
        id = spdx_id("File", name)
        common = {"downloadLocation": "NOASSERTION", "filesAnalyzed": False, "licenseConcluded": "NOASSERTION",
                  "checksums": [{"algorithm": "SHA256", "checksumValue": sum}]}
        holds = self.holds[name]
        if holds == "glibc sources":
            self.glibc_sources(name, id, common)
            return
        if holds == "build record":
            d.add(id, name="quillmark-buildinfo", versionInfo=self.version, packageFileName=name,
                  supplier=self.supplier, **common, licenseDeclared="NOASSERTION", copyrightText="NOASSERTION",
                  primaryPackagePurpose="FILE",
                  comment="The release's build: its files' checksums and the packages it was built with")
            d.relate("SPDXRef-DOCUMENT", "DESCRIBES", id)
            for described in self.files:
                if described != name:
                    d.relate(id, "METAFILE_OF", spdx_id("File", described))
            return
        licence = self.licence
        if holds == "sources":
            purpose, licence = "SOURCE", self.source_licence
        elif holds == "source package":
            # The source archive and a spec: no program, and what it needs to build is no part of it.
            purpose, licence = "SOURCE", self.source_licence
            d.relate(id, "CONTAINS", spdx_id("File", f"quillmark-{self.version}.tar.gz"))
        elif holds in ("static archive", "windows archive"):
            purpose = "ARCHIVE"
        elif holds in ("package", "windows installer"):
            purpose = "INSTALL"
        else:
            raise Failure(f"{name} holds {holds}, which the bill of materials has no way to list")
        facts = package_of(os.path.join(self.dist, name), name)
        version = facts["version"] if facts else self.version
        d.add(id, name="quillmark", versionInfo=version, packageFileName=name, supplier=self.supplier,
              **common, externalRefs=purl(self.locator(name, holds, facts)), licenseDeclared=licence,
              copyrightText=self.copyright, primaryPackagePurpose=purpose)
        d.relate("SPDXRef-DOCUMENT", "DESCRIBES", id)
        if purpose != "SOURCE":
            self.program(name, id, sum, facts)

    def locator(self, name, holds, facts):
        """The package URL of the file name, of its kind and architecture, as above."""
        if facts and facts["kind"] == "deb":
            return f"pkg:deb/debian/quillmark@{purl_version(facts['version'])}?arch={facts['arch']}"
        if facts:
            arch = "src" if holds == "source package" else facts["arch"]
            return f"pkg:rpm/quillmark@{purl_version(facts['version'])}?arch={arch}"
        if holds.startswith("windows "):
            # CPack's win64 is Windows on x86-64, the only Windows the release is for.
            return generic_purl(self.version, name, "x86_64", "windows")
        found = re.fullmatch(rf"quillmark-{re.escape(self.version)}-([^-]+)-(.*)\.tar\.gz", name)
        if holds == "static archive" and found and "linux" in found.group(2):
            return generic_purl(self.version, name, found.group(1), "linux")
        if holds == "sources":
            return generic_purl(self.version, name)
        raise Failure(f"{name} holds {holds}, whose target its name does not give")

    def glibc_sources(self, name, id, common):
        """The glibc source that the static programs' LGPL asks for: Debian's package as it is."""
        fields = control(os.path.join(self.dist, name))
        version = fields.get("Version", "")
        self.document.add(id, name="glibc-source", versionInfo=version, packageFileName=name,
                          supplier=supplier(fields.get("Maintainer", "")), **common,
                          externalRefs=purl(f"pkg:deb/debian/glibc-source@{purl_version(version)}?arch=all"),
                          licenseDeclared=glibc_licence(), copyrightText="NOASSERTION",
                          primaryPackagePurpose="SOURCE")
        self.glibc_source_id = id
        self.document.relate("SPDXRef-DOCUMENT", "DESCRIBES", id)

    def program(self, name, id, sum, facts):
        """The program in the file, and what it carries or needs. It has no package URL: it comes
        in its file alone, whose package URL names it."""
        program_id = spdx_id("Program", name)
        self.document.add(program_id, name="quillmark", versionInfo=self.version, supplier=self.supplier,
                          downloadLocation="NOASSERTION", filesAnalyzed=False,
                          licenseConcluded="NOASSERTION", licenseDeclared=self.licence,
                          copyrightText=self.copyright, primaryPackagePurpose="APPLICATION")
        self.document.relate(id, "CONTAINS", program_id)
        holds = self.holds[name]
        # A program linked statically: the static archives, and Windows' zip and installer.
        if holds.endswith((" archive", " installer")):
            self.linked(name, id, program_id, sum)
        # Windows' own libraries, which the program links dynamically: the same program is in the
        # zip and the installer, and the zip's is read.
        if holds.startswith("windows "):
            self.windows(name, program_id)
        for need in facts["needs"] if facts else []:
            if facts["kind"] == "rpm" and CAPABILITY.search(need):
                self.document.relate(id, "DEPENDS_ON", "NOASSERTION",
                                     comment=f"{facts['field']}: {need} ({facts['arch']}), a capability, which "
                                             "whichever package provides it meets")
                continue
            need_id = spdx_id("Dependency", f"{facts['arch']}-{need}")
            if need_id not in self.document.ids:
                self.document.add(need_id, **dependency(need, facts["field"], facts["arch"], facts["kind"]))
            self.document.relate(id, "DEPENDS_ON", need_id)

    def linked(self, name, id, program_id, sum):
        d = self.document
        for how, package, version, architecture, origin, licence, maintainer, taken in \
                components_of(self.builds, name, sum):
            # The installer's own code is in the installer alone.
            if how == "installer" and self.holds[name] != "windows installer":
                continue
            library_id = spdx_id("Library", f"{package}-{architecture}-{version}")
            if library_id not in d.ids:
                # Debian's package, by its package URL; what was built here is supplied as
                # quillmark is, and has none.
                fields = {}
                if origin.startswith("built by "):
                    library_supplier = self.supplier
                else:
                    library_supplier = supplier(maintainer)
                    fields["externalRefs"] = purl(
                        f"pkg:deb/debian/{package}@{purl_version(version)}?arch={architecture}")
                d.add(library_id, name=package, versionInfo=version, supplier=library_supplier,
                      downloadLocation="NOASSERTION", filesAnalyzed=False, licenseConcluded="NOASSERTION",
                      licenseDeclared=licence, copyrightText="NOASSERTION", sourceInfo=origin,
                      comment=f"The files taken: {taken}", **fields, primaryPackagePurpose="LIBRARY")
                d.licence_refs += re.findall(r"LicenseRef-[A-Za-z0-9.-]+", licence)
                if package in ("libc6-dev", "glibc") and self.glibc_source_id:
                    d.relate(library_id, "GENERATED_FROM", self.glibc_source_id)
            if how == "installer":
                d.relate(id, "CONTAINS", library_id)
            else:
                d.relate(program_id, "STATIC_LINK", library_id)

    def windows(self, name, program_id):
        d = self.document
        if self.imports is None:
            if not self.zip:
                raise Failure(f"{name} has no Windows zip beside it to read its program's imports from")
            self.imports = windows_imports(os.path.join(self.dist, self.zip))
        for dll in self.imports:
            dll_id = spdx_id("Windows", dll)
            if dll_id not in d.ids:
                # Whichever Windows runs the program supplies it, at that Windows' version.
                d.add(dll_id, name=dll, versionInfo="NOASSERTION", supplier="Organization: Microsoft Corporation",
                      downloadLocation="NOASSERTION", filesAnalyzed=False, licenseConcluded="NOASSERTION",
                      licenseDeclared="NOASSERTION", copyrightText="NOASSERTION",
                      comment="A library of Windows itself, which the program imports",
                      primaryPackagePurpose="LIBRARY")
            d.relate(program_id, "DYNAMIC_LINK", dll_id)

    def finish(self, namespace_hash):
        """The document: named for the release, and told apart from any other by its files'
        checksums."""
        document = {
            "spdxVersion": "SPDX-2.3", "dataLicense": "CC0-1.0", "SPDXID": "SPDXRef-DOCUMENT",
            "name": f"quillmark-{self.version}",
            "documentNamespace": f"https://spdx.org/spdxdocs/quillmark-{self.version}-{namespace_hash}",
            "creationInfo": {"created": created(),
                             "creators": [self.supplier, f"Tool: quillmark-release-{self.version}"]},
            "packages": self.document.packages, "relationships": self.document.relationships,
        }
        if self.test_release:
            document["comment"] = TEST_RELEASE
        extracted = [extracted_licence(ref) for ref in dict.fromkeys(self.document.licence_refs)]
        if extracted:
            document["hasExtractedLicensingInfos"] = extracted
        name = f"quillmark-{self.version}.spdx.json"
        with open(os.path.join(self.dist, name), "w", encoding="ascii") as f:
            f.write(layout(document) + "\n")
        return name


def extracted_licence(ref):
    """A licence of SPDX's list that the libraries' expressions lack."""
    found = [row for row in libraries.LICENCE_REFS if row["id"] == ref and row["name"] and row["text"]]
    if not found:
        raise Failure(f"{ref} has no text in release/libraries.py's LICENCE_REFS")
    return {"licenseId": ref, "name": found[-1]["name"], "extractedText": found[-1]["text"]}


def created():
    """SOURCE_DATE_EPOCH as SPDX writes a time; now where none is given."""
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if epoch and not re.fullmatch(r"[0-9]+", epoch):
        raise Failure(f"SOURCE_DATE_EPOCH is \"{epoch}\", not a time in seconds since 1970")
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(int(epoch) if epoch else None))


def main(arguments):
    if len(arguments) < 3:
        print("sbom: usage: release/sbom.py DIST BUILDS FILE...", file=sys.stderr)
        return 2
    dist, builds, files = arguments[0], arguments[1], arguments[2:]
    try:
        for name in files:
            if "/" in name or files.count(name) > 1:
                raise Failure(f"{name} is not the bare name of one file of {dist}")
            if not os.path.isfile(os.path.join(dist, name)):
                raise Failure(f"{dist} has no file {name}")
        name = Writer(dist, builds, files).write()
    except Failure as failure:
        print(f"sbom: {failure}", file=sys.stderr)
        return 1
    except OSError as error:
        print(f"sbom: {error}", file=sys.stderr)
        return 1
    print(name)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
