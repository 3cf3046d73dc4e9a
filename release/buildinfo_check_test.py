#!/usr/bin/python3 -B
# Proves release/buildinfo_check.py on a small release made on the spot, its record written by
# release/buildinfo.py as cmake/publish.cmake runs it, with the files the record leaves out beside
# it: that passes; each copy of it spoilt in one way, or the release's files changed under it,
# fails, and for that reason, as the refusal it prints says. And proves the writer's command line,
# which publishing relies on: it prints the record's bare name alone; it writes the same bytes
# from another folder, path, locale and time zone; it records the environment the build reads,
# quoted as deb-buildinfo(5) says, and nothing else of it; it records each archive of apt's
# sources once, with its InRelease's (or Release's) date in UTC, whatever zone that gives; and
# each way of running it wrongly fails, saying why on standard error, and writes no record.
# Writer and checker read an apt state of the fixture's (APT_CONFIG), not this machine's.
# Usage: release/buildinfo_check_test.py   (QUILLMARK_INPUTS: the fetched pinned inputs)
import glob
import io
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile

try:
    from debian import deb822
except ImportError:
    print("buildinfo_check_test: Python's debian module is not installed (apt-get install python3-debian)",
          file=sys.stderr)
    sys.exit(77)

here = os.path.dirname(os.path.abspath(__file__))
checker = os.path.join(here, "buildinfo_check.py")
writer = os.path.join(here, "buildinfo.py")
NAME = "quillmark-1.0.0.buildinfo"
EPOCH = "1700000000"
FILES = ["quillmark-1.0.0-x86_64-linux-gnu.tar.gz", "quillmark-1.0.0.tar.gz", "quillmark_1.0.0_amd64.deb"]
# Files a release has that its record leaves out, written after it.
LEFT_OUT = ("SHA256SUMS", "SHA256SUMS.asc", "quillmark-signing-key.asc", "quillmark-signing-key.gpg",
            "quillmark-1.0.0.spdx.json")


# The apt state of the fixture: its sources, and what apt last fetched of each suite.
SOURCES = """deb http://deb.debian.org/debian bookworm main
deb http://deb.debian.org/debian bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
deb-src http://deb.debian.org/debian-security bookworm-security main
"""
SIGNED = ("-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA512\n\n{}"
          "-----BEGIN PGP SIGNATURE-----\n\niQ==\n-----END PGP SIGNATURE-----\n")
LISTS = {
    "deb.debian.org_debian_dists_bookworm_InRelease":
        SIGNED.format("Origin: Debian\nCodename: bookworm\nDate: Sat, 11 Jul 2026 10:16:37 UTC\n"),
    # A suite apt has the Release of alone, dated with no zone: UTC, whatever the writer's.
    "deb.debian.org_debian_dists_bookworm-updates_Release":
        "Origin: Debian\nCodename: bookworm-updates\nDate: Sat, 02 Jan 2027 02:19:13 -0000\n",
    # Dated in another zone than UTC, and an InRelease beside an older Release.
    "deb.debian.org_debian-security_dists_bookworm-security_InRelease":
        SIGNED.format("Origin: Debian\nCodename: bookworm-security\nDate: Fri, 01 Jan 2027 23:44:07 +0100\n"),
    "deb.debian.org_debian-security_dists_bookworm-security_Release":
        "Origin: Debian\nCodename: bookworm-security\nDate: Fri, 01 Jan 2021 00:00:00 UTC\n",
}
# Its Build-Archives, each archive and suite once, sorted, dated in UTC.
ARCHIVES = ["http://deb.debian.org/debian bookworm 20260711T101637Z",
            "http://deb.debian.org/debian bookworm-updates 20270102T021913Z",
            "http://deb.debian.org/debian-security bookworm-security 20270101T224407Z"]


