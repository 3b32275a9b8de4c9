"""What the stand-in VMS server (cloud_vms.py) makes of a fixture's reply
before it answers, and of a request's body before the record keeps it:
repeat rows made into lists, the records a batch deletion or marking
changed, the per-request placeholders filled in, the secrets masked."""

import hashlib
import json
import re

SECRET_KEYS = ("password", "devicePassword")


REPEAT_MARK = re.compile(r"\{i(?:\+(\d+))?\}")


def repeated(value, i=None):
    """A reply with its repeat rows made: a list item {"repeat": n, "item":
    x} stands for n copies of x, number i (from 1) in each; in a copy a text
    that is "{i}" or "{i+K}" alone becomes the number i (+ K), and such a
    mark inside a longer text becomes its digits."""
    if isinstance(value, str) and i is not None:
        whole = REPEAT_MARK.fullmatch(value)
        if whole:
            return i + int(whole.group(1) or 0)
        return REPEAT_MARK.sub(lambda m: str(i + int(m.group(1) or 0)), value)
    if isinstance(value, list):
        out = []
        for item in value:
            if isinstance(item, dict) and isinstance(item.get("repeat"), int) and "item" in item:
                out.extend(repeated(item["item"], n) for n in range(1, item["repeat"] + 1))
            else:
                out.append(repeated(item, i))
        return out
    if isinstance(value, dict):
        return {k: repeated(v, i) for k, v in value.items()}
    return value


def changed(value, key, hidden, marks):
    """value without the list items whose key is hidden, marked ones set."""
    if isinstance(value, list):
        out = []
        for item in value:
            if isinstance(item, dict) and key in item:
                ident = str(item[key])
                if ident in hidden:
                    continue
                if ident in marks:
                    item = dict(item, **marks[ident])
            out.append(changed(item, key, hidden, marks))
        return out
    if isinstance(value, dict):
        return {k: changed(v, key, hidden, marks) for k, v in value.items()}
    return value


def fill(value, names):
    """The answer's per-request placeholders filled in."""
    if isinstance(value, str):
        for name, text in names.items():
            value = value.replace("{%s}" % name, text)
        return value
    if isinstance(value, list):
        return [fill(v, names) for v in value]
    if isinstance(value, dict):
        return {k: fill(v, names) for k, v in value.items()}
    return value


def recorded(body, text, masked):
    """The record's body text and masks of a matched request: its secrets
    masked besides what the stand-in cloud masks itself."""
    mine = masked_body(body)
    if mine is None:
        return text, masked
    return json.dumps(mine[0]), dict(masked, **mine[1])


def masked_body(body):
    """A VMS body with its secrets ("password", "devicePassword" at the root)
    as "***", and what each was: "sha256:" and the hex SHA-256 of its UTF-8
    text, so that a test can check the value sent without the record (or a
    failure message) showing it; None when the body holds none."""
    if not isinstance(body, dict) or not any(k in body for k in SECRET_KEYS):
        return None
    kept = dict(body)
    masked = {}
    for key in SECRET_KEYS:
        if key in body:
            text = body[key] if isinstance(body[key], str) else json.dumps(body[key])
            masked[key] = "sha256:" + hashlib.sha256(text.encode("utf-8")).hexdigest()
            kept[key] = "***"
    return kept, masked
