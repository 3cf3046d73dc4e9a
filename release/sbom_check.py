#!/usr/bin/python3 -B
# Checks a release's bill of materials, an SPDX 2.3 JSON document, against the release's files:
#   - SPDX 2.3's own JSON schema (release/sbom/spdx-schema-2.3.json) accepts it;
#   - what the schema cannot say: each SPDXID is one element's; every relationship and
#     documentDescribes entry names elements the document has; every licence is an SPDX licence
#     expression, as Debian's python3-license-expression reads it against SPDX's lists, and each
#     LicenseRef- it uses is one of its own extracted licences;
#   - every package has a supplier and a version (NOASSERTION where none can be known); each
#     Debian package (a .deb's dependency, a library taken from Debian) has a pkg:deb package URL;
#     a package URL's version, where it has one, is the package's; no package is an RPM's
#     capability (libc.so.6(GLIBC_2.34)(64bit)), which a relationship to NOASSERTION names in its
#     comment;
#   - each file of quillmark's has the package URL of its kind and architecture, as its name gives
#     them: pkg:deb/debian/quillmark@<version>?arch=<arch> for a .deb,
#     pkg:rpm/quillmark@<version>-<release>?arch=<arch> for an RPM (arch=src for the source RPM),
#     and pkg:generic/quillmark@<version> qualified by arch, file_name and os for an archive or
#     Windows' file (file_name alone for the sources); no two files share one;
#   - the document's comment says "test release" exactly when the packages' descriptions do, each
#     .deb's (dpkg-deb) and each RPM's (rpm);
#   - every regular file at the top of DIST but what is made after it (SHA256SUMS, the
#     signatures and keys, as BUILDING.md's table of files says) and the SBOM itself is the
#     packageFileName of exactly one package, whose SHA256 checksum is the file's, and it names
#     no file that DIST lacks;
#   - the program of each static archive and of the Windows zip (as that table says what each
#     file holds) links statically exactly the
#     libraries, at their versions, that the THIRD-PARTY-NOTICES.txt inside the file names, and
#     the Windows program links dynamically only DLLs whose import libraries those notices name.
# Every problem found is reported, then it fails; a missing Python module ends it with 77.
# Usage: release/sbom_check.py SBOM DIST        (DIST: build/dist)
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import urllib.parse
import zipfile

import table

try:
    import jsonschema
    import license_expression
except ImportError:
    print("sbom_check: Python's jsonschema and license_expression are not installed "
          "(apt-get install python3-jsonschema python3-license-expression)", file=sys.stderr)
    sys.exit(77)

SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sbom", "spdx-schema-2.3.json")
BUILDING = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "BUILDING.md")


def release_files():
    """BUILDING.md's table of the release's files, each row with its file as a pattern whose
    placeholders (<version>...) are any name."""
    rows = table.rows(BUILDING)
    for row in rows:
        parts = re.split(r"<[^>]+>", row["file"])
        row["pattern"] = re.compile("^" + "[^/]+".join(re.escape(part) for part in parts) + "$")
    return rows


def files_of(rows, name):
    return any(row["pattern"].match(name) for row in rows)


RELEASE_FILES = release_files()
# Made after the bill of materials, and so not in it.
AFTER = [row for row in RELEASE_FILES if row["made-by"] == "signing" or row["holds"] == "checksums"]
# The files whose program is linked statically and that hold its notices.
STATIC = [row for row in RELEASE_FILES if row["holds"] in ("static archive", "windows archive")]
# SPDX's "Person: name (address)" or "Organization: ...", the address optional.
SUPPLIER = re.compile(r"^(NOASSERTION|(Person|Organization): [^()\s][^()]*( \([^()\s]+\))?)$")
# A version range as package URLs write one: vers:deb/>=2.34, constraints joined by "|".
VERSION_RANGE = re.compile(r"^vers:[a-z]+/(<|>|<=|>=|=|!=)?[^|<>=!]+(\|(<|>|<=|>=|=|!=)?[^|<>=!]+)*$")
# An RPM's capability rather than a package: a soname, a feature in parentheses, or a file.
CAPABILITY = re.compile(r"^/|\(")

problems = []


def problem(text):
    problems.append(text)


def purls(package):
    return [ref.get("referenceLocator", "") for ref in package.get("externalRefs", [])
            if ref.get("referenceType") == "purl"]


def check_schema(document):
    with open(SCHEMA, encoding="utf-8") as f:
        schema = json.load(f)
    validator = jsonschema.Draft7Validator(schema)
    for error in sorted(validator.iter_errors(document), key=lambda e: list(e.absolute_path)):
        where = "/".join(str(part) for part in error.absolute_path) or "the document"
        problem(f"SPDX 2.3's schema refuses {where}: {error.message}")
    if document.get("spdxVersion") != "SPDX-2.3":
        problem(f"spdxVersion is {document.get('spdxVersion')!r}, not SPDX-2.3")


