#!/usr/bin/env python3
"""Makes the shell's Qt translation sources from the English texts.

    make_ts.py OUTDIR     writes custoviasystem_<code>.ts for every language
    make_ts.py --check    only checks the tables

texts/en.tsv holds the interface texts: context, source (or key) and the
English text. texts/<code>.tsv is one language's table: the English text
and its translation, one a line, so a text shared by several dialogs is
translated once. texts/kept.tsv names the texts that stand as they are in
every language (product names, the font's name). texts/<code>.glossary.tsv
holds the language's recurring terms, which its tables use throughout.

A text missing from a table, a table row no English text has, or a
translation that loses a placeholder, a line break or a tag fails the run,
and with it the build: every language's file holds a finished translation
of every text.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TEXTS = os.path.join(HERE, "texts")

# File code (the program's own) -> the language lrelease is told of.
LANGUAGES = {
    "bg": "bg_BG", "cs": "cs_CZ", "en": "en_US", "fr": "fr_FR", "hu": "hu_HU",
    "it": "it_IT", "jp": "ja_JP", "ko": "ko_KR", "pl": "pl_PL", "br": "pt_BR",
    "ro": "ro_RO", "ru": "ru_RU", "sk": "sk_SK", "th": "th_TH", "tk": "tr_TR",
    "uk": "uk_UA", "vn": "vi_VN", "la": "es_MX", "po": "pt_PT", "sr": "sr_RS",
    "ch": "zh_HK", "ge": "de_AT", "sp": "es_ES",
}


def unescape(field):
    out, i = [], 0
    while i < len(field):
        c = field[i]
        if c == "\\" and i + 1 < len(field):
            i += 1
            out.append({"n": "\n", "t": "\t", "\\": "\\"}.get(field[i], "\\" + field[i]))
        else:
            out.append(c)
        i += 1
    return "".join(out)


def rows(path, columns):
    """The data lines of a tab-separated file, unescaped, with line numbers."""
    out = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != columns:
                raise SystemExit("%s:%d: %d fields, %d expected" % (path, number, len(fields), columns))
            out.append((number, [unescape(x) for x in fields]))
    return out


def placeholders(text):
    return re.findall(r"%(?:\d+|%|[-+ #0]*\d*(?:\.\d+)?[hlL]*[diouxXeEfgGcsp])?", text)


def tags(text):
    return re.findall(r"</?\s*[A-Za-z]+", text)


def fault(english, text):
    if not text.strip():
        return "empty"
    if placeholders(english) != placeholders(text):
        return "placeholders %s, English %s" % (placeholders(text), placeholders(english))
    if english.count("\n") != text.count("\n"):
        return "line breaks differ"
    if tags(english) != tags(text):
        return "tags %s, English %s" % (tags(text), tags(english))
    return None


def load_english():
    texts = [tuple(f) for _, f in rows(os.path.join(TEXTS, "en.tsv"), 3)]
    kept = {tuple(f) for _, f in rows(os.path.join(TEXTS, "kept.tsv"), 2)}
    return texts, kept


def load_table(code, texts, kept, errors):
    path = os.path.join(TEXTS, "%s.tsv" % code)
    needed = {e for c, s, e in texts if (c, s) not in kept}
    table = {}
    if not os.path.exists(path):
        errors.append("%s: missing" % path)
        return table
    for number, (english, text) in rows(path, 2):
        where = "%s:%d" % (path, number)
        if english in table:
            errors.append("%s: \"%s\" twice" % (where, english))
        elif english not in needed:
            errors.append("%s: \"%s\" is no English text" % (where, english))
        else:
            problem = fault(english, text)
            if problem:
                errors.append("%s: %s" % (where, problem))
        table[english] = text
    for english in sorted(needed - set(table)):
        errors.append("%s: no translation of \"%s\"" % (path, english))
    return table


def esc(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;").replace("\n", "&#10;").replace("\t", "&#9;"))


def ts_text(code, texts, kept, table):
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<!DOCTYPE TS>",
             '<TS version="2.1" language="%s" sourcelanguage="en_US">' % LANGUAGES[code]]
    contexts = {}
    for context, source, english in texts:
        if code == "en" or (context, source) in kept:
            text = english
        else:
            text = table[english]
        contexts.setdefault(context, []).append((source, text))
    for name in sorted(contexts):
        lines += ["<context>", "    <name>%s</name>" % esc(name)]
        for source, text in contexts[name]:
            lines += ["    <message>", "        <source>%s</source>" % esc(source),
                      "        <translation>%s</translation>" % esc(text), "    </message>"]
        lines.append("</context>")
    lines.append("</TS>")
    return "\n".join(lines) + "\n"


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    texts, kept = load_english()
    errors = []
    tables = {code: load_table(code, texts, kept, errors) for code in LANGUAGES if code != "en"}
    for code in LANGUAGES:
        if code != "en" and not os.path.exists(os.path.join(TEXTS, "%s.glossary.tsv" % code)):
            errors.append("%s.glossary.tsv: missing" % code)
    if errors:
        sys.stderr.write("\n".join(errors) + "\n")
        return 1
    if argv[1] == "--check":
        return 0
    os.makedirs(argv[1], exist_ok=True)
    for code in LANGUAGES:
        path = os.path.join(argv[1], "custoviasystem_%s.ts" % code)
        with open(path, "w", encoding="utf-8") as f:
            f.write(ts_text(code, texts, kept, tables.get(code, {})))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
