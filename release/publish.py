#!/usr/bin/python3 -B
# Publishes the release in build/dist, as the last step of release/release.py, or alone on a
# release made before: `release/publish.py [DIST]`. Writes the record of the release's build,
# quillmark-<version>.buildinfo (release/buildinfo.py); the release's bill of materials,
# quillmark-<version>.spdx.json (release/sbom.py); SHA256SUMS over the release's files and them,
# by bare name; an apt repository in apt/ (dists/ and pool/) holding every .deb for each Debian
# release that cmake/targets.txt gives its architecture, indexed by apt-ftparchive; and an RPM
# repository in rpm/ holding every binary RPM, indexed by createrepo_c. Every time in them is
# SOURCE_DATE_EPOCH (release/source_date.py), as in the packages, so the same commit gives the
# same bytes. What an earlier run wrote is removed first, so that a second run writes it again.
#
# Given QUILLMARK_SIGNING_KEY, the fingerprint of an OpenPGP key in GnuPG's home (GNUPGHOME, as
# gpg reads it), it first signs every RPM, then writes SHA256SUMS.asc, the apt repository's
# InRelease and Release.gpg, the RPM repository's repomd.xml.asc, and the public key as
# quillmark-signing-key.asc and .gpg. Without one the release is unsigned, and it says so.
import email.utils
import glob
import hashlib
import os
import re
import shutil
import subprocess
import sys

import release_files
import source_date
import table

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
POOL = "pool/main/q/quillmark"


def fail(message):
    sys.exit(f"publish: {message}")


