#!/usr/bin/python3 -B
# Checks a signed release, as release/publish.py signs it, as its users would, with nothing but
# the public key it ships: gpgv accepts SHA256SUMS.asc and each apt suite's InRelease and
# Release.gpg, and refuses SHA256SUMS.asc once one byte of SHA256SUMS has changed; every file is
# the one SHA256SUMS names; rpm, with the key imported into a database of its own, finds every
# RPM's signature good; and dnf, with the repository written as doc/install.md says, reads it,
# checking its metadata's signature and listing every RPM, and refuses it once one byte of
# repomd.xml has changed. Exits 77 (skipped) when a tool it needs is not installed.
# Usage: release/publish_check.py DIST        (DIST: build/dist, signed)
import glob
import os
import shutil
import subprocess
import sys
import tempfile

import table

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The checks read what other programs print, untranslated.
ENV = {name: value for name, value in os.environ.items() if name != "LANGUAGE"}
ENV["LC_ALL"] = "C"


def fail(message):
    sys.exit(f"publish_check: {message}")


def need(*tools):
    """Ends the check with status 77 when a tool is not installed, naming its Debian package."""
    for tool in tools:
        if shutil.which(tool):
            continue
        rows = table.rows(os.path.join(TOP, "cmake", "packages.txt"))
        package = next((row["package"] for row in rows if tool in row["tools"].split(",")), tool)
        print(f"{tool} is not installed (apt-get install {package})")
        sys.exit(77)


def run(*command, stdin=None):
    """command's status and what it printed, output and errors apart, as text."""
    done = subprocess.run(command, env=ENV, input=stdin, capture_output=True)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