def apt_state(folder, sources=SOURCES, lists=None):
    """An apt configuration of its own sources and fetched lists in folder; its path."""
    os.makedirs(os.path.join(folder, "lists"))
    os.makedirs(os.path.join(folder, "sources.list.d"))
    with open(os.path.join(folder, "sources.list"), "w", encoding="utf-8") as f:
        f.write(sources)
    for name, text in (LISTS if lists is None else lists).items():
        with open(os.path.join(folder, "lists", name), "w", encoding="utf-8") as f:
            f.write(text)
    path = os.path.join(folder, "apt.conf")
    with open(path, "w", encoding="utf-8") as f:
        for option, name in (("Dir::Etc::sourcelist", "sources.list"),
                             ("Dir::Etc::sourceparts", "sources.list.d"), ("Dir::State::lists", "lists")):
            f.write(f'{option} "{os.path.join(folder, name)}";\n')
    return path


def write(dist, files, cwd=None, clean=False, **changes):
    """Runs the writer on files of dist, in the environment changed by changes (None: unset);
    clean: in one that holds only the program path, where the pinned inputs are and apt's
    configuration."""
    environment = dict(os.environ, SOURCE_DATE_EPOCH=EPOCH)
    if clean:
        environment = {name: value for name, value in environment.items()
                       if name in ("PATH", "SOURCE_DATE_EPOCH", "QUILLMARK_INPUTS", "APT_CONFIG")}
    for name, value in changes.items():
        if value is None:
            environment.pop(name, None)
        else:
            environment[name] = value
    return subprocess.run([writer, dist, *files], capture_output=True, text=True, env=environment, cwd=cwd)


def make_files(dist):
    with open(os.path.join(dist, "quillmark-1.0.0.tar.gz"), "wb") as f:
        f.write(b"the sources\n")
    package = os.path.join(dist, "package")
    os.makedirs(os.path.join(package, "DEBIAN"))
    # dpkg-deb takes a control folder of mode 0755 to 0775 alone, which the umask may not give.
    os.chmod(os.path.join(package, "DEBIAN"), 0o755)
    with open(os.path.join(package, "DEBIAN", "control"), "w", encoding="utf-8") as f:
        f.write("Package: quillmark\nVersion: 1.0.0\nArchitecture: amd64\n"
                "Maintainer: quillmark <quillmark@example.org>\nDescription: the fixture\n")
    subprocess.run(["dpkg-deb", "--root-owner-group", "--build", package,
                    os.path.join(dist, "quillmark_1.0.0_amd64.deb")], check=True, capture_output=True)
    shutil.rmtree(package)
    with tarfile.open(os.path.join(dist, "quillmark-1.0.0-x86_64-linux-gnu.tar.gz"), "w:gz") as archive:
        member = tarfile.TarInfo("quillmark-1.0.0-x86_64-linux-gnu/quillmark")
        member.size = 4
        archive.addfile(member, io.BytesIO(b"prog"))


def make_release(dist):
    """The release's files in dist, its record written beside them; what the writer printed."""
    make_files(dist)
    written = write(dist, FILES)
    # The record is of a machine that can make the whole release: elsewhere there is none to check.
    if written.returncode != 0 and "is not installed" in written.stderr:
        print(written.stderr, end="")
        sys.exit(77)
    if written.returncode != 0:
        sys.exit(f"buildinfo_check_test: release/buildinfo.py failed:\n{written.stderr}")
    for name in LEFT_OUT:
        with open(os.path.join(dist, name), "w", encoding="utf-8") as f:
            f.write(f"{name}\n")
    return written.stdout


def read(path):
    with open(path, "rb") as f:
        return f.read()


def replace(pattern, by):
    """A spoiler that replaces pattern's first match in the record, which it must have."""
    def spoil(text, dist):
        spoilt, count = re.subn(pattern, by, text, count=1, flags=re.MULTILINE)
        assert count == 1, f"the record has no {pattern!r}"
        return spoilt
    return spoil


def in_dist(change):
    def spoil(text, dist):
        change(dist)
        return text
    return spoil


def append(path, data):
    with open(path, "ab") as f:
        f.write(data)