class Publisher:
    def __init__(self, dist):
        self.dist = dist
        self.env = source_date.environment(TOP)
        self.epoch = self.env.get("SOURCE_DATE_EPOCH", "")
        if not re.fullmatch(r"[0-9]+", self.epoch):
            fail(f"{TOP} gives no SOURCE_DATE_EPOCH")
        self.key = os.environ.get("QUILLMARK_SIGNING_KEY", "")
        self.gpg = None

    def run(self, *command, cwd=None):
        """Runs command, in the C locale; what it prints to its output, as bytes."""
        done = subprocess.run(command, cwd=cwd, env=self.env, stdout=subprocess.PIPE)
        if done.returncode != 0:
            fail(" ".join(command) + " failed")
        return done.stdout

    def path(self, *names):
        return os.path.join(self.dist, *names)

    def release_files(self):
        """What the release made: every file but what this script writes, as BUILDING.md's table
        of files names it, which goes first."""
        for pattern in release_files.globs("publish") + release_files.globs("signing"):
            for path in glob.glob(self.path(pattern.rstrip("/"))):
                if os.path.isdir(path) and not os.path.islink(path):
                    shutil.rmtree(path)
                else:
                    os.remove(path)
        names = sorted(name for name in os.listdir(self.dist) if os.path.isfile(self.path(name)))
        if not names:
            fail(f"{self.dist} holds no release")
        return names

    def sign_rpms(self, names):
        if not re.fullmatch(r"[0-9A-Fa-f]+", self.key):
            fail("QUILLMARK_SIGNING_KEY must be a key's fingerprint, in hex")
        program = shutil.which("gpg")
        if not program:
            fail("signing takes gpg (apt-get install gnupg)")
        self.gpg = [program, "--batch", "--no-tty", "--yes", "--local-user", self.key]
        self.run(*self.gpg, "--list-secret-keys", self.key)
        for name in names:
            if name.endswith(".rpm"):
                # Debian's rpm names a gpg2 that Debian does not ship.
                self.run("rpmsign", "--define", f"__gpg {program}", "--define", f"_gpg_name {self.key}",
                         "--addsign", self.path(name))

    def written(self, script, *arguments):
        """The name of the file that the room's script writes, as it prints it."""
        return self.run(os.path.join(HERE, script), *arguments).decode("utf-8").strip()

    def sums(self, names):
        """SHA256SUMS, in sha256sum's own format, by bare name, as the files are downloaded."""
        lines = []
        for name in names:
            with open(self.path(name), "rb") as f:
                lines.append(f"{hashlib.sha256(f.read()).hexdigest()}  {name}\n")
        with open(self.path("SHA256SUMS"), "w", encoding="utf-8") as f:
            f.write("".join(lines))
        return "".join(lines)

    def suites(self, names):
        """The architectures of each suite, by the codename of each Debian release that
        cmake/targets.txt gives the architecture of a .deb; each .deb linked into the pool."""
        targets = table.rows(os.path.join(TOP, "cmake", "targets.txt"))
        releases = table.rows(os.path.join(TOP, "cmake", "debian-releases.txt"))
        os.makedirs(self.path("apt", POOL))
        suites = {}
        for name in names:
            if not re.fullmatch(r"quillmark_.*\.deb", name):
                continue
            link(self.path(name), self.path("apt", POOL, name))
            architecture = self.run("dpkg-deb", "-f", self.path(name), "Architecture").decode("utf-8").strip()
            target = next((row for row in targets if row["debian"] == architecture), None)
            if target is None:
                fail(f"{name} is for {architecture}, which cmake/targets.txt lacks")
            for number in target["debian-releases"].split(","):
                debian = next((row for row in releases if row["release"] == number), None)
                if debian is None:
                    fail(f"cmake/debian-releases.txt has no Debian {number}")
                suites.setdefault(debian["codename"], []).append(architecture)
        return suites

    def apt(self, names):
        """The apt repository: one pool, and for each Debian release the Packages of each
        architecture it has, and a Release that lists them."""
        # apt-ftparchive dates a Release with the time it runs: give it SOURCE_DATE_EPOCH instead.
        date = email.utils.formatdate(int(self.epoch), usegmt=True).replace(" GMT", " UTC")
        for suite, architectures in self.suites(names).items():
            architectures.sort()
            for architecture in architectures:
                index = self.path("apt", "dists", suite, "main", f"binary-{architecture}")
                os.makedirs(index, exist_ok=True)
                packages = self.run("apt-ftparchive", "--arch", architecture, "packages", "pool",
                                    cwd=self.path("apt"))
                if f"Architecture: {architecture}\n".encode() not in packages:
                    fail(f"no package for {architecture} in {POOL}")
                with open(os.path.join(index, "Packages"), "wb") as f:
                    f.write(packages)
                self.run("gzip", "-9nkf", os.path.join(index, "Packages"))
            options = {"Date": date, "Origin": "quillmark", "Label": "quillmark", "Suite": suite,
                       "Codename": suite, "Architectures": " ".join(architectures), "Components": "main",
                       "Description": f"quillmark for Debian {suite}"}
            command = ["apt-ftparchive"]
            for field, value in options.items():
                command += ["-o", f"APT::FTPArchive::Release::{field}={value}"]
            folder = self.path("apt", "dists", suite)
            release = self.run(*command, "release", ".", cwd=folder)
            with open(os.path.join(folder, "Release"), "wb") as f:
                f.write(release)
            if self.gpg:
                self.run(*self.gpg, "--clearsign", "-o", os.path.join(folder, "InRelease"),
                         os.path.join(folder, "Release"))
                self.run(*self.gpg, "--armor", "--detach-sign", "-o", os.path.join(folder, "Release.gpg"),
                         os.path.join(folder, "Release"))

    def rpm(self, names):
        """The RPM repository. Its metadata records each package's file time: that is
        SOURCE_DATE_EPOCH too, and the repository's own revision and times are."""
        # dnf installs from it: the source RPM is beside it, not in it.
        rpms = [name for name in names if name.endswith(".rpm") and not name.endswith(".src.rpm")]
        if not rpms:
            return
        os.makedirs(self.path("rpm"))
        epoch = int(self.epoch)
        for name in rpms:
            link(self.path(name), self.path("rpm", name))
            os.utime(self.path("rpm", name), (epoch, epoch), follow_symlinks=False)
        self.run("createrepo_c", "--quiet", "--no-database", "--revision", self.epoch,
                 "--set-timestamp-to-revision", self.path("rpm"))
        if self.gpg:
            repomd = self.path("rpm", "repodata", "repomd.xml")
            self.run(*self.gpg, "--armor", "--detach-sign", "-o", repomd + ".asc", repomd)

    def publish(self):
        names = self.release_files()
        if self.key:
            self.sign_rpms(names)
        else:
            print("publish: the release is unsigned (QUILLMARK_SIGNING_KEY names no key)", flush=True)
        # The record of the build and the bill of materials, of the files as they are published:
        # the RPMs signed.
        names = sorted(names + [self.written("buildinfo.py", self.dist, *names)])
        names = sorted(names + [self.written("sbom.py", self.dist, os.path.join(TOP, "build"), *names)])
        sums = self.sums(names)
        self.apt(names)
        self.rpm(names)
        if self.gpg:
            self.run(*self.gpg, "--armor", "--detach-sign", "-o", self.path("SHA256SUMS.asc"),
                     self.path("SHA256SUMS"))
            # The public key, armoured for dnf and rpm, and as the keyring that gpgv and apt read.
            self.run(*self.gpg, "--armor", "--export", "-o", self.path("quillmark-signing-key.asc"), self.key)
            self.run(*self.gpg, "--export", "-o", self.path("quillmark-signing-key.gpg"), self.key)
            print(f"publish: signed with {self.key}")
        print(f"publish: {self.dist} holds\n{sums}", flush=True)


def link(source, target):
    """target, the same file as source: a hard link, or a copy where the file system has none."""
    try:
        os.link(source, target)
    except OSError:
        shutil.copy2(source, target)


if __name__ == "__main__":
    if len(sys.argv) > 2:
        sys.exit("usage: release/publish.py [DIST]")
    Publisher(os.path.abspath(sys.argv[1] if len(sys.argv) == 2 else os.path.join(TOP, "build", "dist"))).publish()
