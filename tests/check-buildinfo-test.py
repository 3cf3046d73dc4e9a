#!/usr/bin/env python3
# Proves tests/check-buildinfo.py on a small release made on the spot, its record written by
# cmake/buildinfo.cmake as cmake/publish.cmake writes it, with the files the record leaves out
# beside it: that passes; each copy of it spoilt in one way, or the release's files changed under
# it, fails, and for that reason, as the refusal it prints says.
# Usage: tests/check-buildinfo-test.py [CMAKE]   (QUILLMARK_INPUTS: the fetched pinned inputs)
import io
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
checker = os.path.join(here, "check-buildinfo.py")
writer = os.path.join(here, "..", "cmake", "buildinfo.cmake")
NAME = "quillmark-1.0.0.buildinfo"
EPOCH = "1700000000"


def make_release(dist):
    with open(os.path.join(dist, "quillmark-1.0.0.tar.gz"), "wb") as f:
        f.write(b"the sources\n")
    package = os.path.join(dist, "package")
    os.makedirs(os.path.join(package, "DEBIAN"))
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
    cmake = sys.argv[1] if len(sys.argv) > 1 else "cmake"
    written = subprocess.run([cmake, f"-DDIST={dist}", "-P", writer], capture_output=True, text=True,
                             env=dict(os.environ, SOURCE_DATE_EPOCH=EPOCH))
    # The record is of a machine that can make the whole release: elsewhere there is none to check.
    if written.returncode != 0 and "is not installed" in written.stderr:
        print(written.stderr, end="")
        sys.exit(77)
    if written.returncode != 0:
        sys.exit(f"check-buildinfo-test: cmake/buildinfo.cmake failed:\n{written.stderr}")
    # Files a release has that its record leaves out, written after it.
    for name in ("SHA256SUMS", "SHA256SUMS.asc", "quillmark-signing-key.asc", "quillmark-signing-key.gpg",
                 "quillmark-1.0.0.spdx.json"):
        with open(os.path.join(dist, name), "w", encoding="utf-8") as f:
            f.write(f"{name}\n")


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
       f"gives {tool} 0.0-fixture;") for tool in ("g++", "binutils", "cmake", "dpkg-dev", "g++-aarch64-linux-gnu")],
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
    return subprocess.run([sys.executable, checker, path, dist], capture_output=True, text=True)


def main():
    with tempfile.TemporaryDirectory() as work:
        release = os.path.join(work, "release")
        os.mkdir(release)
        make_release(release)
        failures = []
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
    for failure in failures:
        print(f"check-buildinfo-test: {failure}", file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
