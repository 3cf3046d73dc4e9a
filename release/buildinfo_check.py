#!/usr/bin/python3 -B
# Checks a release's record of its build, quillmark-<version>.buildinfo, against the release's
# files and this machine, the one it was built on:
#   - it is one deb822 paragraph, as Debian's python3-debian reads it, every line a field or a
#     field's continuation, with the fields deb-buildinfo(5) requires, of format 1.0;
#   - its MD5, SHA-1 and SHA-256 and size of each file are the file's, and they cover every
#     regular file at the top of DIST but SHA256SUMS, the signatures (*.asc),
#     quillmark-signing-key.gpg, the bill of materials (*.spdx.json) and itself, and no other;
#   - Build-Archives names each archive of this machine's apt sources, sorted, one a line, as
#     "<URI> <suite> <YYYYMMDDTHHMMSSZ>": the Date of the suite's InRelease (or Release) that apt
#     last fetched, in UTC, which a rebuild takes snapshot.debian.org's state of;
#   - Installed-Build-Depends is sorted, one package a line, each at one exact version, and it
#     names g++, binutils, cmake, dpkg-dev, git (which makes the source archive), what
#     cmake/packages.txt's rows give the release (its repositories, signatures and their checks)
#     and Debian's cross compiler of each cross target of cmake/targets.txt at the versions
#     installed here (dpkg-query); and it is closed: what each package it names depends on,
#     Pre-Depends and Depends, it names too, one of a relation's alternatives, or a package that
#     provides it;
#   - Static-Built-From names each .deb that cmake/inputs.txt pins, at the version and for the
#     architecture of its file's name;
#   - nothing in it changes from one build to the next: no build path (no Build-Path, and
#     DIST's own path nowhere), no kernel, SOURCE_DATE_EPOCH in Environment, and a Build-Date,
#     if any, that is SOURCE_DATE_EPOCH's.
# Every problem found is reported, then it fails; a missing Python module ends it with 77. apt's
# configuration is read as apt reads it, APT_CONFIG too.
# Usage: release/buildinfo_check.py BUILDINFO DIST        (DIST: build/dist)
import datetime
import email.utils
import hashlib
import os
import re
import subprocess
import sys

import table

try:
    import apt_pkg
    from debian import deb822
except ImportError as error:
    print(f"buildinfo_check: Python's {error.name} module is not installed "
          "(apt-get install python3-apt python3-debian)", file=sys.stderr)
    sys.exit(77)

REQUIRED = ("Format", "Source", "Binary", "Architecture", "Version", "Checksums-Md5", "Checksums-Sha1",
            "Checksums-Sha256", "Build-Origin", "Build-Architecture", "Installed-Build-Depends")
CHECKSUMS = {"Checksums-Md5": "md5", "Checksums-Sha1": "sha1", "Checksums-Sha256": "sha256"}
NOT_RECORDED = ("SHA256SUMS", "quillmark-signing-key.gpg")
# The tools whose exact versions a rebuild needs first; git makes the source archive.
TOOLS = ("g++", "binutils", "cmake", "dpkg-dev", "git")
# A field's first line, or a continuation line.
LINE = re.compile(r"^([^\s:#-][^\s:]*:|[ \t])")
SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INPUTS = os.path.join(SOURCE, "cmake", "inputs.txt")
TARGETS = os.path.join(SOURCE, "cmake", "targets.txt")
PACKAGES = os.path.join(SOURCE, "cmake", "packages.txt")
# A line of Build-Archives: an archive's URI, a suite, and a time in UTC, as snapshot.debian.org
# names its states.
ARCHIVE = re.compile(r"([a-z][a-z0-9+.-]*:\S+) (\S+) ([0-9]{8}T[0-9]{6}Z)")
C_LOCALE = dict(os.environ, LC_ALL="C")

problems = []


def problem(text):
    problems.append(text)


