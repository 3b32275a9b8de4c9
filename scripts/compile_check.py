#!/usr/bin/env python3
"""compile_check.py DIR JOBS: compiles every translation unit of the
configured Ninja tree DIR on its own, as a developer's tree compiles it,
but only to the end of the compiler's checks (-fsyntax-only: no code is
made). The precompiled header the test programs share in the build is left
out: a file must include what it uses.

The build's generated sources are not checked: they are no files of the
tree, so the tree needs no build step first. GoogleTest's header, which
many test files include first, is precompiled for them in the one way that
hides nothing (see with_first_header).

Runs JOBS commands at once, prints nothing while they run, and ends with
every file that gave an error or a warning, its diagnostics cut to a
screenful, then one line of counts. Exits 1 when any file did.
"""

import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import time

# Flags that name outputs of a real compile (the object, its dependency
# file) or the shared precompiled header; each is dropped with its value.
WITH_VALUE = {"-o", "-MT", "-MF", "-MQ"}
ALONE = {"-MD", "-MMD", "-Winvalid-pch"}
LAUNCHERS = {"ccache", "sccache"}
# Lines of a file's diagnostics shown in the summary.
SHOWN_LINES = 40
# The header most test files include first, precompiled for them (see
# with_first_header), and the fewest files a precompiled copy pays for.
PCH_HEADER = "gtest/gtest.h"
PCH_MIN_FILES = 4
JOBS = [1]


def check_command(entry):
    """The compile of one entry, made a check: None for the precompiled
    header's own compile, which is not a file of the tree."""
    if entry["file"].endswith("cmake_pch.hxx.cxx"):
        return None
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    while args and os.path.basename(args[0]) in LAUNCHERS:
        args = args[1:]
    out = []
    i = 0
    while i < len(args):
        a = args[i]
        if a in WITH_VALUE:
            i += 2
            continue
        if a == "-include" and i + 1 < len(args) and args[i + 1].endswith("cmake_pch.hxx"):
            i += 2
            continue
        if a in ALONE:
            i += 1
            continue
        out.append(a)
        i += 1
    return out + ["-fsyntax-only"]


def first_include(path):
    """The first header a file includes, as written ("<gtest/gtest.h>")."""
    with open(path, errors="replace") as f:
        for line in f:
            m = re.match(r"\s*#\s*include\s*([<\"][^>\"]+[>\"])", line)
            if m:
                return m.group(1)
    return None


def find_header(args, name):
    """Where the compile of args finds <name>: its -I and -isystem folders,
    then the system's."""
    dirs = []
    for i, a in enumerate(args):
        for flag in ("-I", "-isystem"):
            if a == flag and i + 1 < len(args):
                dirs.append(args[i + 1])
            elif a.startswith(flag) and len(a) > len(flag):
                dirs.append(a[len(flag):])
    for d in dirs + ["/usr/local/include", "/usr/include"]:
        if os.path.isfile(os.path.join(d, name)):
            return os.path.join(d, name)
    return None


def with_first_header(work, build):
    """GoogleTest's header, precompiled once for each set of flags that at
    least PCH_MIN_FILES files compile with and include it first, in a
    folder of its own that their compiles search before the system's. GCC
    takes a precompiled header only for a file's first include and only
    when it was made with the same settings, else it reads the header: what
    the file sees is what its own first line gives it either way, so
    nothing is hidden."""
    groups = {}
    for i, (entry, args) in enumerate(work):
        if first_include(entry["file"]) == "<" + PCH_HEADER + ">":
            key = tuple(a for a in args if a != entry["file"])
            groups.setdefault(key, []).append(i)
    made = []
    for n, (key, members) in enumerate(sorted(groups.items(), key=lambda g: -len(g[1]))):
        header = find_header(list(key), PCH_HEADER)
        if len(members) < PCH_MIN_FILES or header is None:
            continue
        folder = os.path.join(os.path.abspath(build), "first-header-pch", str(n))
        os.makedirs(os.path.join(folder, os.path.dirname(PCH_HEADER)), exist_ok=True)
        # A header of our own that includes the real one, not a link to it:
        # GCC names a system header by its real path when that is shorter
        # (-fcanonical-system-headers) and would then look for the
        # precompiled form beside the original, never here. Precompiled from
        # this stand-in, the real header is still read as a system header
        # (found in its system folder), so its warnings stay out as well.
        link = os.path.join(folder, PCH_HEADER)
        if os.path.islink(link):
            os.unlink(link)
        # Guarded, since a file's later headers include it again; from
        # there the search goes on past this folder to the real header.
        with open(link, "w") as f:
            f.write("#ifndef ORVEX_CHECK_FIRST_HEADER\n#define ORVEX_CHECK_FIRST_HEADER\n"
                    "#include_next <%s>\n#endif\n" % PCH_HEADER)
        compile_args = [a for a in key if a not in ("-fsyntax-only", "-c")]
        compile_args[1:1] = ["-x", "c++-header"]
        made.append((compile_args + [link, "-o", link + ".gch"], folder, members))
    def make(item):
        args, folder, members = item
        return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).returncode == 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=JOBS[0]) as pool:
        for ok, (args, folder, members) in zip(pool.map(make, made), made):
            if not ok:
                continue  # the files then read the header itself
            for i in members:
                entry, a = work[i]
                # A system folder, as the header's own: its warnings stay
                # out of the files' messages, as they do without the copy.
                work[i] = (entry, a[:1] + ["-isystem", folder] + a[1:])
    return work


def run(entry, args):
    done = subprocess.run(args, cwd=entry["directory"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, errors="replace")
    return entry["file"], done.returncode, done.stdout


def main():
    build, jobs = sys.argv[1], int(sys.argv[2])
    JOBS[0] = jobs
    start = time.monotonic()
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    work = []
    seen = set()
    for e in entries:
        args = check_command(e)
        # A file two targets compile with the same flags is checked once.
        key = (e["file"], tuple(args or ()))
        # The build's own generated sources (tables, Qt's moc and rcc
        # output) are no files of the tree, and include nothing of it that
        # its own files do not.
        if args is None or key in seen or os.path.abspath(e["file"]).startswith(os.path.abspath(build) + os.sep):
            continue
        seen.add(key)
        work.append((e, args))
    work = with_first_header(work, build)
    failed, warned = [], []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for name, rc, text in pool.map(lambda w: run(*w), work):
            if rc != 0:
                failed.append((name, text))
            elif text.strip():
                warned.append((name, text))
    for name, text in sorted(warned) + sorted(failed):
        lines = text.rstrip("\n").split("\n")
        print("---- %s" % os.path.relpath(name))
        print("\n".join(lines[:SHOWN_LINES]))
        if len(lines) > SHOWN_LINES:
            print("... (%d more lines)" % (len(lines) - SHOWN_LINES))
    print("compile check: %d files, %d with errors, %d with warnings, %.0f s" %
          (len(work), len(failed), len(warned), time.monotonic() - start))
    return 1 if failed or warned else 0


if __name__ == "__main__":
    sys.exit(main())
