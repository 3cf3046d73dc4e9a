#!/usr/bin/python3 -B
# Makes a release into build/dist: `release/release.py [--test-release]`, from the top of a
# checkout. A release names its maker: it refuses at once, before building anything, without the
# maker's settings QUILLMARK_CONTACT and QUILLMARK_HOMEPAGE in the environment (cmake/maker.cmake),
# and while NEWS.md's newest entry is not released yet. A test release (--test-release) names no
# maker, whatever the environment holds, and its packages say "test release". Configures
# every target's preset (the package, Windows, and linux-<arch> for each cross target of
# cmake/targets.txt) at once, then runs their workflows one after another, each of which builds,
# tests, makes and checks its packages with every check required; then copies into build/dist
# exactly the files those checks looked at, never made again after them. Adds the source archive
# of the commit checked out (release/source_archive.py) and the source RPM made from it
# (release/source_rpm.py), the archive proven as `make distcheck` proves one (extracted
# read-only, configured out of its tree, built and tested), checks that every file carries the
# version the program prints, adds the source of the glibc that every static program carries
# (cmake/glibc.cmake) and checks each program's link against it (tests/check-glibc.sh), and
# publishes them (release/publish.py): the record of the build, the bill of materials,
# SHA256SUMS, the apt and RPM repositories, and, given a key, the signatures. The tools it runs
# get a home and a temporary folder of its own under build/, so that it writes nothing outside
# the checkout; the temporary folder is one of /tmp where the checkout's path holds a space or a
# letter outside ASCII, which some of them cannot take.
import argparse
import atexit
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

import release_files
import table

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
BUILD = os.path.join(TOP, "build")
DIST = os.path.join(BUILD, "dist")
# A path that every tool the release runs takes: ASCII letters, digits and a few signs.
PLAIN = re.compile(r"[A-Za-z0-9/._+-]+")
NEWS = os.path.join(TOP, "NEWS.md")
# The maker's settings, which the packages name.
MAKER = ("QUILLMARK_CONTACT", "QUILLMARK_HOMEPAGE")


def fail(message):
    sys.exit(f"release: {message}")


def say(message):
    print(f"release: {message}", flush=True)


def run(*command, **options):
    if subprocess.run(command, cwd=TOP, **options).returncode != 0:
        fail(" ".join(command) + " failed")


def read(*command):
    """What command prints, in the C locale, as text."""
    env = dict(os.environ, LC_ALL="C")
    env.pop("LANGUAGE", None)
    done = subprocess.run(command, cwd=TOP, env=env, stdout=subprocess.PIPE)
    if done.returncode != 0:
        fail(" ".join(command) + " failed")
    return done.stdout.decode("utf-8")


