#!/usr/bin/env python3
"""The stand-in device: IP devices answering on 127.0.0.1 in the device local
JSON API, for the tests of the device requests and tasks.

    device_peer.py --config run.json [--cert leaf.pem --key leaf.key]
                   [--parent <pid>]   (ends when that process has gone)

run.json (written by the test kit, tests/kit/peers/device_peer.h):
    {"devices": [{"name": "cam", "fixture": "/tmp/x/camera.json",
                  "port": 0, "https": true, "https_port": 0}],
     "record": "/tmp/x/requests.jsonl", "faults": "/tmp/x/faults.json",
     "ready": "/tmp/x/ready.json", "defaults": "/tmp/x/defaults.json",
     "write_back": false}

Every device has a plain HTTP port and, with "https" and a certificate on the
command line, an HTTPS port; both bound on 127.0.0.1 only (0: any free port),
or on another loopback address the device moved to (its fixture's
"addresses").
When every port is bound the ready file is written (atomically) with the ports,
the pid and each device's public key, and the line "ready <path>" goes to
stdout. SIGTERM ends the program. Nothing else is printed but, on stderr, a
line naming the kind and the script line of an error a request met (that
request gets a 500): bodies carry passwords and tokens, and they go only to
the record file.

A fixture (fixtures/camera.json and its kin; file names are relative to it):
    "identity"     what the device is (answers device_info basic_info);
                   "vms_device_id" finds it for a passthrough
    "credentials"  "username", "password" (clear; null: none yet) or
                   "password_keyed" (the keyed form only), "user_group",
                   "activated", "encrypt_types" offered (default [1]),
                   "device_key" (an RSA key PEM file), "max_attempts"
    "modules"      module -> section -> fields; a list section is an array
    "actions"      module -> do command -> the answer (a template)
    "uploads"      upload path -> the answer
    "set_answers"  module -> section -> the answer of a set of it
    "channels"     channel number -> a recorder's channel device's fixture
    "share_checks" share id (or "*") -> the check code of the share form
    "cpe"          a bridge's far unit's fixture
    "replies", "codes", "password_encoder"   over defaults.json's, per device
    "addresses"    the loopback addresses the device may take (default
                   ["127.0.0.1"]); it listens on the first, and a set of
                   "protocol" "static" whose "ipaddr" is another of them
                   moves it there once answered: the same ports listen
                   there from then on, and no longer on the old address
    "includes"     files or folders (every *.json in name order) laid under
                   the fixture: a settings family keeps its module documents
                   in a file of its own (fixtures/modules/<kind>/<family>.json); a fixture
                   file included whole (with its own includes) makes a
                   variant of it

Wire forms, as the device request object sends them:
- POST /stok=<token>/ds with {"method": "get"|"set"|"add"|"delete"|"do"|
  "forward", "<module>": {...}}; several modules in one body (a combined get)
  are answered in one reply, each under its own name.
  get    {"<module>": {"name": [sections], "table": [list sections],
         "<top-level key>": []}}
         -> {"error_code": 0, "<module>": {"<section>": {...}}}; no names: the
         whole module. A list section is held as the device sends it: an array
         of one-member objects {"<section>_<n>": {fields}}.
  set    {"<module>": {"<section>": {fields}, "<section>_<n>": {fields}}}
  add    {"<module>": {"table": "<section>", "name": "<section>_<n>",
         "para": {fields}}}
  delete {"<module>": {"name": ["<section>_<n>", ...]}}
  do     {"<module>": {"<command or section>": ...}}: answered from the
         fixture's "actions" (module, then the first content member that has
         one), else {"error_code": 0}.
  forward (recorder, bridge) {"method": "forward", "destination": "ipc",
         "channel": "<n>", "content": "<inner request JSON text>"} (the text
         comes percent-encoded, as other text values do) or
         "destination": "cpe" for the bridge's far unit. The inner request is
         answered by the channel's (far unit's) own fixture, without a session
         of its own, and comes back as {"error_code": 0, "content": "<inner
         reply JSON text>"}.
- POST /factory_default (the login module's password status):
  {"error_code": 0, "data": {"code": -40405}} while the device has no password
  (not activated), else data.code 0.
- POST /api/v1/app/vms/<org>/devices/<vms id> (the passthrough form a remote
  request object sends): {"param": "<inner request text>", "timeout": n} (or
  "requestData" for the share form) is answered by the device whose identity
  has that "vms_device_id", as {"error_code": 0, "result": "<inner reply
  text>"}. The entries may also come inside "params".
  The share form ("passthroughForShare": "requestData", and "shareList" of
  {"shareId", "subDevice"}) is answered {"error_code": 0, "result": <the
  inner reply text>, "responseData": <the same text>, "shareIdCheckResult":
  [{"shareId", "subDevice", "error_code"}, one per "shareList" entry in its
  order]}, all at the root: the client's passthrough reading takes the inner
  reply from the text "result", so the share check cannot sit inside it.
  The check code of a share is the fixture's "share_checks" ({share id:
  code, "*": code}; 0 when neither names it: the device takes the share).

Readings chosen where the text leaves the device's side open:
- Login is {"method": "do", "login": {"username", "encrypt_type",
  "password"}}, taken on any /stok=.../ds path and on "/" (a client without
  a token yet). A login without a password is the challenge request: the device
  draws a fresh nonce and refuses it with -40401, the challenge in "data"
  ("key": its public key, bare Base64 of the SubjectPublicKeyInfo,
  "encrypt_type": the list it offers, "nonce", "sec_left").
- encrypt_type 1: "password" is the keyed encoding of the password
  (password_encoder in defaults.json). encrypt_type 2: "password" is the
  Base64 RSA (PKCS#1 v1.5) cipher text under the device key of
  "<keyed encoding>:<nonce>" with the nonce of the last challenge; a nonce is
  good for one login. A type the fixture's "encrypt_types" does not offer is
  refused as a wrong password.
- A refused login is {"error_code": -2500, "data": {"code": <reason>,
  "time": <attempts left>, "max_time": <attempts>, and a fresh challenge}}:
  reason -40401 wrong user or password, -40405 a device that has no password
  yet (not activated).
  A good one is {"error_code": 0, "stok": "<token>", "user_group": <group>}.
- A request without a token the device issued (or after the session was
  ended) gets {"error_code": -2500}.
- Text values on the device API arrive percent-encoded; the device decodes
  them before it compares or stores them (the record keeps the raw body).
- An unactivated device takes "set_password" without a session (username,
  password, ciphertext = Base64 RSA of the new password under the device key,
  reset_pwd_email); the decrypted cipher text becomes its password. It has
  no session to give before that, so its other requests get -2500.
- "user_management" "get_encrypt_info" answers {"user_management":
  {"encrypt_type", "key", "nonce"}} with a fresh nonce. "change_user_info"
  takes the old and the new password as keyed texts with encrypt_type 1, or
  with 2 the old as RSA("<keyed old>:<nonce>") and the new as RSA("<keyed
  new>"); a good "ciphertext" (RSA of the clear new password) is kept too.
  A change, like a new first password, ends the device's sessions.
- A do whose action holds "_replace_list": "<list section>" replaces that
  section's rows with the request's "<section>_<n>" members, in their order.
- A do whose action holds "_replace_lists": [<list sections>] replaces each
  of them whose request member is a list of rows ({fields} each) with those
  rows, named "<section>_<n>" from 1, in their order.
- A do whose action holds "_page_of": "<list section>" answers that
  section's rows from the request's "index" (from 0, or from the action's
  "_page_base" when it has one) for its "count", in the action's answer
  under the module and the section's name. "_page_start" names another
  argument for the start, "_page_count" another for the count, and
  "_page_by" a row field: the page then starts at the first row whose field
  is at least the start.
- A do command sent as a field of another section ({"null": {"<command>":
  "null"}}, as a list of commands is sent) is answered by the action of the
  command's name when the section's own name has none.
- An action, or a section a get names, holding "_sequence": [answers] gives
  a different answer at each request, in order (device_steps.py): a status
  that advances as the device makes progress.
- A file posted to "/stok=<token><url>" (the firmware upload to the "url" a
  do answered) is answered from the fixture's "uploads" by <url>.
- An answer (a fixture's action or upload, or a fault's reply) with
  "_restart_ms" restarts the device as it is sent: the ports close and the
  sessions end before it leaves, its connection closes after it, and that
  many ms later the ports listen again; its "_restart_identity" fields are then the device's identity (a
  firmware upgrade that took). A channel's camera takes the identity at once.
  Neither member is sent.
- A get of "device_info" "basic_info" that the fixture's modules do not hold
  is answered from the fixture's "identity".
All reply shapes are templates in defaults.json ("replies"); a fixture's own
"replies" replace them for that device.

Faults (the fault script, JSON, re-read when it changes; its "version" is
written to <faults>.ack once it is in force):
    {"version": 2, "faults": [{"device": "cam", "kind": "code",
      "code": -40209, "nth": 2, "times": 1, "match": "system"}]}
A rule counts the requests of its device (a name of the run file, "<name>/ch<n>"
for a recorder's channel, "<name>/cpe" for a bridge's far unit; any device
when absent) whose path
or body contains "match" (when given), from the moment the file was loaded;
it fires on the nth of them (default 1) and the times - 1 after it (default
1; 0: every one from the nth on). Kinds: "session_expired" (the device ends
its sessions and answers -2500), "code" (answers {"error_code": code}),
"wrong_password" (a login is refused as a wrong password), "delay" (waits
"ms" before answering normally), "no_answer" (holds the connection, no reply,
for "ms" or until the end), "close_port" (stops listening on the device's
ports; "nth": 0 does it at once), "open_port" (with "nth": 0: listens again on
the ports closed, as a device that is back), "reply" (answers the rule's
"reply" object).

Record: one JSON line per request received, forwarded ones included:
{"seq", "device", "port", "tls", "via" ("direct", "forward", "passthrough"),
"parent" (the seq of the wrapping request or null), "method", "path",
"body"}.
"""