def parse(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for number, line in enumerate(text.split("\n"), 1):
        if line and not LINE.match(line):
            problem(f"line {number} is neither a field nor a continuation: {line!r}")
    paragraphs = list(deb822.BuildInfo.iter_paragraphs(text.splitlines(keepends=True)))
    if len(paragraphs) != 1:
        problem(f"it holds {len(paragraphs)} paragraphs, not 1")
    return text, (paragraphs[0] if paragraphs else deb822.BuildInfo())


def check_fields(info):
    for field in REQUIRED:
        if field not in CHECKSUMS and not info.get(field, "").strip():
            problem(f"it has no {field}")
    if info.get("Format") != "1.0":
        problem(f"its Format is {info.get('Format')!r}, not 1.0")
    if "source" not in info.get("Architecture", "").split():
        problem("its Architecture lacks source, which the source archive is")


def check_checksums(info, path, dist):
    present = sorted(entry.name for entry in os.scandir(dist) if entry.is_file(follow_symlinks=False))
    wanted = [name for name in present
              if name not in NOT_RECORDED and not name.endswith((".asc", ".spdx.json"))
              and name != os.path.basename(path)]
    version = info.get("Version", "")
    if f"quillmark-{version}.tar.gz" not in wanted:
        problem(f"its Version {version!r} is not that of a source archive quillmark-<version>.tar.gz in {dist}")
    for field, algorithm in CHECKSUMS.items():
        entries = info.get(field) or []
        if not entries:
            problem(f"it has no {field}")
        names = [entry.get("name") for entry in entries]
        for name in sorted(set(wanted) - set(names)):
            problem(f"{field} lacks {name}")
        for name in sorted(set(names) - set(wanted)):
            problem(f"{field} names {name}, which is not a file it records in {dist}")
        for entry in entries:
            name = entry.get("name")
            if name not in wanted:
                continue
            with open(os.path.join(dist, name), "rb") as f:
                data = f.read()
            if entry.get("size") != str(len(data)):
                problem(f"{field}: {name} is {len(data)} bytes, not {entry.get('size')}")
            digest = hashlib.new(algorithm, data).hexdigest()
            if entry.get(algorithm) != digest:
                problem(f"{field}: {name}'s {algorithm} is {digest}, not {entry.get(algorithm)}")
    return len(wanted)


def tools():
    """The packages whose exact versions a rebuild needs first: its compilers and build tools,
    and what the release runs beside its workflows."""
    release = [row["package"] for row in table.rows(PACKAGES) if row["for"] == "release"]
    cross = [f"g++-{row['triplet']}" for row in table.rows(TARGETS) if row["qemu"] != "-"]
    return list(dict.fromkeys([*TOOLS, *release, *cross]))


def installed():
    """Each installed package's name, by name:arch, with what it provides and depends on."""
    result = subprocess.run(["dpkg-query", "-W", "-f",
                             "${db:Status-Abbrev}|${Package}:${Architecture}|${Provides}|${Pre-Depends}, ${Depends}\n"],
                            capture_output=True, encoding="utf-8", env=C_LOCALE, check=True)
    packages, providers = {}, {}
    for line in result.stdout.splitlines():
        status, package, provides, depends = line.split("|", 3)
        # Installed, held or not.
        if status[1:3] != "i ":
            continue
        packages[package] = depends.strip(", ")
        for relation in deb822.PkgRelation.parse_relations(provides) if provides else []:
            providers.setdefault(relation[0]["name"], set()).add(package.split(":")[0])
    return packages, providers


def check_closed(found, build):
    packages, providers = installed()
    names = {name.split(":")[0] for name in found}
    missing = {}
    for name in sorted(found):
        key = name if ":" in name else next((f"{name}:{arch}" for arch in (build, "all")
                                              if f"{name}:{arch}" in packages), None)
        if key not in packages:
            problem(f"Installed-Build-Depends names {name}, which is not installed here")
            continue
        for relation in deb822.PkgRelation.parse_relations(packages[key]) if packages[key] else []:
            wanted = [alternative["name"] for alternative in relation if alternative["name"]]
            if wanted and not any(w in names or providers.get(w, set()) & names for w in wanted):
                missing.setdefault(" | ".join(wanted), name)
    for wanted, name in sorted(missing.items()):
        problem(f"{name} depends on {wanted}, which Installed-Build-Depends lacks")


def installed_version(package):
    result = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", package], capture_output=True,
                            encoding="utf-8", env=C_LOCALE)
    return result.stdout if result.returncode == 0 else None


