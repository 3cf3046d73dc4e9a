#!/usr/bin/python3 -B
# Proves release/installed_size.py, by tables of cases:
#   Counting    the size it counts of a package's data tar is the Installed-Size dpkg-gencontrol
#               computes for the same files laid out on disk: files of sizes about 1 KiB,
#               symlinks, hardlinks, a pipe, deep directories; each from a tar that lists its
#               directories and from one that only implies them;
#   Rewriting   control.tar.gz of a package cpack 3.25 made (installed_size/control.tar.gz)
#               comes back byte for byte when its control is written back unchanged;
#               on a small .deb of dpkg-deb's whose control.tar.gz is compressed as cpack does it,
#               whose field is wrong and whose control grows past a tar block, it sets the field,
#               and changes nothing else: other members, ar and tar headers, md5sums; and a second
#               run leaves the package as it is;
#   Refusals    a file that is no .deb, a control.tar.gz compressed otherwise than cpack does, a
#               control without the field and a control.tar.xz are refused, the file left as it
#               was.
# Usage: release/installed_size_test.py [Counting|Rewriting|Refusals]   (unittest's arguments;
# exits 77 without dpkg-deb and dpkg-gencontrol)
import gzip
import io
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

from debian.deb822 import Deb822

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "installed_size.py")
sys.path.insert(0, HERE)
import installed_size  # noqa: E402

C_LOCALE = dict(os.environ, LC_ALL="C")
SOURCE_CONTROL = "Source: fixture\nMaintainer: A Maker <maker@example.org>\n\n" \
                 "Package: fixture\nArchitecture: all\nDescription: a fixture\n a fixture\n"
SOURCE_CHANGELOG = "fixture (1.0) unstable; urgency=low\n\n  * A fixture.\n\n" \
                   " -- A Maker <maker@example.org>  Mon, 01 Jan 2024 00:00:00 +0000\n"

# A name, and the tree: (kind, path, argument) of a file of that many bytes, a symlink to that
# target, a hardlink to that file, a pipe, a directory.
TREES = [
    ("nothing but the root", []),
    ("files about 1 KiB", [("file", "usr/empty", 0), ("file", "usr/one", 1), ("file", "usr/kib", 1024),
                           ("file", "usr/more", 1025), ("file", "usr/bin/prog", 22584)]),
    ("symlinks, counted by their targets' lengths", [("file", "usr/a", 10), ("symlink", "usr/short", "a"),
                                                      ("symlink", "usr/long", "x" * 1025)]),
    ("a hardlink, counted once", [("file", "usr/a", 3000), ("hardlink", "usr/b", "usr/a"),
                                  ("hardlink", "usr/lib/c", "usr/a")]),
    ("a pipe", [("pipe", "run/fifo", None)]),
    ("deep and empty directories", [("file", "usr/share/doc/fixture/deep/copyright", 1220),
                                    ("directory", "var/empty", None)]),
]


def make_tree(root, entries):
    for kind, path, argument in entries:
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        if kind == "file":
            with open(full, "wb") as f:
                f.write(b"q" * argument)
        elif kind == "symlink":
            os.symlink(argument, full)
        elif kind == "hardlink":
            os.link(os.path.join(root, argument), full)
        elif kind == "pipe":
            os.mkfifo(full)
        else:
            os.makedirs(full)


def data_tar(root, directories):
    """The tree at ROOT as a gzipped tar of ./-names, as cpack writes one, listing its
    directories, or only those that hold nothing and so cannot be implied."""
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w:gz", format=tarfile.GNU_FORMAT) as tar:
        for top, dirs, files in os.walk(root):
            dirs.sort()
            for name in sorted(dirs) + sorted(files):
                path = os.path.join(top, name)
                if directories or os.path.islink(path) or not os.path.isdir(path) or not os.listdir(path):
                    tar.add(path, "./" + os.path.relpath(path, root), recursive=False)
    return out.getvalue()


