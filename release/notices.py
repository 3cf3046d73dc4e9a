#!/usr/bin/python3 -B
# Writes THIRD-PARTY-NOTICES.txt, the third-party notices of a statically linked program, and
# components.txt, the same facts for the release's bill of materials. Run by the build after the
# static link (cmake/third-party-notices.cmake):
#   notices.py --map MAP --version VERSION --title TITLE --output NOTICES --system linux|windows
#              [--components FILE] [--holder WHO] [--architecture ARCH]
#              [--sysroot DIR --sysroot-deb DEB --glibc-source DEB --glibc-version V]
#              [--installer-stub STUB]
#   MAP      the linker's map of the program (-Wl,-Map): the archives it took members from, and
#            the start-up objects it loaded
#   TITLE    what the program is, for the first line ("quillmark <version> for <triplet>")
#   --sysroot ...  for a Linux program, its C library (cmake/glibc.cmake): the sysroot, the
#            libc6-dev file it was extracted from (empty where glibc was built here), the glibc
#            source package's file, and its version
#   --installer-stub  for Windows, NSIS's stub that the installer carries
#   --components  one line per library: how it is in the release (static, or installer for what
#            the installer alone carries), then its package, version, architecture, origin, SPDX
#            licence, supplier (its maintainer, as Debian gives it) and the files the link took,
#            split by "|"
#   --holder, --architecture  who builds the program, and for which Debian architecture: the
#            supplier of what is built here rather than by Debian
# Which libraries the notices name comes from what the link took and from the package database;
# what each one is and its licence from release/libraries.py, which a library the link took but
# the table does not know fails. Each file the link took comes from a Debian package (dpkg -S,
# or the package extracted into the sysroot), and that package from a source package: its own,
# or for a cross or MinGW-w64 build the one its Built-Using names.
# The map is read as bytes, so that a build path in any letters is read whole; Debian's tools
# run in the C locale, their output read as UTF-8 with undecodable bytes kept as they are.
# The build also asks it, at configure time, for what the table gives --version:
#   notices.py --built-with linux|windows [--glibc-version V]   the lines --version adds
#   notices.py --linked-in linux|windows   the same libraries, "|" between them, <version> kept
#                                          (QUILLMARK_LINKED_IN of release/notices_linked_in.sh)
import argparse
import os
import re
import subprocess
import sys

from debian import deb822

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import libraries  # noqa: E402

MEMBERS_START = re.compile(rb"^Archive member included")
MEMBERS_END = re.compile(rb"^(Allocating common symbols|Discarded input sections|Memory Configuration)")
MEMBER = re.compile(rb"^(/[^(]+\.a)\(")
LOADED = re.compile(rb"^LOAD (/.+\.o)$")
COMMON_LICENCE = re.compile(r"/usr/share/common-licenses/[A-Za-z0-9.+_-]*[A-Za-z0-9+_-]")
# Where the README's static install line unpacks the archive. The command a user runs there is a
# link to the program, so --version names that folder too (tests/check-archive.sh runs the line
# and looks).
STATIC_INSTALL_FOLDER = "~/.local/share/quillmark"


class Refusal(Exception):
    """Why the notices cannot be written as the link took it: the build stops with it."""


def text(data):
    return data.decode("utf-8", "surrogateescape")


def byte_order(string):
    """The sort key that orders strings by their bytes, as CMake's list(SORT) did."""
    return string.encode("utf-8", "surrogateescape")


def unique_sorted(items):
    return sorted(set(items), key=byte_order)