def check_depends(info):
    field = info.get("Installed-Build-Depends", "")
    lines = [line.strip() for line in field.strip().split("\n")]
    for number, line in enumerate(lines, 1):
        if not re.match(r"^[^\s,|]+( \([^)]*\))?" + ("$" if number == len(lines) else ",$"), line):
            problem(f"Installed-Build-Depends holds other than one package a line: {line!r}")
    keys = [line.split(" ", 1)[0] for line in lines]
    if keys != sorted(keys):
        first = next(a for a, b in zip(keys, keys[1:]) if a > b)
        problem(f"Installed-Build-Depends is not sorted: {first} comes too early")
    if len(set(keys)) != len(keys):
        problem("Installed-Build-Depends names a package twice")
    found = {}
    for relation in info.relations.get("installed-build-depends", []):
        names = " | ".join(package["name"] for package in relation)
        if len(relation) != 1 or not relation[0]["version"] or relation[0]["version"][0] != "=":
            problem(f"Installed-Build-Depends gives {names} no exact version (=)")
            continue
        package = relation[0]
        name = package["name"] + (f":{package['archqual']}" if package["archqual"] else "")
        found[name] = package["version"][1]
    for tool in tools():
        version = installed_version(tool)
        if version is None:
            problem(f"{tool} is not installed here, to compare its version with")
        elif found.get(tool) != version:
            problem(f"Installed-Build-Depends gives {tool} {found.get(tool, 'no version')}; "
                    f"{version} is installed")
    check_closed(found, info.get("Build-Architecture", ""))
    return len(found)


def check_inputs(info):
    named = {line.strip().rstrip(",") for line in info.get("Static-Built-From", "").strip().split("\n")}
    pinned = 0
    for row in table.rows(INPUTS):
        found = re.fullmatch(r"([^_]+)_([^_]+)_([^_]+)\.deb", row["file"])
        if not found:
            continue
        name, version, architecture = found.groups()
        wanted = f"{name} (= {version})" if architecture == "all" else f"{name}:{architecture} (= {version})"
        pinned += 1
        if wanted not in named:
            problem(f"Static-Built-From lacks {wanted}, which cmake/inputs.txt pins")
    return pinned


def apt_archives():
    """This machine's apt sources, by "<URI> <suite>", each with the path of the suite's InRelease
    (or Release) that apt last fetched, or None."""
    apt_pkg.init()
    sources = apt_pkg.SourceList()
    sources.read_main_list()
    lists = apt_pkg.config.find_dir("Dir::State::lists")
    found = {}
    for index in sources.list:
        uri = index.uri.rstrip("/")
        base = uri + "/" + (index.dist if index.dist.endswith("/") else f"dists/{index.dist}/")
        paths = [os.path.join(lists, apt_pkg.uri_to_filename(base + name)) for name in ("InRelease", "Release")]
        found[f"{uri} {index.dist}"] = next((path for path in paths if os.path.isfile(path)), None)
    return found


def release_date(path):
    """The Date of a suite's InRelease or Release, as apt reads it, in UTC and snapshot's form."""
    with os.fdopen(apt_pkg.open_maybe_clear_signed_file(path), encoding="utf-8") as f:
        date = next(iter(apt_pkg.TagFile(f))).get("Date", "")
    try:
        when = email.utils.parsedate_to_datetime(date)
    except (TypeError, ValueError):
        return None
    # A time of no zone ("-0000") is UTC's, never the checker's own zone.
    when = when if when.tzinfo else when.replace(tzinfo=datetime.timezone.utc)
    return f"{when.astimezone(datetime.timezone.utc):%Y%m%dT%H%M%SZ}"