class Check:
    def __init__(self, dist, work):
        self.dist = dist
        self.work = work
        self.key = os.path.join(dist, "quillmark-signing-key.asc")
        self.keyring = os.path.join(dist, "quillmark-signing-key.gpg")

    def verify(self, *arguments):
        """gpgv with the keyring the release ships, and nothing of any user's own: its refusal, or
        None."""
        status, _, errors = run("gpgv", "--keyring", self.keyring, *arguments)
        return errors if status else None

    def keys(self):
        if not os.path.isfile(self.key):
            fail(f"{self.dist} holds no quillmark-signing-key.asc: the release is not signed")
        if not os.path.isfile(self.keyring):
            fail(f"{self.dist} holds no quillmark-signing-key.gpg")
        with open(self.key, "rb") as f:
            armoured = f.read()
        status, _, _ = run("gpg", "--homedir", self.work, "--batch", "--dearmor", "--output",
                           os.path.join(self.work, "dearmored.gpg"), stdin=armoured)
        with open(self.keyring, "rb") as f:
            keyring = f.read()
        dearmored = os.path.join(self.work, "dearmored.gpg")
        if status or not os.path.exists(dearmored) or open(dearmored, "rb").read() != keyring:
            fail("quillmark-signing-key.asc and quillmark-signing-key.gpg are not the same key")

    def sums(self):
        sums = os.path.join(self.dist, "SHA256SUMS")
        refused = self.verify(sums + ".asc", sums)
        if refused is not None:
            fail(f"gpgv refuses SHA256SUMS.asc:{refused}")
        with open(sums, "rb") as f:
            data = bytearray(f.read())
        digits = b"0123456789abcdef"
        if data and data[0] in digits:
            data[0] = digits[(digits.index(data[0]) + 1) % 16]
        changed = os.path.join(self.work, "SHA256SUMS")
        with open(changed, "wb") as f:
            f.write(data)
        if open(sums, "rb").read() == bytes(data):
            fail("the changed copy of SHA256SUMS is the same")
        if self.verify(sums + ".asc", changed) is None:
            fail("gpgv accepts SHA256SUMS.asc for a SHA256SUMS with one byte changed")
        if subprocess.run(["sha256sum", "-c", "--quiet", "SHA256SUMS"], cwd=self.dist, env=ENV).returncode:
            fail("the files are not the ones SHA256SUMS names")
        print("gpgv accepts SHA256SUMS.asc, and refuses it for a SHA256SUMS with one byte changed")

    def apt(self):
        releases = sorted(glob.glob(os.path.join(self.dist, "apt", "dists", "*", "Release")))
        for release in releases:
            suite = os.path.dirname(release)
            for refused, name in ((self.verify(os.path.join(suite, "InRelease")), "InRelease"),
                                  (self.verify(os.path.join(suite, "Release.gpg"), release), "Release.gpg")):
                if refused is not None:
                    fail(f"gpgv refuses {suite}/{name}:{refused}")
        if not releases:
            fail(f"{self.dist}/apt holds no suite")
        print(f"gpgv accepts the InRelease and Release.gpg of {len(releases)} apt suites")

    def rpms(self):
        database = os.path.join(self.work, "rpmdb")
        status, _, errors = run("rpmkeys", "--dbpath", database, "--import", self.key)
        if status:
            fail(f"rpmkeys cannot import quillmark-signing-key.asc: {errors}")
        rpms = sorted(glob.glob(os.path.join(self.dist, "*.rpm"))) + sorted(
            glob.glob(os.path.join(self.dist, "rpm", "*.rpm")))
        if not rpms:
            fail(f"{self.dist} holds no RPM")
        for rpm in rpms:
            status, report, errors = run("rpmkeys", "--dbpath", database, "-K", rpm)
            # rpm says "digests OK" alone of a package that carries no signature.
            if status or "signatures OK" not in report:
                fail(f"rpm refuses {rpm}: {report}{errors}")
        print(f"rpm accepts the signature of each RPM, in the release and in its repository: {len(rpms)} files")

    def query(self, release, repository):
        """What dnf, as a user of an RPM distribution would have it, with a root, a cache and a
        configuration of its own, lists of the repository as doc/install.md says to write it,
        RELEASE its address: its status, listing and errors."""
        dnf = os.path.join(self.work, "dnf")
        for folder in ("root", "cache"):
            shutil.rmtree(os.path.join(dnf, folder), ignore_errors=True)
        os.makedirs(os.path.join(dnf, "repos"), exist_ok=True)
        with open(os.path.join(dnf, "dnf.conf"), "w", encoding="utf-8") as f:
            f.write("[main]\n")
        with open(os.path.join(dnf, "repos", "quillmark.repo"), "w", encoding="utf-8") as f:
            f.write(repository.replace("RELEASE", f"file://{release}") + "\n")
        return run("dnf", "--assumeyes", "--quiet", "--config", os.path.join(dnf, "dnf.conf"), "--installroot",
                   os.path.join(dnf, "root"), "--releasever", "1", "--setopt", f"reposdir={dnf}/repos",
                   "--setopt", f"cachedir={dnf}/cache", "repoquery", "--repo", "quillmark", "--queryformat",
                   "%{name}-%{version}-%{release}.%{arch}.rpm\n")

    def dnf(self):
        page = os.path.join(TOP, "doc", "install.md")
        repository = ini_blocks(page)
        if not repository:
            fail(f"{page} has no ini block for the RPM repository")
        status, listing, errors = self.query(self.dist, repository)
        if status:
            fail(f"dnf refuses the RPM repository:{errors}")
        listed = sorted(line for line in listing.splitlines() if line)
        wanted = sorted(os.path.basename(rpm) for rpm in glob.glob(os.path.join(self.dist, "rpm", "*.rpm")))
        if listed != wanted:
            fail("dnf lists:\n" + "\n".join(listed) + "\nnot:\n" + "\n".join(wanted))
        changed = os.path.join(self.work, "changed")
        shutil.copytree(os.path.join(self.dist, "rpm"), os.path.join(changed, "rpm"), symlinks=True)
        shutil.copy2(self.key, changed)
        repomd = os.path.join(changed, "rpm", "repodata", "repomd.xml")
        with open(repomd, encoding="utf-8") as f:
            text = f.read()
        with open(repomd, "w", encoding="utf-8") as f:
            f.write(text.replace("<revision>", "<revision>1", 1))
        if self.query(changed, repository)[0] == 0:
            fail("dnf reads an RPM repository whose repomd.xml has changed")
        print("dnf reads the RPM repository as doc/install.md sets it up, checking its signed metadata, and")
        print("refuses it once repomd.xml has changed")


def ini_blocks(page):
    """The lines of the page's ini code blocks."""
    lines, inside = [], False
    with open(page, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line == "```ini":
                inside = True
            elif line.startswith("```"):
                inside = False
            elif inside:
                lines.append(line)
    return "\n".join(lines)


def main(dist):
    need("gpg", "gpgv", "rpmkeys", "dnf", "sha256sum")
    with tempfile.TemporaryDirectory() as work:
        check = Check(os.path.realpath(dist), work)
        check.keys()
        check.sums()
        check.apt()
        check.rpms()
        check.dnf()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: release/publish_check.py DIST")
    main(sys.argv[1])