import argparse
import base64
import copy
import json
import os
import re
import secrets
import signal
import socket
import ssl
import sys
import threading
import time
import traceback
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import device_steps

ROW_NAME = re.compile(r"^(.*)_(\d+)$")
STOK_PATH = re.compile(r"^/stok=([^/]*)/ds/?$")
UPLOAD_PATH = re.compile(r"^/stok=([^/]*)(/.+)$")
PASSTHROUGH_PATH = re.compile(r"^/api/v1/app/vms/([^/]*)/devices/(-?\d+)")
MAX_BODY = 1 << 20


# ---- small helpers -------------------------------------------------------

def load_json(path):
    with open(path, "r", encoding="utf-8") as f:
        return json.load(f)


def load_fixture(path):
    """A fixture with its "includes" laid under it: the fixture's own values
    win, and a later include wins over an earlier one. An included file may
    name includes of its own (a variant of a whole fixture)."""
    own = load_json(path)
    base = os.path.dirname(path)
    out = {}
    for entry in own.pop("includes", []):
        where = os.path.join(base, entry)
        files = [where]
        if os.path.isdir(where):
            files = [os.path.join(where, n) for n in sorted(os.listdir(where)) if n.endswith(".json")]
        elif not os.path.exists(where):
            continue  # a family with no documents for this kind yet
        for f in files:
            out = laid_over(out, load_fixture(f))
    return laid_over(out, own)


def write_atomic(path, text):
    tmp = "%s.tmp%d" % (path, os.getpid())
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def laid_over(base, over):
    """base with over laid on it in place, objects merged member by member.
    Both come fresh from their files and nothing else holds them, so nothing
    is copied: copying the growing whole at every include made a start cost
    a quadratic walk of every family's documents."""
    if not isinstance(base, dict) or not isinstance(over, dict):
        return over
    for k, v in over.items():
        base[k] = laid_over(base[k], v) if k in base else v
    return base