def gencontrol_size(root, work):
    """The Installed-Size dpkg-gencontrol computes for the tree at ROOT."""
    for name, text in (("control", SOURCE_CONTROL), ("changelog", SOURCE_CHANGELOG)):
        with open(os.path.join(work, name), "w", encoding="utf-8") as f:
            f.write(text)
    shown = subprocess.run(["dpkg-gencontrol", f"-c{work}/control", f"-l{work}/changelog", f"-P{root}", "-O"],
                           cwd=work, env=C_LOCALE, capture_output=True, check=True).stdout
    return int(Deb822(shown)["Installed-Size"])


def ar_parts(path):
    with open(path, "rb") as f:
        return installed_size.ar_members(f.read(), path)


def control_tar(path):
    return gzip.decompress(dict((installed_size.ar_name(h), b) for h, b in ar_parts(path))["control.tar.gz"])


def tar_members(tar):
    """Each member of the uncompressed TAR: its header's fields but size and checksum, and its data."""
    with tarfile.open(fileobj=io.BytesIO(tar)) as archive:
        return [(m.name, m.mode, m.uid, m.gid, m.uname, m.gname, m.mtime, m.type,
                 archive.extractfile(m).read() if m.isreg() else None) for m in archive]


def cpack_like(deb):
    """Recompresses the control.tar.gz of the .deb at DEB as cpack compresses it."""
    parts = ar_parts(deb)
    for part in parts:
        if installed_size.ar_name(part[0]) == "control.tar.gz":
            part[1] = installed_size.compress(gzip.decompress(part[1]))
    with open(deb, "wb") as f:
        f.write(installed_size.ar_bytes(parts))


def build_deb(work, entries, control, compression="gzip"):
    """A .deb of dpkg-deb's holding ENTRIES, with the control text CONTROL and an md5sums."""
    root = os.path.join(work, "root")
    make_tree(root, entries)
    os.makedirs(os.path.join(root, "DEBIAN"))
    # dpkg-deb takes a control folder of mode 0755 to 0775 alone, which the umask may not give.
    os.chmod(os.path.join(root, "DEBIAN"), 0o755)
    with open(os.path.join(root, "DEBIAN", "control"), "w", encoding="utf-8") as f:
        f.write(control)
    with open(os.path.join(root, "DEBIAN", "md5sums"), "w", encoding="utf-8") as f:
        f.write("0123456789abcdef0123456789abcdef  usr/bin/prog\n")
    deb = os.path.join(work, "fixture.deb")
    subprocess.run(["dpkg-deb", "--root-owner-group", f"-Z{compression}", "--build", root, deb],
                   env=dict(C_LOCALE, SOURCE_DATE_EPOCH="1700000000"), capture_output=True, check=True)
    shutil.rmtree(os.path.join(root, "DEBIAN"))
    return root, deb


def control_text(size, padded_to=None):
    text = f"Package: fixture\nVersion: 1.0\nArchitecture: all\nMaintainer: A Maker <maker@example.org>\n" \
           f"Description: a fixture\n .\nInstalled-Size: {size}\n"
    if padded_to:
        text = text.replace(" .\n", " " + "x" * (padded_to - len(text) + 1) + "\n")
    return text


def run(deb):
    return subprocess.run([SCRIPT, deb], env=C_LOCALE, capture_output=True, text=True)


class Counting(unittest.TestCase):
    def test_trees(self):
        for name, entries in TREES:
            with self.subTest(name), tempfile.TemporaryDirectory() as work:
                root = os.path.join(work, "root")
                os.makedirs(root)
                make_tree(root, entries)
                wanted = gencontrol_size(root, work)
                for directories in (True, False):
                    counted = installed_size.installed_size(data_tar(root, directories))
                    self.assertEqual(counted, wanted, f"{name}, its directories listed: {directories}")


