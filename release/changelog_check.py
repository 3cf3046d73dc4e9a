#!/usr/bin/python3 -B
# Checks release/changelog.py, run as the build runs it, on small NEWS.md files:
#   - from release/changelog/NEWS.md it makes the Debian and RPM changelogs written out beside it,
#     the entry not released yet dated SOURCE_DATE_EPOCH, and a .gz that is the Debian changelog
#     compressed as gzip -9n does it: best compression, and neither a name nor a time;
#   - a second run, which changes nothing, leaves the files as they were; a new text is written,
#     and a lost .gz made again;
#   - without SOURCE_DATE_EPOCH, the entry not released yet takes the time in the sources' file
#     SOURCE_DATE_EPOCH before their last commit's, that commit's without the file, and the
#     time of the run with neither, with a warning;
#   - an item's line is at most 78 characters, and its words keep one space between them;
#   - a malformed NEWS.md, a bad time or a missing argument is refused, naming the fault, and
#     nothing is written.
# Every problem found is reported, then it fails; with no git, the cases that need a commit are
# left out and it ends with 77 (skipped) once the others pass.
# Usage: release/changelog_check.py
import datetime
import difflib
import email.utils
import gzip
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
WRITER = os.path.join(HERE, "changelog.py")
FIXTURE = os.path.join(HERE, "changelog")
CONTACT = "A Packager <packager@example.org>"
# The fixture's entry not released yet is dated by this time, Wed, 01 Jan 2025 02:53:20.
EPOCH = "1735700000"

problems = []


def problem(text):
    problems.append(text)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def run(output, news, fmt="debian", epoch=EPOCH, source_dir=None, drop=()):
    """changelog.py's run on news into output, with SOURCE_DATE_EPOCH epoch (None: unset), its
    arguments less those named in drop."""
    source_dir = source_dir or os.path.dirname(output)
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("GIT_") and k != "SOURCE_DATE_EPOCH"}
    env["LC_ALL"] = "C"
    # No checkout around a temporary folder lends it a commit.
    env["GIT_CEILING_DIRECTORIES"] = os.path.dirname(source_dir)
    if epoch is not None:
        env["SOURCE_DATE_EPOCH"] = epoch
    options = {"--format": fmt, "--rpm-release": "3", "--news": news, "--contact": CONTACT,
               "--source-dir": source_dir}
    command = [WRITER]
    for option, value in options.items():
        if option not in drop:
            command += [option, value]
    return subprocess.run(command + [output], env=env, capture_output=True)


def ran(process, what):
    if process.returncode != 0:
        problem(f"{what}: changelog.py failed: {process.stderr.decode('utf-8', 'replace').strip()}")
    return process.returncode == 0


def differs(expected, got):
    """The difference of two lists of lines, as diff -u gives it."""
    return "\n".join(difflib.unified_diff(expected, got, "expected", "made", lineterm=""))


def lines(path):
    return read(path).decode("utf-8").splitlines()


def check_fixture(work):
    news = os.path.join(FIXTURE, "NEWS.md")
    for fmt in ("debian", "rpm"):
        output = os.path.join(work, fmt)
        if not ran(run(output, news, fmt), f"the {fmt} changelog"):
            continue
        expected = os.path.join(FIXTURE, fmt)
        if read(output) != read(expected):
            problem(f"the {fmt} changelog is not {expected}:\n"
                    + differs(lines(expected), lines(output)))
    output = os.path.join(work, "debian")
    if os.path.exists(output + ".gz"):
        check_gzip(output)
    else:
        problem("the Debian changelog has no .gz beside it")


def check_gzip(output):
    data = read(output + ".gz")
    try:
        if gzip.decompress(data) != read(output):
            problem("debian.gz is not the Debian changelog compressed")
    except (OSError, EOFError) as e:
        problem(f"debian.gz is not gzip's: {e}")
    # The header (RFC 1952): FLG's FNAME bit, MTIME, and XFL 2 for the best compression.
    if data[3] & 0x08 or data[4:8] != bytes(4) or data[8] != 2:
        problem(f"debian.gz's header is not gzip -9n's: {data[:10].hex()}")


