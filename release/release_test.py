#!/usr/bin/python3 -B
# Proves release/release.py, by tables of cases:
#   Presets   it runs the workflows of the presets that cmake/targets.cmake names for a release
#             (the presets that check-reproducible.sh builds again), in its order: both read
#             cmake/targets.txt, each in its own language, and must not part (CMAKE in the
#             environment names cmake);
#   Refusals  it refuses at once, before building anything, without the maker's settings or
#             with ones a build refuses, and a NEWS.md whose newest entry is not released yet,
#             unless it makes a test release. It runs on a small copy of the checkout, a git
#             repository with a change not committed, the next refusal: a case that gets there
#             got past the others.
# Usage: release/release_test.py [Presets|Refusals]   (unittest's arguments)
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import release  # noqa: E402

CMAKE = os.environ.get("CMAKE", "cmake")


class Presets(unittest.TestCase):
    def test_presets_of_targets(self):
        listed = subprocess.run([CMAKE, "-P", os.path.join(TOP, "cmake", "targets.cmake")], check=True,
                                capture_output=True, env=dict(os.environ, LC_ALL="C")).stdout.decode("utf-8")
        self.assertEqual(release.presets(), listed.split())


MAKER = {"QUILLMARK_CONTACT": "Ada Maker <ada@quillmark.dev>", "QUILLMARK_HOMEPAGE": "https://quillmark.dev/"}
RELEASED = "## 1.0.0 (2026-01-01)"
UNRELEASED = "## 1.1.0 (not released yet)"
# What the release reads before it refuses: itself, and the maker's settings' check.
COPIED = ["release/release.py", "release/release_files.py", "release/table.py", "cmake/maker.cmake"]


def checkout(root, heading):
    """A small checkout in root whose NEWS.md heads with heading, and a change not committed."""
    for path in COPIED:
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        shutil.copy2(os.path.join(TOP, path), os.path.join(root, path))
    news = os.path.join(root, "NEWS.md")
    with open(news, "w", encoding="utf-8") as f:
        f.write(f"# quillmark news\n\n{heading}\n\n- A change.\n")
    git = ["git", "-C", root, "-c", "user.name=Test", "-c", "user.email=test@quillmark.dev"]
    for command in (["init", "-q"], ["add", "-A"], ["commit", "-q", "-m", "The fixture"]):
        subprocess.run(git + command, check=True, env=dict(os.environ, LC_ALL="C"))
    with open(news, "a", encoding="utf-8") as f:
        f.write("- Another change.\n")


class Refusals(unittest.TestCase):
    # Each case: its name, the maker's settings of the environment (None: unset), the arguments,
    # NEWS.md's newest heading, then what the refusal says.
    NAMED = ("set QUILLMARK_CONTACT", "QUILLMARK_HOMEPAGE", "release/release.py --test-release")
    CASES = [
        ("no maker's settings", {}, [], RELEASED, NAMED),
        ("empty maker's settings", {"QUILLMARK_CONTACT": "", "QUILLMARK_HOMEPAGE": ""}, [], RELEASED, NAMED),
        ("the contact alone", {"QUILLMARK_CONTACT": MAKER["QUILLMARK_CONTACT"]}, [], RELEASED, ("only one is given",)),
        ("a placeholder's homepage", dict(MAKER, QUILLMARK_HOMEPAGE="https://example.org/quillmark"), [],
         RELEASED, ("QUILLMARK_HOMEPAGE", "reaches no one")),
        ("a version not released yet", MAKER, [], UNRELEASED,
         ("newest entry, 1.1.0, is not released yet", "--test-release")),
        # Past the refusals above.
        ("the maker's settings", MAKER, [], RELEASED, ("uncommitted changes",)),
        ("a test release of a version not released yet", {}, ["--test-release"], UNRELEASED,
         ("uncommitted changes",)),
        ("a test release, whatever the environment names",
         {"QUILLMARK_CONTACT": "Quillmark developers <quillmark@example.org>"}, ["--test-release"], RELEASED,
         ("uncommitted changes",)),
    ]

    def test_refusals(self):
        for name, settings, arguments, heading, says in self.CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                checkout(root, heading)
                env = {key: value for key, value in os.environ.items() if key not in MAKER}
                env.update(settings, LC_ALL="C", PATH=os.path.dirname(os.path.abspath(CMAKE)) + os.pathsep
                           + os.environ.get("PATH", ""))
                started = time.monotonic()
                done = subprocess.run([os.path.join(root, "release", "release.py"), *arguments], cwd=root, env=env,
                                      capture_output=True, timeout=120)
                took = time.monotonic() - started
                output = (done.stdout + done.stderr).decode("utf-8", "replace")
                self.assertNotEqual(done.returncode, 0, output)
                for words in says:
                    self.assertIn(words, output)
                # Nothing was built, nor its place made: the refusal came first.
                self.assertFalse(os.path.exists(os.path.join(root, "build")), output)
                self.assertLess(took, 30, f"the refusal took {took:.1f} s")


if __name__ == "__main__":
    # The refusals' checkout is a git repository: without git, as in a rebuild from the source
    # archive, they are skipped.
    if "Refusals" in sys.argv[1:] and shutil.which("git") is None:
        print("release_test: git is not installed (apt-get install git): the refusals are not tried")
        sys.exit(77)
    unittest.main()