def check_elements(document):
    ids = [document.get("SPDXID")]
    for kind in ("packages", "files", "snippets"):
        ids += [element.get("SPDXID") for element in document.get(kind, [])]
    seen = set()
    for id in ids:
        if id in seen:
            problem(f"{id} is the SPDXID of more than one element")
        seen.add(id)
    external = {ref.get("externalDocumentId") for ref in document.get("externalDocumentRefs", [])}

    def known(id):
        return id in seen or (isinstance(id, str) and id.split(":", 1)[0] in external and ":" in id)

    for relationship in document.get("relationships", []):
        left, right = relationship.get("spdxElementId"), relationship.get("relatedSpdxElement")
        what = f"{left} {relationship.get('relationshipType')} {right}"
        if not known(left):
            problem(f"the relationship {what} is from {left}, which no element has")
        if right not in ("NONE", "NOASSERTION") and not known(right):
            problem(f"the relationship {what} is to {right}, which no element has")
    for id in document.get("documentDescribes", []):
        if not known(id):
            problem(f"documentDescribes names {id}, which no element has")
    for package in document.get("packages", []):
        for id in package.get("hasFiles", []):
            if not known(id):
                problem(f"{package.get('SPDXID')} hasFiles {id}, which no element has")


def check_licences(document):
    declared = {info.get("licenseId") for info in document.get("hasExtractedLicensingInfos", [])}
    index = license_expression.get_license_index()
    index += [{"spdx_license_key": ref} for ref in sorted(declared) if ref]
    licensing = license_expression.build_spdx_licensing(index)
    expressions = set()
    for kind in ("packages", "files", "snippets"):
        for element in document.get(kind, []):
            for field in ("licenseDeclared", "licenseConcluded", "licenseInfoInFile", "licenseInfoFromFiles"):
                value = element.get(field)
                for expression in value if isinstance(value, list) else [value]:
                    if isinstance(expression, str) and expression not in ("NONE", "NOASSERTION"):
                        expressions.add(expression)
    for expression in sorted(expressions):
        for ref in re.findall(r"LicenseRef-[A-Za-z0-9.-]+", expression):
            if ref not in declared:
                problem(f'"{expression}" uses {ref}, which hasExtractedLicensingInfos lacks')
        info = licensing.validate(expression, strict=True)
        if info.errors:
            problem(f'"{expression}" is not an SPDX licence expression: {"; ".join(info.errors)}')
    return len(expressions)


def check_minimum_elements(packages, relationships):
    debs = {id for id, p in packages.items() if p.get("packageFileName", "").endswith(".deb")}
    debian = {r["relatedSpdxElement"] for r in relationships
              if r.get("spdxElementId") in debs and r.get("relationshipType") == "DEPENDS_ON"}
    debian |= {id for id, p in packages.items() if p.get("sourceInfo", "").startswith("Debian's ")}
    debian |= {id for id in debs if packages[id].get("name") != "quillmark"}
    for relationship in relationships:
        if relationship.get("relatedSpdxElement") == "NOASSERTION" and not relationship.get("comment"):
            problem(f"{relationship.get('spdxElementId')} {relationship.get('relationshipType')} NOASSERTION "
                    "has no comment to say what it is")
    for id, package in packages.items():
        for field in ("supplier", "versionInfo"):
            if not package.get(field):
                problem(f"{id} has no {field}")
        if package.get("versionInfo", "").startswith("vers:") and not VERSION_RANGE.match(package["versionInfo"]):
            problem(f"{id}'s version {package['versionInfo']!r} is not a version range vers:TYPE/CONSTRAINTS")
        if package.get("supplier") and not SUPPLIER.match(package["supplier"]):
            problem(f"{id}'s supplier {package['supplier']!r} is not NOASSERTION, Person: or Organization:")
        located = purls(package)
        if CAPABILITY.search(package.get("name", "")):
            problem(f"{id} is the capability {package['name']}, not a package: a relationship to NOASSERTION "
                    "names it in its comment")
        if id in debian and not any(purl.startswith("pkg:deb/debian/") for purl in located):
            problem(f"{id}, a Debian package, has no package URL pkg:deb/debian/...")
        for purl in located:
            found = re.match(r"^pkg:[a-z]+/(?:[^@?#]+)(?:@([^?#]+))?(?:\?([^#]*))?$", purl)
            if not found:
                problem(f"{id}'s package URL {purl} is not one")
                continue
            version, qualifiers = found.groups()
            if version is not None and urllib.parse.unquote(version) != package.get("versionInfo"):
                problem(f"{id}'s package URL {purl} is of version {urllib.parse.unquote(version)}, "
                        f"the package's {package.get('versionInfo')}")
            if purl.startswith("pkg:deb/") and "arch" not in urllib.parse.parse_qs(qualifiers or ""):
                problem(f"{id}'s package URL {purl} gives no arch")


