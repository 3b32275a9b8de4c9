#!/usr/bin/env python3
"""The stand-in push server: the long-lived TLS connection over which the
message service and the cloud push messages to the program. It listens on
127.0.0.1 (or another 127.0.0.0/8 address) with a certificate of the test's
CA, written with Python 3's standard library alone (socketserver, ssl,
json).

    push_peer.py --fixture F.json --cert C.pem --key K.pem --ready R.json
                 --records Q.jsonl --control S.jsonl [--parent PID]

Once it listens it writes {"pid", "host", "port"} to the ready file (whole,
then renamed). It ends on SIGTERM or SIGINT, and when the process --parent
names is no longer its parent. It prints nothing but the kind and script
line of an error a connection met: a login frame carries the account's
token.

Frames, both directions: a 2-byte big-endian length N, then N bytes of
payload, a JSON text; the heartbeat's payload is the single character "H".

What it does with a frame that comes:
* "H": a heartbeat, recorded, not answered.
* JSON holding every key of a login rule's "keys" (the fixture's "logins",
  the first rule that matches) at its root or in its "params" object (a
  comm sent in the envelope {"method", "params", "id"}): a login. Answered {"id": <its id>,
  "error_code": 0}, or error_code = the fixture's codes.refused when a key
  of the rule's "nonEmpty" is missing or empty, or when the rule lists
  "tokens" and the frame's "token" is none of them. After a good login the
  messages of the rule's "messages" family are pushed, each as a frame of
  its own with an "id" of its own: every message, or, with "select" ({message
  key: login key}), those whose key is one of the login's list under that
  key. "pace": "ack" sends the next message once the last one was
  acknowledged; else all go at once.
* JSON with "id" and "error_code": an acknowledgement, recorded with the
  name of the message whose id it names ("" for none).
* Other JSON with an "id": a request, answered {"id", "error_code": 0}
  unless the fixture's "answerRequests" is false.
* Anything else: recorded only.

Fixture:
  "host": the loopback address to listen on (127.0.0.1 unless given);
  "firstId": the id of the first message pushed (one more for each
      further one: ids above 2^32 show a reader that takes them as 32 bits);
  "maxPayload": the largest payload a message may have (2046, what the
      program's receive buffer holds); a message over it stops the start,
      unless its entry says "oversize": true;
  "codes": {"refused": code};
  "logins": [{"name", "keys", "nonEmpty", "tokens", "messages", "select",
      "pace"}];
  "messages": {family: [{"name": text, "frame": {...}, "noId": true to
      push it without an "id"}]}: the frame's keys are pushed as they are,
      at the payload's root.

Control (the test appends JSON lines to the control file; the program reads
them as they come):
  {"push": name}: pushes that message again, with a new id, on every
      connection logged in by a rule of its family;
  {"close": true}: closes every connection.

Record: one JSON line per frame, both directions, in order:
  {"seq", "conn" (the connection's number, from 1), "dir": "in" | "out",
   "kind": "heartbeat" | "login" | "reply" | "message" | "ack" | "request" |
   "other", "login" (the rule's name, for a login and its reply), "code"
   (a reply's error_code), "id" (the frame's id as decimal text, "" when
   none), "name" (the message's name; for an acknowledgement the name of
   the message it names), "length" (the length field), "payload" (the JSON
   text; a login's "token" reads "***"), "tokenLength", "tokenSha256" (of
   a login's token, so a test can tell which token came without the record
   holding it)}.
  A connection that ends adds {"seq", "conn", "dir": "end"}.
"""

import argparse
import copy
import hashlib
import json
import os
import queue
import signal
import socket
import socketserver
import ssl
import struct
import sys
import threading
import traceback

POLL_S = 0.02
HANDSHAKE_S = 10.0
LARGEST_ID = 2 ** 63 - 1


def compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


def frame_bytes(text):
    data = text.encode("utf-8")
    return struct.pack(">H", len(data)) + data


def id_text(value):
    return str(value) if isinstance(value, int) and not isinstance(value, bool) else ""


def non_empty(value):
    return value not in (None, "", [], {})


