#!/usr/bin/env python3
"""The stand-in Wi-Fi test server: the host a link-quality check measures
against. It listens on 127.0.0.1 over TLS (Python 3's standard library
alone: socketserver, ssl, json) with a certificate of the test's CA; the
ping series of the check goes to the same host, whose echo replies the
loopback interface gives itself.

    wifi_peer.py --config run.json --cert leaf.pem --key leaf.key
                 [--parent <pid>]   (ends when that process has gone)

run.json (written by the test kit, tests/kit/peers/wifi_peer.h):
    {"ready": "/tmp/x/ready.json", "record": "/tmp/x/requests.jsonl",
     "host": "127.0.0.1", "port": 0, "tokens": [], "status": 0,
     "interval_ms": 1000, "max_seconds": 600, "silent": false}

Once it listens, the ready file is written whole ({"pid", "host", "port"})
and the line "ready <path>" goes to stdout. SIGTERM ends it. Nothing else is
printed but, on stderr, the kind and script line of an error a connection
met: a request line carries the account's token.

Wire form, one measurement per TLS connection:
1. The client sends one request line, "<token>:<mode>:<seconds>\\n": the
   account's token, the mode (2, an upload measured by the server) and how
   long the measurement may last in seconds. A line is at most 512 bytes and
   must come within 10 s of the handshake.
2. The server answers one status line, a decimal number and "\\n": 0 when it
   measures; -1 a line it cannot read, -2 a token it does not take (the
   config's "tokens", when it lists any; an empty token always), -3 a mode
   other than 2. A negative status ends the connection. The config's
   "status", when not 0, is answered to a good line in place of 0 (a server
   that refuses).
3. The client then uploads bytes (their content is not looked at) and the
   server writes, every "interval_ms", one line: the decimal number of bytes
   it received per second over that interval, and "\\n". The unit is bytes
   per second. "silent" holds the lines back (a server that stops talking).
4. The server closes the connection once the measurement's seconds (at most
   "max_seconds") have passed; the client may close it before.

Record: two JSON lines a connection, "head" once the status line went and
"end" when it closed:
    {"event": "head", "seq", "peer_port", "sni", "token": "***",
     "token_length", "token_sha256", "token_known" (listed in "tokens";
     null when it lists none), "mode", "seconds", "status"}
    {"event": "end", "seq", "bytes", "speeds": [numbers sent], "ended":
     "client" | "duration" | "refused" | "error"}
The token itself is never written anywhere; its SHA-256 lets a test check
which token came without holding it in the record.
"""

import argparse
import hashlib
import json
import os
import signal
import socket
import socketserver
import ssl
import sys
import threading
import time
import traceback

MAX_LINE = 512
LINE_WAIT_S = 10.0
POLL_S = 0.02
DRAIN_S = 1.0


def load_json(path):
    with open(path, "r", encoding="utf-8") as f:
        return json.load(f)


def write_atomic(path, text):
    tmp = "%s.tmp%d" % (path, os.getpid())
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def as_int(value, default):
    try:
        return int(value)
    except (TypeError, ValueError):
        return default


def end_gracefully(conn):
    """Ends the connection without losing what was sent: the server's side
    closes first (the client reads its end), and what the client still
    uploads is read away for a moment, so that the close is not a reset
    that could swallow the last lines."""
    try:
        conn.shutdown(socket.SHUT_WR)
        conn.settimeout(POLL_S)
        end = time.monotonic() + DRAIN_S
        while time.monotonic() < end:
            try:
                if not conn.recv(65536):
                    break
            except socket.timeout:
                continue
    except OSError:
        pass


def parse_line(line):
    """(token, mode, seconds) of a request line, or None."""
    parts = line.rsplit(":", 2)
    if len(parts) != 3:
        return None
    token, mode, seconds = parts
    try:
        return token, int(mode), int(seconds)
    except ValueError:
        return None