def run_bytes(command, failure):
    """What command prints, run in the C locale, as bytes; its failure is a refusal: failure,
    or what the command says."""
    environment = dict(os.environ, LC_ALL="C")
    environment.pop("LANGUAGE", None)
    done = subprocess.run(command, env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise Refusal(failure or f"{' '.join(command)} failed: {text(done.stderr).strip()}")
    return done.stdout


def run(*command):
    return text(run_bytes(command, None))


def read(path):
    with open(path, "rb") as f:
        return text(f.read())


def taken_files(map_path):
    """The archives the linker took members from, from the map's first section, and the objects
    it loaded from outside the build (the C library's and the compiler's start-up files)."""
    taken, in_members = [], False
    with open(map_path, "rb") as f:
        lines = f.read().split(b"\n")
    for line in lines:
        line = line.rstrip(b"\r")
        if MEMBERS_START.match(line):
            in_members = True
        elif MEMBERS_END.match(line):
            in_members = False
        elif in_members and MEMBER.match(line):
            taken.append(os.fsdecode(MEMBER.match(line).group(1)))
        elif LOADED.match(line):
            taken.append(os.fsdecode(LOADED.match(line).group(1)))
    return taken


def row_of(package, names):
    """The row of the table for a binary package: the last that matches; none is a refusal."""
    rows = [row for row in libraries.LIBRARIES if re.search(row["package"], package)]
    if not rows:
        raise Refusal(f"the link took {names} from {package}, a package the notices do not know: "
                      f"add its row to {libraries.__file__}")
    return rows[-1]


def owners(files):
    """Each package dpkg names for files, by its name as dpkg gives it (with its architecture
    where it has one), with the names of the files it holds."""
    listed = run_bytes(["dpkg-query", "--search", *files],
                       f"dpkg knows no package for some of: {' '.join(files)}")
    found = {}
    for line in listed.split(b"\n"):
        # A diversion's line, or one of a file that several packages share, names no one owner.
        match = re.fullmatch(rb"([^ ,:]+(?::[a-z0-9]+)?): (/.+)", line)
        if match:
            package = text(match.group(1))
            found.setdefault(package, []).append(os.fsdecode(os.path.basename(match.group(2))))
    return found


def status(package):
    """The package's paragraph of dpkg's database."""
    return deb822.Packages(run("dpkg-query", "--status", package))


def copyright_of(package):
    return os.path.realpath(f"/usr/share/doc/{package}/copyright")


class Notices:
    def __init__(self, args):
        self.args = args
        self.entries = []
        self.components = []
        # (the file to read, the path to show it by)
        self.copyrights = []
        self.source_lines = []
        self.rows_taken = []

    def add_copyright(self, path, shown=None):
        if path not in [read_from for read_from, _ in self.copyrights]:
            self.copyrights.append((path, shown or path))

    def take_row(self, package, names):
        row = row_of(package, names)
        self.rows_taken.append(row["built_with"])
        return row

    def add_sysroot(self, names):
        """The C library, from the sysroot: extracted from Debian's libc6-dev, or built here from
        Debian's source. Its copyright file is named by the path it has in the package."""
        args = self.args
        names = " ".join(names)
        if args.sysroot_deb:
            fields = deb822.Packages(run("dpkg-deb", "--field", args.sysroot_deb))
            package, version = fields["Package"], fields["Version"]
            architecture, source = fields["Architecture"], fields.source
            row = self.take_row(package, names)
            origin = (f"  Debian package {package} {version} ({architecture}), "
                      f"source package {source} {version}\n")
            self.components.append(f"static|{package}|{version}|{architecture}|Debian's source package "
                                   f"{source} {version}|{row['spdx']}|{fields['Maintainer']}|{names}")
            copyright = f"/usr/share/doc/{package}/copyright"
        else:
            row = self.take_row("libc6-dev", names)
            glibc = args.glibc_version
            origin = (f"  built for this program from Debian's source package glibc {glibc} with\n"
                      "  Debian's configure options, not by Debian, which has no build of it for "
                      "this architecture\n")
            copyright = "/usr/share/doc/glibc-source/copyright"
            self.components.append(f"static|glibc|{glibc}|{args.architecture}|built by {args.holder} "
                                   f"from Debian's source package glibc {glibc}|{row['spdx']}|"
                                   f"{args.holder}|{names}")
        self.entries.append(f"* {row['what']}, under {row['licence']}\n{origin}  linked in: {names}\n")
        self.add_copyright(self.sysroot + copyright, copyright)
        if row["source_required"]:
            self.source_lines.append(f"glibc {args.glibc_version}")

    def add_package(self, package, names):
        """A library that dpkg knows, and the upstream source it is built from: the package's own
        source, or the one its Built-Using names."""
        fields = status(package)
        version, source = fields["Version"], fields.source
        source_version = str(fields.source_version)
        bare = re.sub(r":[a-z0-9]+$", "", package)
        names = " ".join(unique_sorted(names))
        row = self.take_row(bare, names)
        upstream = row["source"]
        if source == upstream:
            upstream_version = source_version
            origin = f"source package {source} {source_version}"
        else:
            used = [relation["version"][1]
                    for alternatives in fields.relations["built-using"] for relation in alternatives
                    if relation["name"] == upstream and relation["version"]
                    and relation["version"][0] == "="]
            if not used:
                raise Refusal(f"{package} is built from {source}, and its Built-Using "
                              f"({fields.get('Built-Using', '')}) names no {upstream}")
            upstream_version = used[0]
            origin = (f"source package {source} {source_version}, "
                      f"built using {upstream} {upstream_version}")
        self.entries.append(f"* {row['what']}, under {row['licence']}\n"
                            f"  Debian package {bare} {version}, {origin}\n"
                            f"  linked in: {names}\n")
        self.components.append(f"static|{bare}|{version}|{fields['Architecture']}|Debian's {origin}|"
                               f"{row['spdx']}|{fields['Maintainer']}|{names}")
        if row["source_required"]:
            self.source_lines.append(f"{upstream} {upstream_version}")
        self.add_copyright(copyright_of(bare))

    def add_installer_stub(self, stub):
        """The installer's own code: NSIS's stub, with the decompressor of the installer's data."""
        stub = os.path.realpath(stub)
        package = run("dpkg-query", "--search", stub).split(":")[0]
        fields = status(package)
        version, source = fields["Version"], fields.source
        name = os.path.basename(stub)
        self.entries.append(
            "* NSIS's installer stub with its LZMA decoder, which the installer and its Uninstall.exe\n"
            "  carry (the program does not), under the zlib licence, the decoder under the Common\n"
            "  Public License 1.0 with its exception for the code it is linked with\n"
            f"  Debian package {package} {version}, source package {source} {fields.source_version}\n"
            f"  in the installer: {name}\n")
        self.components.append(f"installer|{package}|{version}|{fields['Architecture']}|Debian's source "
                               f"package {source} {fields.source_version}|Zlib AND CPL-1.0|"
                               f"{fields['Maintainer']}|{name}")
        self.add_copyright(copyright_of(package))

    def collect(self):
        args = self.args
        self.sysroot = os.path.realpath(args.sysroot) if args.sysroot else ""
        files, sysroot_files = [], []
        for taken in taken_files(args.map):
            real = os.path.realpath(taken)
            if self.sysroot and real.startswith(self.sysroot + "/"):
                sysroot_files.append(os.path.basename(real))
            else:
                files.append(real)
        files, sysroot_files = unique_sorted(files), unique_sorted(sysroot_files)
        if not files and not sysroot_files:
            raise Refusal(f"{args.map} names no library the link took")
        found = owners(files) if files else {}
        if sysroot_files:
            self.add_sysroot(sysroot_files)
        for package in unique_sorted(found):
            self.add_package(package, found[package])
        if args.installer_stub:
            self.add_installer_stub(args.installer_stub)
        self.check_rows()

    def check_rows(self):
        """What --version names is what the link took."""
        taken = unique_sorted(self.rows_taken)
        named = sorted((row["built_with"] for row in libraries.LIBRARIES
                        if row["system"] == self.args.system), key=byte_order)
        if taken != named:
            raise Refusal("the link took, by the rows of libraries.py:\n  " + "\n  ".join(taken) +
                          f"\nbut --version names the {self.args.system} rows:\n  " +
                          "\n  ".join(named))

    def source_paragraph(self):
        """The source the LGPL asks for goes with the release, or the program is not made."""
        args = self.args
        lines = unique_sorted(self.source_lines)
        if not lines:
            return ""
        if lines != [f"glibc {args.glibc_version}"] or not args.glibc_source:
            raise Refusal(f"the program carries {';'.join(lines)}, whose source the release does not "
                          f"ship: it ships glibc {args.glibc_version}'s")
        source_file = os.path.basename(args.glibc_source)
        listing = run("dpkg-deb", "--contents", args.glibc_source)
        tarball = re.search(r"\./usr/src/glibc/([^/\n]+\.tar\.xz)\n", listing)
        if not tarball:
            raise Refusal(f"{args.glibc_source} holds no usr/src/glibc/*.tar.xz")
        return ("The GNU LGPL asks that the complete corresponding source of a library under it go\n"
                "with the program: for the GNU C Library it is Debian's source package glibc\n"
                f"{args.glibc_version}, which goes with this release as {source_file}.\n"
                f"`dpkg-deb -x {source_file} DIR` unpacks it into DIR/usr/src/glibc:\n"
                f"{tarball.group(1)}, the source with Debian's patches applied, and debian/, Debian's\n"
                "rules for building it.\n")

    def write(self):
        args = self.args
        parts = [f"Third-party notices for {args.title}\n\n"
                 "The program is linked statically with these libraries, which are other people's "
                 "work,\neach under its own licence:\n\n",
                 "".join(self.entries), "\n", self.source_paragraph(),
                 f"quillmark's own source, quillmark-{args.version}.tar.gz in the same release, lets "
                 "you link\nthe program again with a changed library.\n\n"
                 "Each library's copyright file from Debian follows, and then the full text of every\n"
                 "licence those files name.\n"]
        # The licences the copyright files point to in /usr/share/common-licenses instead of
        # quoting them.
        named = []
        for path, shown in self.copyrights:
            content = read(path)
            parts.append(f"\n======== {shown}\n\n{content}")
            named += COMMON_LICENCE.findall(content)
        licences = []
        for licence in unique_sorted(named):
            if os.path.exists(licence) and os.path.realpath(licence) not in licences:
                licences.append(os.path.realpath(licence))
        for licence in licences:
            parts.append(f"\n======== {licence}\n\n{read(licence)}")
        with open(args.output, "wb") as f:
            f.write("".join(parts).encode("utf-8", "surrogateescape"))
        if args.components:
            with open(args.components, "wb") as f:
                f.write(("\n".join(self.components) + "\n").encode("utf-8", "surrogateescape"))


def linked_in(system):
    """What --version says of each library a program of system carries, in the table's order."""
    return [row["built_with"] for row in libraries.LIBRARIES if row["system"] == system]


def wrapped(sentence):
    """sentence wrapped at 79 columns, as the lines of --version are, each line ended by "\n"."""
    lines, line = [], ""
    for word in sentence.split(" "):
        if line and len(f"{line} {word}") > 79:
            lines.append(line)
            line = word
        else:
            line = f"{line} {word}" if line else word
    return "".join(f"{done}\n" for done in lines + [line])


def built_with(system, glibc_version):
    """The lines --version adds for a program of system that links glibc glibc_version: which
    libraries it carries, under which licences, and where their notices are: in the folder that
    holds the program, and for Linux's static program, where the README installs that folder."""
    names = [name.replace("<version>", glibc_version) for name in linked_in(system)]
    sentence = "Linked in: " + (", ".join(names[:-1]) + " and " if names[:-1] else "") + \
        (names[-1] if names else "") + "."
    where = "Their notices and licences: THIRD-PARTY-NOTICES.txt, in the folder that holds the program"
    if system == "linux":
        where += f", {STATIC_INSTALL_FOLDER} once installed as its README says"
    return wrapped(sentence) + wrapped(where + ".")


def parse(argv):
    parser = argparse.ArgumentParser(description="Writes a static program's third-party notices.")
    asked = parser.add_mutually_exclusive_group(required=True)
    asked.add_argument("--map", help="the linker's map of the program")
    asked.add_argument("--built-with", choices=["linux", "windows"], metavar="SYSTEM")
    asked.add_argument("--linked-in", choices=["linux", "windows"], metavar="SYSTEM")
    for option in ("version", "title", "output", "components", "holder", "architecture", "sysroot",
                   "sysroot-deb", "glibc-source", "installer-stub"):
        parser.add_argument(f"--{option}", default="")
    parser.add_argument("--glibc-version", default="")
    parser.add_argument("--system", choices=["linux", "windows"])
    args = parser.parse_args(argv)
    if args.map:
        for option in ("version", "title", "output", "system"):
            if not getattr(args, option):
                parser.error(f"--map needs --{option}")
    return args


def main(argv):
    args = parse(argv)
    if args.built_with:
        answer = built_with(args.built_with, args.glibc_version)
    elif args.linked_in:
        answer = "|".join(linked_in(args.linked_in)) + "\n"
    else:
        notices = Notices(args)
        try:
            notices.collect()
            notices.write()
        except (Refusal, OSError) as refusal:
            sys.exit(f"notices.py: {refusal}")
        return
    sys.stdout.buffer.write(answer.encode("utf-8"))


if __name__ == "__main__":
    main(sys.argv[1:])
