#!/usr/bin/env python3
"""compile_check.py DIR JOBS: compiles every translation unit of the
configured Ninja tree DIR on its own, as a developer's tree compiles it,
but only to the end of the compiler's checks (-fsyntax-only: no code is
made). The precompiled header the test programs share in the build is left
out: a file must include what it uses.

The build's generated sources are not checked: they are no files of the
tree, so the tree needs no build step first. A header that many files
include first is precompiled for them in the one way that hides nothing
(see with_first_header).

Runs JOBS commands at once, prints nothing while they run, and ends with
every file that gave an error or a warning, its diagnostics cut to a
screenful, then one line of counts. Exits 1 when any file did.
"""

import concurrent.futures
import json
import os
import re
import shlex
import shutil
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
# The fewest files sharing a first header for which a precompiled copy of
# it pays (see with_first_header).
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


def first_includes(path):
    """The headers a file includes first, as written ("<gtest/gtest.h>",
    "\"engine/context/ipc_app_context.h\""): its first include, and the
    second when nothing but blank and comment lines stand between them."""
    out = []
    with open(path, errors="replace") as f:
        for line in f:
            m = re.match(r"\s*#\s*include\s*([<\"][^>\"]+[>\"])", line)
            if m:
                out.append(m.group(1))
                if len(out) == 2:
                    break
            elif out and line.strip() and not line.strip().startswith("//"):
                break
    return out


def include_dirs(args):
    """The -I and -isystem folders of a compile, in order, each with its flag."""
    dirs = []
    for i, a in enumerate(args):
        for flag in ("-I", "-isystem"):
            if a == flag and i + 1 < len(args):
                dirs.append((flag, args[i + 1]))
            elif a.startswith(flag) and len(a) > len(flag):
                dirs.append((flag, a[len(flag):]))
    return dirs


def find_header(args, written):
    """Where the compile of args finds the header written as <name> or
    "name" (the caller has ruled out a quoted name beside the file), and
    whether it is a system header there: (path, system) or None."""
    name = written[1:-1]
    dirs = include_dirs(args) + [("-isystem", "/usr/local/include"), ("-isystem", "/usr/include")]
    for flag, d in dirs:
        if os.path.isfile(os.path.join(d, name)):
            return os.path.join(d, name), flag == "-isystem"
    return None


def with_first_header(work, build):
    """A file's first header (or its first two), precompiled once for each
    header and set of flags that at least PCH_MIN_FILES files compile with
    and include first, in a folder of its own that their compiles search
    before the others. GCC takes a precompiled header only for a file's
    first include and only when it was made with the same settings, else it
    reads the header: what the file sees is what its own first lines give
    it either way, so nothing is hidden. The most used are GoogleTest's
    header with the engine header a test includes next, and the app
    context's or the comm core's in the engine
    (scripts/check_first_includes.py keeps them first where a file includes
    them)."""
    def beside(entry, written):
        # A quoted header beside the file is found there before any folder
        # of the search path: a copy elsewhere would never be taken.
        return written.startswith('"') and os.path.isfile(
            os.path.join(os.path.dirname(entry["file"]), written[1:-1]))
    # The first two headers where enough files share both (a test's
    # GoogleTest and the engine header it tests), else the first.
    heads = []
    pairs = {}
    for i, (entry, args) in enumerate(work):
        written = [w for w in first_includes(entry["file"])]
        if written and beside(entry, written[0]):
            written = []
        # Only a header of ours as the second: the system headers after the
        # first would split its files into groups that each precompile it.
        if len(written) == 2 and (beside(entry, written[1]) or not written[1].startswith('"')):
            written = written[:1]
        flags = tuple(a for a in args if a != entry["file"])
        heads.append((tuple(written), flags))
        if len(written) == 2:
            pairs[(tuple(written), flags)] = pairs.get((tuple(written), flags), 0) + 1
    groups = {}
    for i, (written, flags) in enumerate(heads):
        if not written:
            continue
        if len(written) == 2 and pairs[(written, flags)] < PCH_MIN_FILES:
            written = written[:1]
        groups.setdefault((written, flags), []).append(i)
    # Copies of an earlier run would be found for other groups' headers.
    shutil.rmtree(os.path.join(os.path.abspath(build), "first-header-pch"), ignore_errors=True)
    made = []
    for n, ((written, flags), members) in enumerate(sorted(groups.items(), key=lambda g: -len(g[1]))):
        if len(members) < PCH_MIN_FILES:
            continue
        where = find_header(list(flags), written[0])
        if where is None:
            continue
        name, system = written[0][1:-1], where[1]
        folder = os.path.join(os.path.abspath(build), "first-header-pch", str(n))
        os.makedirs(os.path.join(folder, os.path.dirname(name)), exist_ok=True)
        # A header of our own that includes the real one, not a link to it:
        # GCC names a system header by its real path when that is shorter
        # (-fcanonical-system-headers) and would then look for the
        # precompiled form beside the original, never here. Precompiled from
        # this stand-in, the real header is still read from its own folder,
        # as a system header where it is one, so its warnings stay out as
        # they do without the copy.
        stand_in = os.path.join(folder, name)
        if os.path.islink(stand_in):
            os.unlink(stand_in)
        # Guarded, since a file's later headers include it again; from
        # there the search goes on past this folder to the real header.
        # The second header, where there is one, is included as the files
        # include it, right after the first.
        with open(stand_in, "w") as f:
            f.write("#ifndef ORVEX_CHECK_FIRST_HEADER\n#define ORVEX_CHECK_FIRST_HEADER\n"
                    "#include_next %s\n" % written[0])
            for second in written[1:]:
                f.write("#include %s\n" % second)
            f.write("#endif\n")
        compile_args = [a for a in flags if a not in ("-fsyntax-only", "-c")]
        compile_args[1:1] = ["-x", "c++-header"]
        # Our own headers' folder is searched as ours: a warning in the
        # header would show when it is precompiled, not in the files.
        flag = "-isystem" if system else "-I"
        made.append((compile_args + [stand_in, "-o", stand_in + ".gch"], flag, folder, members))
    def make(item):
        args, flag, folder, members = item
        done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        # The stand-in's #include_next is made from the stand-in itself
        # here, which GCC notes; any other message is the header's own. A
        # header that warns or fails is left to the files themselves, where
        # its messages then show as they would without the copy.
        lines = [l for l in done.stdout.splitlines()
                 if not l.startswith(args[-3]) and not re.match(r"\s*\d*\s*\|", l)]
        return done.returncode == 0 and not lines
    with concurrent.futures.ThreadPoolExecutor(max_workers=JOBS[0]) as pool:
        for ok, (args, flag, folder, members) in zip(pool.map(make, made), made):
            if not ok:
                continue  # the files then read the header itself
            for i in members:
                entry, a = work[i]
                work[i] = (entry, a[:1] + [flag, folder] + a[1:])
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
