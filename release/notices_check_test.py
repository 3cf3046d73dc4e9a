#!/usr/bin/python3 -B
# Proves release/notices.py and its check, release/notices_check.sh, on a small link made on the
# spot under a build path with letters outside ASCII ("Téléchargements/ビルド"): its C library
# from a sysroot there, extracted from a libc6-dev made here or built here from glibc's source,
# and GCC's own files, which this machine's packages ship. The notices written for it name what
# the link took and pass the check; each copy of them spoilt in one way fails the check; and
# each link that the notices must not be written for is refused, for its reason.
# Usage: release/notices_check_test.py (exits 77 where GCC 12's libraries or python3-debian,
# which notices.py reads Debian's fields with, are not installed)
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
writer = os.path.join(here, "notices.py")
checker = os.path.join(here, "notices_check.sh")
environment = dict(os.environ, LC_ALL="C")
environment.pop("LANGUAGE", None)

GLIBC = "2.36-9+test1"
MAINTAINER = "GNU Libc Maintainers <debian-glibc@lists.debian.org>"
# Not ASCII, and one byte that is not UTF-8 at all: the notices are to hold it as it is.
COPYRIGHT = ("The GNU C Library, as the sysroot's libc6-dev ships it.\n"
             "Copyright © the glibc authors; translations by Zoë and Jürgen.\n").encode() + \
    b"A byte from an old file: \xe9.\n" + \
    b"On Debian systems the LGPL is in /usr/share/common-licenses/LGPL-2.1.\n"
MAP = """Archive member included to satisfy reference by file (symbol)

{sysroot}/usr/lib/libc.a(printf.o)
                              CMakeFiles/quillmark-static.dir/src/main.cpp.o (printf)
{libstdc++.a}(ios_init.o)
                              CMakeFiles/quillmark-static.dir/src/main.cpp.o (std::ios_base::Init::Init())
{libgcc.a}(_udivti3.o)        {libstdc++.a}(ios_init.o) (__udivti3)

Discarded input sections

 .text          0x0000000000000000        0x0 {sysroot}/usr/lib/crt1.o
 .note.GNU-stack
                0x0000000000000000        0x0 CMakeFiles/quillmark-static.dir/src/main.cpp.o

Memory Configuration

Name             Origin             Length             Attributes
*default*        0x0000000000000000 0xffffffffffffffff

Linker script and memory map

LOAD {sysroot}/usr/lib/crt1.o
LOAD {sysroot}/usr/lib/crti.o
LOAD {crtbeginT.o}
LOAD CMakeFiles/quillmark-static.dir/src/main.cpp.o
LOAD {sysroot}/usr/lib/libm.a
LOAD {libstdc++.a}
LOAD {libgcc.a}
LOAD {sysroot}/usr/lib/libc.a
LOAD {sysroot}/usr/lib/crtn.o
 *(.text.unlikely .text.*_unlikely .text.unlikely.*); [!provide] PROVIDE (__executable_start = .)
"""
SYSROOT_NAMES = "crt1.o crti.o crtn.o libc.a"

failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


def run(command, **options):
    return subprocess.run(command, env=dict(environment, **options.pop("env", {})),
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **options)


def gcc_files():
    """GCC 12's files that a static link takes, where this machine's packages have them."""
    listed = run(["dpkg-query", "--listfiles", "libstdc++-12-dev", "libgcc-12-dev"])
    files = {}
    for path in listed.stdout.decode().split("\n"):
        if os.path.basename(path) in ("libstdc++.a", "libgcc.a", "crtbeginT.o"):
            files.setdefault(os.path.basename(path), path)
    if listed.returncode != 0 or len(files) < 3:
        print("GCC 12's static libraries are not installed (apt-get install g++-12)")
        sys.exit(77)
    return files


def make_deb(folder, control, files):
    """A .deb of control's fields holding files (path: bytes), made by dpkg-deb."""
    root = tempfile.mkdtemp(dir=folder)
    os.makedirs(os.path.join(root, "DEBIAN"))
    # dpkg-deb takes a control folder of mode 0755 to 0775 alone, which the umask may not give.
    os.chmod(os.path.join(root, "DEBIAN"), 0o755)
    with open(os.path.join(root, "DEBIAN", "control"), "w", encoding="utf-8") as f:
        f.write("".join(f"{key}: {value}\n" for key, value in control.items()))
    for path, data in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "wb") as f:
            f.write(data)
    deb = os.path.join(folder, f"{control['Package']}_{control['Version']}_{control['Architecture']}.deb")
    made = run(["dpkg-deb", "--root-owner-group", "-Zgzip", "--build", root, deb])
    assert made.returncode == 0, made.stdout.decode()
    return deb


