#!/usr/bin/env python3
"""Adds an interface text to every translation file of this folder.

    add_text.py CONTEXT SOURCE ENGLISH

CONTEXT is the Qt translation context (the class name, or
"IPCStringConstant" for keyed texts), SOURCE the source text or key and
ENGLISH its English text. The English file gets it as a finished
translation; every other language gets the English text marked unfinished,
for its translator to replace. A text already present is left alone.
Without arguments the script only writes any language file that is missing
and rewrites every file in the one layout, so the files stay diffable.
"""
import os
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))

# File code (the program's own) -> the language lrelease is told of.
LANGUAGES = {
    "bg": "bg_BG", "cs": "cs_CZ", "en": "en_US", "fr": "fr_FR", "hu": "hu_HU",
    "it": "it_IT", "jp": "ja_JP", "ko": "ko_KR", "pl": "pl_PL", "br": "pt_BR",
    "ro": "ro_RO", "ru": "ru_RU", "sk": "sk_SK", "th": "th_TH", "tk": "tr_TR",
    "uk": "uk_UA", "vn": "vi_VN", "la": "es_MX", "po": "pt_PT", "sr": "sr_RS",
    "ch": "zh_HK", "ge": "de_AT", "sp": "es_ES",
}


def path_of(code):
    return os.path.join(HERE, "custoviasystem_%s.ts" % code)


def load(code):
    """context name -> list of (source, translation, finished)."""
    contexts = {}
    if not os.path.exists(path_of(code)):
        return contexts
    root = ET.parse(path_of(code)).getroot()
    for ctx in root.findall("context"):
        name = ctx.findtext("name")
        rows = contexts.setdefault(name, [])
        for msg in ctx.findall("message"):
            tr = msg.find("translation")
            rows.append((msg.findtext("source"), tr.text or "", tr.get("type") != "unfinished"))
    return contexts


def esc(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;").replace("\n", "&#10;").replace("\t", "&#9;"))


def save(code, contexts):
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<!DOCTYPE TS>",
             '<TS version="2.1" language="%s" sourcelanguage="en_US">' % LANGUAGES[code]]
    for name in sorted(contexts):
        lines += ["<context>", "    <name>%s</name>" % esc(name)]
        for source, text, finished in contexts[name]:
            kind = "" if finished else ' type="unfinished"'
            lines += ["    <message>", "        <source>%s</source>" % esc(source),
                      "        <translation%s>%s</translation>" % (kind, esc(text)),
                      "    </message>"]
        lines.append("</context>")
    lines.append("</TS>")
    with open(path_of(code), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def main(argv):
    if len(argv) not in (1, 4):
        sys.stderr.write(__doc__)
        return 2
    for code in LANGUAGES:
        contexts = load(code)
        if len(argv) == 4:
            context, source, english = argv[1:]
            rows = contexts.setdefault(context, [])
            if not any(r[0] == source for r in rows):
                rows.append((source, english, code == "en"))
        save(code, contexts)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
