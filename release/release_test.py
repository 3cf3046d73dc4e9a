#!/usr/bin/python3 -B
# Proves that release/release.py runs the workflows of the presets that cmake/targets.cmake names
# for a release (the presets that check-reproducible.sh builds again), in its order: both read
# cmake/targets.txt, each in its own language, and must not part.
# Usage: release/release_test.py [CMAKE]
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import release  # noqa: E402

cmake = sys.argv[1] if len(sys.argv) > 1 else "cmake"
listed = subprocess.run([cmake, "-P", os.path.join(HERE, "..", "cmake", "targets.cmake")], check=True,
                        capture_output=True, env=dict(os.environ, LC_ALL="C")).stdout.decode("utf-8").split()
if release.presets() != listed:
    sys.exit(f"release_test: release.py runs the presets {release.presets()}, cmake/targets.cmake names {listed}")
print(f"release.py runs the {len(listed)} presets that cmake/targets.cmake names, in its order")