def quoted(text):
    return urllib.parse.quote(text, safe="")


def generic(version, name, arch=None, os=None):
    qualifiers = "&".join(f"{key}={quoted(value)}" for key, value in
                          (("arch", arch), ("file_name", name), ("os", os)) if value)
    return f"pkg:generic/quillmark@{quoted(version)}?{qualifiers}"


# The package URL of each kind of quillmark's files, from the groups of its name: the version,
# then the architecture, or the release and the architecture, or the target.
FILE_PURLS = [
    (r"quillmark_([^_]+)_([^_]+)\.deb", lambda name, v, a: f"pkg:deb/debian/quillmark@{quoted(v)}?arch={a}"),
    (r"quillmark-(.+)-([^-]+)\.src\.rpm", lambda name, v, r: f"pkg:rpm/quillmark@{quoted(v)}-{r}?arch=src"),
    (r"quillmark-(.+)-([^-]+)\.([^.]+)\.rpm", lambda name, v, r, a: f"pkg:rpm/quillmark@{quoted(v)}-{r}?arch={a}"),
    (r"quillmark-([0-9.]+)-win64\.(?:zip|exe)", lambda name, v: generic(v, name, "x86_64", "windows")),
    (r"quillmark-([0-9.]+)-([^-]+)-(?:[^.]+-)?linux-[^.]+\.tar\.gz", lambda name, v, a: generic(v, name, a, "linux")),
    (r"quillmark-([0-9.]+)\.tar\.gz", lambda name, v: generic(v, name)),
]


def file_purl(name):
    """The package URL of quillmark's file name; None for a file that is not quillmark's."""
    for pattern, purl in FILE_PURLS:
        found = re.fullmatch(pattern, name)
        if found:
            return purl(name, *found.groups())
    return None


def check_purls(packages):
    """Each file's package URL names it alone, and a file of quillmark's the URL of its kind."""
    files = {}
    for id, package in packages.items():
        name = package.get("packageFileName")
        if name is None:
            continue
        wanted = file_purl(name)
        if wanted is not None and purls(package) != [wanted]:
            problem(f"{name}'s package URL is {', '.join(purls(package)) or 'missing'}, not {wanted}")
        for purl in purls(package):
            files.setdefault(purl, []).append(name)
    for purl, names in sorted(files.items()):
        if len(names) > 1:
            problem(f"{' and '.join(sorted(names))} share the package URL {purl}")


def description(path):
    """The description of the package at path, a .deb or an RPM, as its own tool reads it."""
    command = (["dpkg-deb", "-f", path, "Description"] if path.endswith(".deb")
               else ["rpm", "-qp", "--nosignature", "--queryformat", "%{DESCRIPTION}", path])
    if not shutil.which(command[0]):
        print(f"sbom_check: reading a package's description takes {command[0]} "
              f"(apt-get install {'dpkg' if command[0] == 'dpkg-deb' else 'rpm'})", file=sys.stderr)
        sys.exit(77)
    done = subprocess.run(command, capture_output=True, env=dict(os.environ, LC_ALL="C"))
    if done.returncode != 0:
        problem(f"{os.path.basename(path)}: {' '.join(command[:2])} read no description: "
                f"{done.stderr.decode('utf-8', 'replace').strip()}")
        return ""
    return done.stdout.decode("utf-8", "replace")


def check_test_release(document, dist, listed):
    """The document says "test release" exactly when each of quillmark's packages does."""
    says = "test release" in document.get("comment", "")
    packages = [name for name in listed if name.startswith("quillmark") and name.endswith((".deb", ".rpm"))]
    for name in packages:
        if ("test release" in description(os.path.join(dist, name))) != says:
            problem(f"{name}'s description {'does not say' if says else 'says'} \"test release\", "
                    f"but the document's comment {'does' if says else 'does not'}")
    return len(packages)


def check_files(document, sbom, dist):
    present = sorted(entry.name for entry in os.scandir(dist) if entry.is_file(follow_symlinks=False))
    listed = [name for name in present if not files_of(AFTER, name) and name != os.path.basename(sbom)]
    by_file = {}
    for package in document.get("packages", []):
        if "packageFileName" in package:
            by_file.setdefault(package["packageFileName"], []).append(package)
    for name in listed:
        found = by_file.get(name, [])
        if len(found) != 1:
            problem(f"{name} is the packageFileName of {len(found)} packages, not 1")
            continue
        with open(os.path.join(dist, name), "rb") as f:
            digest = hashlib.file_digest(f, "sha256").hexdigest()
        values = [checksum.get("checksumValue") for checksum in found[0].get("checksums", [])
                  if checksum.get("algorithm") == "SHA256"]
        if values != [digest]:
            problem(f"{name}: the SBOM's SHA256 is {', '.join(values) or 'missing'}, the file's {digest}")
    for name in sorted(set(by_file) - set(present)):
        problem(f"the SBOM names {name}, which {dist} lacks")
    return listed