def check_rewrites(work):
    news = os.path.join(FIXTURE, "NEWS.md")
    output = os.path.join(work, "debian")
    if not ran(run(output, news), "the first run"):
        return
    for path in (output, output + ".gz"):
        os.utime(path, (0, 0))
    if ran(run(output, news), "a second run"):
        touched = [path for path in (output, output + ".gz") if os.stat(path).st_mtime != 0]
        if touched:
            problem(f"a run that changes nothing rewrote {', '.join(touched)}")
    os.remove(output + ".gz")
    if ran(run(output, news), "a run with no .gz") and not os.path.exists(output + ".gz"):
        problem("a run did not make again the .gz that was lost")
    if ran(run(output, news, epoch="1735786400"), "a run of a new date"):
        if b"Thu, 02 Jan 2025 02:53:20 +0000" not in read(output):
            problem("a run of a new date did not write the new text")
        elif gzip.decompress(read(output + ".gz")) != read(output):
            problem("a run of a new date left the old .gz")


def commit(source, when):
    date = f"@{when} +0000"
    env = dict(os.environ, LC_ALL="C", GIT_AUTHOR_DATE=date, GIT_COMMITTER_DATE=date)
    for command in (["init", "-q"], ["-c", "user.name=A", "-c", "user.email=a@example.org",
                                     "commit", "-q", "--allow-empty", "-m", "sources"]):
        subprocess.run(["git", "-C", source, *command], env=env, check=True, capture_output=True)


def newest_date(output):
    """The time that signs the newest entry of the Debian changelog at output."""
    trailer = next(line for line in lines(output) if line.startswith(" -- "))
    return email.utils.parsedate_to_datetime(trailer.split("  ")[-1]).timestamp()


# Where the time of the entry not released yet comes from: SOURCE_DATE_EPOCH given or not, the
# sources' file SOURCE_DATE_EPOCH, their last commit's time, and the time that dates it, or
# None for the time of the run.
TIMES = [
    ("the environment's before the file and the commit", EPOCH, "1700000000\n", 1600000000,
     1735700000),
    ("the file's before the commit", None, "1700000000\n", 1600000000, 1700000000),
    ("the file's, with a Windows line end", None, "1700000000\r\n", None, 1700000000),
    ("the commit's, with no file", None, None, 1600000000, 1600000000),
    ("the run's, with neither", None, None, None, None),
]


def check_times(work, have_git):
    news = os.path.join(FIXTURE, "NEWS.md")
    for number, (name, epoch, file, committed, expected) in enumerate(TIMES):
        if committed and not have_git:
            continue
        source = os.path.join(work, f"source{number}")
        os.mkdir(source)
        if file is not None:
            write(os.path.join(source, "SOURCE_DATE_EPOCH"), file)
        if committed:
            commit(source, committed)
        output = os.path.join(work, f"time{number}")
        before = datetime.datetime.now(datetime.timezone.utc).timestamp()
        process = run(output, news, epoch=epoch, source_dir=source)
        if not ran(process, name):
            continue
        after = datetime.datetime.now(datetime.timezone.utc).timestamp()
        got = newest_date(output)
        warned = b"no time for SOURCE_DATE_EPOCH" in process.stderr
        if warned != (expected is None):
            problem(f"{name}: changelog.py {'warns' if warned else 'does not warn'} that it has no "
                    "time for SOURCE_DATE_EPOCH")
        if expected is None and not before - 1 <= got <= after:
            problem(f"{name}: the entry not released yet is dated {got}, not between {before} "
                    f"and {after}")
        elif expected is not None and got != expected:
            problem(f"{name}: the entry not released yet is dated {got}, not {expected}")


