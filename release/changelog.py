#!/usr/bin/python3 -B
# Writes a package's changelog from NEWS.md, which alone holds the change items. A custom command
# of cmake/install-rules.cmake runs it at every build:
#   release/changelog.py --format debian|rpm [--rpm-release N] --news NEWS.md \
#       --contact "NAME <ADDRESS>" --source-dir DIR OUTPUT
# debian writes Debian's changelog with python3-debian's debian.changelog, and OUTPUT.gz,
# compressed with gzip -9n; rpm writes the RPM's %changelog, whose entries name the package's
# release N too. Each entry is signed by the contact and dated by its NEWS.md heading, at midnight
# UTC. An entry not released yet gets Debian's distribution UNRELEASED and the time the packages
# get, SOURCE_DATE_EPOCH, found as cmake/package-time.cmake finds it: from the environment, else
# from DIR's file SOURCE_DATE_EPOCH (a source archive's), else from DIR's last git commit.
# OUTPUT is written only when its text changes, and OUTPUT.gz then or when it is missing, so that
# a build that changes nothing remakes nothing.
import argparse
import datetime
import email.utils
import functools
import os
import re
import subprocess
import sys

from debian.changelog import Changelog

import source_date

PACKAGE = "quillmark"
WIDTH = 78
HEADING = re.compile(r"## ([0-9][0-9A-Za-z.+~]*) \((not released yet|[0-9]{4}-[0-9]{2}-[0-9]{2})\)")
CONTINUATION = re.compile(r"  +([^ ].*)")
# The file of a source archive that holds its release's time (cmake/package-time.cmake).


class Failure(Exception):
    pass


class Entry:
    def __init__(self, version, day):
        self.version = version
        self.day = day  # None while not released yet
        self.items = []


def read_news(path):
    """NEWS.md's entries, newest first: "## VERSION (YYYY-MM-DD)" or "## VERSION (not released
    yet)", then items "- text", each continued on lines indented by two spaces."""
    with open(path, encoding="utf-8", newline="") as f:
        lines = f.read().split("\n")
    entries, item = [], None
    for line in lines:
        if line.startswith("## "):
            entries.append(heading(path, line, entries))
            item = None
        elif not entries:
            continue
        elif line.startswith("- "):
            # "- " and nothing after it is no item, and nothing continues it.
            item = None
            if line[2:]:
                entries[-1].items.append(line[2:])
                item = len(entries[-1].items) - 1
        elif item is not None and (continued := CONTINUATION.fullmatch(line)):
            entries[-1].items[item] += " " + continued.group(1)
        elif line.strip(" "):
            raise Failure(f'{path}: "{line}" is neither an item "- ..." nor its continuation, '
                          "indented by two spaces")
    if not entries:
        raise Failure(f"{path} has no entry")
    for entry in entries:
        if not entry.items:
            raise Failure(f"{path}: {entry.version} has no item")
    return entries


def heading(path, line, entries):
    match = HEADING.fullmatch(line)
    if not match:
        raise Failure(f'{path}: "{line}" is not "## VERSION (YYYY-MM-DD)" or '
                      '"## VERSION (not released yet)"')
    version, day = match.groups()
    if any(entry.version == version for entry in entries):
        raise Failure(f"{path}: {version} has two entries")
    if day == "not released yet":
        return Entry(version, None)
    try:
        return Entry(version, datetime.date.fromisoformat(day))
    except ValueError:
        raise Failure(f"{path}: {version}'s {day} is not a day") from None


def source_date_epoch(source_dir):
    """The packages' time, as text, as cmake/package-time.cmake finds it; None if there is none."""
    try:
        return source_date.epoch(source_dir)
    except ValueError as error:
        raise Failure(str(error)) from None


def unreleased_time(source_dir):
    epoch = source_date_epoch(source_dir)
    if not epoch:
        print("changelog: warning: no time for SOURCE_DATE_EPOCH: the changelog carries the time "
              "it was made", file=sys.stderr)
        return datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    if not re.fullmatch(r"[0-9]+", epoch):
        raise Failure(f'SOURCE_DATE_EPOCH is not a time in seconds since 1970: "{epoch}"')
    seconds = int(epoch)
    try:
        return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc)
    except (OverflowError, ValueError):
        raise Failure(f"SOURCE_DATE_EPOCH {epoch} is past the year 9999") from None


