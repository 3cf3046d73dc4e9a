# The libraries a statically linked program of ours may carry, by the binary packages that ship
# them, written by hand: release/notices.py writes the notices from the rows that a link's
# files match, and fails when those are not the rows of the program's system that --version
# names; the bill of materials takes each library's SPDX licence from here. A module, imported
# from beside it.
# LIBRARIES, one dict per row, in order:
#   package          the binary package's name, as a regular expression
#   source           the upstream source package
#   what, licence    what the library is, and its licence as the package's copyright file gives
#                    it, for the notices
#   source_required  "source" where that licence asks for the library's source to go with the
#                    program (the LGPL's does), else ""
#   system           the system whose programs carry it: linux or windows
#   built_with       what --version says of it, library and licence, where <version> is the
#                    glibc version linked
#   spdx             its licence as an SPDX expression, for the release's bill of materials
# LICENCE_REFS: the licences an SPDX expression above names that SPDX's list lacks.

LIBRARIES = [
    {
        "package": r"^libc6-dev(-[a-z0-9]+-cross)?$",
        "source": "glibc",
        "what": "the GNU C Library",
        "licence": "the GNU LGPL 2.1 or later",
        "source_required": "source",
        "system": "linux",
        "built_with": "the GNU C Library <version> (LGPL 2.1 or later)",
        "spdx": "LGPL-2.1-or-later",
    },
    {
        "package": r"^lib(stdc\+\+|gcc)-12-dev(-[a-z0-9]+-cross)?$",
        "source": "gcc-12",
        "what": "GCC's libstdc++, libgcc and start-up files",
        "licence": "the GNU GPL 3 or later with the GCC Runtime Library Exception 3.1",
        "source_required": "",
        "system": "linux",
        "built_with": "GCC's libstdc++ and libgcc (GPL 3 or later with the GCC Runtime Library Exception)",
        "spdx": "GPL-3.0-or-later WITH GCC-exception-3.1",
    },
    {
        "package": r"^mingw-w64-x86-64-dev$",
        "source": "mingw-w64",
        "what": "MinGW-w64's C runtime and Windows import libraries",
        "licence": "the Zope Public License 2.1 and in the public domain",
        "source_required": "",
        "system": "windows",
        "built_with": "MinGW-w64's C runtime (ZPL 2.1 and public domain)",
        "spdx": "ZPL-2.1 AND LicenseRef-public-domain",
    },
    {
        "package": r"^g(cc|\+\+)-mingw-w64-x86-64-(posix|win32)(-runtime)?$",
        "source": "gcc-12",
        "what": "GCC's libstdc++, libgcc and start-up files, built by MinGW-w64",
        "licence": "the GNU GPL 3 or later with the GCC Runtime Library Exception 3.1",
        "source_required": "",
        "system": "windows",
        "built_with": "GCC's libstdc++ and libgcc (GPL 3 or later with the GCC Runtime Library Exception)",
        "spdx": "GPL-3.0-or-later WITH GCC-exception-3.1",
    },
]

LICENCE_REFS = [
    {
        "id": "LicenseRef-public-domain",
        "name": "Public domain",
        "text": "Placed in the public domain by its authors: the files carry no licence.",
    },
]