def notices_of(path):
    if path.endswith(".zip"):
        with zipfile.ZipFile(path) as archive:
            names = [n for n in archive.namelist() if n.endswith("/THIRD-PARTY-NOTICES.txt")]
            return archive.read(names[0]).decode() if names else None
    with tarfile.open(path) as archive:
        members = [m for m in archive.getmembers() if m.name.endswith("/THIRD-PARTY-NOTICES.txt")]
        return archive.extractfile(members[0]).read().decode() if members else None


def check_links(name, notices, packages, relationships):
    outer = [id for id, package in packages.items() if package.get("packageFileName") == name]
    programs = [r["relatedSpdxElement"] for r in relationships
                if r["spdxElementId"] in outer and r["relationshipType"] == "CONTAINS"
                and packages.get(r["relatedSpdxElement"], {}).get("primaryPackagePurpose") == "APPLICATION"]
    if len(programs) != 1:
        problem(f"{name} contains {len(programs)} programs in the SBOM, not 1")
        return

    def linked(how):
        return [packages[r["relatedSpdxElement"]] for r in relationships
                if r["spdxElementId"] == programs[0] and r["relationshipType"] == how
                and r["relatedSpdxElement"] in packages]

    libraries = sorted((p["name"], p.get("versionInfo")) for p in linked("STATIC_LINK"))
    # The notices' entries of the libraries linked in, not of what the installer alone carries.
    named = []
    for entry in notices.split("\n* ")[1:]:
        if "\n  linked in: " not in entry:
            continue
        found = re.search(r"Debian package (\S+) ([^\s,]+)", entry) or re.search(
            r"from Debian's source package (glibc) (\S+) ", entry)
        if not found:
            problem(f"{name}'s notices name no package in: {entry.splitlines()[0]}")
            continue
        named.append(found.groups())
    named.sort()
    if libraries != named:
        problem(f"in the SBOM, {name}'s program links {libraries}; its notices name {named}")
    # A Windows program imports at least Windows' KERNEL32, each DLL through an import library
    # that the link took, and so that the notices name.
    if name.endswith(".zip"):
        taken = {member for line in re.findall(r"\n  linked in: ([^\n]+)", notices) for member in line.split()}
        dlls = sorted(p["name"] for p in linked("DYNAMIC_LINK"))
        unknown = [dll for dll in dlls if f"lib{dll.lower().removesuffix('.dll')}.a" not in taken]
        if not dlls or unknown:
            problem(f"{name}'s program links {dlls or 'no DLL'} dynamically; the notices name "
                    f"no import library of {unknown or 'any'}")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: release/sbom_check.py SBOM DIST")
    sbom, dist = sys.argv[1:]
    if not os.path.isdir(dist):
        sys.exit(f"sbom_check: {dist} is not a directory")
    try:
        with open(sbom, encoding="utf-8") as f:
            document = json.load(f)
    except (OSError, ValueError) as error:
        sys.exit(f"sbom_check: {sbom} is not a JSON file: {error}")
    if not isinstance(document, dict):
        sys.exit(f"sbom_check: {sbom} is not a JSON object")

    check_schema(document)
    # What follows reads the document as the schema shapes it: one that it refuses stops here.
    stop_if_problems()
    check_elements(document)
    count = check_licences(document)
    packages = {package["SPDXID"]: package for package in document.get("packages", [])}
    relationships = document.get("relationships", [])
    check_minimum_elements(packages, relationships)
    check_purls(packages)
    listed = check_files(document, sbom, dist)
    described = check_test_release(document, dist, listed)
    static = [name for name in listed if files_of(STATIC, name)]
    for name in static:
        notices = notices_of(os.path.join(dist, name))
        if notices is None:
            problem(f"{name} holds no THIRD-PARTY-NOTICES.txt")
        else:
            check_links(name, notices, packages, relationships)
    stop_if_problems()
    print(f"sbom_check: {sbom} is sound: SPDX 2.3's schema accepts it; it lists the {len(listed)} files "
          f"of {dist}, each once, with its SHA-256; its {count} licence expressions parse; every package "
          f"has a supplier and a version; each file's package URL names its kind and architecture, and "
          f"no other file's; it is{'' if 'test release' in document.get('comment', '') else ' not'} a test "
          f"release, as its {described} packages' descriptions say; the {len(static)} static programs link "
          "what their notices name")


def stop_if_problems():
    for text in problems:
        print(f"sbom_check: {text}", file=sys.stderr)
    if problems:
        sys.exit(1)


if __name__ == "__main__":
    main()