def merged(base, over):
    """base with over laid on it, objects merged member by member."""
    if not isinstance(base, dict) or not isinstance(over, dict):
        return copy.deepcopy(over)
    out = copy.deepcopy(base)
    for k, v in over.items():
        out[k] = merged(out[k], v) if k in out else copy.deepcopy(v)
    return out


def substitute(template, values):
    """The template with "${name}" strings replaced by values[name] (of any
    type) and ${name} inside longer strings by its text."""
    if isinstance(template, dict):
        return {k: substitute(v, values) for k, v in template.items()}
    if isinstance(template, list):
        return [substitute(v, values) for v in template]
    if isinstance(template, str):
        m = re.fullmatch(r"\$\{(\w+)\}", template)
        if m and m.group(1) in values:
            return values[m.group(1)]
        return re.sub(r"\$\{(\w+)\}", lambda g: str(values.get(g.group(1), g.group(0))), template)
    return template


def decoded(value):
    """Text values arrive percent-encoded; objects and lists are walked."""
    if isinstance(value, str):
        return urllib.parse.unquote(value)
    if isinstance(value, dict):
        return {k: decoded(v) for k, v in value.items()}
    if isinstance(value, list):
        return [decoded(v) for v in value]
    return value


def as_int(value, default):
    try:
        return int(value)
    except (TypeError, ValueError):
        return default


def dotted(value):
    """An IPv4 address as dotted text: given so, or as its 32-bit number
    (first octet highest, as a number or its decimal text)."""
    text = str(value)
    if text.isdigit() and 0 <= int(text) <= 0xFFFFFFFF:
        n = int(text)
        return "%d.%d.%d.%d" % (n >> 24, (n >> 16) & 255, (n >> 8) & 255, n & 255)
    return text


def compact(obj):
    return json.dumps(obj, separators=(",", ":"))


def inner_request_text(value):
    """The JSON text of a passed-through request: a text member as sent, or
    its percent-decoded form when a device API engine encoded it (it then
    starts "%7B"), or an object printed."""
    if not isinstance(value, str):
        return compact(value)
    if value[:3].upper() == "%7B":
        return urllib.parse.unquote(value)
    return value


# ---- the keyed password encoding and the device key -----------------------

def encode_password(text, encoder):
    key = encoder["key"].encode()
    alphabet = encoder["alphabet"]
    filler = int(encoder["filler"])
    pw = text.encode("utf-8")
    n = max(len(pw), len(key))
    out = []
    for i in range(n):
        p = pw[i] if i < len(pw) else filler
        k = key[i] if i < len(key) else filler
        out.append(alphabet[(p ^ k) % len(alphabet)])
    return "".join(out)


def der_next(buf, i):
    tag = buf[i]
    length = buf[i + 1]
    i += 2
    if length & 0x80:
        count = length & 0x7F
        length = int.from_bytes(buf[i:i + count], "big")
        i += count
    return tag, buf[i:i + length], i + length


def der_items(buf):
    items, i = [], 0
    while i < len(buf):
        tag, value, i = der_next(buf, i)
        items.append((tag, value))
    return items


