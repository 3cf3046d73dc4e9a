# The one reader in Python of the tables (cmake/*.txt, and the table of files of BUILDING.md), by
# column name, as cmake/table.cmake, which says what a table is, and tests/table.sh read them.
# The release's scripts import it from beside them; a script elsewhere puts this folder on
# sys.path first.
import re


def rows(path):
    """Each row of the table in path, as a dict by column name."""
    markdown = path.endswith(".md")
    header, result = None, []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if markdown:
                if not line.startswith("|") or re.fullmatch(r"\|[-:| ]*", line):
                    continue
                cells = [cell.strip() for cell in line[1:-1].split("|")]
                cells = [cell[1:-1] if re.fullmatch(r"`[^`]*`", cell) else cell for cell in cells]
            else:
                if not line or line.startswith("#"):
                    continue
                cells = line.split()
            if header is None:
                header = [cell.replace(" ", "-") for cell in cells]
            else:
                result.append(dict(zip(header, cells)))
    return result
