#!/usr/bin/python3 -B
# Makes the source RPM that the binary RPMs name as theirs: `release/source_rpm.py DIST VERSION
# [PACKAGE_BUILD]` writes DIST/quillmark-<VERSION>-<release>.src.rpm from
# DIST/quillmark-<VERSION>.tar.gz (release/source_archive.py) and a spec written from
# cmake/rpm/quillmark.spec.in, each @NAME@ of it replaced as CMake's configure_file does. Every
# fact the binary RPM carries comes from where cpack took it, the CPackConfig.cmake of the package
# build (by default build/package), which CMake itself reads; its files are
# cmake/shipped-files.txt's; the times are SOURCE_DATE_EPOCH, as cpack's packages', so that the
# same archive gives the same bytes.
import os
import re
import shutil
import subprocess
import sys
import tempfile

import source_date
import table

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TEMPLATE = os.path.join(TOP, "cmake", "rpm", "quillmark.spec.in")

# Writes each variable of NAMES that the CPack configuration CONFIG sets into a file of its name
# in OUT, and each element of those of SPLIT into OUT/<name>.<index>: CMake reads its own files.
READER = """include("${CONFIG}")
foreach(name IN LISTS NAMES)
  if(DEFINED "${name}")
    file(WRITE "${OUT}/${name}" "${${name}}")
  endif()
endforeach()
foreach(name IN LISTS SPLIT)
  set(index 0)
  foreach(element IN LISTS "${name}")
    file(WRITE "${OUT}/${name}.${index}" "${element}")
    math(EXPR index "${index} + 1")
  endforeach()
endforeach()
"""
# configure_file's @NAME@.
REFERENCE = re.compile(r"@([A-Za-z_0-9/.+-]+)@")


def fail(message):
    sys.exit(f"source_rpm: {message}")


def read_cpack(config, names, lists):
    """The values of names, and the elements of lists, that config sets, by name."""
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "values")
        os.mkdir(out)
        reader = os.path.join(work, "reader.cmake")
        with open(reader, "w", encoding="utf-8") as f:
            f.write(READER)
        subprocess.run(["cmake", f"-DCONFIG={config}", f"-DOUT={out}", "-DNAMES=" + ";".join(names),
                        "-DSPLIT=" + ";".join(lists), "-P", reader], check=True)
        values = {}
        for entry in os.listdir(out):
            with open(os.path.join(out, entry), encoding="utf-8") as f:
                values[entry] = f.read()
    for name in lists:
        elements = []
        while f"{name}.{len(elements)}" in values:
            elements.append(values.pop(f"{name}.{len(elements)}"))
        values[name] = elements
    return values


def spec_text(text):
    """text in a tag or a section, where rpm reads a "%" as a macro."""
    return text.replace("%", "%%").rstrip("\n")


def cmake_version():
    """The CMake it builds with, as the sources ask for it."""
    with open(os.path.join(TOP, "CMakeLists.txt"), encoding="utf-8") as f:
        for line in f:
            found = re.fullmatch(r"cmake_minimum_required\(VERSION ([0-9.]+)\)", line.rstrip("\n"))
            if found:
                return found.group(1)
    fail("CMakeLists.txt names no cmake_minimum_required(VERSION ...)")


def spec_files(cpack):
    """The files, below the prefix as the table has them; a file that cpack's own list marks (the
    %license) is marked so here too, and the directories the package owns are its %dir."""
    files = []
    for row in table.rows(os.path.join(TOP, "cmake", "shipped-files.txt")):
        entry = "%{_prefix}/" + row["path"]
        if row["where"] == "rpm-dir":
            entry = "%dir " + entry
        elif row["where"] != "linux":
            continue
        installed = cpack.get("CPACK_PACKAGING_INSTALL_PREFIX", "") + "/" + row["path"]
        for marked in cpack["CPACK_RPM_USER_FILELIST"]:
            found = re.fullmatch(r"(%[a-z]+) (.+)", marked, re.DOTALL)
            if found and found.group(2) == installed:
                entry = f"{found.group(1)} {entry}"
        files.append(entry)
    return "\n".join(files)


