#!/usr/bin/env python3
"""check_first_includes.py [--fix]: keeps the headers that the compile check
(scripts/compile_check.py) precompiles where they pay, as files' first
includes. GCC takes a precompiled header only for a file's first include,
so a heavy header that many files share costs the check its whole parse in
every file that includes it later: about half a second a file.

- A test or benchmark file that includes GoogleTest includes it first.
- A test file that includes an anchor header (below) includes the first
  of them right after GoogleTest, unless the header it tests stands there
  alone (checked on its own so): the check precompiles a run of first
  includes that several files share.
- A library or program file that includes an anchor header includes the
  first of them first, unless its first include is its own header (which
  keeps that header checked on its own) or a directive other than an
  include comes before the anchor (a macro that the headers read).

With --fix the includes are moved, each anchor on a line of its own at the
top of the file's includes, and nothing is reported. Exits 1 when a file
breaks a rule.
"""

import os
import re
import subprocess
import sys

# Heavy headers many files include, the heaviest first: the first of them
# that a file includes is its anchor.
ANCHORS = [
    "engine/context/ipc_app_context.h",
    "engine/requests/cloud_account/qzwcommhlcloud.h",
    "engine/comm/qzwcomm.h",
    "engine/context/ipc_device_list_context.h",
    "engine/context/cloud_service_context.h",
    "engine/requests/cloud_services/qzwcommhlcloudservice.h",
    "engine/requests/qzwcommhlipc.h",
    "engine/device/ipc_device.h",
]
GTEST = "<gtest/gtest.h>"
INCLUDE = re.compile(r'\s*#\s*include\s*([<"][^>"]+[>"])')
DIRECTIVE = re.compile(r"\s*#\s*(define|undef|if|ifdef|ifndef|elif|else|endif)\b")


def includes(lines):
    """(line index, header as written) of every include of the file."""
    out = []
    for i, line in enumerate(lines):
        m = INCLUDE.match(line)
        if m:
            out.append((i, m.group(1)))
    return out


def anchor_of(incs):
    written = {w for _, w in incs}
    for a in ANCHORS:
        if '"%s"' % a in written:
            return '"%s"' % a
    return None


def directive_before(lines, index):
    return any(DIRECTIVE.match(lines[j]) for j in range(index))


def move_first(lines, incs, anchor, after_gtest):
    """The file's lines with anchor's include moved to the top of its
    includes (after GoogleTest's when after_gtest), on a line of its own."""
    at = [i for i, w in incs if w == anchor][0]
    text = lines[at]
    rest = lines[:at] + lines[at + 1:]
    # A blank line left alone between two blank lines goes too.
    if 0 < at < len(rest) and rest[at - 1].strip() == "" and rest[at].strip() == "":
        del rest[at]
    first = [i for i, _ in includes(rest)][0]
    if after_gtest:
        return rest[:first + 1] + [text] + ([""] if rest[first + 1].strip() else []) + rest[first + 1:]
    return rest[:first] + [text, ""] + rest[first:]


def check(path, fix):
    with open(path, errors="replace") as f:
        lines = f.read().split("\n")
    incs = includes(lines)
    if not incs:
        return None
    test = path.startswith(("tests/", "bench/"))
    names = [w for _, w in incs]
    if test and GTEST in names and names[0] != GTEST:
        return "include <gtest/gtest.h> before the other headers"
    anchor = anchor_of(incs)
    if anchor is None:
        return None
    at = [i for i, w in incs if w == anchor][0]
    if directive_before(lines, at):
        return None
    if test:
        if names[0] != GTEST or names[1] == anchor:
            return None
        # A header alone in the block after GoogleTest's is the header the
        # file tests, kept there so that it is checked on its own.
        second = incs[1][0]
        if incs[0][0] + 1 == second and second + 1 < len(lines) and not lines[second + 1].strip():
            return None
        want, after_gtest = "right after <gtest/gtest.h>", True
    else:
        own = '"%s.h"' % os.path.splitext(path)[0]
        if names[0] in (anchor, own):
            return None
        want, after_gtest = "first", False
    if not fix:
        return "include %s %s (scripts/check_first_includes.py --fix moves it)" % (anchor, want)
    with open(path, "w") as f:
        f.write("\n".join(move_first(lines, incs, anchor, after_gtest)))
    return None


def main():
    os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    fix = "--fix" in sys.argv[1:]
    files = subprocess.run(["git", "ls-files", "-co", "--exclude-standard", "*.cpp"], stdout=subprocess.PIPE,
                           text=True, check=True).stdout.split()
    rc = 0
    for path in sorted(files):
        if path.startswith("build") or not os.path.isfile(path):
            continue
        problem = check(path, fix)
        if problem:
            print("%s: %s" % (path, problem))
            rc = 1
    return rc


if __name__ == "__main__":
    sys.exit(main())