def maker(test_release):
    """The maker's settings for every build, checked as a build checks them (cmake/maker.cmake),
    before any: none for a test release."""
    if test_release:
        for name in MAKER:
            os.environ[name] = ""
        return
    if not any(os.environ.get(name) for name in MAKER):
        fail("a release names its maker: set QUILLMARK_CONTACT (\"Name <address>\") and QUILLMARK_HOMEPAGE "
             "(an http or https address) in the environment, or make a test release, which names none: "
             "release/release.py --test-release")
    env = dict(os.environ, LC_ALL="C")
    env.pop("LANGUAGE", None)
    checked = subprocess.run(["cmake", "-P", os.path.join(TOP, "cmake", "maker.cmake")], cwd=TOP, env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if checked.returncode != 0:
        fail("the maker's settings are refused:\n" + checked.stdout.decode("utf-8", "replace").strip())


def newest_entry():
    """The heading of NEWS.md's newest entry, "VERSION (YYYY-MM-DD)" or "VERSION (not released yet)"."""
    with open(NEWS, encoding="utf-8") as f:
        return next((line.rstrip("\n")[3:] for line in f if line.startswith("## ")), "")


def presets(targets=os.path.join(TOP, "cmake", "targets.txt")):
    """The presets whose workflows make what a release ships, as cmake/targets.cmake lists them."""
    return ["package", "windows"] + [f"linux-{row['debian']}" for row in table.rows(targets)
                                     if row["qemu"] != "-"]


def remove(path):
    """path removed, where what was there may have been left read-only."""
    subprocess.run(["chmod", "-R", "u+w", path], check=False)
    shutil.rmtree(path, ignore_errors=True)


def fresh(path):
    """path, an empty folder, where what was there may have been left read-only."""
    if os.path.exists(path):
        subprocess.run(["chmod", "-R", "u+w", path], check=True)
        shutil.rmtree(path)
    os.makedirs(path)


def isolate():
    """The environment of everything the release runs: every check required, and a home and a
    temporary folder of its own."""
    # A check whose tool is missing fails, naming the package to install, instead of being skipped.
    os.environ["QUILLMARK_CHECKS_REQUIRED"] = "1"
    for directory in ("home", "tmp"):
        fresh(os.path.join(BUILD, f"release-{directory}"))
    # The signing key stays where its owner keeps it: GnuPG's home, as gpg reads it.
    if "QUILLMARK_SIGNING_KEY" in os.environ and "GNUPGHOME" not in os.environ:
        os.environ["GNUPGHOME"] = os.path.join(os.environ["HOME"], ".gnupg")
    os.environ["HOME"] = os.path.join(BUILD, "release-home")
    os.environ["TMPDIR"] = plain(os.path.join(BUILD, "release-tmp"))
    for variable in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"):
        os.environ.pop(variable, None)


def plain(folder):
    """folder, or where its path holds a space or a letter outside ASCII, a folder of /tmp,
    removed at the end: rpmbuild, dnf, lintian and glibc's scripts take no such temporary folder,
    and the checks compare the paths they print with the one they gave, so a link will not do."""
    if PLAIN.fullmatch(folder):
        return folder
    short = tempfile.mkdtemp(prefix="quillmark-release-", dir="/tmp")
    atexit.register(remove, short)
    return short


def configure(workflows):
    """Every preset configured first, all at once: a configure lays out its architecture's glibc,
    and builds it from source where the pinned inputs hold no libc6-dev of it (cmake/glibc.cmake),
    a build whose subdirectories run one after another and keep few cores busy. Together they fill
    the machine; each log is kept in build/release-configure, and a failed one is printed. The
    workflows then run one after another, each on every core, their configure steps finding the
    sysroots made."""
    logs = os.path.join(BUILD, "release-configure")
    fresh(logs)
    with open(os.path.join(logs, "presets"), "w", encoding="utf-8") as f:
        f.write("".join(f"{preset}\n" for preset in workflows))
    say("the presets configured at once: " + " ".join(workflows))
    running = []
    for preset in workflows:
        with open(os.path.join(logs, f"{preset}.log"), "wb") as log:
            running.append((preset, subprocess.Popen(["cmake", "--preset", preset], cwd=TOP, stdout=log,
                                                     stderr=subprocess.STDOUT)))
    failed = False
    for preset, process in running:
        if process.wait() != 0:
            with open(os.path.join(logs, f"{preset}.log"), "rb") as log:
                sys.stdout.buffer.write(log.read())
            print(f"release: configuring the preset {preset} failed", flush=True)
            failed = True
    if failed:
        fail("configuring the presets failed")


def build(workflows):
    """Each workflow, and what its checks made and looked at, as BUILDING.md's table names it."""
    made = release_files.globs("workflow")
    for workflow in workflows:
        say(f"the {workflow} workflow")
        run("cmake", "--workflow", "--preset", workflow)
        checked = sorted({path for pattern in made for path in glob.glob(os.path.join(BUILD, workflow, pattern))})
        if not checked:
            fail(f"the {workflow} workflow checked no package")
        for path in checked:
            shutil.copy2(path, DIST)


def cache(workflow):
    """The glibc facts of a workflow's CMake cache: QUILLMARK_GLIBC_* and QUILLMARK_GCC_DIR."""
    facts = {}
    with open(os.path.join(BUILD, workflow, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            found = re.fullmatch(r"QUILLMARK_(GLIBC_[A-Z]+|GCC_DIR):INTERNAL=(.*)", line.rstrip("\n"))
            if found:
                facts[found.group(1)] = found.group(2)
    return facts


def glibc(workflows):
    """The glibc of every static program, one version, whose source goes with them; its name and
    version."""
    version = source = ""
    for workflow in workflows:
        facts = cache(workflow)
        if not facts:
            continue
        if "GLIBC_VERSION" not in facts or "GLIBC_SOURCE" not in facts:
            fail(f"build/{workflow}/CMakeCache.txt names no QUILLMARK_GLIBC_VERSION and QUILLMARK_GLIBC_SOURCE")
        if version and facts["GLIBC_VERSION"] != version:
            fail(f"the {workflow} workflow linked glibc {facts['GLIBC_VERSION']}, another carries {version}")
        version = facts["GLIBC_VERSION"]
        source = os.path.basename(facts["GLIBC_SOURCE"])
        if not os.path.exists(os.path.join(DIST, source)):
            shutil.copy2(facts["GLIBC_SOURCE"], DIST)
        run("bash", "tests/check-glibc.sh", os.path.join(BUILD, workflow, "notices", "quillmark-static.map"),
            facts.get("GLIBC_SYSROOT", ""), version, os.path.join(DIST, source), facts.get("GCC_DIR", ""))
    if not version:
        fail("no workflow built a static program")
    return source, version


def program_version():
    """The version, as the program built for this machine prints it."""
    banner = read(os.path.join(BUILD, "package", "quillmark"), "--version")
    found = re.match(r"quillmark ([^\n]+)\n", banner)
    if not found:
        fail(f"quillmark --version printed no version:\n{banner}")
    return found.group(1)


def sources(version):
    """The source archive, with the time its packages carry, and the source RPM that every RPM
    names, made from that archive and checked as the package workflow checks its own
    (tests/check-rpm.sh)."""
    name = f"quillmark-{version}"
    run(os.path.join(HERE, "source_archive.py"), DIST, version)
    rpms = sorted(glob.glob(os.path.join(DIST, "*.rpm")))
    run(os.path.join(HERE, "source_rpm.py"), DIST, version)
    source_rpm = sorted(glob.glob(os.path.join(DIST, "*.src.rpm")))
    run("bash", "tests/check-rpm.sh", "source", *source_rpm, os.path.join(DIST, f"{name}.tar.gz"), *rpms)
    run("bash", "tests/check-rpm.sh", "rebuild", *source_rpm)
    run("bash", "tests/check-rpm.sh", "lint", *source_rpm, "cmake/rpm/rpmlint.toml")


def distcheck(version):
    """The source archive, extracted read-only, configured out of its tree, with the maker it names
    and no other, built and tested."""
    name = f"quillmark-{version}"
    say(f"{name}.tar.gz, extracted read-only, configured, built and tested")
    check = os.path.join(BUILD, "distcheck")
    fresh(check)
    run("tar", "-xzf", os.path.join(DIST, f"{name}.tar.gz"), "-C", check)
    run("chmod", "-R", "a-w", os.path.join(check, name))
    # Configured without the maker's settings, which the archive's file MAKER gives it.
    unset = {key: value for key, value in os.environ.items() if key not in MAKER}
    run("cmake", "-S", os.path.join(check, name), "-B", os.path.join(check, "build"), "-G", "Ninja",
        "-DCMAKE_BUILD_TYPE=Debug", "-DQUILLMARK_DEVELOPER_MODE=ON", "-DCMAKE_COMPILE_WARNING_AS_ERROR=ON",
        env=unset)
    taken = {}
    with open(os.path.join(check, "build", "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            found = re.fullmatch(r"(QUILLMARK_CONTACT|QUILLMARK_HOMEPAGE):STRING=(.*)", line.rstrip("\n"))
            if found:
                taken[found.group(1)] = found.group(2)
    for setting in MAKER:
        if taken.get(setting) != os.environ[setting]:
            fail(f"{name}.tar.gz, configured, takes {setting} \"{taken.get(setting)}\", not the release's "
                 f"\"{os.environ[setting]}\"")
    run("cmake", "--build", os.path.join(check, "build"))
    # As many tests at a time as the presets run them (the test preset "base").
    with open(os.path.join(TOP, "cmake", "presets", "parents.json"), encoding="utf-8") as f:
        jobs = json.load(f)["testPresets"][0]["execution"]["jobs"]
    run("ctest", "--test-dir", os.path.join(check, "build"), "--output-on-failure", "-j", str(jobs))
    run("chmod", "-R", "u+w", os.path.join(check, name))
    shutil.rmtree(check)


def check_versions(version, glibc_version, glibc_source):
    """Every file is one that a row of BUILDING.md's table names, with that version, and a package
    says it is that version in its own field too."""
    for name in sorted(os.listdir(DIST)):
        row = release_files.row(name, version, glibc_version)
        if row is None:
            fail(f"{name} is no file of version {version} that BUILDING.md's table names")
        path = os.path.join(DIST, name)
        if row["holds"] != "package":
            continue
        if name.endswith(".deb"):
            field = read("dpkg-deb", "-f", path, "Version")
        elif name.endswith(".rpm"):
            field = read("rpm", "-qp", "--queryformat", "%{VERSION}", path)
        else:
            continue
        if field.strip() != version:
            fail(f"{name} says it is version {field.strip()}, not {version}")
    say(f"every file is of version {version}, which quillmark --version prints, and {glibc_source} "
        f"is the source of glibc {glibc_version}, which every static program carries")


def check_published(version, glibc_version):
    """The release is the files of BUILDING.md's table: each row names one at least, but for a
    signature and its keys in a release without a key, and nothing else is in it."""
    named = set()
    for entry in sorted(os.listdir(DIST)):
        if os.path.isdir(os.path.join(DIST, entry)):
            entry += "/"
        row = release_files.row(entry, version, glibc_version)
        if row is None:
            fail(f"publishing wrote {entry}, which no row of BUILDING.md's table names")
        named.add(row["file"])
    for row in table.rows(release_files.TABLE):
        signing_without_key = row["made-by"] == "signing" and not os.environ.get("QUILLMARK_SIGNING_KEY")
        if row["file"] not in named and not signing_without_key:
            fail(f"BUILDING.md's table names {row['file']}, which the release lacks")


def main(test_release):
    maker(test_release)
    # A release gives its date (CONTRIBUTING.md).
    newest = newest_entry()
    if newest.endswith(" (not released yet)") and not test_release:
        fail(f"NEWS.md's newest entry, {newest.removesuffix(' (not released yet)')}, is not released yet: "
             "date it (CONTRIBUTING.md), or make a test release: release/release.py --test-release")
    # The source archive holds the commit: what is not committed would be in no archive.
    changes = read("git", "-C", TOP, "status", "--porcelain", "--untracked-files=no")
    if changes:
        fail(f"the checkout has uncommitted changes:\n{changes}")
    isolate()
    fresh(DIST)
    workflows = presets()
    configure(workflows)
    build(workflows)
    glibc_source, glibc_version = glibc(workflows)
    version = program_version()
    sources(version)
    distcheck(version)
    check_versions(version, glibc_version, glibc_source)
    # The record of the build, the bill of materials, SHA256SUMS, the package repositories, and
    # the signatures where a key is given.
    run(os.path.join(HERE, "publish.py"), DIST)
    check_published(version, glibc_version)
    if test_release:
        say(f"build/dist is a test release of {version}, which names no maker: not a release to publish")


if __name__ == "__main__":
    parser = argparse.ArgumentParser(prog="release/release.py", description="Makes a release into build/dist.")
    parser.add_argument("--test-release", action="store_true",
                        help="a test release, which names no maker and may be of a version not released yet")
    main(parser.parse_args().test_release)