RELEASED = "## 1.0.0 (2024-02-29)\n\n- An item.\n"
UNRELEASED = "## 1.1.0 (not released yet)\n\n- An item.\n"
# What each run is refused for, and a word of the refusal: its NEWS.md, its SOURCE_DATE_EPOCH,
# the arguments it lacks, the file SOURCE_DATE_EPOCH of its sources.
REFUSED = [
    ("no entry", "# news\n\nNothing yet.\n", EPOCH, (), None, "no entry"),
    ("a heading without a day", "## 1.0.0\n\n- An item.\n", EPOCH, (), None, "is not"),
    ("a day out of order", "## 1.0.0 (29-02-2024)\n\n- An item.\n", EPOCH, (), None, "is not"),
    ("a day that does not exist", "## 1.0.0 (2023-02-29)\n\n- An item.\n", EPOCH, (), None,
     "not a day"),
    ("a version not starting with a digit", "## v1.0.0 (2024-02-29)\n\n- An item.\n", EPOCH, (),
     None, "is not"),
    ("an entry without an item", "## 1.1.0 (not released yet)\n\n" + RELEASED, EPOCH, (), None,
     "1.1.0 has no item"),
    ("a version twice", RELEASED + "\n" + RELEASED, EPOCH, (), None, "two entries"),
    ("a line indented by one space", RELEASED + " continued\n", EPOCH, (), None, "neither"),
    ("a continuation without an item", "## 1.0.0 (2024-02-29)\n\n  continued\n- An item.\n",
     EPOCH, (), None, "neither"),
    ("an item without a space", "## 1.0.0 (2024-02-29)\n\n-An item.\n", EPOCH, (), None,
     "neither"),
    ("a SOURCE_DATE_EPOCH that is not a number", UNRELEASED, "soon", (), None,
     "not a time in seconds"),
    ("a SOURCE_DATE_EPOCH past the year 9999", UNRELEASED, "99999999999999", (), None,
     "past the year 9999"),
    ("a file SOURCE_DATE_EPOCH that is not a number", UNRELEASED, None, (), "soon\n",
     "holds no time"),
    ("rpm without --rpm-release", RELEASED, EPOCH, ("--rpm-release",), None, "--rpm-release"),
    ("no --contact", RELEASED, EPOCH, ("--contact",), None, "--contact"),
]


def check_refusals(work):
    for number, (name, news_text, epoch, drop, file, word) in enumerate(REFUSED):
        source = os.path.join(work, f"refused{number}")
        os.mkdir(source)
        news = os.path.join(source, "NEWS.md")
        write(news, news_text)
        if file is not None:
            write(os.path.join(source, "SOURCE_DATE_EPOCH"), file)
        output = os.path.join(source, "changelog")
        fmt = "rpm" if "--rpm-release" in drop else "debian"
        process = run(output, news, fmt, epoch=epoch, source_dir=source, drop=drop)
        said = process.stderr.decode("utf-8", "replace")
        if process.returncode == 0:
            problem(f"{name}: changelog.py did not refuse it")
        elif word not in said:
            problem(f"{name}: the refusal does not say {word!r}: {said.strip()}")
        if os.path.exists(output) or os.path.exists(output + ".gz"):
            problem(f"{name}: changelog.py wrote a changelog all the same")


def check_wrapping(work):
    # The Debian lines start "  * ", the RPM's "- ": these items' first lines are 78 characters
    # or one more, in one format or the other.
    lengths = (72, 73, 74, 75)
    items = "".join(f"- {'a' * n} b\n" for n in lengths)
    news = os.path.join(work, "NEWS.md")
    write(news, "## 1.0.0 (2024-02-29)\n\n" + items + "- spaces  and\ttabs\n  between   words\n")
    debian = ["  * " + "a" * 72 + " b"]
    debian += [line for n in lengths[1:] for line in ("  * " + "a" * n, "    b")]
    rpm = ["- " + "a" * n + " b" for n in lengths[:3]] + ["- " + "a" * 75, "  b"]
    for fmt, prefix, wanted in (("debian", "  * ", debian), ("rpm", "- ", rpm)):
        output = os.path.join(work, fmt)
        if not ran(run(output, news, fmt), f"the {fmt} changelog of long items"):
            continue
        made = lines(output)
        got = [line for line in made if "aaa" in line or line.strip() == "b"]
        if got != wanted:
            problem(f"the {fmt} changelog wraps at the wrong width:\n{differs(wanted, got)}")
        if prefix + "spaces and tabs between words" not in made:
            problem(f"the {fmt} changelog does not join an item's words with one space each")


def main():
    have_git = shutil.which("git") is not None
    for check in (check_fixture, check_rewrites, lambda work: check_times(work, have_git),
                  check_refusals, check_wrapping):
        with tempfile.TemporaryDirectory() as work:
            check(work)
    for text in problems:
        print(f"changelog_check: {text}", file=sys.stderr)
    if problems:
        sys.exit(1)
    if not have_git:
        print("changelog_check: no git: the times of the sources' last commit are not checked",
              file=sys.stderr)
        sys.exit(77)
    print(f"the Debian and RPM changelogs made from {FIXTURE}/NEWS.md are the ones beside it; "
          f"their rewrites, times, wrapping and {len(REFUSED)} refusals are as they should be")


if __name__ == "__main__":
    main()