# Each case: its name, what it does to the record (and the release's folder), and what the
# refusal must say.
CASES = [
    ("a line that is no field", replace(r"^Build-Origin: ", "Build-Origin "), "is neither a field nor"),
    ("two paragraphs", replace(r"^Build-Origin:", "\nBuild-Origin:"), "holds 2 paragraphs"),
    ("another format", replace(r"^Format: 1\.0$", "Format: 2.0"), "its Format is '2.0'"),
    ("no Build-Architecture", replace(r"^Build-Architecture: .*\n", ""), "it has no Build-Architecture"),
    ("no source in Architecture", replace(r"^Architecture: .*$", "Architecture: amd64"), "lacks source"),
    ("a wrong SHA-256", replace(r"^ [0-9a-f]{64} (\d+ quillmark_1\.0\.0_amd64\.deb)$", " " + "0" * 64 + r" \1"),
     "quillmark_1.0.0_amd64.deb's sha256 is"),
    ("a wrong size", replace(r"^ ([0-9a-f]{32}) \d+ quillmark-1\.0\.0\.tar\.gz$", r" \1 1 quillmark-1.0.0.tar.gz"),
     "Checksums-Md5: quillmark-1.0.0.tar.gz is 12 bytes, not 1"),
    ("a file of the release changed after it was written",
     in_dist(lambda dist: append(os.path.join(dist, "quillmark_1.0.0_amd64.deb"), b"more")),
     "quillmark_1.0.0_amd64.deb's md5 is"),
    ("a file of the release it does not record",
     in_dist(lambda dist: append(os.path.join(dist, "quillmark-1.0.0-1.x86_64.rpm"), b"")),
     "Checksums-Sha1 lacks quillmark-1.0.0-1.x86_64.rpm"),
    ("a file the release lacks",
     in_dist(lambda dist: os.remove(os.path.join(dist, "quillmark-1.0.0-x86_64-linux-gnu.tar.gz"))),
     "names quillmark-1.0.0-x86_64-linux-gnu.tar.gz, which is not"),
    ("SHA256SUMS, written after it, recorded",
     replace(r"^Checksums-Sha256:$", "Checksums-Sha256:\n " + "0" * 64 + " 11 SHA256SUMS"),
     "Checksums-Sha256 names SHA256SUMS, which is not"),
    ("a Version no source archive has", replace(r"^Version: .*$", "Version: 1.0.1"), "its Version '1.0.1' is not"),
    *[(f"{tool} at another version than the one installed",
       replace(rf"^ {re.escape(tool)} \(= [^)]+\)", f" {tool} (= 0.0-fixture)"),
       f"gives {tool} 0.0-fixture;")
      for tool in ("g++", "binutils", "cmake", "dpkg-dev", "git", "dnf", "g++-aarch64-linux-gnu")],
    ("git, which makes the source archive, left out", replace(r"^ git \(= [^)]+\),\n", ""),
     "gives git no version;"),
    ("dpkg-dev for another architecture than this machine's", replace(r"^ dpkg-dev ", " dpkg-dev:s390x "),
     "gives dpkg-dev no version;"),
    ("a package without its exact version", replace(r"^ cmake \(= [^)]+\)", " cmake (>= 3.25)"),
     "gives cmake no exact version"),
    ("two packages on a line", replace(r"^ (binutils \(= [^)]+\)),\n ", r" \1, "), "other than one package a line"),
    ("packages out of order", replace(r"^ (cmake \(= [^)]+\),\n)(.*\n)", r" \2 \1"), "is not sorted"),
    ("a dependency left out", replace(r"^ libarchive13 \(= [^)]+\),\n", ""),
     "depends on libarchive13, which Installed-Build-Depends lacks"),
    ("a package not installed here",
     replace(r"^Installed-Build-Depends:\n", "Installed-Build-Depends:\n a0-none (= 1),\n"),
     "names a0-none, which is not installed here"),
    ("a pinned input left out", replace(r"^ glibc-source \(= [^)]+\),\n", ""),
     "Static-Built-From lacks glibc-source (= "),
    ("no Build-Archives", replace(r"^Build-Archives:\n( .*\n)+", ""), "it has no Build-Archives"),
    ("an archive's date as its InRelease gives it",
     replace(r" 20270101T224407Z$", " Fri, 01 Jan 2027 23:44:07 +0100"), "holds other than \"<URI> <suite>"),
    ("an archive's date of another form", replace(r" 20270101T224407Z$", " 2027-01-01T22:44:07Z"),
     "holds other than \"<URI> <suite>"),
    ("an archive's date that is no time", replace(r" 20270101T224407Z$", " 20271301T224407Z"),
     "the date 20271301T224407Z, which is no time"),
    ("an archive's date another than its InRelease's", replace(r" 20270101T224407Z$", " 20270101T234407Z"),
     "gives http://deb.debian.org/debian-security bookworm-security the date 20270101T234407Z; "
     "its InRelease here is of 20270101T224407Z"),
    ("an archive's date that of an older Release beside its InRelease",
     replace(r" 20270101T224407Z$", " 20210101T000000Z"), "its InRelease here is of 20270101T224407Z"),
    ("an archive of apt's sources left out", replace(r"^ http://deb.debian.org/debian-security .*\n", ""),
     "Build-Archives lacks http://deb.debian.org/debian-security bookworm-security, one of"),
    ("an archive that apt's sources lack",
     replace(r"^( http://deb.debian.org/debian-security )", r" http://deb.debian.org/debian-ports sid 20270101T000000Z\n\1"),
     "names http://deb.debian.org/debian-ports sid, which is not among"),
    ("archives out of order", replace(r"^( http://deb.debian.org/debian bookworm .*\n)( .*\n)", r"\2\1"),
     "Build-Archives is not sorted"),
    ("an archive named twice", replace(r"^( http://deb.debian.org/debian bookworm .*\n)", r"\1\1"),
     "Build-Archives is not sorted, one archive and suite a line"),
    ("a build path", replace(r"^Build-Origin:", "Build-Path: /build/quillmark\nBuild-Origin:"), "has a Build-Path"),
    ("the release's own path", lambda text, dist: text.rstrip("\n") + f'\n QUILLMARK_DIST="{dist}"\n',
     "it holds the path of"),
    ("no SOURCE_DATE_EPOCH", replace(r"^ SOURCE_DATE_EPOCH=.*$", ' TZ="UTC"'), "gives SOURCE_DATE_EPOCH ''"),
    ("a Build-Date of the clock",
     replace(r"^Build-Origin:", "Build-Date: Fri, 01 Jan 2027 12:00:00 +0000\nBuild-Origin:"),
     "is not SOURCE_DATE_EPOCH's, 1700000000"),
]
# Spoilt in no way that matters: the checker takes them.
SOUND = [
    ("the record as written", lambda text, dist: text),
    ("a Build-Date of SOURCE_DATE_EPOCH",
     replace(r"^Build-Origin:", "Build-Date: Tue, 14 Nov 2023 22:13:20 +0000\nBuild-Origin:")),
]


