#!/usr/bin/python3 -B
# Writes the release's record of its build, in the format of Debian's .buildinfo files
# (deb-buildinfo(5)), as cmake/publish.cmake runs it:
#   release/buildinfo.py DIST FILE...
# writes DIST/quillmark-<version>.buildinfo, recording each FILE (a bare name of a file in DIST),
# and prints that file's bare name, and nothing else, on standard output. Its errors go to
# standard error, each starting "buildinfo: ", and it exits non-zero.
#
# The record holds the release's name, version (of the source archive quillmark-<version>.tar.gz
# among the files) and Debian architectures; the MD5, SHA-1, SHA-256 and size of each FILE; the
# distribution and architecture it was built on; in Build-Archives, each archive of this machine's
# apt sources, one a line, as "<URI> <suite> <date>": the Date of the suite's InRelease (or
# Release) file as apt last fetched it, in UTC as snapshot.debian.org names its states
# (YYYYMMDDTHHMMSSZ); in Installed-Build-Depends, the packages the release builds with at their
# installed versions: cmake/packages.txt's rows for its workflows and for the release (git, which
# makes the source archive, among them), Debian's cross compiler of each cross target of
# cmake/targets.txt, the essential packages and build-essential, and every installed package they
# depend on (Pre-Depends and Depends, each installed alternative), as python3-apt resolves them;
# in Static-Built-From, the pinned .debs of cmake/inputs.txt (from QUILLMARK_INPUTS, or
# build/inputs) that the static programs' glibc is laid out or built from; and in Environment
# SOURCE_DATE_EPOCH and whatever else of the environment the compilers and dpkg-buildflags read.
# Nothing of the machine's clock, path, user, locale or time zone, so that the same commit on the
# same machine gives the same bytes. apt's configuration is read as apt reads it, APT_CONFIG too.
import datetime
import email.utils
import hashlib
import os
import re
import subprocess
import sys

import table

try:
    import apt.progress.base
    import apt_pkg
    from debian import deb822
except ImportError as error:
    sys.exit(f"buildinfo: Python's {error.name} module is not installed "
             "(apt-get install python3-apt python3-debian)")

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# What of cmake/packages.txt's "for" column the release's workflows and publishing run.
USES = ("dev", "package", "windows", "linux", "release", "target")
# The environment that the compilers, CMake's first configure and dpkg-buildflags read.
ENVIRONMENT = re.compile(r"(CC|CXX|CPPFLAGS|CFLAGS|CXXFLAGS|LDFLAGS|DEB_[A-Z0-9_]+)=")
DEPENDS = ("PreDepends", "Depends")


class Failure(Exception):
    pass


def run(*command):
    """What command prints, read in the C locale."""
    environment = dict(os.environ, LC_ALL="C")
    environment.pop("LANGUAGE", None)
    try:
        result = subprocess.run(command, capture_output=True, env=environment, check=False)
    except OSError as error:
        raise Failure(f"{command[0]} cannot be run: {error.strerror}") from None
    if result.returncode != 0:
        said = result.stderr.decode("utf-8", "replace").strip()
        raise Failure(f"{' '.join(command)} failed: {said}")
    return result.stdout.decode("utf-8")


def checksums(dist, files):
    """Each file's entries of the three Checksums fields, by field."""
    fields = {"md5": [], "sha1": [], "sha256": []}
    for name in files:
        digests = {algorithm: hashlib.new(algorithm) for algorithm in fields}
        size = 0
        with open(os.path.join(dist, name), "rb") as f:
            while chunk := f.read(1 << 20):
                size += len(chunk)
                for digest in digests.values():
                    digest.update(chunk)
        for algorithm, digest in digests.items():
            fields[algorithm].append({algorithm: digest.hexdigest(), "size": size, "name": name})
    return fields


def release(dist, files):
    """The release's version and its Debian architectures, from its files' names."""
    versions, architectures = set(), set()
    for name in files:
        found = re.fullmatch(r"quillmark-([0-9][0-9.]*)\.tar\.gz", name)
        if found:
            versions.add(found.group(1))
            architectures.add("source")
        elif re.fullmatch(r"quillmark_.*\.deb", name):
            architectures.add(run("dpkg-deb", "-f", os.path.join(dist, name), "Architecture").strip())
    if not versions:
        raise Failure(f"{dist} holds no source archive quillmark-<version>.tar.gz")
    if len(versions) > 1:
        raise Failure(f"{dist} holds source archives of versions {', '.join(sorted(versions))}")
    return versions.pop(), " ".join(sorted(architectures))


def environment():
    """SOURCE_DATE_EPOCH, which every time in the release is, and what else the build reads."""
    epoch = os.environ.get("SOURCE_DATE_EPOCH", "")
    if not epoch.isascii() or not epoch.isdigit():
        raise Failure(f'SOURCE_DATE_EPOCH is "{epoch}", not the release\'s time')
    lines = [f'SOURCE_DATE_EPOCH="{epoch}"']
    # Sorted as bytes, as the environment holds them.
    variables = sorted((f"{name}={value}" for name, value in os.environ.items()),
                       key=lambda variable: variable.encode("utf-8", "surrogateescape"))
    for variable in variables:
        if not ENVIRONMENT.match(variable):
            continue
        name, value = variable.split("=", 1)
        if "\n" in value:
            raise Failure(f"{name} holds a newline, which a field of the record cannot")
        value = value.replace("\\", "\\\\").replace('"', '\\"')
        lines.append(f'{name}="{value}"')
    return lines


