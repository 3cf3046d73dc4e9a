#!/usr/bin/python3 -B
# Sets the Installed-Size field of a .deb that cpack made to the size dpkg-gencontrol gives the
# same files: each regular file and symlink rounded up to KiB, hardlinks once, and 1 KiB for the
# root and every other directory, device or pipe. cpack (CMake 3.25) adds up instead the st_size
# of the files it staged, directories included, which the file system decides: the same package
# staged on tmpfs said 30, on ext4 57. cpack's post-build script, cmake/package-headers.cmake,
# runs it on each .deb it made:
#   release/installed_size.py PACKAGE.deb ...
# The size is counted from the package's data member alone. Only the control member of
# control.tar.gz changes, in place, with its tar header's size and checksum; the tar is
# compressed again as cpack compresses it, and the ar member header keeps all but its size. A
# package whose field is right already is left alone.
import gzip
import io
import os
import re
import sys
import tarfile
import zlib

AR_MAGIC = b"!<arch>\n"
AR_HEADER = 60
BLOCK = 512
CONTROL_TAR = "control.tar.gz"
CONTROL = ("./control", "control")
FIELD = re.compile(rb"^Installed-Size: [0-9]+$", re.MULTILINE)
# The gzip header cpack's archiver writes: deflate, no name, no time, from Unix.
GZIP_HEADER = bytes.fromhex("1f8b0800000000000003")
GZIP_LEVEL = 6


class Failure(Exception):
    pass


def ar_members(data, path):
    """The members of the ar archive DATA, as [header, body] pairs, in order."""
    if not data.startswith(AR_MAGIC):
        raise Failure(f"{path}: not an ar archive")
    members, at = [], len(AR_MAGIC)
    while at < len(data):
        header = data[at:at + AR_HEADER]
        size = header[48:58].decode("ascii", "replace").strip()
        if len(header) < AR_HEADER or header[58:60] != b"`\n" or not size.isdigit():
            raise Failure(f"{path}: no ar member header at byte {at}")
        start = at + AR_HEADER
        members.append([header, data[start:start + int(size)]])
        at = start + int(size) + int(size) % 2
    return members


def ar_name(header):
    return header[:16].decode("ascii", "replace").rstrip(" ").rstrip("/")


def ar_bytes(members):
    """The ar archive of MEMBERS, each header given its body's size."""
    out = [AR_MAGIC]
    for header, body in members:
        out += [header[:48], b"%-10d" % len(body), header[58:], body]
        if len(body) % 2:
            out.append(b"\n")
    return b"".join(out)


def kib(size):
    return -(-size // 1024)


def installed_size(data_tar):
    """dpkg-gencontrol's Installed-Size of the files that the tar DATA_TAR (any compression)
    unpacks to, directories that it only implies included."""
    size, directories = 0, {"."}
    with tarfile.open(fileobj=io.BytesIO(data_tar), encoding="utf-8", errors="surrogateescape") as tar:
        for member in tar:
            path = os.path.normpath(member.name)
            parent = os.path.dirname(path)
            while parent not in ("", "."):
                directories.add(parent)
                parent = os.path.dirname(parent)
            if member.isdir():
                directories.add(path)
            elif member.isreg():
                size += kib(member.size)
            elif member.issym():
                size += kib(len(os.fsencode(member.linkname)))
            elif not member.islnk():
                size += 1
    return size + len(directories)


def compress(tar):
    """TAR compressed as cpack compresses its control.tar.gz."""
    deflate = zlib.compressobj(GZIP_LEVEL, zlib.DEFLATED, -zlib.MAX_WBITS)
    body = deflate.compress(tar) + deflate.flush()
    return GZIP_HEADER + body + zlib.crc32(tar).to_bytes(4, "little") + (len(tar) % 2**32).to_bytes(4, "little")


def octal(field):
    return int(field.rstrip(b"\0 ") or b"0", 8)


def checksum(header):
    return sum(header[:148]) + 8 * ord(" ") + sum(header[156:])


def with_control(tar, control, path):
    """The uncompressed tar TAR with its control member's data replaced by CONTROL."""
    at = 0
    while at + BLOCK <= len(tar) and tar[at:at + BLOCK].strip(b"\0"):
        header = tar[at:at + BLOCK]
        if octal(header[148:156]) != checksum(header):
            raise Failure(f"{path}: {CONTROL_TAR} has a bad tar header at byte {at}")
        size = octal(header[124:136])
        end = at + BLOCK + -(-size // BLOCK) * BLOCK
        name = header[:100].rstrip(b"\0").decode("utf-8", "surrogateescape")
        if name in CONTROL and header[156:157] in (b"0", b"\0"):
            if header[124:136] != b"%011o\0" % size:
                raise Failure(f"{path}: the control member's size is not written as cpack writes it")
            header = header[:124] + b"%011o\0" % len(control) + header[136:]
            header = header[:148] + b"%06o\0 " % checksum(header) + header[156:]
            padding = b"\0" * (-len(control) % BLOCK)
            return tar[:at] + header + control + padding + tar[end:]
        at = end
    raise Failure(f"{path}: {CONTROL_TAR} has no control member")


def control_text(tar, path):
    with tarfile.open(fileobj=io.BytesIO(tar)) as archive:
        for name in CONTROL:
            try:
                return archive.extractfile(name).read()
            except KeyError:
                continue
    raise Failure(f"{path}: {CONTROL_TAR} has no control member")


def fix(path):
    """Sets the Installed-Size of the .deb at PATH; True if it changed."""
    with open(path, "rb") as f:
        members = ar_members(f.read(), path)
    names = [ar_name(header) for header, _ in members]
    data = [body for header, body in members if ar_name(header).startswith("data.tar")]
    if CONTROL_TAR not in names or len(data) != 1:
        raise Failure(f"{path}: its members are {names}, not {CONTROL_TAR} and one data.tar")
    packed = members[names.index(CONTROL_TAR)]
    tar = gzip.decompress(packed[1])
    if compress(tar) != packed[1]:
        raise Failure(f"{path}: {CONTROL_TAR} is not compressed as cpack compresses it, which this script repeats")
    control = control_text(tar, path)
    fields = FIELD.findall(control)
    if len(fields) != 1:
        raise Failure(f"{path}: its control has {len(fields)} Installed-Size fields, not one")
    wanted = b"Installed-Size: %d" % installed_size(data[0])
    if fields[0] == wanted:
        return False
    packed[1] = compress(with_control(tar, FIELD.sub(wanted, control), path))
    temporary = f"{path}.installed-size"
    with open(temporary, "wb") as f:
        f.write(ar_bytes(members))
    os.chmod(temporary, os.stat(path).st_mode & 0o7777)
    os.replace(temporary, path)
    return True


def main(paths):
    if not paths:
        print("usage: release/installed_size.py PACKAGE.deb ...", file=sys.stderr)
        return 2
    try:
        for path in paths:
            fix(path)
    except (Failure, OSError, tarfile.TarError, zlib.error, EOFError) as failure:
        print(f"installed_size.py: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
