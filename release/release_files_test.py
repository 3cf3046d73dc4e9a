#!/usr/bin/python3 -B
# Proves release/release_files.py on the project's own tables, BUILDING.md's table of files and
# cmake/targets.txt: each name of a table of cases is the file of the row it says, or of none (a
# placeholder takes only its values, and the rest of a name is taken literally); the globs of
# the workflow's rows pick a release's files and not what a build leaves beside them; and, on a
# small table written on the spot, a name of two rows and a placeholder without values are errors.
# Usage: release/release_files_test.py
import glob
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import release_files  # noqa: E402

DEB = "quillmark_<version>_<arch>.deb"
RPM = "quillmark-<version>-1.<arch>.rpm"
STATIC = "quillmark-<version>-<triplet>.tar.gz"
GLIBC = "glibc-source_<glibc-version>_all.deb"
GLIBC_VERSION = "2.36-9+deb12u15"

# A name, the versions it is looked up with (empty: any), and the row it is a file of, or None.
CASES = [
    ("quillmark_1.1.0_amd64.deb", "1.1.0", DEB),
    ("quillmark_1.1.0_mips64el.deb", "1.1.0", DEB),
    ("quillmark_1.1.0_sparc64.deb", "1.1.0", None),
    ("quillmark_1.2.0_amd64.deb", "1.1.0", None),
    ("quillmark_1.2.0_amd64.deb", "", DEB),
    ("quillmark_1x1x0_amd64.deb", "1.1.0", None),
    ("quillmark_1.1.0_amd64xdeb", "1.1.0", None),
    ("quillmark-1.1.0-1.x86_64.rpm", "1.1.0", RPM),
    ("quillmark-1.1.0-1.src.rpm", "1.1.0", "quillmark-<version>-1.src.rpm"),
    ("quillmark-1.1.0-2.x86_64.rpm", "1.1.0", None),
    ("quillmark-1.1.0.tar.gz", "1.1.0", "quillmark-<version>.tar.gz"),
    ("quillmark-1.1.0-x86_64-linux-gnu.tar.gz", "1.1.0", STATIC),
    ("quillmark-1.1.0-x86_64-linux-musl.tar.gz", "1.1.0", None),
    ("quillmark-1.1.0.tar.gz.asc", "1.1.0", None),
    (f"glibc-source_{GLIBC_VERSION}_all.deb", "1.1.0", GLIBC),
    ("glibc-source_2.36-99deb12u15_all.deb", "1.1.0", None),
    ("glibc-source_2.36-9+deb12u14_all.deb", "1.1.0", None),
    ("apt/", "1.1.0", "apt/"),
    ("apt", "1.1.0", None),
    ("SHA256SUMS", "1.1.0", "SHA256SUMS"),
    ("quillmark-1.1.0.spdx.json", "1.1.0", "quillmark-<version>.spdx.json"),
]

failures = []
for name, version, wanted in CASES:
    row = release_files.row(name, version, GLIBC_VERSION)
    found = row["file"] if row else None
    if found != wanted:
        failures.append(f"{name} (version {version or 'any'}) is a file of {found}, not of {wanted}")

# What a release copies of what the Windows and package workflows leave in their build folders.
with tempfile.TemporaryDirectory() as build:
    left = ["quillmark-1.1.0-win64.zip", "quillmark-1.1.0-win64.exe", "quillmark.exe", "quillmark",
            "quillmark_1.1.0_amd64.deb", "quillmark-1.1.0-1.x86_64.rpm", "quillmark-1.1.0-x86_64-linux-gnu.tar.gz",
            "quillmark-1.1.0-x86_64-linux-gnu.tar"]
    for name in left:
        open(os.path.join(build, name), "w").close()
    picked = sorted({os.path.basename(path) for pattern in release_files.globs("workflow")
                     for path in glob.glob(os.path.join(build, pattern))})
    wanted = sorted(set(left) - {"quillmark.exe", "quillmark", "quillmark-1.1.0-x86_64-linux-gnu.tar"})
    if picked != wanted:
        failures.append(f"the workflow's globs pick {picked}, not {wanted}")
if sorted(release_files.globs("publish")) != sorted(["quillmark-*.buildinfo", "quillmark-*.spdx.json", "SHA256SUMS",
                                             "apt/", "rpm/"]):
    failures.append(f"the globs of what publishing writes are {release_files.globs('publish')}")

# A small table whose names meet, and one whose name has a placeholder no table gives values.
ERRORS = [
    ("| file | made by |\n|---|---|\n| `a-<version>.txt` | `x` |\n| `a-1.<arch>.txt` | `y` |\n",
     "a-1.amd64.txt", "more than one row"),
    ("| file | made by |\n|---|---|\n| `a-<colour>.txt` | `x` |\n", "a-red.txt", "whose <colour> has no values"),
]
for text, name, says in ERRORS:
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "BUILDING.md")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        try:
            row = release_files.row(name, "", "", path)
            failures.append(f"{name} of the table {text!r} is no error, but the row {row}")
        except ValueError as error:
            if says not in str(error):
                failures.append(f"{name} of the table {text!r}: the error does not say {says!r}: {error}")

for failure in failures:
    print(f"files_test: {failure}", file=sys.stderr)
if not failures:
    print(f"files.py names the row of {len(CASES)} names as it should, picks a release's files, and refuses "
          f"{len(ERRORS)} unsound tables")
sys.exit(1 if failures else 0)