def entry_time(entry, unreleased):
    if entry.day is None:
        return unreleased()
    return datetime.datetime.combine(entry.day, datetime.time(), datetime.timezone.utc)


def wrap(text, first, rest):
    """text's words in lines of at most WIDTH bytes, the first after first, the others after
    rest; a word longer than a line stands on a line of its own. Bytes, not characters: a line
    of letters outside ASCII is then short enough too."""
    lines, line, start = [], first, first
    for word in re.split(r"[ \t\n]+", text):
        if line == start:
            line += word
        elif len(f"{line} {word}".encode("utf-8")) > WIDTH:
            lines.append(line)
            line, start = rest + word, rest
        else:
            line += " " + word
    return lines + [line]


def debian_text(entries, contact, unreleased):
    changelog = Changelog()
    # new_block puts each block above those before it.
    for entry in reversed(entries):
        changes = [line for item in entry.items for line in wrap(item, "  * ", "    ")]
        changelog.new_block(
            package=PACKAGE, version=entry.version,
            distributions="unstable" if entry.day else "UNRELEASED", urgency="medium",
            changes=["", *changes, ""], author=contact,
            date=email.utils.format_datetime(entry_time(entry, unreleased)))
    return bytes(changelog)


def rpm_date(moment):
    """moment as rpm's %changelog dates it, "Wed Jan 01 2025": email.utils names the days and
    months in English, whatever the locale."""
    weekday, day, month, year = email.utils.format_datetime(moment).replace(",", "").split()[:4]
    return f"{weekday} {month} {day} {year}"


def rpm_text(entries, contact, release, unreleased):
    blocks = []
    for entry in entries:
        date = rpm_date(entry_time(entry, unreleased))
        lines = [f"* {date} {contact} - {entry.version}-{release}"]
        lines += [line for item in entry.items for line in wrap(item, "- ", "  ")]
        blocks.append("".join(line + "\n" for line in lines))
    return "\n".join(blocks).encode("utf-8")


def write_if_changed(path, text, compressed):
    """Writes text to path, and when compressed its gzip -9n to path.gz, unless they hold it
    already; the .gz comes first, so that a failure leaves path to be written again."""
    try:
        with open(path, "rb") as f:
            old = f.read()
    except FileNotFoundError:
        old = None
    if compressed and (old != text or not os.path.exists(path + ".gz")):
        with open(path + ".gz", "wb") as f:
            subprocess.run(["gzip", "-9n"], input=text, stdout=f, check=True,
                           env=dict(os.environ, LC_ALL="C"))
    if old != text:
        with open(path, "wb") as f:
            f.write(text)


def arguments():
    parser = argparse.ArgumentParser(description="Writes a package's changelog from NEWS.md.")
    parser.add_argument("--format", required=True, choices=("debian", "rpm"))
    parser.add_argument("--rpm-release", help="the RPM's release, which its entries name")
    parser.add_argument("--news", required=True, help="NEWS.md")
    parser.add_argument("--contact", required=True, help='who signs the entries, "NAME <ADDRESS>"')
    parser.add_argument("--source-dir", required=True,
                        help="the sources, whose time dates an entry not released yet")
    parser.add_argument("output", help="the changelog; Debian's also as OUTPUT.gz")
    args = parser.parse_args()
    if args.format == "rpm" and not args.rpm_release:
        parser.error("--format rpm needs --rpm-release")
    return args


def main():
    args = arguments()
    # Found once, and only when an entry needs it.
    unreleased = functools.cache(lambda: unreleased_time(args.source_dir))
    try:
        entries = read_news(args.news)
        if args.format == "debian":
            text = debian_text(entries, args.contact, unreleased)
        else:
            text = rpm_text(entries, args.contact, args.rpm_release, unreleased)
        write_if_changed(args.output, text, args.format == "debian")
    except (Failure, OSError, UnicodeDecodeError, subprocess.CalledProcessError) as e:
        print(f"changelog: {e}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