def check(release, spoil, work):
    """Runs the checker on a copy of the release whose record spoil has changed."""
    dist = os.path.join(work, "dist")
    shutil.rmtree(dist, ignore_errors=True)
    shutil.copytree(release, dist)
    path = os.path.join(dist, NAME)
    with open(path, encoding="utf-8") as f:
        text = spoil(f.read(), dist)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return subprocess.run([checker, path, dist], capture_output=True, text=True)


def check_checker(release, work, failures):
    for name, spoil in SOUND:
        result = check(release, spoil, work)
        if result.returncode == 77:
            print(result.stderr, end="")
            sys.exit(77)
        if result.returncode != 0:
            failures.append(f"{name}: the checker refuses it:\n{result.stderr}")
        else:
            print(f"the checker accepts {name}")
    for name, spoil, says in CASES:
        result = check(release, spoil, work)
        if result.returncode != 1:
            failures.append(f"{name}: the checker ended with {result.returncode}, not 1:\n{result.stderr}")
        elif says not in result.stderr:
            failures.append(f"{name}: the checker refused it, but its refusal does not say {says!r}:\n"
                            f"{result.stderr}")
        else:
            print(f"the checker refuses {name}")


def check_same_bytes(release, work, failures):
    """The record of the same files, written from elsewhere, in another locale and time zone."""
    dist = os.path.join(work, "another path", "dist")
    shutil.copytree(release, dist)
    os.remove(os.path.join(dist, NAME))
    result = write(dist, FILES, cwd=work, LC_ALL="fr_FR.UTF-8", LANG="fr_FR.UTF-8", LANGUAGE="fr",
                   TZ="Pacific/Kiritimati", HOME=work, QUILLMARK_UNREAD="1")
    if result.returncode != 0:
        failures.append(f"the writer failed from another path:\n{result.stderr}")
    elif read(os.path.join(dist, NAME)) != read(os.path.join(release, NAME)):
        failures.append("the writer wrote other bytes from another path, locale and time zone")
    else:
        print("the writer writes the same bytes from another path, locale and time zone")