class Link:
    """A build folder with a sysroot, the inputs its glibc comes from, and a link map."""

    def __init__(self, top, gcc, architecture, package="libc6-dev"):
        self.build = os.path.join(top, "Téléchargements", "ビルド")
        self.sysroot = os.path.join(self.build, "glibc", GLIBC, architecture)
        self.architecture = architecture
        os.makedirs(os.path.join(self.sysroot, "usr", "lib"))
        for name in SYSROOT_NAMES.split() + ["libm.a"]:
            with open(os.path.join(self.sysroot, "usr", "lib", name), "wb") as f:
                f.write(b"an object\n")
        for package_name in (package, "glibc-source"):
            doc = os.path.join(self.sysroot, "usr", "share", "doc", package_name)
            os.makedirs(doc)
            with open(os.path.join(doc, "copyright"), "wb") as f:
                f.write(COPYRIGHT)
        inputs = os.path.join(self.build, "inputs")
        os.makedirs(inputs)
        self.deb = make_deb(inputs, {"Package": package, "Version": GLIBC, "Architecture": architecture,
                                     "Source": "glibc", "Maintainer": MAINTAINER,
                                     "Description": "GNU C Library: Development Libraries"}, {})
        self.source = make_deb(inputs, {"Package": "glibc-source", "Version": GLIBC, "Architecture": "all",
                                        "Maintainer": MAINTAINER, "Description": "GNU C Library: sources"},
                               {"usr/src/glibc/glibc-2.36.tar.xz": b"the source\n"})
        self.gcc = gcc
        self.notices = os.path.join(self.build, "notices", "THIRD-PARTY-NOTICES.txt")
        self.components = os.path.join(self.build, "notices", "components.txt")
        os.makedirs(os.path.dirname(self.notices))

    def write_map(self, text):
        path = os.path.join(self.build, "notices", "quillmark-static.map")
        text = text.replace("{sysroot}", self.sysroot)
        for name, file in self.gcc.items():
            text = text.replace("{" + name + "}", file)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def write_notices(self, map_text=MAP, sysroot_deb=True, source=True):
        """release/notices.py run on this link, as the build runs it."""
        return run([writer, f"--map={self.write_map(map_text)}", "--version=1.0.0",
                    "--title=quillmark 1.0.0 for a test", f"--output={self.notices}",
                    "--system=linux", f"--components={self.components}", "--holder=Quillmark developers",
                    f"--architecture={self.architecture}", f"--sysroot={self.sysroot}",
                    f"--sysroot-deb={self.deb if sysroot_deb else ''}",
                    f"--glibc-source={self.source if source else ''}", f"--glibc-version={GLIBC}"])

    def check(self, notices, sysroot_deb=True):
        return run([checker, notices, os.path.join(self.build, "notices", "quillmark-static.map")],
                   env={"QUILLMARK_SYSROOT": self.sysroot,
                        "QUILLMARK_SYSROOT_DEB": self.deb if sysroot_deb else "",
                        "QUILLMARK_GLIBC_VERSION": GLIBC})


def read(path):
    with open(path, "rb") as f:
        return f.read()


def dpkg_version(package):
    return run(["dpkg-query", "--show", "--showformat=${Version}", package]).stdout.decode()


def prove_written(link, sysroot_deb):
    """The notices of a good link: what they say, and that the check passes them."""
    kind = "extracted" if sysroot_deb else "built here"
    done = link.write_notices(sysroot_deb=sysroot_deb)
    expect(done.returncode == 0, f"{kind}: notices.py refused a good link: {done.stdout.decode()}")
    if done.returncode != 0:
        return None
    notices = read(link.notices)
    components = read(link.components).decode("utf-8", "surrogateescape").splitlines()
    if sysroot_deb:
        origin = (f"  Debian package libc6-dev {GLIBC} ({link.architecture}), "
                  f"source package glibc {GLIBC}\n")
        component = (f"static|libc6-dev|{GLIBC}|{link.architecture}|Debian's source package glibc "
                     f"{GLIBC}|LGPL-2.1-or-later|{MAINTAINER}|{SYSROOT_NAMES}")
        shown = "/usr/share/doc/libc6-dev/copyright"
    else:
        origin = (f"  built for this program from Debian's source package glibc {GLIBC} with\n"
                  "  Debian's configure options, not by Debian, which has no build of it for this "
                  "architecture\n")
        component = (f"static|glibc|{GLIBC}|{link.architecture}|built by Quillmark developers from "
                     f"Debian's source package glibc {GLIBC}|LGPL-2.1-or-later|Quillmark developers|"
                     f"{SYSROOT_NAMES}")
        shown = "/usr/share/doc/glibc-source/copyright"
    entry = (f"* the GNU C Library, under the GNU LGPL 2.1 or later\n{origin}"
             f"  linked in: {SYSROOT_NAMES}\n").encode()
    expect(entry in notices, f"{kind}: the notices have no entry\n{entry.decode()}for the sysroot's files")
    expect(component in components, f"{kind}: components.txt has no line {component}: {components}")
    gcc_lines = [line for line in components if "|gcc-12 " in line or "source package gcc-12" in line]
    expect(len(gcc_lines) == 2 and gcc_lines[0].endswith("|crtbeginT.o libgcc.a") and
           gcc_lines[1].endswith("|libstdc++.a"),
           f"{kind}: components.txt does not give GCC's two packages with their files: {components}")
    expect(b"libm.a" not in notices, f"{kind}: the notices name libm.a, which the link took nothing from")
    expect(f"======== {shown}\n\n".encode() + COPYRIGHT in notices,
           f"{kind}: the sysroot's copyright file is not there whole, by its path {shown}")
    expect(b"which goes with this release as glibc-source_" + GLIBC.encode() + b"_all.deb.\n" in notices
           and b"\nglibc-2.36.tar.xz, the source with Debian's patches applied" in notices,
           f"{kind}: the notices do not say where glibc's source is")
    checked = link.check(link.notices, sysroot_deb)
    expect(checked.returncode == 0, f"{kind}: notices_check.sh refused good notices: {checked.stdout.decode()}")
    return notices