def check_archives(info):
    lines = [line.strip() for line in info.get("Build-Archives", "").strip().split("\n") if line.strip()]
    if not lines:
        problem("it has no Build-Archives, the archives a rebuild takes the packages from")
        return 0
    recorded = {}
    for line in lines:
        found = ARCHIVE.fullmatch(line)
        if not found:
            problem(f"Build-Archives holds other than \"<URI> <suite> <YYYYMMDDTHHMMSSZ>\": {line!r}")
            continue
        uri, suite, date = found.groups()
        try:
            datetime.datetime.strptime(date, "%Y%m%dT%H%M%SZ")
        except ValueError:
            problem(f"Build-Archives gives {uri} {suite} the date {date}, which is no time")
        recorded[f"{uri} {suite}"] = date
    if lines != sorted(lines) or len(recorded) != len(lines):
        problem("Build-Archives is not sorted, one archive and suite a line")
    here = apt_archives()
    for archive, date in recorded.items():
        if archive not in here:
            problem(f"Build-Archives names {archive}, which is not among this machine's apt sources")
        elif here[archive] is None:
            problem(f"Build-Archives names {archive}, whose InRelease apt here has not fetched")
        elif (dated := release_date(here[archive])) != date:
            problem(f"Build-Archives gives {archive} the date {date}; its InRelease here is of {dated}")
    for archive in sorted(set(here) - set(recorded)):
        problem(f"Build-Archives lacks {archive}, one of this machine's apt sources")
    return len(recorded)


def check_reproducible(text, info, dist):
    for field in ("Build-Path", "Build-Kernel-Version"):
        if field in info:
            problem(f"it has a {field}, which changes from one build to the next")
    for path in {os.path.abspath(dist), os.path.realpath(dist)}:
        if path in text:
            problem(f"it holds the path of {dist}, {path}")
    epoch = info.get_environment().get("SOURCE_DATE_EPOCH", "") if "Environment" in info else ""
    if not epoch.isdigit():
        problem(f"its Environment gives SOURCE_DATE_EPOCH {epoch!r}, not seconds since 1970")
    elif "Build-Date" in info:
        try:
            when = email.utils.parsedate_to_datetime(info["Build-Date"]).timestamp()
        except (TypeError, ValueError):
            when = None
        if when != int(epoch):
            problem(f"its Build-Date {info['Build-Date']!r} is not SOURCE_DATE_EPOCH's, {epoch}")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: release/buildinfo_check.py BUILDINFO DIST")
    path, dist = sys.argv[1:]
    if not os.path.isdir(dist):
        sys.exit(f"buildinfo_check: {dist} is not a directory")
    try:
        text, info = parse(path)
    except (OSError, UnicodeDecodeError) as error:
        sys.exit(f"buildinfo_check: {path} cannot be read: {error}")
    check_fields(info)
    files = check_checksums(info, path, dist)
    packages = check_depends(info)
    pinned = check_inputs(info)
    archives = check_archives(info)
    check_reproducible(text, info, dist)
    for text in problems:
        print(f"buildinfo_check: {path}: {text}", file=sys.stderr)
    if problems:
        sys.exit(1)
    print(f"buildinfo_check: {path} is sound: one deb822 paragraph of format 1.0 that records the {files} "
          f"files of {dist}, each with its MD5, SHA-1, SHA-256 and size, and {packages} packages, "
          f"the compilers and build tools at the versions installed here, everything they depend on, "
          f"the {pinned} pinned inputs, and the {archives} archives of apt's sources, each with its date")


if __name__ == "__main__":
    main()
