# The release's one time, SOURCE_DATE_EPOCH (reproducible-builds.org), as cmake/package-time.cmake
# gives it to cpack: one given in the environment is kept; otherwise it is the one a source
# archive carries in its file of that name (release/source_archive.py), or, in a git checkout,
# the time of the last commit, which is what the source archive carries.
# Imported by the release's scripts from beside them.
import os
import re
import subprocess

# The file of a source archive that holds its release's time.
FILE = "SOURCE_DATE_EPOCH"


def epoch(source):
    """SOURCE_DATE_EPOCH for the sources in source, as a string; None where none can be had."""
    if "SOURCE_DATE_EPOCH" in os.environ:
        return os.environ["SOURCE_DATE_EPOCH"]
    # The archive's file comes first: an extracted archive may sit inside another project's
    # checkout, whose last commit is not the release's.
    path = os.path.join(source, FILE)
    if os.path.exists(path):
        with open(path, encoding="ascii", errors="replace", newline="") as f:
            value = f.readline().rstrip("\n").rstrip("\r")
        if not re.fullmatch(r"[0-9]+", value):
            raise ValueError(f'{path} holds no time in seconds since 1970: "{value}"')
        return value
    try:
        git = subprocess.run(["git", "-C", source, "log", "-1", "--format=%ct"], capture_output=True,
                             env=dict(os.environ, LC_ALL="C"))
    except OSError:  # no git: sources that are neither an archive nor a checkout have no time
        return None
    value = git.stdout.decode("ascii", "replace").strip()
    return value if git.returncode == 0 and re.fullmatch(r"[0-9]+", value) else None


def environment(source):
    """The environment with SOURCE_DATE_EPOCH, in UTC (a zip's times are local), in the C locale."""
    env = dict(os.environ, TZ="UTC", LC_ALL="C")
    env.pop("LANGUAGE", None)
    value = epoch(source)
    if value is not None:
        env["SOURCE_DATE_EPOCH"] = value
    return env