# What the build reads of the environment, each as deb-buildinfo(5) quotes it, its quotes and
# backslashes escaped; and what it does not read, which is left out.
RECORDED = [
    ("CFLAGS", '-O2 -DGREETING="hello, world"', r'CFLAGS="-O2 -DGREETING=\"hello, world\""'),
    ("CPPFLAGS", r"-I\some\path", r'CPPFLAGS="-I\\some\\path"'),
    ("CXX", "g++-12", 'CXX="g++-12"'),
    ("DEB_BUILD_OPTIONS", "nocheck parallel=4", 'DEB_BUILD_OPTIONS="nocheck parallel=4"'),
]
UNRECORDED = {"TZ": "UTC", "HOME": "/home/someone", "CFLAGS_EXTRA": "-g", "LDFLAGSX": "-s", "XCC": "cc"}


def check_environment(release, work, failures):
    dist = os.path.join(work, "environment")
    shutil.copytree(release, dist)
    os.remove(os.path.join(dist, NAME))
    recorded = {name: value for name, value, _ in RECORDED}
    # Set in another order than the record's.
    result = write(dist, FILES, clean=True, **UNRECORDED, **dict(reversed(recorded.items())))
    if result.returncode != 0:
        failures.append(f"the writer failed with an environment to record:\n{result.stderr}")
        return
    with open(os.path.join(dist, NAME), encoding="utf-8") as f:
        info = deb822.BuildInfo(f)
    lines = [line.strip() for line in info["Environment"].strip().split("\n")]
    wanted = [f'SOURCE_DATE_EPOCH="{EPOCH}"', *(line for _, _, line in RECORDED)]
    if lines != wanted:
        failures.append("the record's Environment is\n  " + "\n  ".join(lines) + "\nnot\n  "
                        + "\n  ".join(wanted))
    else:
        print("the writer records the environment the build reads, quoted, and nothing else of it")


def check_archives(release, failures):
    """The record's Build-Archives, as the writer made it from the fixture's apt state."""
    with open(os.path.join(release, NAME), encoding="utf-8") as f:
        info = deb822.BuildInfo(f)
    lines = [line.strip() for line in info.get("Build-Archives", "").strip().split("\n")]
    if lines != ARCHIVES:
        failures.append("the record's Build-Archives is\n  " + "\n  ".join(lines) + "\nnot\n  "
                        + "\n  ".join(ARCHIVES))
    else:
        print("the writer records each archive of apt's sources once, dated in UTC by its InRelease")


def pinned_inputs(work):
    """A folder of the pinned inputs, each a link to the fetched one but the last .deb, another
    file; and that file's name."""
    folder = os.path.join(work, "inputs")
    os.mkdir(folder)
    inputs = os.environ.get("QUILLMARK_INPUTS") or os.path.join(here, "..", "build", "inputs")
    paths = sorted(glob.glob(os.path.join(os.path.abspath(inputs), "*")))
    spoilt = [os.path.basename(path) for path in paths if path.endswith(".deb")][-1]
    for path in paths:
        os.symlink(path, os.path.join(folder, os.path.basename(path)))
    os.remove(os.path.join(folder, spoilt))
    with open(os.path.join(folder, spoilt), "wb") as f:
        f.write(b"not the pinned file\n")
    return folder, spoilt