class Peer:
    def __init__(self, config):
        self.config = config
        self.stop = threading.Event()
        self.lock = threading.Lock()
        self.seq = 0
        self.record = open(config["record"], "a", encoding="utf-8") if config.get("record") else None
        self.tokens = [str(t) for t in config.get("tokens") or []]

    def next_seq(self):
        with self.lock:
            self.seq += 1
            return self.seq

    def log(self, entry):
        with self.lock:
            if self.record:
                self.record.write(json.dumps(entry, separators=(",", ":")) + "\n")
                self.record.flush()

    def status_of(self, request):
        """The status line's value for a request line (parsed or None)."""
        if request is None:
            return -1
        token, mode, _ = request
        if not token or (self.tokens and token not in self.tokens):
            return -2
        if mode != 2:
            return -3
        return as_int(self.config.get("status"), 0)


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        peer = self.server.peer
        seq = peer.next_seq()
        conn = None
        try:
            self.request.settimeout(LINE_WAIT_S)
            conn = self.server.tls.wrap_socket(self.request, server_side=True)
            self.measure(peer, seq, conn)
        except (ConnectionError, ssl.SSLError, socket.timeout, OSError):
            pass  # the client went away or never spoke TLS
        except Exception as e:
            line = traceback.extract_tb(e.__traceback__)[-1].lineno
            print("wifi peer: %s at line %d" % (type(e).__name__, line), file=sys.stderr, flush=True)
        finally:
            try:
                (conn or self.request).close()
            except OSError:
                pass

    def read_line(self, conn):
        """The request line without its "\\n", or None (too long, closed)."""
        data = b""
        end = time.monotonic() + LINE_WAIT_S
        while b"\n" not in data:
            if len(data) > MAX_LINE or time.monotonic() > end:
                return None
            chunk = conn.recv(MAX_LINE)
            if not chunk:
                return None
            data += chunk
        line, _, rest = data.partition(b"\n")
        self.rest = len(rest)  # upload bytes that came with the line
        return line.decode("utf-8", "replace") if len(line) <= MAX_LINE else None

    def measure(self, peer, seq, conn):
        self.rest = 0
        text = self.read_line(conn)
        request = parse_line(text) if text is not None else None
        status = peer.status_of(request)
        token = request[0] if request else ""
        conn.sendall(b"%d\n" % status)
        peer.log({"event": "head", "seq": seq, "peer_port": self.client_address[1],
                  "sni": getattr(conn, "sni", None),
                  "token": "***" if token else "", "token_length": len(token),
                  "token_sha256": hashlib.sha256(token.encode()).hexdigest() if token else "",
                  "token_known": (token in peer.tokens) if peer.tokens else None,
                  "mode": request[1] if request else None, "seconds": request[2] if request else None,
                  "status": status})
        if status < 0:
            end_gracefully(conn)
            peer.log({"event": "end", "seq": seq, "bytes": 0, "speeds": [], "ended": "refused"})
            return
        cap = as_int(peer.config.get("max_seconds"), 600)
        seconds = max(0, min(request[2], cap))
        interval = max(10, as_int(peer.config.get("interval_ms"), 1000)) / 1000.0
        silent = bool(peer.config.get("silent"))
        total, window, speeds = self.rest, self.rest, []
        start = time.monotonic()
        tick = start
        ended = "duration"
        conn.settimeout(POLL_S)
        while not peer.stop.is_set():
            now = time.monotonic()
            if now - start >= seconds:
                break
            if now - tick >= interval:
                speed = int(window / (now - tick))
                window, tick = 0, now
                if not silent:
                    speeds.append(speed)
                    conn.sendall(b"%d\n" % speed)
            try:
                chunk = conn.recv(65536)
            except (socket.timeout, ssl.SSLWantReadError):
                continue
            except (ConnectionError, ssl.SSLError, OSError):
                ended = "error"
                break
            if not chunk:
                ended = "client"
                break
            total += len(chunk)
            window += len(chunk)
        if ended == "duration":
            end_gracefully(conn)
        peer.log({"event": "end", "seq": seq, "bytes": total, "speeds": speeds, "ended": ended})


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass


def main():
    parser = argparse.ArgumentParser(description="stand-in Wi-Fi test server on 127.0.0.1")
    parser.add_argument("--config", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--parent", type=int, default=0, help="end when this process is no longer the parent")
    args = parser.parse_args()
    config = load_json(args.config)
    peer = Peer(config)
    host = str(config.get("host") or "127.0.0.1")
    if not host.startswith("127."):
        print("wifi peer: a loopback address only", file=sys.stderr, flush=True)
        return 2
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.minimum_version = ssl.TLSVersion.TLSv1_2
    tls.load_cert_chain(args.cert, args.key)
    server = Server((host, as_int(config.get("port"), 0)), Handler)
    server.peer = peer

    def took_name(conn, name, _ctx):
        conn.sni = name  # the host name the client asked for, None when none

    tls.sni_callback = took_name
    server.tls = tls
    signal.signal(signal.SIGTERM, lambda *_: peer.stop.set())
    signal.signal(signal.SIGINT, lambda *_: peer.stop.set())
    threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()
    ready = {"pid": os.getpid(), "host": host, "port": server.server_address[1]}
    write_atomic(config["ready"], json.dumps(ready) + "\n")
    print("ready " + config["ready"], flush=True)
    while not peer.stop.wait(0.05):
        if args.parent and os.getppid() != args.parent:
            peer.stop.set()
    server.shutdown()
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