def der(tag, value):
    n = len(value)
    if n < 0x80:
        head = bytes([tag, n])
    else:
        size = n.to_bytes((n.bit_length() + 7) // 8, "big")
        head = bytes([tag, 0x80 | len(size)]) + size
    return head + value


def der_int(n):
    raw = n.to_bytes((n.bit_length() + 8) // 8, "big")
    return der(0x02, raw)


class DeviceKey:
    """An RSA key pair read from a PEM file (PKCS#8 or PKCS#1)."""

    RSA_OID = bytes.fromhex("2a864886f70d010101")

    def __init__(self, path):
        with open(path, "r", encoding="ascii") as f:
            pem = f.read()
        body = "".join(l for l in pem.splitlines() if l and not l.startswith("-----"))
        outer = der_items(der_next(base64.b64decode(body), 0)[1])
        if "BEGIN RSA PRIVATE KEY" not in pem:
            outer = der_items(der_next(outer[2][1], 0)[1])  # PrivateKeyInfo's octet string
        ints = [int.from_bytes(v, "big") for t, v in outer if t == 0x02]
        self.n, self.e, self.d = ints[1], ints[2], ints[3]
        self.size = (self.n.bit_length() + 7) // 8
        spki = der(0x30, der(0x30, der(0x06, self.RSA_OID) + der(0x05, b"")) +
                   der(0x03, b"\x00" + der(0x30, der_int(self.n) + der_int(self.e))))
        self.public_b64 = base64.b64encode(spki).decode()

    def decrypt(self, text):
        """The PKCS#1 v1.5 plain text of a Base64 cipher block, or None."""
        try:
            c = int.from_bytes(base64.b64decode(text, validate=True), "big")
        except (ValueError, TypeError):
            return None
        if c >= self.n:
            return None
        em = pow(c, self.d, self.n).to_bytes(self.size, "big")
        sep = em.find(b"\x00", 2)
        if em[0] != 0 or em[1] != 2 or sep < 10:
            return None
        return em[sep + 1:].decode("utf-8", "replace")


# ---- one device -----------------------------------------------------------

class Device:
    def __init__(self, peer, name, fixture_path, defaults):
        self.peer = peer
        self.name = name
        self.path = fixture_path
        self.fixture = load_fixture(fixture_path)
        self.replies = merged(defaults.get("replies", {}), self.fixture.get("replies", {}))
        self.codes = merged(defaults.get("codes", {}), self.fixture.get("codes", {}))
        self.encoder = merged(defaults.get("password_encoder", {}), self.fixture.get("password_encoder", {}))
        self.creds = self.fixture.setdefault("credentials", {})
        self.modules = self.fixture.setdefault("modules", {})
        self.identity = self.fixture.get("identity", {})
        self.key = None
        key_file = self.creds.get("device_key")
        if key_file:
            self.key = DeviceKey(os.path.join(os.path.dirname(fixture_path), key_file))
        self.sessions = {}
        self.steps = device_steps.Steps()  # where each answer sequence stands
        self.nonce = None
        self.attempts_left = self.max_attempts()
        self.servers = []
        self.closed = []  # (port, tls) of the ports a fault closed
        self.addresses = [str(a) for a in self.fixture.get("addresses", ["127.0.0.1"])]
        self.address = self.addresses[0]  # where the ports listen
        base = os.path.dirname(fixture_path)
        self.channels = {str(k): Device(peer, "%s/ch%s" % (name, k), os.path.join(base, v), defaults)
                         for k, v in self.fixture.get("channels", {}).items()}
        cpe = self.fixture.get("cpe")
        self.cpe = Device(peer, name + "/cpe", os.path.join(base, cpe), defaults) if cpe else None

    def share_checks(self, share_list):
        """The check of each share the share form names, in its order: the
        fixture's "share_checks" code of that share id, else its "*" code,
        else 0 (the device takes it)."""
        checks = self.fixture.get("share_checks", {})
        rows = []
        for entry in share_list if isinstance(share_list, list) else []:
            entry = decoded(entry) if isinstance(entry, dict) else {}
            share_id = str(entry.get("shareId", ""))
            rows.append({"shareId": share_id, "subDevice": str(entry.get("subDevice", "")),
                         "error_code": as_int(checks.get(share_id, checks.get("*", 0)), 0)})
        return rows

    def all(self):
        yield self
        for ch in self.channels.values():
            yield from ch.all()
        if self.cpe:
            yield from self.cpe.all()

    def moves_to(self, body, reply):
        """The address a static WAN set that was taken moves the device to,
        or None: one of its "addresses" other than the one it has."""
        if not isinstance(body, dict) or body.get("method") != "set":
            return None
        if not isinstance(reply, dict) or reply.get("error_code") != 0:
            return None
        protocol = decoded(body.get("protocol"))
        static = protocol.get("static") if isinstance(protocol, dict) else None
        address = dotted(static.get("ipaddr", "")) if isinstance(static, dict) else ""
        return address if address in self.addresses and address != self.address else None

    def max_attempts(self):
        return as_int(self.creds.get("max_attempts"), 10)

    def activated(self):
        return bool(self.creds.get("activated", True))

    def reply(self, name, **values):
        return substitute(self.replies[name], values)

    def error(self, code):
        return self.reply("error", code=code)

    def save(self):
        if self.peer.write_back:
            write_atomic(self.path, json.dumps(self.fixture, indent=2) + "\n")

    # -- sessions and login --

    def session_ok(self, token):
        # Sessions end by the fault script (session_expired), a restart or a
        # new password, never by the wall clock: a test decides when.
        return token in self.sessions

    def end_sessions(self):
        self.sessions.clear()

    def challenge_values(self):
        return {"key": self.key.public_b64 if self.key else "",
                "encrypt_types": [str(t) for t in self.creds.get("encrypt_types", [1])],
                "nonce": self.nonce or "", "sec_left": 0,
                "attempts_left": self.attempts_left, "max_attempts": self.max_attempts()}

    def refuse_login(self, code):
        self.attempts_left = max(0, self.attempts_left - 1)
        self.nonce = secrets.token_hex(8)  # a refusal carries a new challenge
        return self.reply("login_refused", code=code, **self.challenge_values())

    def login(self, content, wrong_password):
        content = decoded(content) if isinstance(content, dict) else {}
        password = content.get("password")
        if not self.activated():
            return self.refuse_login(self.codes["no_password"])
        if not password:
            self.nonce = secrets.token_hex(8)
            return self.reply("login_challenge", code=self.codes["wrong_password"], **self.challenge_values())
        expected = self.keyed()
        good = content.get("username") == self.creds.get("username", "admin")
        kind = as_int(content.get("encrypt_type"), 1)
        offered = [as_int(t, 0) for t in self.creds.get("encrypt_types", [1])]
        if expected is None:
            pass  # a device without a password takes any text
        elif kind not in offered:
            good = False  # a type the device does not offer (older firmware)
        elif kind == 1:
            good = good and password == expected
        elif kind == 2:
            good = good and self.nonce is not None and self.unwrap(password) == "%s:%s" % (expected, self.nonce)
        else:
            good = False
        if kind == 2:
            self.nonce = None  # one login per nonce
        if wrong_password or not good:
            return self.refuse_login(self.codes["wrong_password"])
        token = secrets.token_hex(16)
        self.sessions[token] = time.monotonic()
        self.attempts_left = self.max_attempts()
        return self.reply("login_ok", stok=token, user_group=self.creds.get("user_group", "root"))

    def keyed(self):
        """The keyed form of the password the device checks, None when it
        has none: given as such ("password_keyed", after a change of user
        info) or made from the clear text of the fixture."""
        if self.creds.get("password_keyed"):
            return self.creds["password_keyed"]
        clear = self.creds.get("password")
        return None if clear is None else encode_password(clear, self.encoder)

    def unwrap(self, cipher):
        return self.key.decrypt(cipher or "") if self.key else None

    def encrypt_info(self):
        """The answer to "get_encrypt_info": the key and a fresh nonce, as a
        login challenge carries them."""
        self.nonce = secrets.token_hex(8)
        return self.reply("encrypt_info", **self.challenge_values())

    def change_user_info(self, content):
        """A new password from the old one: keyed texts with encrypt type 1;
        with 2 the old is RSA("<keyed old>:<nonce>") and the new RSA("<keyed
        new>") under the device key. A cipher text of the clear new password,
        when given and good, is kept as the clear password."""
        content = decoded(content) if isinstance(content, dict) else {}
        kind = as_int(content.get("encrypt_type"), 1)
        old, new = content.get("old_passwd"), content.get("passwd")
        if kind == 2:
            good = self.nonce is not None and self.unwrap(old) == "%s:%s" % (self.keyed(), self.nonce)
            new = self.unwrap(new)
            self.nonce = None
        else:
            good = old == self.keyed()
        if not good or content.get("username") != self.creds.get("username", "admin"):
            return self.refuse_login(self.codes["wrong_password"])
        if not new:
            return self.error(self.codes["bad_params"])
        clear = self.unwrap(content.get("ciphertext")) if content.get("ciphertext") else None
        self.creds["password"] = clear
        self.creds["password_keyed"] = None if clear is not None else new
        self.end_sessions()
        self.save()
        return self.reply("ok")

    def set_password(self, content):
        content = decoded(content) if isinstance(content, dict) else {}
        plain = self.unwrap(content.get("ciphertext"))
        if plain is None or content.get("username") != self.creds.get("username", "admin"):
            return self.error(self.codes["bad_params"])
        self.creds["password"] = plain
        self.creds["password_keyed"] = None
        self.creds["activated"] = True
        self.end_sessions()
        self.save()
        return self.reply("ok")

    # -- the sections --

    def find_row(self, module, row):
        """(list, index) of the named row "<section>_<n>" in the module."""
        m = ROW_NAME.match(row)
        if not m or not isinstance(module.get(m.group(1)), list):
            return None, -1
        rows = module[m.group(1)]
        for i, item in enumerate(rows):
            if isinstance(item, dict) and row in item:
                return rows, i
        return rows, -1

    def section(self, module_name, section):
        module = self.modules.get(module_name, {})
        if section in module:
            return module[section]
        if module_name == "device_info" and section == "basic_info" and self.identity:
            return self.identity
        rows, i = self.find_row(module, section)
        return rows[i][section] if i >= 0 else None

    def get(self, body):
        out = self.reply("ok")
        for name, asked in body.items():
            if name == "method":
                continue
            if name not in self.modules and name != "device_info":
                return self.error(self.codes["unknown_module"])
            wanted = []
            for part in ([asked] if not isinstance(asked, dict) else [asked.get("name"), asked.get("table")]):
                wanted += part if isinstance(part, list) else ([part] if part else [])
            # A top-level key of the module is asked as "<key>": [].
            keys = [k for k, v in asked.items() if k not in ("name", "table") and v == []] \
                if isinstance(asked, dict) else []
            if not wanted and not keys:
                out[name] = self.steps.current(name, self.modules.get(name, {}))
                continue
            found = {}
            for key in keys:
                if key not in self.modules.get(name, {}):
                    return self.error(self.codes["unknown_section"])
                found[key] = copy.deepcopy(self.steps.pick((name, key), self.modules[name][key]))
            for section in wanted:
                value = self.section(name, section)
                if value is None:
                    return self.error(self.codes["unknown_section"])
                found[section] = copy.deepcopy(self.steps.pick((name, section), value))
            out[name] = found
        return out

    def each_module(self, body, change):
        """Runs change(module, content) for each module a set, add or delete
        names; the first error reply it gives ends the request, and the store
        is saved once all of them are changed."""
        for name, content in body.items():
            if name == "method":
                continue
            module = self.modules.get(name)
            if module is None or not isinstance(content, dict):
                return self.error(self.codes["unknown_module"])
            failed = change(module, content)
            if failed is not None:
                return failed
        self.save()
        return self.reply("ok")

    def set(self, body):
        """A set of the named sections; answered {"error_code": 0}, or by the
        fixture's "set_answers" (module -> section -> answer) for the first
        section named that has one (a device that tells how long the change
        takes)."""
        answers = self.fixture.get("set_answers", {})

        def answer_of(reply):
            if reply.get("error_code") != 0:
                return reply
            for name, content in body.items():
                for section in (content if name != "method" and isinstance(content, dict) else {}):
                    own = answers.get(name, {}).get(section)
                    if own is not None:
                        return substitute(own, {"device": self.name})
            return reply

        def change(module, content):
            for section, fields in decoded(content).items():
                rows, i = self.find_row(module, section)
                if i >= 0 and isinstance(fields, dict):
                    rows[i][section].update(fields)
                elif isinstance(module.get(section), dict) and isinstance(fields, dict):
                    module[section].update(fields)
                elif section in module and not isinstance(module[section], (dict, list)):
                    module[section] = fields
                else:
                    return self.error(self.codes["unknown_section"])
            return None
        return answer_of(self.each_module(body, change))

    def add(self, body):
        def change(module, content):
            content = decoded(content)
            table, row = content.get("table"), content.get("name")
            if not isinstance(module.get(table), list) or not isinstance(row, str):
                return self.error(self.codes["unknown_section"])
            if self.find_row(module, row)[1] >= 0 or not row.startswith(table + "_"):
                return self.error(self.codes["bad_params"])
            module[table].append({row: content.get("para", {})})
            return None
        return self.each_module(body, change)

    def delete(self, body):
        def change(module, content):
            names = content.get("name")
            for row in names if isinstance(names, list) else [names]:
                rows, i = self.find_row(module, str(row))
                if i < 0:
                    return self.error(self.codes["unknown_section"])
                del rows[i]
            return None
        return self.each_module(body, change)

    def do(self, body):
        users = body.get("user_management")
        if isinstance(users, dict) and "change_user_info" in users:
            return self.change_user_info(users["change_user_info"])
        if isinstance(users, dict) and "get_encrypt_info" in users:
            return self.encrypt_info()
        out = self.reply("ok")
        for name, content in body.items():
            if name == "method":
                continue
            actions = self.fixture.get("actions", {}).get(name)
            if name not in self.modules and actions is None:
                return self.error(self.codes["unknown_module"])
            for member in self.action_names(content):
                if actions and member in actions:
                    action = self.steps.pick((name, member), substitute(actions[member], {"device": self.name}))
                    if isinstance(action, dict) and "_page_of" in action:
                        return self.page(name, action, content.get(member))
                    if isinstance(action, dict) and "_replace_list" in action:
                        return self.replace_list(name, action, content.get(member))
                    if isinstance(action, dict) and "_replace_lists" in action:
                        return self.replace_lists(name, action, content.get(member))
                    return action
        return out

    @staticmethod
    def action_names(content):
        """The members of a do's content that may name an action, in order:
        each member, then the members of an object member (a command sent
        as a field of section "null": {"null": {"<command>": "null"}})."""
        if not isinstance(content, dict):
            return []
        names = list(content)
        for value in content.values():
            if isinstance(value, dict):
                names += [k for k in value if k not in names]
        return names

    def page(self, module, action, args):
        """A do that pages through a list section: rows "index" (from 0) to
        index + "count" of the section "_page_of" names, under its name."""
        section = action.pop("_page_of")
        base = as_int(action.pop("_page_base", 0), 0)
        rows = self.modules.get(module, {}).get(section)
        if not isinstance(rows, list):
            return self.error(self.codes["unknown_section"])
        start_key, by = action.pop("_page_start", "index"), action.pop("_page_by", None)
        count_key = action.pop("_page_count", "count")
        args = decoded(args) if isinstance(args, dict) else {}
        first = max(0, as_int(args.get(start_key), base) - base)
        count = max(0, as_int(args.get(count_key), 0))
        if by is not None:
            # The start names a row by its field (inclusive), not a position.
            first = next((i for i, item in enumerate(rows) if isinstance(item, dict) and
                          as_int(next(iter(item.values()), {}).get(by), -1) >= first), len(rows))
        action.setdefault(module, {})[section] = copy.deepcopy(rows[first:first + count])
        return action

    def replace_list(self, module, action, args):
        """A do that replaces a list section whole: the request's rows
        "<section>_<n>" become the section's rows, in the order sent."""
        section = action.pop("_replace_list")
        if not isinstance(self.modules.get(module, {}).get(section), list):
            return self.error(self.codes["unknown_section"])
        rows = decoded(args) if isinstance(args, dict) else {}
        ours = [(k, v) for k, v in rows.items() if ROW_NAME.match(k) and ROW_NAME.match(k).group(1) == section]
        self.modules[module][section] = [{k: v} for k, v in ours]
        self.save()
        return action

    def replace_lists(self, module, action, args):
        """A do that replaces several list sections whole: a request member
        named for one of the "_replace_lists" sections that holds a list of
        rows becomes that section's rows "<section>_<n>" (from 1), in order."""
        sections = action.pop("_replace_lists")
        store = self.modules.get(module, {})
        if any(not isinstance(store.get(s), list) for s in sections):
            return self.error(self.codes["unknown_section"])
        args = decoded(args) if isinstance(args, dict) else {}
        for section in sections:
            rows = args.get(section)
            if isinstance(rows, list):
                store[section] = [{"%s_%d" % (section, i + 1): row} for i, row in enumerate(rows)
                                  if isinstance(row, dict)]
        self.save()
        return action

    def upload(self, token, where, size):
        """A file posted to "/stok=<token><where>" (a firmware upload, to the
        "url" a do answered): answered from the fixture's "uploads"."""
        with self.peer.state_lock:
            if not self.session_ok(token):
                return self.reply("session_invalid")
            answer = self.fixture.get("uploads", {}).get(where)
            if answer is None:
                return self.error(self.codes["bad_path"])
            return substitute(answer, {"device": self.name, "size": size})

    # -- dispatch --

    def answer(self, body, via, session_token, path, seq, handler, wrong_password=False):
        """The reply object for one request body (a dict) reaching this device,
        or None when the connection is to be dropped. The device's state is
        changed under the peer's lock; a forward's inner request is served
        outside it, so that a fault held there stops no other device."""
        if not isinstance(body, dict):
            return self.error(self.codes["bad_params"])
        method = body.get("method")
        handlers = {"get": self.get, "set": self.set, "add": self.add, "delete": self.delete, "do": self.do}
        with self.peer.state_lock:
            if method == "do" and "login" in body:
                return self.login(body["login"], wrong_password)
            if method == "do" and "set_password" in body and not self.activated():
                return self.set_password(body["set_password"])
            if via == "direct" and not self.session_ok(session_token):
                return self.reply("session_invalid")
            if not self.activated():
                return self.error(self.codes["no_password"])
            if method == "do" and "set_password" in body:
                return self.set_password(body["set_password"])
            if method != "forward":
                if method not in handlers:
                    return self.error(self.codes["bad_method"])
                return handlers[method](body)
        return self.forward(body, path, seq, handler)

    def forward(self, body, path, seq, handler):
        destination = body.get("destination")
        if destination == "cpe":
            target = self.cpe
        else:
            target = self.channels.get(str(as_int(body.get("channel"), -1)))
        if target is None:
            return self.error(self.codes["unknown_channel"])
        # The content is a text value of the device API: percent-encoded.
        text = decoded(body.get("content"))
        inner_text = text if isinstance(text, str) else compact(text)
        inner = self.peer.serve_inner(target, inner_text, "forward", path, seq, handler)
        if inner is None:
            return None
        return self.reply("forward", content=compact(inner))


# ---- faults ---------------------------------------------------------------

class Faults:
    def __init__(self, peer, path):
        self.peer = peer
        self.path = path
        self.text = None
        self.rules = []
        self.lock = threading.Lock()

    def reload(self):
        """Re-reads the file when its text changed; rules of "nth": 0 act now."""
        if not self.path:
            return
        try:
            with open(self.path, "r", encoding="utf-8") as f:
                text = f.read()
        except OSError:
            return
        with self.lock:
            if text == self.text:
                return
            try:
                doc = json.loads(text) if text.strip() else {}
            except ValueError:
                return  # a half-written file; the next look takes it
            self.text = text
            self.rules = [dict(r, seen=0, fired=0) for r in doc.get("faults", [])]
            now = [r for r in self.rules if r.get("kind") in ("close_port", "open_port")
                   and as_int(r.get("nth"), 1) == 0]
        for r in now:
            if r["kind"] == "close_port":
                self.peer.close_ports(r.get("device"))
            else:
                self.peer.open_ports(r.get("device"))
        write_atomic(self.path + ".ack", str(doc.get("version", 0)))

    def match(self, device, path, body_text):
        """The rule that fires for this request of device, or None."""
        self.reload()
        with self.lock:
            fired = None
            for r in self.rules:
                if r.get("device") not in (None, device.name):
                    continue
                needle = r.get("match")
                if needle and needle not in path and needle not in body_text:
                    continue
                r["seen"] += 1
                nth, times = as_int(r.get("nth"), 1), as_int(r.get("times"), 1)
                if fired is None and r["seen"] >= nth and (times == 0 or r["fired"] < times):
                    r["fired"] += 1
                    fired = r
            return fired


# ---- HTTP -----------------------------------------------------------------

class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "device"
    sys_version = ""

    def setup(self):
        if isinstance(self.request, ssl.SSLSocket):
            self.request.settimeout(10)
            self.request.do_handshake()
            self.request.settimeout(None)
        super().setup()

    def log_message(self, fmt, *args):
        pass  # requests carry passwords: they go only to the record file

    def do_POST(self):
        try:
            self.server.peer.serve(self)
        except (ConnectionError, ssl.SSLError, socket.timeout):
            self.close_connection = True  # the client went away
        except Exception as e:  # a request its fixtures did not foresee
            # Named by kind and place only: the path and the body may hold a
            # token or a password.
            line = traceback.extract_tb(e.__traceback__)[-1].lineno
            print("device peer: %s at line %d answering %s" % (type(e).__name__, line, self.server.device.name),
                  file=sys.stderr, flush=True)
            self.close_connection = True
            try:
                self.send_json({"error_code": -1}, status=500)
            except OSError:
                pass

    do_GET = do_POST

    def send_json(self, obj, status=200):
        data = compact(obj).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=UTF-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # a client that went away mid-request is no fault of the device


class Peer:
    def __init__(self, config, cert, key):
        self.config = config
        self.write_back = bool(config.get("write_back"))
        self.stop = threading.Event()
        self.record_lock = threading.Lock()
        self.state_lock = threading.RLock()
        self.ports_lock = threading.Lock()  # the listeners of every device
        self.seq = 0
        self.record = open(config["record"], "a", encoding="utf-8") if config.get("record") else None
        self.faults = Faults(self, config.get("faults"))
        defaults_path = config.get("defaults") or os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                               "fixtures", "defaults.json")
        defaults = load_json(defaults_path)
        self.devices = [Device(self, d["name"], d["fixture"], defaults) for d in config["devices"]]
        self.tls = None
        if cert and key:
            self.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.tls.load_cert_chain(cert, key)
        self.entries = {d["name"]: d for d in config["devices"]}

    def listen(self, device, port, tls):
        server = Server((device.address, port), Handler)
        if tls:
            server.socket = self.tls.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
        server.peer = self
        server.device = device
        server.tls = tls
        device.servers.append(server)
        threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()
        return server.server_address[1]

    def start(self):
        ready = {"pid": os.getpid(), "devices": {}}
        for device in self.devices:
            entry = self.entries[device.name]
            info = {"port": self.listen(device, as_int(entry.get("port"), 0), False), "https_port": 0,
                    "public_key": device.key.public_b64 if device.key else ""}
            if entry.get("https") and self.tls:
                info["https_port"] = self.listen(device, as_int(entry.get("https_port"), 0), True)
            ready["devices"][device.name] = info
        self.faults.reload()
        write_atomic(self.config["ready"], json.dumps(ready, indent=2) + "\n")
        print("ready " + self.config["ready"], flush=True)

    def move(self, device, address):
        """The device's ports listen on address too; the listeners on the old
        address are returned, for the caller to close."""
        with self.ports_lock:
            old, device.servers = device.servers, []
            device.address = address
            for s in old:
                self.listen(device, s.server_address[1], s.tls)
        return old

    @staticmethod
    def close_servers(servers):
        for s in servers:
            s.shutdown()
            s.server_close()

    def close_ports(self, name):
        with self.ports_lock:
            self._close_ports(name)

    def _close_ports(self, name):
        for device in self.devices:
            if name in (None, device.name):
                servers, device.servers = device.servers, []
                for s in servers:
                    # Never called on a serving loop's own thread: this waits
                    # for the loop to end, then the port is refused.
                    s.shutdown()
                    s.server_close()
                    device.closed.append((s.server_address[1], s.tls))

    def open_ports(self, name):
        """Listens again on the ports close_ports closed (a device back)."""
        with self.ports_lock:
            self._open_ports(name)

    def _open_ports(self, name):
        for device in self.devices:
            if name in (None, device.name):
                closed, device.closed = device.closed, []
                for port, tls in closed:
                    self.listen(device, port, tls)

    def log(self, device, via, parent, method, path, body, port=0, tls=False):
        with self.record_lock:
            self.seq += 1
            if self.record:
                self.record.write(compact({"seq": self.seq, "device": device.name, "port": port, "tls": tls,
                                           "via": via, "parent": parent, "method": method, "path": path,
                                           "body": body}) + "\n")
                self.record.flush()
            return self.seq

    def apply_fault(self, rule, device, handler):
        """"answer" to go on, "drop" to close without a reply, or a reply object."""
        kind = rule.get("kind")
        if kind == "delay":
            self.stop.wait(as_int(rule.get("ms"), 1000) / 1000.0)
            return "answer"
        if kind == "no_answer":
            ms = as_int(rule.get("ms"), 0)
            self.stop.wait(ms / 1000.0 if ms > 0 else None)
            return "drop"
        if kind == "close_port":
            self.close_ports(device.name)
            return "drop"
        if kind == "session_expired":
            with self.state_lock:
                device.end_sessions()
            return device.reply("session_invalid")
        if kind == "code":
            return device.error(as_int(rule.get("code"), -1))
        if kind == "reply":
            return rule.get("reply", {})
        return "answer"

    def serve_inner(self, target, text, via, path, parent, handler):
        """The reply of target to an inner request text, or None to drop."""
        seq = self.log(target, via, parent, "POST", path, text)
        rule = self.faults.match(target, path, text)
        outcome = self.apply_fault(rule, target, handler) if rule else "answer"
        if outcome == "drop":
            return None
        if outcome != "answer":
            # A channel's camera restarts behind its recorder: only its new
            # identity shows.
            outcome, _, identity = self.restart_members(outcome)
            if isinstance(identity, dict):
                with self.state_lock:
                    target.identity.update(identity)
            return outcome
        try:
            body = json.loads(text)
        except ValueError:
            return target.error(target.codes["bad_params"])
        wrong = bool(rule and rule.get("kind") == "wrong_password")
        return target.answer(body, via, None, path, seq, handler, wrong)

    @staticmethod
    def read_body(h):
        """The request body, sized or chunked (a client that streams its body
        sends it in chunks), at most MAX_BODY bytes."""
        if "chunked" not in h.headers.get("Transfer-Encoding", "").lower():
            length = as_int(h.headers.get("Content-Length"), 0)
            return h.rfile.read(min(length, MAX_BODY)) if length > 0 else b""
        body = b""
        while len(body) <= MAX_BODY:
            size = int(h.rfile.readline(64).split(b";")[0].strip() or b"0", 16)
            if size == 0:
                while h.rfile.readline(1024).strip():
                    pass  # trailers
                break
            body += h.rfile.read(size)
            h.rfile.readline(4)
        return body

    def serve(self, h):
        device = h.server.device
        raw = self.read_body(h)
        text = raw.decode("utf-8", "replace")
        path = urllib.parse.urlsplit(h.path).path
        seq = self.log(device, "direct", None, h.command, h.path, text, h.server.server_address[1], h.server.tls)
        rule = self.faults.match(device, h.path, text)
        outcome = self.apply_fault(rule, device, h) if rule else "answer"
        if outcome == "drop":
            h.close_connection = True
            return
        if outcome != "answer":
            return self.send_reply(h, device, outcome)
        wrong = bool(rule and rule.get("kind") == "wrong_password")
        up = UPLOAD_PATH.match(path) if not STOK_PATH.match(path) else None
        if up:
            reply = device.upload(urllib.parse.unquote(up.group(1)), up.group(2), len(raw))
        else:
            try:
                body = json.loads(text) if text.strip() else {}
            except ValueError:
                return h.send_json(device.error(device.codes["bad_params"]))
            reply = self.route(device, path, body, seq, h, wrong)
        if reply is None:
            h.close_connection = True
            return
        # A device that takes a new address answers on the connection it
        # was asked on, and by then listens on the new address only: a
        # client that acts on the answer at once finds it there.
        to = None if up else device.moves_to(body, reply)
        if to:
            h.close_connection = True
            self.close_servers(self.move(device, to))
        self.send_reply(h, device, reply)

    @staticmethod
    def restart_members(reply):
        """A copy of reply without its "_restart_ms" and "_restart_identity",
        and those two (None when absent)."""
        if not isinstance(reply, dict):
            return reply, None, None
        reply = copy.deepcopy(reply)
        return reply, reply.pop("_restart_ms", None), reply.pop("_restart_identity", None)

    def send_reply(self, h, device, reply):
        reply, restart, identity = self.restart_members(reply)
        if restart is not None:
            h.close_connection = True
            # Down before the answer leaves: a client that acts on the answer
            # at once finds the device restarting, never the old one still up.
            self.go_down(device, identity)
        h.send_json(reply)
        if restart is not None:
            threading.Thread(target=self.come_back, args=(device, as_int(restart, 0)), daemon=True).start()

    def go_down(self, device, identity=None):
        """A device that restarts: its ports close and its sessions end, and
        it takes the identity fields of the answer's "_restart_identity" (a
        new firmware version). Called on a request's own thread, never on a
        serving loop's, so the loops can be waited for."""
        self.close_ports(device.name)
        with self.state_lock:
            device.end_sessions()
            if isinstance(identity, dict):
                device.identity.update(identity)

    def come_back(self, device, ms):
        """After ms the restarted device listens again on its ports."""
        if not self.stop.wait(ms / 1000.0):
            self.open_ports(device.name)

    def route(self, device, path, body, seq, h, wrong):
        if path == "/factory_default":
            with self.state_lock:
                has = device.activated() and device.keyed() is not None
                return device.reply("factory_default", code=0 if has else device.codes["no_password"])
        m = PASSTHROUGH_PATH.match(path)
        if m:
            target = next((d for top in self.devices for d in top.all()
                           if str(d.identity.get("vms_device_id")) == m.group(2)), None)
            if target is None or not isinstance(body, dict):
                return device.error(device.codes["unknown_device"])
            outer = body.get("params") if isinstance(body.get("params"), dict) else body
            inner_text = inner_request_text(outer.get("param", outer.get("requestData")))
            reply = self.serve_inner(target, inner_text, "passthrough", path, seq, h)
            if reply is None:
                return None
            if "requestData" in outer or "shareList" in outer:
                return device.reply("passthrough_share", result=compact(reply),
                                    checks=target.share_checks(outer.get("shareList")))
            return device.reply("passthrough", result=compact(reply))
        s = STOK_PATH.match(path)
        if s is None and path != "/":
            return device.error(device.codes["bad_path"])
        token = urllib.parse.unquote(s.group(1)) if s else None
        return device.answer(body, "direct", token, path, seq, h, wrong)

    def watch(self, parent):
        """Re-reads the fault script, and ends the program when the test that
        started it has gone (the program then has another parent)."""
        while not self.stop.wait(0.02):
            self.faults.reload()
            if parent and os.getppid() != parent:
                self.stop.set()

    def run(self, parent):
        self.start()
        threading.Thread(target=self.watch, args=(parent,), daemon=True).start()
        self.stop.wait()
        self.close_ports(None)


def main():
    parser = argparse.ArgumentParser(description="stand-in IP devices on 127.0.0.1")
    parser.add_argument("--config", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--parent", type=int, default=0, help="end when this process is no longer the parent")
    args = parser.parse_args()
    config = load_json(args.config)
    peer = Peer(config, args.cert or config.get("cert"), args.key or config.get("key"))
    signal.signal(signal.SIGTERM, lambda *_: peer.stop.set())
    signal.signal(signal.SIGINT, lambda *_: peer.stop.set())
    peer.run(args.parent)
    return 0


if __name__ == "__main__":
    sys.exit(main())
