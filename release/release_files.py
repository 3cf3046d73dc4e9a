# The release's files as BUILDING.md's table of files names them, read with table.py: which names
# a part of the release makes (globs), and which row a file of the release is (row). A name of
# the table holds placeholders: <version> and <glibc-version>, given by the caller, and <arch>
# and <triplet>, whose values are those of cmake/targets.txt's debian, rpm and triplet columns.
# Imported by the release's scripts from beside them.
import os
import re

import table

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE = os.path.join(TOP, "BUILDING.md")
TARGETS = os.path.join(TOP, "cmake", "targets.txt")


def globs(made_by, path=TABLE):
    """The names of the rows that made_by makes, each placeholder a "*", for glob."""
    return [re.sub(r"<[^>]+>", "*", row["file"]) for row in table.rows(path) if row["made-by"] == made_by]


def placeholders(version, glibc_version, targets=TARGETS):
    """The values of each placeholder, as a list of alternatives; none given is any."""
    rows = table.rows(targets)
    arch = []
    for name in [row["debian"] for row in rows] + [row["rpm"] for row in rows]:
        if name != "-" and name not in arch:
            arch.append(name)
    return {
        "version": [version] if version else None,
        "glibc-version": [glibc_version] if glibc_version else None,
        "arch": arch,
        "triplet": [row["triplet"] for row in rows],
    }


def pattern(name, values):
    """The regular expression of the files of the row whose name is name."""
    parts = re.split(r"(<[^>]*>)", name)
    result = ""
    for part in parts:
        if not part.startswith("<"):
            result += re.escape(part)
            continue
        if part[1:-1] not in values:
            raise ValueError(f"BUILDING.md's table of files names {name}, whose {part} has no values")
        alternatives = values[part[1:-1]]
        result += "(" + "|".join(map(re.escape, alternatives)) + ")" if alternatives else "([^/]+)"
    return re.compile(result)


def row(name, version, glibc_version, path=TABLE, targets=TARGETS):
    """The row of the table whose file name is, with those versions (empty: any); None if none."""
    values = placeholders(version, glibc_version, targets)
    found = [r for r in table.rows(path) if pattern(r["file"], values).fullmatch(name)]
    if len(found) > 1:
        raise ValueError(f"{name} is a file of more than one row of BUILDING.md's table: "
                         + ", ".join(r["file"] for r in found))
    return found[0] if found else None