class Peer:
    """The fixture, the connections, the record; one lock."""

    def __init__(self, fixture, records_path):
        self.fixture = fixture
        self.codes = {"refused": -2500}
        self.codes.update(fixture.get("codes", {}))
        self.logins = fixture.get("logins", [])
        self.messages = fixture.get("messages", {})
        self.stop = threading.Event()
        self.lock = threading.Lock()
        self.seq = 0
        self.conns = 0
        self.next_id = int(fixture.get("firstId", 1))
        self.sent_ids = {}  # id -> message name
        self.live = {}  # connection number -> Handler
        self.records = open(records_path, "a", encoding="utf-8")
        self.check_sizes()

    def check_sizes(self):
        largest = int(self.fixture.get("maxPayload", 2046))
        for family, entries in self.messages.items():
            for entry in entries:
                frame = dict(entry.get("frame", {}), id=LARGEST_ID)
                size = len(compact(frame).encode("utf-8"))
                if size > largest and not entry.get("oversize"):
                    raise ValueError("message %s/%s is %d bytes, over %d" % (family, entry.get("name"), size, largest))

    def record(self, entry):
        with self.lock:
            self.seq += 1
            entry = dict(entry, seq=self.seq)
            self.records.write(compact(entry) + "\n")
            self.records.flush()

    def new_conn(self, handler):
        with self.lock:
            self.conns += 1
            self.live[self.conns] = handler
            return self.conns

    def gone(self, number):
        with self.lock:
            self.live.pop(number, None)

    def take_id(self, name):
        with self.lock:
            value = self.next_id
            self.next_id += 1
            self.sent_ids[value] = name
            return value

    def name_of_id(self, value):
        with self.lock:
            return self.sent_ids.get(value, "")

    def login_rule(self, payload):
        """The first login rule whose keys the payload holds at its root or
        under "params" (a comm sent in the method envelope), and that
        object; (None, None) when none matches."""
        params = payload.get("params")
        for rule in self.logins:
            for body in (payload, params):
                if isinstance(body, dict) and all(k in body for k in rule.get("keys", [])):
                    return rule, body
        return None, None

    def login_code(self, rule, payload):
        if not all(non_empty(payload.get(k)) for k in rule.get("nonEmpty", [])):
            return self.codes["refused"]
        tokens = rule.get("tokens") or []
        if tokens and payload.get("token") not in tokens:
            return self.codes["refused"]
        return 0

    def selected(self, rule, payload):
        out = []
        for entry in self.messages.get(rule.get("messages", ""), []):
            keep = True
            for mkey, lkey in rule.get("select", {}).items():
                allowed = payload.get(lkey)
                allowed = allowed if isinstance(allowed, list) else [allowed]
                keep = keep and entry.get("frame", {}).get(mkey) in allowed
            if keep:
                out.append(entry)
        return out

    def entry(self, name):
        for family, entries in self.messages.items():
            for e in entries:
                if e.get("name") == name:
                    return family, e
        return None, None

    def control(self, command):
        with self.lock:
            live = list(self.live.values())
        if command.get("close"):
            for h in live:
                h.outbox.put(("close", None))
        name = command.get("push")
        if name:
            family, e = self.entry(name)
            for h in live:
                if e is not None and h.family == family:
                    h.outbox.put(("push", e))


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        peer = self.server.peer
        self.outbox = queue.Queue()
        self.family = None
        self.waiting = []  # messages held back until the last one is acknowledged
        self.awaited = None  # the id whose acknowledgement sends the next
        self.number = peer.new_conn(self)
        conn = None
        try:
            self.request.settimeout(HANDSHAKE_S)
            conn = self.server.tls.wrap_socket(self.request, server_side=True)
            self.serve(peer, conn)
        except (ConnectionError, ssl.SSLError, socket.timeout, OSError):
            pass  # the client went away or never spoke TLS
        except Exception as e:
            line = traceback.extract_tb(e.__traceback__)[-1].lineno
            print("push peer: %s at line %d" % (type(e).__name__, line), file=sys.stderr, flush=True)
        finally:
            peer.gone(self.number)
            peer.record({"conn": self.number, "dir": "end"})
            try:
                (conn or self.request).close()
            except OSError:
                pass

    def send(self, peer, conn, payload, kind, **extra):
        text = compact(payload)
        data = frame_bytes(text)
        # Recorded before it goes out: a test that has read the frame finds
        # it in the records at once.
        peer.record(dict({"conn": self.number, "dir": "out", "kind": kind, "id": id_text(payload.get("id")),
                          "length": len(data) - 2, "payload": text}, **extra))
        conn.sendall(data)

    def push(self, peer, conn, entry):
        frame = copy.deepcopy(entry.get("frame", {}))
        name = entry.get("name", "")
        if not entry.get("noId"):
            frame["id"] = peer.take_id(name)
        self.send(peer, conn, frame, "message", name=name)
        return frame.get("id")

    def push_next(self, peer, conn, rule):
        if rule.get("pace") != "ack":
            while self.waiting:
                self.push(peer, conn, self.waiting.pop(0))
            return
        while self.waiting and self.awaited is None:
            self.awaited = self.push(peer, conn, self.waiting.pop(0))

    def serve(self, peer, conn):
        conn.settimeout(POLL_S)
        data = b""
        rule_in_use = None
        while not peer.stop.is_set():
            while not self.outbox.empty():
                what, entry = self.outbox.get()
                if what == "close":
                    return
                self.push(peer, conn, entry)
            try:
                chunk = conn.recv(65536)
            except (socket.timeout, ssl.SSLWantReadError):
                continue
            if not chunk:
                return
            data += chunk
            while len(data) >= 2:
                (length,) = struct.unpack(">H", data[:2])
                if len(data) < 2 + length:
                    break
                payload, data = data[2:2 + length], data[2 + length:]
                rule = self.take(peer, conn, payload, length)
                if rule is not None:
                    rule_in_use = rule
                if rule_in_use is not None:
                    self.push_next(peer, conn, rule_in_use)

    def take(self, peer, conn, payload, length):
        """Records and answers one frame; the login rule when it was a good
        login."""
        base = {"conn": self.number, "dir": "in", "length": length}
        if payload == b"H":
            peer.record(dict(base, kind="heartbeat", id="", payload="H"))
            return None
        try:
            value = json.loads(payload.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            value = None
        if not isinstance(value, dict):
            peer.record(dict(base, kind="other", id="", payload=payload.decode("utf-8", "replace")))
            return None
        rule, body = peer.login_rule(value)
        if rule is not None:
            token = body.get("token")
            token = token if isinstance(token, str) else ""
            shown = copy.deepcopy(value)
            for at in (shown, shown.get("params")):
                if isinstance(at, dict) and "token" in at:
                    at["token"] = "***"
            peer.record(dict(base, kind="login", login=rule.get("name", ""), id=id_text(value.get("id")),
                             payload=compact(shown), tokenLength=len(token),
                             tokenSha256=hashlib.sha256(token.encode()).hexdigest() if token else ""))
            code = peer.login_code(rule, body)
            self.send(peer, conn, {"id": value.get("id"), "error_code": code}, "reply",
                      login=rule.get("name", ""), code=code)
            if code != 0:
                return None
            self.family = rule.get("messages")
            self.waiting = peer.selected(rule, body)
            self.awaited = None
            return rule
        if "id" in value and "error_code" in value:
            named = value.get("id")
            peer.record(dict(base, kind="ack", id=id_text(named), payload=compact(value),
                             name=peer.name_of_id(named) if isinstance(named, int) else ""))
            if named == self.awaited:
                self.awaited = None
            return None
        if "id" in value:
            peer.record(dict(base, kind="request", id=id_text(value.get("id")), payload=compact(value)))
            if peer.fixture.get("answerRequests", True):
                self.send(peer, conn, {"id": value.get("id"), "error_code": 0}, "reply", code=0)
            return None
        peer.record(dict(base, kind="other", id="", payload=compact(value)))
        return None


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass


def follow_control(peer, path):
    """Hands the control file's new lines to the peer as they come."""
    done = 0
    while not peer.stop.wait(POLL_S):
        try:
            with open(path, "rb") as f:
                f.seek(done)
                tail = f.read()
        except OSError:
            continue
        while b"\n" in tail:
            line, _, tail = tail.partition(b"\n")
            done += len(line) + 1
            try:
                command = json.loads(line.decode("utf-8"))
            except (UnicodeDecodeError, ValueError):
                continue
            if isinstance(command, dict):
                peer.control(command)


def main():
    parser = argparse.ArgumentParser(description="stand-in push server on 127.0.0.1")
    parser.add_argument("--fixture", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--ready", required=True)
    parser.add_argument("--records", required=True)
    parser.add_argument("--control", required=True)
    parser.add_argument("--parent", type=int, default=0, help="end when this process is no longer the parent")
    args = parser.parse_args()
    with open(args.fixture, encoding="utf-8") as f:
        fixture = json.load(f)
    host = str(fixture.get("host") or "127.0.0.1")
    if not host.startswith("127."):
        print("push peer: a loopback address only", file=sys.stderr, flush=True)
        return 2
    peer = Peer(fixture, args.records)
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.minimum_version = ssl.TLSVersion.TLSv1_2
    tls.load_cert_chain(args.cert, args.key)
    server = Server((host, 0), Handler)
    server.peer = peer
    server.tls = tls
    signal.signal(signal.SIGTERM, lambda *_: peer.stop.set())
    signal.signal(signal.SIGINT, lambda *_: peer.stop.set())
    threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()
    threading.Thread(target=follow_control, args=(peer, args.control), daemon=True).start()
    tmp = args.ready + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump({"pid": os.getpid(), "host": host, "port": server.server_address[1]}, f)
    os.replace(tmp, args.ready)
    parent = args.parent if args.parent > 0 else os.getppid()
    while not peer.stop.wait(0.05):
        if os.getppid() != parent:
            peer.stop.set()
    server.shutdown()
    server.server_close()
    peer.records.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