class Installed:
    """The installed packages, as python3-apt reads them from dpkg's database."""

    def __init__(self):
        apt_pkg.init()
        # dpkg's database alone, no package lists: what is installed is as it was installed,
        # whatever the archive now says of the same version.
        apt_pkg.config.set("Dir::Etc::sourcelist", os.devnull)
        apt_pkg.config.set("Dir::Etc::sourceparts", os.devnull)
        # A null progress: apt's own prints to standard output, which is the caller's.
        self.cache = apt_pkg.Cache(apt.progress.base.OpProgress())
        self.records = apt_pkg.PackageRecords(self.cache)
        self.status = apt_pkg.config.find_file("Dir::State::status")

    def current(self, version):
        """Whether version is its package's installed one, held or not, and not broken."""
        package = version.parent_pkg
        return (package.current_ver is not None and package.current_ver.id == version.id
                and package.current_state == apt_pkg.CURSTATE_INSTALLED
                and package.inst_state in (apt_pkg.INSTSTATE_OK, apt_pkg.INSTSTATE_HOLD))

    def essential(self):
        """The installed versions whose package says it is essential.

        As dpkg's database says: apt counts itself among them too, which its package does not."""
        found = []
        for package in self.cache.packages:
            version = package.current_ver
            if version is None or not self.current(version):
                continue
            for index_file, index in version.file_list:
                if index_file.filename == self.status and self.records.lookup((index_file, index)):
                    if apt_pkg.TagSection(self.records.record).get("Essential") == "yes":
                        found.append(version)
                    break
        return found

    def package(self, name, architecture):
        """The installed version of the package of that name and architecture, if any, as a list."""
        if (name, architecture) not in self.cache:
            return []
        version = self.cache[name, architecture].current_ver
        return [version] if version is not None and self.current(version) else []

    def satisfying(self, name, architecture):
        """The installed versions that a package of architecture asks for by name: the package
        itself, or failing it, each installed one that provides it."""
        if (name, architecture) not in self.cache:
            return []
        provides = self.cache[name, architecture].provides_list
        return (self.package(name, architecture)
                or [version for _, _, version in provides if self.current(version)])

    def closure(self, roots):
        """roots and each installed version they depend on, each installed alternative."""
        done, queue = {}, list(roots)
        while queue:
            version = queue.pop()
            if version.id in done:
                continue
            done[version.id] = version
            for kind in DEPENDS:
                for alternatives in version.depends_list.get(kind, []):
                    for dependency in alternatives:
                        queue.extend(target for target in dependency.all_targets()
                                     if self.current(target))
        return list(done.values())


def roots(installed, build):
    """What the release builds with: the table's rows for it, by the "for" column, the cross
    compilers, and Debian's own: the essential packages and build-essential."""
    found = installed.essential() + installed.satisfying("build-essential", build)
    targets = table.rows(os.path.join(SOURCE, "cmake", "targets.txt"))
    for row in table.rows(os.path.join(SOURCE, "cmake", "packages.txt")):
        name, use = row["package"], row["for"]
        if use not in USES:
            continue
        if use == "target":
            # The target's libraries, which dpkg-shlibdeps reads, of each architecture that has them.
            for target in targets:
                found += installed.package(name, target["debian"])
            continue
        versions = installed.satisfying(name, build)
        if not versions:
            raise Failure(f"{name}, which the release builds with (cmake/packages.txt), is not installed")
        found += versions
    for target in targets:
        if target["qemu"] == "-":
            continue
        versions = installed.satisfying(f"g++-{target['triplet']}", build)
        if not versions:
            raise Failure(f"g++-{target['triplet']}, the cross compiler for {target['debian']}, "
                          "is not installed")
        found += versions
    return found


def relation(name, architecture, version, build):
    """One package of a relation field at its exact version, the build's architecture and "all"
    unqualified."""
    qualifier = "" if architecture in (build, "all") else f":{architecture}"
    return f"{name}{qualifier} (= {version})"


def installed_build_depends(build):
    installed = Installed()
    closure = installed.closure(roots(installed, build))
    return [relation(version.parent_pkg.name, version.arch, version.ver_str, build)
            for version in closure]


def utc(date, path):
    """An InRelease's Date in UTC, as snapshot.debian.org names its states: YYYYMMDDTHHMMSSZ."""
    try:
        when = email.utils.parsedate_to_datetime(date)
    except (TypeError, ValueError):
        raise Failure(f"{path} has the Date {date!r}, not a time") from None
    # A time of no zone ("-0000") is UTC's, never this machine's zone.
    when = when if when.tzinfo else when.replace(tzinfo=datetime.timezone.utc)
    return f"{when.astimezone(datetime.timezone.utc):%Y%m%dT%H%M%SZ}"


