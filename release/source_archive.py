#!/usr/bin/python3 -B
# Makes the source archive of the commit checked out: `release/source_archive.py DIST VERSION`
# writes DIST/quillmark-<VERSION>.tar.gz. It holds the commit's tracked files under
# quillmark-<VERSION>/, as git archive lays them out, times and owners from git, and beside them
# the commit's SOURCE_DATE_EPOCH in a file of that name (release/source_date.py), compressed by
# gzip -9n, which stores no name or time: the same commit gives the same bytes, and the archive,
# built without git, the same packages.
import os
import re
import subprocess
import sys

import source_date

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def fail(message):
    sys.exit(f"source_archive: {message}")


def main(dist, version):
    epoch = source_date.epoch(TOP)
    if not re.fullmatch(r"[0-9]+", epoch or ""):
        fail(f"{TOP} gives no SOURCE_DATE_EPOCH")
    name = f"quillmark-{version}"
    archive = os.path.join(dist, f"{name}.tar.gz")
    partial = archive + ".part"
    with open(partial, "wb") as output:
        git = subprocess.Popen(["git", "-C", TOP, "archive", "--format=tar", f"--prefix={name}/",
                                f"--add-virtual-file={name}/{source_date.FILE}:{epoch}\n", "HEAD"],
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
