#!/usr/bin/python3 -B
# Proves release/publish.py and its check, release/publish_check.py, on a small release made on the
# spot: three .debs, for an architecture of both Debian releases, of Debian 12 alone and of Debian
# 13 alone, a binary and a source RPM, published from a copy of the room whose record of the build
# and bill of materials are stand-ins. Unsigned, each suite has just the architectures
# cmake/targets.txt gives it, its Release is dated SOURCE_DATE_EPOCH, SHA256SUMS sums every file,
# and the RPM repository holds the binary RPM alone; a second run writes the same bytes and drops
# what is not its own; a .deb of an architecture the table lacks is refused. Signed with a key made
# on the spot, the check accepts it, and refuses it once an InRelease, a Release or the shipped
# keyring is spoilt.
# Usage: release/publish_check_test.py
import email.utils
import glob
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
EPOCH = 1700000000
TOOLS = ["dpkg-deb", "rpmbuild", "apt-ftparchive", "createrepo_c", "gpg", "gpgv", "rpmkeys", "dnf"]
STAND_IN = """#!/usr/bin/python3
import os, sys
name = "quillmark-1.0.0.{suffix}"
with open(os.path.join(sys.argv[1], name), "w") as f:
    f.write("stands in for the {suffix} of " + " ".join(sys.argv[{first}:]) + "\\n")
print(name)
"""
SPEC = """Name: quillmark
Version: 1.0.0
Release: 1
Summary: the fixture
License: MIT
%description
the fixture
%files
"""
failures = []


def room(work):
    """A copy of the room and the tables it reads, with stand-ins for the record and the bill."""
    top = os.path.join(work, "top")
    for path in ("BUILDING.md", "cmake/targets.txt", "cmake/debian-releases.txt", "cmake/packages.txt",
                 "doc/install.md"):
        os.makedirs(os.path.dirname(os.path.join(top, path)), exist_ok=True)
        shutil.copy(os.path.join(TOP, path), os.path.join(top, path))
    os.makedirs(os.path.join(top, "release"))
    for name in ("publish.py", "publish_check.py", "release_files.py", "table.py", "source_date.py"):
        shutil.copy(os.path.join(HERE, name), os.path.join(top, "release", name))
    for script, suffix, first in (("buildinfo.py", "buildinfo", 2), ("sbom.py", "spdx.json", 3)):
        path = os.path.join(top, "release", script)
        with open(path, "w", encoding="utf-8") as f:
            f.write(STAND_IN.format(suffix=suffix, first=first))
        os.chmod(path, 0o755)
    return top


def make_release(dist, work, architectures=("amd64", "mips64el", "riscv64")):
    os.makedirs(dist)
    for architecture in architectures:
        package = os.path.join(work, "deb")
        os.makedirs(os.path.join(package, "DEBIAN"))
        # dpkg-deb takes a control folder of mode 0755 to 0775 alone, which the umask may not give.
        os.chmod(os.path.join(package, "DEBIAN"), 0o755)
        with open(os.path.join(package, "DEBIAN", "control"), "w", encoding="utf-8") as f:
            f.write(f"Package: quillmark\nVersion: 1.0.0\nArchitecture: {architecture}\n"
                    "Maintainer: quillmark <quillmark@example.org>\nDescription: the fixture\n")
        subprocess.run(["dpkg-deb", "--root-owner-group", "--build", package,
                        os.path.join(dist, f"quillmark_1.0.0_{architecture}.deb")], check=True, capture_output=True)
        shutil.rmtree(package)
    rpmbuild = os.path.join(work, "rpmbuild")
    os.makedirs(os.path.join(rpmbuild, "SPECS"), exist_ok=True)
    spec = os.path.join(rpmbuild, "SPECS", "quillmark.spec")
    with open(spec, "w", encoding="utf-8") as f:
        f.write(SPEC)
    subprocess.run(["rpmbuild", "-ba", "--target", "x86_64", "--define", f"_topdir {rpmbuild}",
                    "--define", f"_rpmdir {dist}", "--define", f"_srcrpmdir {dist}",
                    "--define", "_build_name_fmt %%{NAME}-%%{VERSION}-%%{RELEASE}.%%{ARCH}.rpm", spec],
                   check=True, capture_output=True)


def publish(top, dist, env):
    return subprocess.run([os.path.join(top, "release", "publish.py"), dist], env=env, capture_output=True,
                          text=True)


def contents(dist):
    """Every file under dist, by its path there, with its bytes."""
    found = {}
    for folder, _, names in os.walk(dist):
        for name in names:
            with open(os.path.join(folder, name), "rb") as f:
                found[os.path.relpath(os.path.join(folder, name), dist)] = f.read()
    return found


def expect(condition, failure):
    if not condition:
        failures.append(failure)


