#!/usr/bin/python3 -B
# Makes the source archive of the commit checked out: `release/source_archive.py DIST VERSION`
# writes DIST/quillmark-<VERSION>.tar.gz. It holds the commit's tracked files under
# quillmark-<VERSION>/, as git archive lays them out, times and owners from git, and beside them
# the commit's SOURCE_DATE_EPOCH in a file of that name (release/source_date.py) and the maker's
# settings of the environment, QUILLMARK_CONTACT and QUILLMARK_HOMEPAGE, in the file MAKER
# (cmake/maker.cmake; both empty for a test release, which it says), compressed by gzip -9n,
# which stores no name or time: the same commit and maker give the same bytes, and the archive,
# built without git or the maker's settings, the same packages.
import os
import re
import subprocess
import sys

import source_date

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def fail(message):
    sys.exit(f"source_archive: {message}")


# The file of the archive that names the maker, as cmake/maker.cmake reads it.
MAKER_FILE = "MAKER"
MAKER_TEXT = ("# The maker of this release, whom its packages name: a build of these sources names\n"
              "# the same, unless given other settings (cmake/maker.cmake).\n")
TEST_RELEASE_TEXT = ("# A test release, which no one answers for: a build of these sources is one too,\n"
                     "# unless given the maker's settings (cmake/maker.cmake).\n")


def maker():
    """The file MAKER of the archive, from the environment's maker's settings."""
    settings = [(name, os.environ.get(name, "")) for name in ("QUILLMARK_CONTACT", "QUILLMARK_HOMEPAGE")]
    for name, value in settings:
        if "\n" in value:
            fail(f"{name} holds a line break")
    text = TEST_RELEASE_TEXT if not any(value for name, value in settings) else MAKER_TEXT
    return text + "".join(f"{name}={value}\n" for name, value in settings)


def main(dist, version):
    epoch = source_date.epoch(TOP)
    if not re.fullmatch(r"[0-9]+", epoch or ""):
        fail(f"{TOP} gives no SOURCE_DATE_EPOCH")
    name = f"quillmark-{version}"
    archive = os.path.join(dist, f"{name}.tar.gz")
    partial = archive + ".part"
    with open(partial, "wb") as output:
        git = subprocess.Popen(["git", "-C", TOP, "archive", "--format=tar", f"--prefix={name}/",
                                f"--add-virtual-file={name}/{source_date.FILE}:{epoch}\n",
                                f"--add-virtual-file={name}/{MAKER_FILE}:{maker()}", "HEAD"],
                               stdout=subprocess.PIPE)
        gzip = subprocess.run(["gzip", "-9n"], stdin=git.stdout, stdout=output)
        git.stdout.close()
        if git.wait() != 0 or gzip.returncode != 0:
            os.remove(partial)
            fail(f"git archive | gzip -9n made no {archive}")
    os.replace(partial, archive)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: release/source_archive.py DIST VERSION")
    main(sys.argv[1], sys.argv[2])
