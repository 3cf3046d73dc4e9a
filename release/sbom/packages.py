# Small packages for the bill of materials' tests (release/sbom_test.py, release/sbom_check_test.py):
# a .deb by dpkg-deb, and an RPM and its source RPM by rpmbuild, of quillmark 1.0.0, each with
# the description and the dependencies given and nothing else.
import os
import shutil
import subprocess
import tempfile

DESCRIPTION = "the fixture's package"
TEST_RELEASE = ("the fixture's package\n .\n This is a test release, which no one answers for: the address"
                " and the home page\n it names are placeholders.")
RPM_DESCRIPTION = "The fixture's package."
RPM_TEST_RELEASE = "The fixture's package.\n\nThis is a test release, which no one answers for."


def deb(path, description=DESCRIPTION, depends="libc6 (>= 2.34), libgcc-s1 (>> 3.0), adduser"):
    """The .deb at path."""
    with tempfile.TemporaryDirectory() as package:
        os.makedirs(os.path.join(package, "DEBIAN"))
        # dpkg-deb takes a control folder of mode 0755 to 0775 alone, which the umask may not give.
        os.chmod(os.path.join(package, "DEBIAN"), 0o755)
        with open(os.path.join(package, "DEBIAN", "control"), "w", encoding="utf-8") as f:
            f.write(f"Package: quillmark\nVersion: 1.0.0\nArchitecture: amd64\n"
                    f"Maintainer: Quillmark developers <quillmark@example.org>\nDepends: {depends}\n"
                    f"Description: {description}\n")
        subprocess.run(["dpkg-deb", "--root-owner-group", "--build", package, path], check=True,
                       stdout=subprocess.DEVNULL)


def rpms(dist, description=RPM_DESCRIPTION, requires=("libc.so.6(GLIBC_2.34)(64bit)", "rtld(GNU_HASH)")):
    """quillmark-1.0.0-1.x86_64.rpm and quillmark-1.0.0-1.src.rpm in dist, or None where rpmbuild
    is missing; their names."""
    if not shutil.which("rpmbuild"):
        return None
    with tempfile.TemporaryDirectory() as top:
        spec = os.path.join(top, "quillmark.spec")
        with open(spec, "w", encoding="utf-8") as f:
            f.write("Name: quillmark\nVersion: 1.0.0\nRelease: 1\nSummary: the fixture's package\nLicense: MIT\n"
                    "BuildArch: x86_64\nAutoReqProv: no\n" + "".join(f"Requires: {need}\n" for need in requires)
                    + f"\n%description\n{description}\n\n%files\n")
        for stage in ("-bb", "-bs"):
            subprocess.run(["rpmbuild", stage, "--quiet", "--define", f"_topdir {top}", "--define", f"_rpmdir {top}",
                            "--define", f"_srcrpmdir {top}", spec], check=True, stdout=subprocess.DEVNULL,
                           env=dict(os.environ, LC_ALL="C"))
        names = ["quillmark-1.0.0-1.x86_64.rpm", "quillmark-1.0.0-1.src.rpm"]
        shutil.copy(os.path.join(top, "x86_64", names[0]), dist)
        shutil.copy(os.path.join(top, names[1]), dist)
    return names