def spoilt_copies(notices):
    """Copies of good notices, each wrong in one way: (what is wrong, the copy)."""
    gcc = dpkg_version("libgcc-12-dev").encode()
    with open("/usr/share/common-licenses/LGPL-2.1", "rb") as f:
        lgpl = f.read()
    return [
        ("a file of the sysroot left out", notices.replace(SYSROOT_NAMES.encode(), b"crt1.o crtn.o libc.a")),
        ("a file of GCC's left out", notices.replace(b"linked in: crtbeginT.o libgcc.a", b"linked in: crtbeginT.o")),
        ("libc6-dev at another version", notices.replace(f"libc6-dev {GLIBC} ".encode(), b"libc6-dev 2.36-9 ")),
        ("libgcc-12-dev at another version", notices.replace(b"libgcc-12-dev " + gcc, b"libgcc-12-dev 12.1.0-1")),
        ("the sysroot's copyright file cut short", notices.replace(COPYRIGHT, COPYRIGHT.split(b"\n")[0] + b"\n")),
        ("the LGPL's text left out", notices.replace(lgpl, b"")),
    ]


def prove_check(link, notices):
    for what, copy in spoilt_copies(notices):
        if copy == notices:
            failures.append(f"the fixture cannot show {what}: nothing to change")
            continue
        path = os.path.join(link.build, "notices", "spoilt.txt")
        with open(path, "wb") as f:
            f.write(copy)
        checked = link.check(path)
        expect(checked.returncode == 1 and checked.stdout.startswith(b"notices_check: "),
               f"notices_check.sh passed notices with {what}: {checked.stdout.decode()}")


def prove_refusals(top, gcc, architecture):
    """Links the notices must not be written for, and the reason each refusal is to give."""
    only_sysroot = "\n".join(line for line in MAP.split("\n") if "{lib" not in line and "{crt" not in line)
    relative_only = "\n".join(line for line in MAP.split("\n") if "{" not in line)
    cases = [
        ("a library no row of the table knows", {"package": "libfoo-dev"}, {},
         "from libfoo-dev, a package the notices do not know"),
        ("no GCC, which --version names", {}, {"map_text": only_sysroot},
         "but --version names the linux rows"),
        ("nothing from outside the build", {}, {"map_text": relative_only},
         "names no library the link took"),
        ("a file dpkg does not know", {}, {"map_text": MAP + "LOAD {sysroot}/../stray.o\n"},
         "dpkg knows no package for some of"),
        ("glibc's source not given", {}, {"source": False}, "whose source the release does not ship"),
    ]
    for number, (what, link_options, write_options, reason) in enumerate(cases):
        link = Link(os.path.join(top, f"refused-{number}"), gcc, architecture, **link_options)
        if "stray.o" in write_options.get("map_text", ""):
            with open(os.path.join(link.sysroot, "..", "stray.o"), "wb") as f:
                f.write(b"an object of no package\n")
        done = link.write_notices(**write_options)
        said = done.stdout.decode("utf-8", "replace")
        expect(done.returncode != 0 and said.startswith("notices.py: ") and reason in said,
               f"{what}: notices.py did not refuse for that reason ({reason}): {said}")


def main():
    if importlib.util.find_spec("debian") is None:
        print("python3-debian is not installed (apt-get install python3-debian)")
        sys.exit(77)
    gcc = gcc_files()
    architecture = run(["dpkg", "--print-architecture"]).stdout.decode().strip()
    top = tempfile.mkdtemp()
    try:
        link = Link(os.path.join(top, "extracted"), gcc, architecture)
        notices = prove_written(link, True)
        if notices is not None:
            prove_check(link, notices)
        prove_written(Link(os.path.join(top, "built-here"), gcc, architecture), False)
        prove_refusals(top, gcc, architecture)
    finally:
        shutil.rmtree(top)
    for failure in failures:
        print(f"FAIL: {failure}")
    if failures:
        sys.exit(1)
    print("notices.py writes the notices of a link under a build path outside ASCII, which "
          "notices_check.sh passes; it refuses each bad link, and the check each spoilt copy")


main()
