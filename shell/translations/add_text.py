#!/usr/bin/env python3
"""Adds an interface text to the shell's English texts.

    add_text.py CONTEXT SOURCE ENGLISH

CONTEXT is the Qt translation context (the class name, or
"IPCStringConstant" for keyed texts), SOURCE the source text or key and
ENGLISH its English text. A text already present is left alone. Every
language's table (texts/<code>.tsv) then needs a row "ENGLISH<tab>its
translation" unless the English text is already there; the build
(make_ts.py) names the tables that still lack it and fails until each has.
"""
import os
import sys

import make_ts


def esc(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t")


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    context, source, english = argv[1:]
    texts, _ = make_ts.load_english()
    if any(c == context and s == source for c, s, _ in texts):
        return 0
    with open(os.path.join(make_ts.TEXTS, "en.tsv"), "a", encoding="utf-8") as f:
        f.write("\t".join([esc(context), esc(source), esc(english)]) + "\n")
    return make_ts.main(["make_ts.py", "--check"])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