def write_spec(spec, template, cpack):
    """Writes the spec from the template, with the facts of the CPack configuration."""
    with open(cpack["CPACK_RPM_CHANGELOG_FILE"], encoding="utf-8") as f:
        changelog = f.read()
    values = dict(cpack)
    values.update({
        "SPEC_DEFINES": cpack.get("CPACK_RPM_SPEC_MORE_DEFINE", ""),
        "SPEC_CMAKE_VERSION": cmake_version(),
        "SPEC_SUMMARY": spec_text(cpack.get("CPACK_RPM_PACKAGE_SUMMARY")
                                  or cpack.get("CPACK_PACKAGE_DESCRIPTION_SUMMARY", "")),
        "SPEC_DESCRIPTION": spec_text(cpack.get("CPACK_RPM_PACKAGE_DESCRIPTION", "")),
        "SPEC_CHANGELOG": spec_text(changelog),
        "SPEC_FILES": spec_files(cpack),
    })
    with open(spec, "w", encoding="utf-8") as f:
        f.write(REFERENCE.sub(lambda found: values.get(found.group(1), ""), template))


def main(dist, version, build):
    dist = os.path.abspath(dist)
    archive = os.path.join(dist, f"quillmark-{version}.tar.gz")
    config = os.path.join(build, "CPackConfig.cmake")
    if not os.path.exists(archive):
        fail(f"no source archive {archive}")
    if not os.path.exists(config):
        fail(f"{build} holds no CPackConfig.cmake: build the package preset first")
    with open(TEMPLATE, encoding="utf-8") as f:
        template = f.read()
    # What the spec and this script take of cpack's facts, read as cpack reads them.
    names = ["CPACK_PACKAGE_VERSION", "CPACK_PACKAGE_NAME", "CPACK_RPM_PACKAGE_RELEASE",
             "CPACK_RPM_SPEC_MORE_DEFINE", "CPACK_PACKAGE_DESCRIPTION_SUMMARY", "CPACK_RPM_PACKAGE_SUMMARY",
             "CPACK_RPM_PACKAGE_DESCRIPTION", "CPACK_RPM_CHANGELOG_FILE", "CPACK_PACKAGING_INSTALL_PREFIX"]
    names += [name for name in REFERENCE.findall(template) if name not in names]
    cpack = read_cpack(config, names, ["CPACK_RPM_USER_FILELIST"])
    if cpack.get("CPACK_PACKAGE_VERSION") != version:
        fail(f"{build} packages version {cpack.get('CPACK_PACKAGE_VERSION', '')}, not {version}")
    env = source_date.environment(TOP)
    # rpmbuild works in a folder of its own, whose path holds no space, which it cannot take.
    tmp = os.environ.get("TMPDIR", "")
    if not tmp or " " in tmp:
        tmp = "/tmp"
    top = tempfile.mkdtemp(prefix="quillmark-srpm.", dir=tmp)
    try:
        sources = os.path.join(top, "SOURCES")
        os.mkdir(sources)
        spec = os.path.join(sources, cpack["CPACK_PACKAGE_NAME"] + ".spec")
        write_spec(spec, template, cpack)
        copied = os.path.join(sources, os.path.basename(archive))
        shutil.copyfile(archive, copied)
        # The packages' time, and the files' own times set to it as cpack's are.
        for path in (spec, copied):
            os.chmod(path, 0o644)
        if re.fullmatch(r"[0-9]+", env.get("SOURCE_DATE_EPOCH", "")):
            epoch = int(env["SOURCE_DATE_EPOCH"])
            for path in (sources, spec, copied):
                os.utime(path, (epoch, epoch), follow_symlinks=False)
        srpm = f"{cpack['CPACK_PACKAGE_NAME']}-{version}-{cpack['CPACK_RPM_PACKAGE_RELEASE']}.src.rpm"
        # The source RPM records its spec as this rpmbuild expands it: with a folder named relative
        # to where it runs, and one job, whatever this machine's processors, so that neither
        # reaches it; and its files are root's, as the binary RPMs' are, whoever makes it.
        made = subprocess.run(["rpmbuild", "-bs", "--define", "_topdir .", "--define", "_srcrpmdir .",
                               "--define", "_smp_build_ncpus 1", "--define", "_srcdefattr (-,root,root)",
                               "SOURCES/" + os.path.basename(spec)],
                              cwd=top, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if made.returncode != 0 or not os.path.exists(os.path.join(top, srpm)):
            fail(f"rpmbuild -bs made no {srpm}:\n" + made.stdout.decode("utf-8", "replace"))
        shutil.copyfile(os.path.join(top, srpm), os.path.join(dist, srpm))
    finally:
        shutil.rmtree(top)
    print(f"source_rpm: {os.path.join(dist, srpm)}")


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: release/source_rpm.py DIST VERSION [PACKAGE_BUILD]")
    main(sys.argv[1], sys.argv[2], sys.argv[3] if len(sys.argv) == 4 else os.path.join(TOP, "build", "package"))