def check_refusals(release, work, failures):
    """Each way of running the writer wrongly: it fails, says why on standard error alone, and
    writes no record."""
    dist = os.path.join(work, "refusals")
    os.mkdir(dist)
    for name in FILES:
        shutil.copy(os.path.join(release, name), dist)
    shutil.copy(os.path.join(dist, "quillmark-1.0.0.tar.gz"), os.path.join(dist, "quillmark-1.0.1.tar.gz"))
    empty = os.path.join(work, "no inputs")
    os.mkdir(empty)
    spoilt_inputs, spoilt = pinned_inputs(work)
    unfetched = dict(LISTS)
    del unfetched["deb.debian.org_debian_dists_bookworm-updates_Release"]
    undated = dict(LISTS, **{"deb.debian.org_debian_dists_bookworm_InRelease": SIGNED.format("Origin: Debian\n")})
    cases = [
        ("a suite whose InRelease apt has not fetched", FILES,
         {"APT_CONFIG": apt_state(os.path.join(work, "apt unfetched"), lists=unfetched)},
         "apt has fetched no InRelease of http://deb.debian.org/debian bookworm-updates into"),
        ("an InRelease with no Date", FILES,
         {"APT_CONFIG": apt_state(os.path.join(work, "apt undated"), lists=undated)},
         "bookworm_InRelease has the Date '', not a time"),
        ("no apt sources", FILES, {"APT_CONFIG": apt_state(os.path.join(work, "apt of none"), sources="")},
         "apt has no sources"),
        ("no source archive", ["quillmark_1.0.0_amd64.deb"], {}, "holds no source archive"),
        ("two versions' source archives", [*FILES, "quillmark-1.0.1.tar.gz"], {},
         "holds source archives of versions 1.0.0, 1.0.1"),
        ("no SOURCE_DATE_EPOCH", FILES, {"SOURCE_DATE_EPOCH": None}, 'SOURCE_DATE_EPOCH is ""'),
        ("a SOURCE_DATE_EPOCH of other than seconds", FILES, {"SOURCE_DATE_EPOCH": "2023-11-14"},
         'SOURCE_DATE_EPOCH is "2023-11-14"'),
        ("a file the folder lacks", [*FILES, "quillmark-1.0.0-1.x86_64.rpm"], {},
         "holds no file quillmark-1.0.0-1.x86_64.rpm"),
        ("a path, not a bare name", ["../refusals/quillmark-1.0.0.tar.gz"], {}, "is not the bare name"),
        ("a file named twice", [*FILES, "quillmark-1.0.0.tar.gz"], {}, "a file is named twice"),
        ("no file at all", [], {}, "usage: release/buildinfo.py DIST FILE..."),
        ("no pinned inputs", FILES, {"QUILLMARK_INPUTS": empty}, f"pinned inputs are not in {empty}"),
        ("a pinned input that is another file", FILES, {"QUILLMARK_INPUTS": spoilt_inputs},
         f"{spoilt} is not the file cmake/inputs.txt pins"),
        ("a variable the build reads holding a newline", FILES, {"CXXFLAGS": "-O2\n-g"},
         "CXXFLAGS holds a newline"),
    ]
    for name, files, changes, says in cases:
        result = write(dist, files, **changes)
        left = glob.glob(os.path.join(dist, "*.buildinfo"))
        for path in left:
            os.remove(path)
        if result.returncode == 0:
            failures.append(f"{name}: the writer succeeded")
        elif result.stdout:
            failures.append(f"{name}: the writer printed on standard output: {result.stdout!r}")
        elif not result.stderr.startswith(("buildinfo: ", "usage: ")) or says not in result.stderr:
            failures.append(f"{name}: the writer's refusal does not say {says!r}:\n{result.stderr}")
        elif left:
            failures.append(f"{name}: the writer refused, but wrote {os.path.basename(left[0])}")
        else:
            print(f"the writer refuses {name}")


def main():
    with tempfile.TemporaryDirectory() as work:
        os.environ["APT_CONFIG"] = apt_state(os.path.join(work, "apt"))
        release = os.path.join(work, "release")
        os.mkdir(release)
        printed = make_release(release)
        failures = []
        if printed != f"{NAME}\n":
            failures.append(f"the writer printed {printed!r}, not the record's name alone")
        check_archives(release, failures)
        check_checker(release, work, failures)
        check_same_bytes(release, work, failures)
        check_environment(release, work, failures)
        check_refusals(release, work, failures)
    for failure in failures:
        print(f"buildinfo_check_test: {failure}", file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