def unsigned(top, work, env):
    dist = os.path.join(work, "unsigned")
    make_release(dist, work)
    os.makedirs(os.path.join(dist, "apt", "dists", "sid"))
    done = publish(top, dist, env)
    if done.returncode != 0:
        failures.append(f"publishing the fixture failed:\n{done.stderr}")
        return
    first = contents(dist)
    wanted = {"bookworm": ["amd64", "mips64el"], "trixie": ["amd64", "riscv64"]}
    date = email.utils.formatdate(EPOCH, usegmt=True).replace(" GMT", " UTC")
    for suite, architectures in wanted.items():
        release = first.get(f"apt/dists/{suite}/Release", b"").decode()
        expect(f"Architectures: {' '.join(architectures)}\n" in release,
               f"the {suite} Release does not list just {architectures}:\n{release}")
        expect(f"Date: {date}\n" in release, f"the {suite} Release is not dated {date}:\n{release}")
        made = sorted(map(os.path.basename, glob.glob(os.path.join(dist, "apt", "dists", suite, "main", "*"))))
        expect(made == [f"binary-{a}" for a in architectures], f"the {suite} suite has {made}")
    expect(not os.path.exists(os.path.join(dist, "apt", "dists", "sid")), "an earlier run's suite is left")
    sums = first["SHA256SUMS"].decode().splitlines()
    files = sorted(name for name in os.listdir(dist)
                   if os.path.isfile(os.path.join(dist, name)) and name != "SHA256SUMS")
    expect(sums == [f"{hashlib.sha256(first[name]).hexdigest()}  {name}" for name in files],
           f"SHA256SUMS is not the sums of {files}:\n" + "\n".join(sums))
    rpms = sorted(os.listdir(os.path.join(dist, "rpm")))
    expect(rpms == ["quillmark-1.0.0-1.x86_64.rpm", "repodata"], f"the RPM repository holds {rpms}")
    again = publish(top, dist, env)
    expect(again.returncode == 0 and contents(dist) == first, "a second run does not write the same bytes")


def foreign(top, work, env):
    dist = os.path.join(work, "foreign")
    make_release(dist, work, ("amd64", "sparc64"))
    done = publish(top, dist, env)
    expect(done.returncode == 1 and "is for sparc64, which cmake/targets.txt lacks" in done.stderr,
           f"a .deb for sparc64 is not refused as it should be ({done.returncode}):\n{done.stderr}")


def signed(top, work, env):
    home = os.path.join(work, "gnupg")
    os.mkdir(home, 0o700)
    env = dict(env, GNUPGHOME=home)
    subprocess.run(["gpg", "--batch", "--quiet", "--passphrase", "", "--quick-gen-key", "fixture <f@example.org>",
                    "default", "sign", "1d"], env=env, check=True, capture_output=True)
    listing = subprocess.run(["gpg", "--with-colons", "--list-secret-keys"], env=env, check=True,
                             capture_output=True, text=True).stdout
    key = next(line.split(":")[9] for line in listing.splitlines() if line.startswith("fpr:"))
    dist = os.path.join(work, "signed")
    make_release(dist, work)
    try:
        done = publish(top, dist, dict(env, QUILLMARK_SIGNING_KEY=key))
        if done.returncode != 0:
            failures.append(f"publishing the fixture signed failed:\n{done.stderr}")
            return
        check = [os.path.join(top, "release", "publish_check.py"), dist]
        done = subprocess.run(check, env=env, capture_output=True, text=True)
        expect(done.returncode == 0, f"the check refuses the signed fixture:\n{done.stderr}")
        spoilt = [
            ("an InRelease changed after signing", "apt/dists/trixie/InRelease", b"Codename: trixie",
             b"Codename: sid", "trixie/InRelease:"),
            ("a Release changed after signing", "apt/dists/trixie/Release", b"Codename: trixie",
             b"Codename: sid", "trixie/Release.gpg:"),
            ("a keyring of no key", "quillmark-signing-key.gpg", b"", b"spoilt", "are not the same key"),
        ]
        for name, path, old, new, says in spoilt:
            path = os.path.join(dist, path)
            with open(path, "rb") as f:
                kept = f.read()
            with open(path, "wb") as f:
                f.write(kept.replace(old, new, 1) if old else kept + new)
            done = subprocess.run(check, env=env, capture_output=True, text=True)
            expect(done.returncode == 1 and says in done.stderr,
                   f"the check does not refuse {name} saying {says!r} ({done.returncode}):\n{done.stderr}")
            with open(path, "wb") as f:
                f.write(kept)
    finally:
        subprocess.run(["gpgconf", "--kill", "all"], env=env)


def main():
    missing = [tool for tool in TOOLS if not shutil.which(tool)]
    if missing:
        print(f"{' '.join(missing)} not installed")
        sys.exit(77)
    with tempfile.TemporaryDirectory(dir="/tmp") as work:
        top = room(work)
        env = dict(os.environ, SOURCE_DATE_EPOCH=str(EPOCH), LC_ALL="C")
        env.pop("QUILLMARK_SIGNING_KEY", None)
        unsigned(top, work, env)
        foreign(top, work, env)
        signed(top, work, env)
    for failure in failures:
        print(f"publish_check_test: {failure}", file=sys.stderr)
    if not failures:
        print("publish.py writes the fixture's suites, dates, sums and RPM repository, the same bytes twice, "
              "refuses a foreign .deb, and publish_check.py accepts it signed and refuses it spoilt")
    sys.exit(1 if failures else 0)


main()