def archives():
    """Each archive of apt's sources, its suite and the Date of the suite's InRelease (or
    Release) as apt last fetched it, as lines of the field. Run before Installed, which takes the
    sources out of apt's configuration."""
    apt_pkg.init()
    sources = apt_pkg.SourceList()
    sources.read_main_list()
    lists = apt_pkg.config.find_dir("Dir::State::lists")
    found = set()
    for index in sources.list:
        uri = index.uri.rstrip("/")
        # A flat repository's suite is a path, with no dists/ above it.
        base = f"{uri}/{index.dist}" if index.dist.endswith("/") else f"{uri}/dists/{index.dist}/"
        paths = [os.path.join(lists, apt_pkg.uri_to_filename(base + name)) for name in ("InRelease", "Release")]
        path = next((path for path in paths if os.path.isfile(path)), None)
        if path is None:
            raise Failure(f"apt has fetched no InRelease of {uri} {index.dist} into {lists}: run apt-get update")
        with open(path, encoding="utf-8") as f:
            date = deb822.Release(f).get("Date", "")
        found.add(f"{uri} {index.dist} {utc(date, path)}")
    if not found:
        raise Failure("apt has no sources, which the packages the release builds with came from")
    return sorted(found)


def inputs_folder():
    """The folder the pinned inputs are fetched into, as cmake/inputs.cmake finds it."""
    folder = os.environ.get("QUILLMARK_INPUTS") or os.path.join(SOURCE, "build", "inputs")
    return os.path.realpath(os.path.join(SOURCE, folder))


def static_built_from():
    """The pinned .debs, as the packages themselves name them."""
    folder = inputs_folder()
    fetch = "cmake -P cmake/fetch.cmake"
    if folder != os.path.join(SOURCE, "build", "inputs"):
        fetch = f"QUILLMARK_INPUTS='{folder}' {fetch}"
    found = []
    for row in table.rows(os.path.join(SOURCE, "cmake", "inputs.txt")):
        name, sha256 = row["file"], row["sha256"]
        if not name.endswith(".deb"):
            continue
        path = os.path.join(folder, name)
        try:
            with open(path, "rb") as deb:
                actual = hashlib.file_digest(deb, "sha256").hexdigest()
        except FileNotFoundError:
            raise Failure(f"the build's pinned inputs are not in {folder} (no {name}): "
                          f"run `{fetch}`") from None
        if actual != sha256:
            raise Failure(f"{path} is not the file cmake/inputs.txt pins: run `{fetch}`")
        control = deb822.Deb822(run("dpkg-deb", "-f", path, "Package", "Version", "Architecture"))
        # Every one arch-qualified but "all", being no package installed here.
        found.append(relation(control["Package"], control["Architecture"], control["Version"], "all"))
    return found


def field(lines):
    """Lines as a field's value, one a continuation line each, after the field's name."""
    return "".join(f"\n {line}" for line in lines)


def relations(lines):
    """Packages as Debian writes a relation field, sorted by name, one a line."""
    # Sorted as their names: the " " after a name comes before whatever a longer name goes on with.
    return field(line + "," for line in sorted(set(lines)))[:-1]


def record(dist, files):
    version, architectures = release(dist, files)
    build = run("dpkg", "--print-architecture").strip()
    info = deb822.BuildInfo()
    info["Format"] = "1.0"
    info["Source"] = "quillmark"
    info["Binary"] = "quillmark"
    info["Architecture"] = architectures
    info["Version"] = version
    sums = checksums(dist, files)
    info["Checksums-Md5"] = sums["md5"]
    info["Checksums-Sha1"] = sums["sha1"]
    info["Checksums-Sha256"] = sums["sha256"]
    info["Build-Origin"] = run("dpkg-vendor", "--query", "Vendor").strip()
    info["Build-Architecture"] = build
    lines = environment()
    info["Build-Archives"] = field(archives())
    info["Installed-Build-Depends"] = relations(installed_build_depends(build))
    pinned = static_built_from()
    if pinned:
        info["Static-Built-From"] = relations(pinned)
    info["Environment"] = field(lines)
    return version, info


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: release/buildinfo.py DIST FILE...")
    dist, files = sys.argv[1], sys.argv[2:]
    try:
        if not os.path.isdir(dist):
            raise Failure(f"{dist} is not a directory")
        for name in files:
            if os.path.basename(name) != name or name in ("", ".", ".."):
                raise Failure(f"{name!r} is not the bare name of a file in {dist}")
            if not os.path.isfile(os.path.join(dist, name)):
                raise Failure(f"{dist} holds no file {name}")
        if len(set(files)) != len(files):
            raise Failure("a file is named twice")
        version, info = record(dist, files)
        name = f"quillmark-{version}.buildinfo"
        with open(os.path.join(dist, name), "w", encoding="utf-8", errors="surrogateescape",
                  newline="\n") as f:
            info.dump(f, text_mode=True)
    except (Failure, OSError) as error:
        sys.exit(f"buildinfo: {error}")
    print(name)


if __name__ == "__main__":
    main()