class Rewriting(unittest.TestCase):
    def test_cpack_bytes_repeated(self):
        path = os.path.join(HERE, "installed_size", "control.tar.gz")
        with open(path, "rb") as f:
            packed = f.read()
        tar = gzip.decompress(packed)
        control = installed_size.control_text(tar, path)
        self.assertIn(b"\nInstalled-Size: 57\n", control)
        self.assertEqual(installed_size.compress(installed_size.with_control(tar, control, path)), packed)

    def test_field_alone_changes(self):
        entries = [("file", "usr/bin/prog", 22584), ("file", "usr/share/doc/fixture/copyright", 1220),
                   ("symlink", "usr/bin/alias", "prog")]
        with tempfile.TemporaryDirectory() as work:
            # A control of exactly one tar block with "1", which the true size makes longer, so
            # that the members after it move.
            root, deb = build_deb(work, entries, control_text(1, padded_to=512))
            cpack_like(deb)
            wanted = gencontrol_size(root, work)
            self.assertGreater(wanted, 9)
            before_parts, before_tar = ar_parts(deb), control_tar(deb)

            result = run(deb)
            self.assertEqual(result.returncode, 0, result.stderr)
            shown = subprocess.run(["dpkg-deb", "-f", deb, "Installed-Size"], env=C_LOCALE,
                                   capture_output=True, text=True, check=True).stdout
            self.assertEqual(shown.strip(), str(wanted))

            after_parts, after_tar = ar_parts(deb), control_tar(deb)
            self.assertEqual([h[:48] + h[58:] for h, _ in after_parts], [h[:48] + h[58:] for h, _ in before_parts])
            self.assertEqual([b for h, b in after_parts if not h.startswith(b"control")],
                             [b for h, b in before_parts if not h.startswith(b"control")])
            before, after = tar_members(before_tar), tar_members(after_tar)
            self.assertEqual([m[:-1] for m in after], [m[:-1] for m in before])
            control = control_text(1, padded_to=512).replace("Installed-Size: 1\n", f"Installed-Size: {wanted}\n")
            self.assertGreater(len(control), 512)
            wanted_data = [control.encode() if m[0] == "./control" else m[-1] for m in before]
            self.assertEqual([m[-1] for m in after], wanted_data)

            with open(deb, "rb") as f:
                fixed = f.read()
            result = run(deb)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(deb, "rb") as f:
                self.assertEqual(f.read(), fixed, "a second run changed the package")


class Refusals(unittest.TestCase):
    # A name, how the fixture is made of dpkg-deb's package, and what the refusal says.
    CASES = [
        ("no .deb", "text", "not an ar archive"),
        ("dpkg-deb's own gzip", "gzip", "not compressed as cpack compresses it"),
        ("no Installed-Size field", "no field", "0 Installed-Size fields"),
        ("a control.tar.xz", "xz", "not control.tar.gz and one data.tar"),
    ]

    def test_refusals(self):
        for name, how, says in self.CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as work:
                control = control_text(7)
                if how == "no field":
                    control = control.replace("Installed-Size: 7\n", "")
                _, deb = build_deb(work, [("file", "usr/a", 5)], control, "xz" if how == "xz" else "gzip")
                if how == "no field":
                    cpack_like(deb)
                elif how == "text":
                    with open(deb, "wb") as f:
                        f.write(b"Package: fixture\n")
                with open(deb, "rb") as f:
                    before = f.read()
                result = run(deb)
                self.assertEqual(result.returncode, 1, f"{name}: {result.stderr}")
                self.assertIn(says, result.stderr)
                with open(deb, "rb") as f:
                    self.assertEqual(f.read(), before, f"{name}: the file changed")


if __name__ == "__main__":
    missing = [tool for tool in ("dpkg-deb", "dpkg-gencontrol") if not shutil.which(tool)]
    if missing:
        print(f"installed_size_test: needs {', '.join(missing)} (apt-get install dpkg-dev)", file=sys.stderr)
        sys.exit(77)
    unittest.main()
