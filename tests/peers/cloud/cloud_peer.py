#!/usr/bin/env python3
"""The stand-in cloud: the account, service-address, cloud-service,
device-management and app log-service APIs the sign-in road talks to, served
over HTTPS (and plain HTTP) on 127.0.0.1 by one program written with Python
3's standard library alone (http.server, ssl, json).

Started by the tests (tests/kit/peers/cloud_peer.h):

  cloud_peer.py --fixture F.json --cert C.pem --key K.pem --ready R.json
                --records Q.jsonl --faults S.json [--parent PID]

Every listener of the fixture ("listeners": name, tls, region, and
optionally host, a 127.0.0.0/8 address, 127.0.0.1 unless given, port, 0
for any free one, and advertise, the host name the replies give in the
addresses of that listener, its address unless given: the test resolves
that name to the address) listens on a port of its own; the regional hosts (aps1,
use1, euw1) are such further listeners. Once all listen, the program writes
{"pid": n, "ports": {name: port}, "hosts": {name: address}, "tls": {name:
true or false}} to the ready file (written whole, then renamed). It ends on
SIGTERM or SIGINT, and when the process that started it ends. It prints
nothing but errors of its own start and a line naming the kind and place of
a request it could not answer, never a password or a token.

Wire shapes (what the engine's request classes send; where the engine's
documents leave a choice, the choice a real cloud most likely makes is noted):

* Classic account calls (app protocol, also the service-discovery and
  feedback paths "/ipcservice/", "/feedback/"): POST, body
  {"method": <comm>, "params": {...}}, the session token in the query
  ("?token=<t>"; none for "login"). Reply {"error_code": 0, "result": {...}},
  a refusal {"error_code": <negative>, "msg": <text>}.
  - "login" (params cloudUserName/cloudPassword, or username/password):
    result {"token", "csrfToken", "accountId", "nickname", "regionUrl" when
    the account lives in another region than the host asked}; the token is
    also at the root ("token"), where the classic reply reader finds it.
  - "logout": ends the session of the token.
  - "getCloudAccountStatus": result {"status"} of the named account (0 none,
    1 active, 2 not activated).
  - "getAccountInfo": result {"cloudUserName", "accountId", "nickname",
    "region"} of the session.
  - "verifyCloudPassword" (cloudUserName, cloudPassword): result {} or the
    wrong-password code; the session is untouched.
  - "modifyCloudPassword" (cloudUserName, oldCloudPassword, newCloudPassword).
  - "getTerminalLoginLogs": result {"loginLogs": [...]} from the fixture.
  - "requestUrl" (type): "all" gives the service-address table of the
    host's region (stun, new-ca-relay, new-ca-relays, relay, relays,
    relayMaster, storage, hls, stat, deviceManager, msg, msgPush, wifi,
    msgAlarm, models); another type gives {"url": that entry}. The "wifi"
    entry names the stand-in Wi-Fi test server (tests/peers/wifi): the
    fixture's "peers" gives its host and port ({"wifi": {"host", "port"}}),
    and "--peer wifi=<host>:<port>" the ones of the server a test started.
* Device passthrough: POST "/api/v1/app/vms/<org>/devices/<number>" of a
  signed-in session, with "--peer device=<host>:<port>" given, goes on
  unchanged to the stand-in device program there (tests/peers/device, which
  answers the passthrough form by the device number) and its answer comes
  back as it is; a signed-out one is refused with -20651, an unreachable
  device with "noDevice". Without that peer the path is a VMS comm.
  - "requestPlatformInfo": the fixture's "platformInfo".
  - a signed-in call named in the fixture's "deviceReplies" ({comm:
    {deviceId: result}}): the result kept for the call's "deviceId", or
    the "noDevice" refusal for a device it does not name (the firmware and
    plug-in calls of a bound device answer so).
  - the device calls of the account's cloud devices (getDeviceList,
    getDeviceListByPage, getDeviceInfo, the status, bind, unbind, alias,
    QR-code, offline-time, storage-support and address calls): see
    cloud_devices.py, which also tells the fixture's "cloudDevices".
  - a signed-in call named in the fixture's "recordCalls" (shares,
    notifications, feedback, device messages on "/api/v1" and "/api/v2"):
    a call over a set of records; see cloud_records.py, which also tells
    the fixture's "recordSets" and "recordCalls". The cloud service's
    comms named there are served the same way, for the account of the
    business token.
* Password recovery ("/app/security?timespan=..&signature=..") and
  alarm-push binding ("/msg-alarm/app?token=.."): see cloud_side_services.py
  (fixture "findPassword" and "msgAlarm").
* A file of the fixture's "files" ({path: text}): any verb on that path
  answers the text as it is (a configuration file a reply names by URL).
* A fixture with "extends": <name> is laid over fixtures/<name>.json (see
  extended()), so a family's fixture holds only what it adds.
* VMS login (REST form): POST <any path ending in "/login">, the entries at
  the root: {"username", "password", "idmLoginType"}. Reply with the header
  "Set-Cookie: VMS_SID=<t>; Path=/; Secure; HttpOnly" and {"errorCode": 0,
  "message": "success", "token": <t>, "result": {"csrfToken", "token",
  "type": "VMS", "regionUrl" when the account lives in another region}}.
  The same login posted to "/" (the app protocol sends every login there)
  or to "/api/v1/app/vms" itself (the entries at the root, no comm name in
  the URL) gets the same answer. Later calls may carry the session as
  "Cookie: VMS_SID=<t>" (with "CSRF-TOKEN", which is recorded, and checked
  on the VMS routes only) or as "?token=<t>" or "?token=VMS_SID=<t>": the engine hands the
  cookie text on to its other request objects as their token. The VMS
  REST API itself (the fixture's "vmsRoutes": organisations, launch, sites
  and regions, favorites, views, evidences, alarms, cloud storage, device
  passwords, configuration) is cloud_vms.py, which also tells its session
  check, its record of secrets and its launch faults; the fixture "vms"
  (laid over "default" by "extends": see extended()) holds it, with the
  launched instance's listener "vms1". Other comms under "/api/v1/app/vms"
  ("logout", ...) answer {"errorCode": 0, "result": {}} or the fixture's
  "vmsReplies"[comm].
* Cloud service: POST "/<service path>/<comm>", the entries at the root.
  "getBizToken" carries "?token=<session>" and gives result {"bizToken",
  "expireIn", "url"}; every other comm carries "?bizToken=<b>" (or
  "?shareId=..&sharerBizToken=<b>") and is refused with -81700 when the
  business token is unknown, revoked or past its expiry. "getConfig" gives
  result {"configValues": {...}} from the fixture's "appConfig"; a comm
  named in the fixture's "bizPages" ({comm: {"by": key, "replies": {value:
  result}}}) the reply of the request's value of that key (a paging cursor;
  {} for a value not listed); other comms the fixture's "bizReplies"[comm]
  or {}. Key "error_code". A service path named in the fixture's
  "bizRoutes", and the event comms of "qcss/index/v1" when the fixture has
  "cloudEvents", are answered as cloud_routes.py tells; the further route
  forms of cloud_service_calls.py (pages naming their next mark, sequences
  per request, one result per entry sent) likewise. A POST to a path of
  the fixture's "uploadRoutes" (a multipart/mixed picture, a voice file)
  is answered there whatever its body: see cloud_service_calls.py.
* Orders: POST "/<shop>/order?timespan=..&signature=..", {"method",
  "params"} with the account token in params "token": see cloud_routes.py
  ("orderRoutes", "orderSalt"). Key "errCode", the values in "result".
* Device management: POST "/app?token=<t>", {"method", "params"}; reply
  {"error_code", "result"}: getDeviceGroupList {"deviceGroupList": [...]},
  addDeviceGroup {"deviceGroupId"}, deleteDeviceGroup, setDeviceGroupName,
  updateModeForDeviceGroup, getDeviceListInDeviceGroupByPage and
  getDeviceAlarmConfigByPage {"deviceList": [...], "lastSeqId"} (seqId ""
  starts, lastSeqId "" ends), updateDeviceAlarmConfig,
  moveDeviceBetweenDeviceGroup, moveDevicesFromMultiGroups,
  getAuthorityData {"authorityData": ...}, updateAuthorityData. Group "-1"
  holds the account's ungrouped devices. Switches per mode, moves of single
  channels, the group-name rule and the fixture's "dmRefusals": see
  cloud_groups.py.
* App log service: POST "/stat", "/querySwitch", "/queryMobileInfo", the
  session in "X-Token: <t>;tokenType=appToken" (none for queryMobileInfo),
  body {"version", "clientType", "data": {...}}. Reply key "errCode";
  querySwitch {"errCode": 0, "switch": [{"type", "status"}]},
  queryMobileInfo {"errCode": 0, "mobileInfo": {...}}; an upload to "/stat"
  is answered {"errCode": 0} (the record file holds what it carried).

A call whose session is unknown, logged out or expired is refused with
-20651 (the cloud's "login no longer valid"), in the reply key of its API.
The refusal codes are the fixture's "codes"; the defaults (DEFAULT_CODES)
are choices where the engine names none: -20601 a wrong password (the
cloud's incorrect-password code), -20600 an unknown account, -2500 with the
login-limit "data" a locked account (the form the engine reads its lock
time from), -40106 an unknown method, -40101 a body that is not a JSON
object, -40401 an unknown device group, -20507 a cloud device the account does not
hold, -20506 a device another account holds, -20505 a wrong local password
of a bind.

Paths are read with repeated slashes as one ("//api/v1/app/vms" is
"/api/v1/app/vms", as the app protocol's "/" before a method URL makes it);
the record keeps the path as it came but for a leading run of slashes, which
the server library itself reads as one, and a fault rule's path is matched
against the path as read.

Record file: one JSON object a line for every request, written and flushed
before its answer leaves: {"seq", "listener", "port", "scheme", "host",
"method", "path", "query", "headers", "body", "api", "comm", "status",
"code", "fault", "masked", "handshake", "rawQuery"} ("rawQuery": the query
as it came, percent-encoding and all; an upload adds "rawBody", the body
as base64, and "parts"); "handshake" is "full" or "resumed" (a
TLS session the client resumed) on a TLS connection's first request, "" on
the others and on plain HTTP. A device's local password in a classic body
is recorded as "***"; "masked" then says, by dotted path, what it was:
"no-check" (the fixture's "noCheckPassword" marker) or "given".

Fault script (JSON, re-read whenever the file changes; a change restarts
the counts): {"rules": [{"path", "comm", "listener", "nth", "times",
"fault", "code", "ms", "status"}]}. A rule matches a request whose path
(exact, or a prefix when it ends in "*"), comm and listener equal the
rule's (absent: any); "nth" picks the nth matching request only (from 1),
"times" caps how often the rule acts. Faults:
  wrong_password   a sign-in is refused as with a wrong password
  locked           a sign-in is refused as for a locked account (-2500 with
                   "data": {"code", "time", "max_time"})
  session_expired  the session of the request ends; the call is refused
  biz_expired      the business token of the request is revoked; the call
                   is refused with "code" (-81700 unless given, e.g. -82400)
  error            the call is refused with "code"
  status           the answer is HTTP "status" with an empty JSON body
  delay            the answer leaves after "ms" milliseconds
  hold             no answer: the connection stays open until the client
                   leaves or the program ends ("ms" > 0: at most that long,
                   then the connection closes without an answer)
  close            the connection closes without an answer
  launch_failed    a VMS launch status of status 3 (cloud_vms.py)
  launch_stuck     a VMS launch status of status 1 (cloud_vms.py)
"""

import argparse
import http.client
import http.server
import json
import os
import re
import secrets
import signal
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

import cloud_devices
import cloud_groups
import cloud_routes
import cloud_service_calls
import cloud_records
import cloud_side_services
import cloud_vms

DEFAULT_CODES = {
    "wrongPassword": -20601,
    "noAccount": -20600,
    "locked": -2500,
    "sessionExpired": -20651,
    "bizExpired": -81700,
    "unknownMethod": -40106,
    "badRequest": -40101,
    "noGroup": -40401,
    "noDevice": -20507,
    "boundElsewhere": -20506,
    "wrongLocalPassword": -20505,
    "orderBadSignature": -40102,
    "noRecord": -20680,
    "noPhone": -20610,
    "wrongCode": -20611,
    "badSignature": -20612,
    "timespan": -5,
    "badCsrf": -40103,
}

# A device request carried by the cloud, and how long its relay to the
# stand-in device may take (the engine waits 15 s for it). The path is read
# with repeated slashes as one, so a device of no organisation
# ("/vms//devices/<n>") has no organisation segment at all.
DEVICE_PASSTHROUGH = re.compile(r"^/api/v1/app/vms/(?:([^/]+)/)?devices/(-?\d+)$")
RELAY_TIMEOUT_S = 20

# The session cookie's name, as the VMS login sets it.
SESSION_COOKIE = "VMS_SID="
# The largest request body read; a longer one ends the connection.
MAX_BODY = 4 * 1024 * 1024


class Cloud:
    """Accounts, sessions, business tokens and groups, under one lock."""

    def __init__(self, fixture, records_path, faults_path):
        self.fixture = fixture
        self.codes = dict(DEFAULT_CODES)
        self.codes.update(fixture.get("codes", {}))
        self.accounts = {a["cloudUserName"]: dict(a) for a in fixture.get("accounts", [])}
        self.sessions = {}  # token -> {"account", "csrf", "alive"}
        self.biz = {}  # biz token -> {"account", "service", "until", "alive"}
        self.groups = {}  # account -> [group], each with "devices"
        for g in fixture.get("groups", []):
            group = dict(g)
            group["devices"] = cloud_devices.expand(g.get("devices", []))
            self.groups.setdefault(g.get("account", ""), []).append(group)
        self.devices = cloud_devices.Devices(fixture, self.codes)
        self.events = cloud_routes.Events(fixture)
        self.record_sets = cloud_records.Records(fixture, self.codes, set(self.accounts))
        self.side = cloud_side_services.SideServices(fixture, self.codes)
        self.vms = cloud_vms.Vms(fixture)
        self.calls = cloud_service_calls.Calls()
        self.ports = {}
        self.hosts = {}
        # Other stand-ins the service addresses name: {name: [host, port]},
        # the fixture's "peers" unless the command line gives them.
        self.peers = {k: [str(v.get("host", "127.0.0.1")), int(v.get("port", 0))]
                      for k, v in fixture.get("peers", {}).items()}
        self.lock = threading.Lock()
        self.record_lock = threading.Lock()
        self.seq = 0
        self.records = open(records_path, "a", encoding="utf-8")
        self.faults_path = faults_path
        self.faults_stamp = None
        self.rules = []
        self.next_group = 1
        self.stopping = threading.Event()

    # -- faults -----------------------------------------------------------

    def _reload_faults(self):
        """Re-reads the fault script when its file changed (caller holds
        the lock)."""
        try:
            st = os.stat(self.faults_path)
            stamp = (st.st_ino, st.st_mtime_ns, st.st_size)
        except OSError:
            stamp = None
        if stamp == self.faults_stamp:
            return
        self.faults_stamp = stamp
        rules = []
        if stamp is not None:
            try:
                with open(self.faults_path, encoding="utf-8") as f:
                    rules = json.load(f).get("rules", [])
            except (OSError, ValueError, AttributeError):
                rules = []
        self.rules = [dict(r, seen=0, acted=0) for r in rules if isinstance(r, dict)]

    def pick_fault(self, listener, path, comm):
        with self.lock:
            self._reload_faults()
            for rule in self.rules:
                want = rule.get("path")
                if want is not None:
                    if want.endswith("*"):
                        if not path.startswith(want[:-1]):
                            continue
                    elif path != want:
                        continue
                if rule.get("comm") is not None and rule["comm"] != comm:
                    continue
                if rule.get("listener") is not None and rule["listener"] != listener:
                    continue
                rule["seen"] += 1
                nth = rule.get("nth")
                if nth is not None and rule["seen"] != nth:
                    continue
                times = rule.get("times")
                if times is not None and rule["acted"] >= times:
                    continue
                rule["acted"] += 1
                return rule
        return None

    # -- records ----------------------------------------------------------

    def record(self, entry):
        with self.record_lock:
            self.seq += 1
            entry["seq"] = self.seq
            self.records.write(json.dumps(entry, sort_keys=True) + "\n")
            self.records.flush()

    # -- sessions ---------------------------------------------------------

    def region_of_listener(self, listener):
        for spec in self.fixture.get("listeners", []):
            if spec["name"] == listener:
                return spec.get("region", "default")
        return "default"

    def listener_tls(self, listener):
        for spec in self.fixture.get("listeners", []):
            if spec["name"] == listener:
                return bool(spec.get("tls", True))
        return True

    def url_of_listener(self, listener):
        """https://<advertised name or address>:<port> of a listener."""
        host = self.hosts[listener]
        for spec in self.fixture.get("listeners", []):
            if spec["name"] == listener and spec.get("advertise"):
                host = spec["advertise"]
        return "https://%s:%d" % (host, self.ports[listener])

    def listener_of_region(self, region):
        for spec in self.fixture.get("listeners", []):
            if spec.get("region", "default") == region and spec.get("tls", True):
                return spec["name"]
        return None

    def sign_in(self, name, password, listener, fault):
        """(code, session dict or None, extra reply data)."""
        with self.lock:
            account = self.accounts.get(name)
            if fault == "locked" or (account is not None and account.get("locked")):
                lock = (account or {}).get("lock", {})
                data = {"code": lock.get("code", 3), "time": lock.get("time", 10),
                        "max_time": lock.get("max_time", 30)}
                return self.codes["locked"], None, data
            if account is None:
                return self.codes["noAccount"], None, None
            if fault == "wrong_password" or password != account.get("password"):
                return self.codes["wrongPassword"], None, None
            token = secrets.token_hex(16)
            session = {"account": name, "csrf": secrets.token_hex(16), "alive": True, "token": token}
            self.sessions[token] = session
            region = account.get("region", "default")
            extra = {}
            if region != self.region_of_listener(listener):
                home = self.listener_of_region(region)
                if home is not None and home in self.ports:
                    extra["regionUrl"] = self.url_of_listener(home)
            return 0, session, extra

    def open_session(self, name):
        """A new live session of the account (the VMS temporary-key login)."""
        with self.lock:
            token = secrets.token_hex(16)
            session = {"account": name, "csrf": secrets.token_hex(16), "alive": True, "token": token}
            self.sessions[token] = session
            return session

    def session_of(self, token):
        if not token:
            return None
        if token.startswith(SESSION_COOKIE):
            token = token[len(SESSION_COOKIE):]
        with self.lock:
            s = self.sessions.get(token)
            return s if s is not None and s["alive"] else None

    def end_session(self, session):
        with self.lock:
            session["alive"] = False

    def check_password(self, name, password):
        with self.lock:
            account = self.accounts.get(name)
            if account is None:
                return self.codes["noAccount"]
            if account.get("locked"):
                return self.codes["locked"]
            return 0 if account.get("password") == password else self.codes["wrongPassword"]

    def set_password(self, name, old, new):
        with self.lock:
            account = self.accounts.get(name)
            if account is None:
                return self.codes["noAccount"]
            if account.get("password") != old:
                return self.codes["wrongPassword"]
            account["password"] = new
            return 0

    def account(self, name):
        with self.lock:
            a = self.accounts.get(name)
            return dict(a) if a is not None else None

    # -- business tokens --------------------------------------------------

    def new_biz(self, session, service):
        spec = self.fixture.get("bizServices", {}).get(service)
        if spec is None:
            return None
        expire = int(spec.get("expireIn", 3600))
        token = secrets.token_hex(16)
        with self.lock:
            self.biz[token] = {"account": session["account"], "service": service,
                               "until": time.monotonic() + expire, "alive": True}
        return {"bizToken": token, "expireIn": expire, "url": self.expand(spec.get("url", ""))}

    def biz_valid(self, token):
        with self.lock:
            b = self.biz.get(token or "")
            return b is not None and b["alive"] and time.monotonic() < b["until"]

    def biz_account(self, token):
        with self.lock:
            b = self.biz.get(token or "")
            return b["account"] if b is not None else ""

    def revoke_biz(self, token):
        with self.lock:
            b = self.biz.get(token or "")
            if b is not None:
                b["alive"] = False

    # -- fixture texts ----------------------------------------------------

    def expand(self, value):
        """Fixture texts may name the program's own listeners:
        "{host:aps1}", "{port:aps1}", "{url:vms1}" (as url_of_listener), and
        the other stand-ins of "peers" the same way ("{host:wifi}",
        "{port:wifi}")."""
        if isinstance(value, str):
            for name, port in self.ports.items():
                if "{url:%s}" % name in value:
                    value = value.replace("{url:%s}" % name, self.url_of_listener(name))
                value = value.replace("{port:%s}" % name, str(port))
                value = value.replace("{host:%s}" % name, self.hosts[name])
            for name, (host, port) in self.peers.items():
                value = value.replace("{port:%s}" % name, str(port))
                value = value.replace("{host:%s}" % name, host)
            return value
        if isinstance(value, list):
            return [self.expand(v) for v in value]
        if isinstance(value, dict):
            return {k: self.expand(v) for k, v in value.items()}
        return value

    # -- device groups ----------------------------------------------------

    def groups_of(self, account):
        """The account's groups, the ungrouped one ("-1") made on first use
        (caller holds the lock)."""
        groups = self.groups.setdefault(account, [])
        if not any(g.get("deviceGroupId") == "-1" for g in groups):
            groups.insert(0, {"deviceGroupId": "-1", "deviceGroupName": "", "activeMode": 0,
                              "devices": []})
        return groups


class Reply:
    """What a handler answers: HTTP status, JSON body, extra headers."""

    def __init__(self, body, status=200, headers=None, code=0, raw=None):
        self.body = body
        self.status = status
        self.headers = headers or []
        self.code = code
        self.raw = raw  # bytes sent as they are (a file), in place of body


def classify(path, body):
    """(api, comm) of a request from its path and parsed body."""
    if path in ("/stat", "/querySwitch", "/queryMobileInfo"):
        return "log", {"/stat": "activity_event", "/querySwitch": "query_switch",
                       "/queryMobileInfo": "query_mobileInfo"}[path]
    if isinstance(body, dict) and isinstance(body.get("method"), str):
        if cloud_routes.order_shop(path) is not None:
            return "order", body["method"]
        if path in cloud_side_services.PATHS:
            return cloud_side_services.PATHS[path], body["method"]
        if path == "/app":
            return "dm", body["method"]
        return "account", body["method"]
    last = path.rstrip("/").rsplit("/", 1)[-1]
    # The account objects post their sign-in to the VMS path itself, the
    # entries at the root (no comm name in the URL on the app protocol).
    if path.rstrip("/") == "/api/v1/app/vms" and isinstance(body, dict) and "username" in body:
        return "vms", "login"
    if path.startswith("/api/"):
        return "vms", last
    if path.count("/") >= 3:
        return "service", last
    if path in ("", "/") and isinstance(body, dict) and "username" in body:
        return "vms", "login"
    return "unknown", last


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "StandInCloud/1.0"

    def version_string(self):
        return self.server_version

    # The server's own request lines would name tokens in the query.
    def log_message(self, format, *args):  # noqa: A002 (the base's name)
        pass

    def handshake_told(self):
        """How the connection's TLS session began, on its first request only."""
        if getattr(self, "handshake_seen", False) or not self.server.tls:
            return ""
        self.handshake_seen = True
        return "resumed" if getattr(self.connection, "session_reused", False) else "full"

    def do_GET(self):
        self.serve()

    def do_POST(self):
        self.serve()

    def do_PUT(self):
        self.serve()

    def do_DELETE(self):
        self.serve()

    def read_body(self):
        if "chunked" in (self.headers.get("Transfer-Encoding") or "").lower():
            parts = []
            total = 0
            while True:
                line = self.rfile.readline(1024)
                size = int(line.split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline(1024) not in (b"\r\n", b"\n", b""):
                        pass
                    break
                total += size
                if total > MAX_BODY:
                    raise ValueError("body too large")
                parts.append(self.rfile.read(size))
                self.rfile.readline(16)
            return b"".join(parts)
        n = int(self.headers.get("Content-Length") or 0)
        if n < 0 or n > MAX_BODY:
            raise ValueError("body too large")
        return self.rfile.read(n) if n else b""

    def serve(self):
        cloud = self.server.cloud
        # The target is an origin-form path: a URL parser would read a
        # "//api/..." path as a host.
        sent, _, raw_query = self.path.partition("?")
        sent = sent or "/"
        # A method URL that begins with "/" after the engine's own "/" gives
        # "//api/...": the path is read with repeated slashes as one.
        path = re.sub("/{2,}", "/", sent)
        query = {k: v[-1] for k, v in urllib.parse.parse_qs(raw_query, keep_blank_values=True).items()}
        try:
            raw = self.read_body()
        except ValueError:
            self.close_connection = True
            return
        text = raw.decode("utf-8", "replace")
        try:
            body = json.loads(text) if text.strip() else {}
        except ValueError:
            body = None
        api, comm = classify(path, body)
        hit = cloud.vms.match(path, query, self.command) if comm != "login" else None
        if hit is not None:
            api, comm = "vms", hit.comm
        rule = cloud.pick_fault(self.server.name, path, comm)
        fault = rule.get("fault") if rule else None
        upload = cloud_service_calls.upload_route(cloud.fixture, path) if self.command == "POST" else None
        more = {}
        if upload is None and not isinstance(body, dict):
            reply = Reply({"error_code": cloud.codes["badRequest"], "msg": "body is not a JSON object"},
                          code=cloud.codes["badRequest"])
        elif hit is not None:
            call = cloud_vms.Call(self.server.name, self.command, query, self.headers, body, rule,
                                  session_token(query, self.headers))
            reply_body, status, code = cloud_vms.answer(cloud, hit, call)
            reply = Reply(reply_body, status=status, code=code)
        else:
            try:
                if upload is not None:
                    reply, more = answer_upload(cloud, upload, query, self.headers, raw, rule)
                else:
                    reply = answer(cloud, self.server.name, api, comm, path, query, self.headers, body, rule)
            except (KeyError, TypeError, ValueError, AttributeError) as e:
                # A shape the peer did not expect (a fixture's or a request's)
                # still gets an answer. The line names the kind and the place
                # only: the exception's own text may hold a request value.
                tb = e.__traceback__
                while tb.tb_next is not None:
                    tb = tb.tb_next
                sys.stderr.write("cloud peer: %s at line %d answering %s\n"
                                 % (type(e).__name__, tb.tb_lineno, comm))
                reply = Reply({"error_code": -1, "msg": "the stand-in cloud could not answer"}, status=500,
                              code=-1)
        recorded, masked = masked_body(cloud, body, text)
        if hit is not None:
            recorded, masked = cloud_vms.recorded(body, recorded, masked)
        entry = {
            "listener": self.server.name,
            "port": self.server.server_address[1],
            "scheme": "https" if self.server.tls else "http",
            "host": self.headers.get("Host", ""),
            "method": self.command,
            "path": sent,
            "query": query,
            "headers": {k: v for k, v in self.headers.items()},
            "body": recorded,
            "masked": masked,
            "api": api,
            "comm": comm,
            "status": reply.status if fault not in ("hold", "close") else 0,
            "code": reply.code,
            "fault": fault or "",
            "handshake": self.handshake_told(),
            "rawQuery": raw_query,
        }
        entry.update(more)
        cloud.record(entry)
        if fault == "close":
            self.close_connection = True
            return
        if fault == "hold":
            self.hold(int(rule.get("ms", 0)))
            self.close_connection = True
            return
        if fault == "delay":
            cloud.stopping.wait(int(rule.get("ms", 0)) / 1000.0)
        data = reply.raw if reply.raw is not None else json.dumps(reply.body).encode("utf-8")
        self.send_response(reply.status)
        self.send_header("Content-Type", "application/octet-stream" if reply.raw is not None
                         else "application/json;charset=UTF-8")
        self.send_header("Content-Length", str(len(data)))
        for name, value in reply.headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)
        self.wfile.flush()

    def hold(self, ms):
        """Waits without answering until the client leaves, the program
        ends or ms (when above 0) has passed."""
        cloud = self.server.cloud
        deadline = time.monotonic() + ms / 1000.0 if ms > 0 else None
        sock = self.connection
        sock.settimeout(0.05)
        while not cloud.stopping.is_set():
            if deadline is not None and time.monotonic() >= deadline:
                return
            try:
                chunk = sock.recv(1)
                if not chunk:
                    return
            except (TimeoutError, ssl.SSLWantReadError, BlockingIOError):
                continue
            except OSError:
                return


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False

    def __init__(self, spec, tls_context, cloud):
        self.name = spec["name"]
        self.tls = tls_context is not None
        self.tls_context = tls_context
        self.cloud = cloud
        host = spec.get("host", "127.0.0.1")
        if not host.startswith("127."):
            raise ValueError("listener %s: only loopback addresses (127.0.0.0/8)" % self.name)
        super().__init__((host, int(spec.get("port", 0))), Handler)

    def server_bind(self):
        # The base asks the resolver for the host's full name: slow, and
        # nothing here needs it.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread, so a client that
        # never completes one holds up nobody else.
        if self.tls_context is None:
            super().finish_request(request, client_address)
            return
        request.settimeout(10)
        try:
            secured = self.tls_context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        secured.settimeout(None)
        try:
            super().finish_request(secured, client_address)
        finally:
            secured.close()

    def handle_error(self, request, client_address):
        pass  # a client that left mid-request is no error of the peer's


# -- answers ----------------------------------------------------------------

def ok(api, result=None, extra=None):
    if api == "log":
        body = {"errCode": 0}
    elif api == "vms":
        body = {"errorCode": 0, "message": "success", "result": result if result is not None else {}}
    elif api == "order":
        body = {"errCode": 0, "result": result if result is not None else {}}
    else:
        body = {"error_code": 0, "result": result if result is not None else {}}
    body.update(extra or {})
    return Reply(body)


def refuse(api, code, text, extra=None):
    # The password recovery's result key is the log service's.
    if api in ("log", "findpwd"):
        body = {"errCode": code, "errMsg": text}
    elif api == "vms":
        body = {"errorCode": code, "message": text}
    elif api == "order":
        body = {"errCode": code, "msg": text}
    else:
        body = {"error_code": code, "msg": text}
    body.update(extra or {})
    return Reply(body, code=code)


# Secrets a body may carry besides a bind's local password, by dotted path:
# the password of a social share.
NESTED_SECRETS = ("params.shareData.password", "shareData.password")


def masked_body(cloud, body, text):
    """The body as the record keeps it, and what its masked values were."""
    if not isinstance(body, dict):
        return text, {}
    kept = json.loads(json.dumps(body))
    masked = {}
    params = kept.get("params")
    if isinstance(params, dict):
        for key in cloud_devices.SECRET_PARAMS:
            if key in params:
                masked["params." + key] = cloud.devices.password_kind(params[key])
                params[key] = "***"
    for dotted in NESTED_SECRETS:
        *parents, last = dotted.split(".")
        node = kept
        for p in parents:
            node = node.get(p) if isinstance(node, dict) else None
        if isinstance(node, dict) and last in node:
            node[last] = "***"
            masked[dotted] = "given"
    return (json.dumps(kept), masked) if masked else (text, {})


def session_token(query, headers):
    """The session a request carries: the query's token, the session cookie
    or the log service's X-Token."""
    if query.get("token"):
        return query["token"]
    for part in (headers.get("Cookie") or "").split(";"):
        part = part.strip()
        if part.startswith(SESSION_COOKIE):
            return part
    x = headers.get("X-Token") or ""
    return x.split(";", 1)[0].strip()


def answer(cloud, listener, api, comm, path, query, headers, body, rule):
    fault = rule.get("fault") if rule else None
    if fault == "error":
        return refuse(api, int(rule.get("code", -1)), "scripted refusal")
    if fault == "status":
        return Reply({}, status=int(rule.get("status", 500)), code=0)
    # A file the fixture serves ("files": {path: text}), e.g. a published
    # configuration file a reply names by URL.
    files = cloud.fixture.get("files", {})
    if path in files:
        return Reply(None, raw=cloud.expand(files[path]).encode("utf-8"))
    token = session_token(query, headers)
    if api == "order" and isinstance(body.get("params"), dict):
        token = str(body["params"].get("token", ""))
    if fault == "session_expired":
        s = cloud.session_of(token)
        if s is not None:
            cloud.end_session(s)
        return refuse(api, cloud.codes["sessionExpired"], "login is no longer valid")
    if fault == "biz_expired":
        biz = query.get("bizToken") or query.get("sharerBizToken")
        cloud.revoke_biz(biz)
        return refuse(api, int(rule.get("code", cloud.codes["bizExpired"])),
                      "business token expired or does not exist")
    params = body.get("params") if isinstance(body.get("params"), dict) else {}
    if api == "account":
        return answer_account(cloud, listener, comm, params, token, fault)
    if api == "vms" and DEVICE_PASSTHROUGH.match(path) and "device" in cloud.peers:
        return relay_to_device(cloud, path, body, token)
    if api == "vms":
        return answer_vms(cloud, listener, comm, body, token, fault)
    if api == "service":
        return answer_service(cloud, comm, path, query, body, token)
    if api == "dm":
        return answer_dm(cloud, comm, params, token)
    if api == "log":
        return answer_log(cloud, comm, token)
    if api == "order":
        return answer_order(cloud, comm, path, query, params)
    if api in ("findpwd", "msgalarm"):
        return answer_side(cloud, api, comm, params, query, token)
    reply = refuse("account", cloud.codes["unknownMethod"], "no such call")
    reply.status = 404
    return reply


ACCOUNT_OPEN = {"getCloudAccountStatus", "register", "getRegVeriCode", "checkRegVeriCode",
                "getResetPasswordVeriCode", "checkResetPasswordVeriCode", "resetCloudPassword",
                "getResetPasswordEmail", "resendRegEmail", "helloCloud"}


def login_reply(cloud, api, listener, name, password, fault):
    code, session, extra = cloud.sign_in(name, password, listener, fault)
    if code == cloud.codes["locked"] and extra is not None:
        return refuse(api, code, "too many failed attempts", {"data": extra})
    if code != 0:
        return refuse(api, code, "account or password is wrong")
    token = session["token"]
    if api == "vms":
        result = {"csrfToken": session["csrf"], "type": "VMS", "token": token}
        result.update(extra)
        reply = ok("vms", result, {"token": token})
        reply.headers.append(("Set-Cookie", "%s%s; Path=/; Secure; HttpOnly" % (SESSION_COOKIE, token)))
        return reply
    account = cloud.account(name) or {}
    result = {"token": token, "csrfToken": session["csrf"], "accountId": account.get("accountId", ""),
              "nickname": account.get("nickname", "")}
    result.update(extra)
    return ok("account", result, {"token": token})


def service_table(cloud, listener):
    tables = cloud.fixture.get("serviceUrls", {})
    region = cloud.region_of_listener(listener)
    return cloud.expand(tables.get(region, tables.get("default", {})))


def answer_account(cloud, listener, comm, params, token, fault):
    if comm == "login":
        name = params.get("cloudUserName", params.get("username", ""))
        password = params.get("cloudPassword", params.get("password", ""))
        return login_reply(cloud, "account", listener, name, password, fault)
    if comm == "verifyCloudPassword":
        code = cloud.check_password(params.get("cloudUserName", ""), params.get("cloudPassword", ""))
        if fault == "wrong_password":
            code = cloud.codes["wrongPassword"]
        return ok("account") if code == 0 else refuse("account", code, "account or password is wrong")
    if comm == "getCloudAccountStatus":
        account = cloud.account(params.get("cloudUserName", ""))
        return ok("account", {"status": account.get("status", 1) if account else 0})
    if comm in ACCOUNT_OPEN:
        return ok("account", cloud.expand(cloud.fixture.get("accountReplies", {}).get(comm, {})))
    session = cloud.session_of(token)
    if session is None:
        return refuse("account", cloud.codes["sessionExpired"], "login is no longer valid")
    name = session["account"]
    if comm == "logout":
        cloud.end_session(session)
        return ok("account")
    if comm == "getAccountInfo":
        a = cloud.account(name) or {}
        return ok("account", {"cloudUserName": name, "accountId": a.get("accountId", ""),
                              "nickname": a.get("nickname", ""), "region": a.get("region", "default")})
    if comm == "modifyCloudPassword":
        code = cloud.set_password(name, params.get("oldCloudPassword", ""), params.get("newCloudPassword", ""))
        return ok("account") if code == 0 else refuse("account", code, "account or password is wrong")
    if comm == "getTerminalLoginLogs":
        return ok("account", {"loginLogs": cloud.fixture.get("loginLogs", [])})
    if comm == "requestUrl":
        table = service_table(cloud, listener)
        kind = params.get("type", "all")
        return ok("account", table if kind == "all" else {"url": table.get(kind, "")})
    if comm == "requestPlatformInfo":
        return ok("account", cloud.expand(cloud.fixture.get("platformInfo", {})))
    if cloud.record_sets.handles(comm):
        return answer_records(cloud, "account", comm, params, name)
    if comm in cloud_devices.CALLS:
        return answer_devices(cloud, comm, params, name)
    by_device = cloud.fixture.get("deviceReplies", {}).get(comm)
    if by_device is not None:
        reply = by_device.get(str(params.get("deviceId", "")))
        if reply is None:
            return refuse("account", cloud.codes["noDevice"], "no such device")
        return ok("account", cloud.expand(reply))
    replies = cloud.fixture.get("accountReplies", {})
    if comm in replies:
        return ok("account", cloud.expand(replies[comm]))
    return refuse("account", cloud.codes["unknownMethod"], "no such method")


def answer_devices(cloud, comm, params, name):
    account = cloud.account(name) or {}
    home = account.get("region", "default")

    def where(device):
        """A device's app server (the listener of its region) and whether
        that is the account's region."""
        region = device.get("region") or home
        listener = cloud.listener_of_region(region)
        url = ""
        if listener is not None and listener in cloud.ports:
            url = cloud.url_of_listener(listener)
        return url, 1 if region == home else 0

    code, result = cloud.devices.answer(comm, params, name, where)
    if code != 0:
        return refuse("account", code, "the device call was refused")
    return ok("account", result)


def relay_to_device(cloud, path, body, token):
    """A device request the cloud carries to a device ("passthrough"): for
    a signed-in session, the body goes on unchanged to the stand-in device
    program named by the peer "device" (the same path; it answers the
    passthrough form itself, by the device number), and its answer comes
    back as it is."""
    if cloud.session_of(token) is None:
        return refuse("vms", cloud.codes["sessionExpired"], "login is no longer valid")
    host, port = cloud.peers["device"]
    if not host.startswith("127."):
        return refuse("vms", cloud.codes["noDevice"], "the device is not reachable")  # loopback only
    # The device is asked at the path the engine sent, organisation and all
    # (an empty one included).
    m = DEVICE_PASSTHROUGH.match(path)
    path = "/api/v1/app/vms/%s/devices/%s" % (m.group(1) or "", m.group(2))
    conn = http.client.HTTPConnection(host, port, timeout=RELAY_TIMEOUT_S)
    try:
        conn.request("POST", path, body=json.dumps(body), headers={"Content-Type": "application/json"})
        answer_text = conn.getresponse().read().decode("utf-8", "replace")
        reply = json.loads(answer_text)
    except (OSError, ValueError, http.client.HTTPException):
        return refuse("vms", cloud.codes["noDevice"], "the device is not reachable")
    finally:
        conn.close()
    if not isinstance(reply, dict):
        return refuse("vms", cloud.codes["noDevice"], "the device is not reachable")
    code = reply.get("error_code", reply.get("errorCode", 0))
    return Reply(reply, code=code if isinstance(code, int) else 0)


def answer_records(cloud, api, comm, params, name):
    code, result = cloud.record_sets.answer(comm, params, name)
    if code != 0:
        return refuse(api, code, "the record call was refused")
    return ok(api, result)


def answer_side(cloud, api, comm, params, query, token):
    """The password-recovery and alarm-push services (cloud_side_services)."""
    if api == "findpwd":
        # Its result key is "errCode", as the log service's.
        code, result = cloud.side.find_password(comm, params, query)
        if code != 0:
            return refuse("log", code, "the password recovery call was refused", {"result": result})
        return ok("log", extra={"result": result})
    if not cloud.side.alarm_token_ok(token) and cloud.session_of(token) is None:
        return refuse("account", cloud.codes["sessionExpired"], "login is no longer valid")
    code, result = cloud.side.msg_alarm(comm, params)
    if code != 0:
        return refuse("account", code, "the alarm-push call was refused")
    return ok("account", result)


def answer_vms(cloud, listener, comm, body, token, fault):
    if comm == "login":
        return login_reply(cloud, "vms", listener, body.get("username", ""), body.get("password", ""), fault)
    session = cloud.session_of(token)
    if session is None:
        return refuse("vms", cloud.codes["sessionExpired"], "login is no longer valid")
    if comm == "logout":
        cloud.end_session(session)
        return ok("vms")
    return ok("vms", cloud.expand(cloud.fixture.get("vmsReplies", {}).get(comm, {})))


def routed(api, cloud, route, entries):
    result = cloud.expand(cloud_routes.pick(route, entries))
    if isinstance(result, dict) and "refuse" in result:
        return refuse(api, int(result["refuse"]), "refused by the fixture")
    return ok(api, result)


def answer_upload(cloud, route, query, headers, raw, rule):
    """An upload route's reply (cloud_service_calls.py) and the record's
    extra keys; the scripted refusals act on it as on other calls."""
    fault = rule.get("fault") if rule else None
    if fault == "error":
        return refuse("service", int(rule.get("code", -1)), "scripted refusal"), {}
    if fault == "status":
        return Reply({}, status=int(rule.get("status", 500)), code=0), {}
    if fault == "biz_expired":
        cloud.revoke_biz(query.get("bizToken"))
        return refuse("service", int(rule.get("code", cloud.codes["bizExpired"])),
                      "business token expired or does not exist"), {}
    told, extra = cloud_service_calls.answer_upload(cloud, route, query, headers, raw)
    if told[0] == "raw":
        return Reply(None, raw=told[1]), extra
    if told[0] == "refuse":
        code = cloud.codes[told[1]] if isinstance(told[1], str) else told[1]
        return refuse("service", code, told[2]), extra
    return ok("service", told[1]), extra


def answer_order(cloud, comm, path, query, params):
    unsigned = cloud_routes.order_signed(cloud.fixture, query)
    if unsigned:
        return refuse("order", cloud.codes[unsigned], "the order call is not signed")
    if comm not in cloud_routes.ORDER_OPEN and cloud.session_of(params.get("token", "")) is None:
        return refuse("order", cloud.codes["sessionExpired"], "login is no longer valid")
    route = cloud_routes.order_route(cloud.fixture, cloud_routes.order_shop(path), comm)
    if route is None:
        return refuse("order", cloud.codes["unknownMethod"], "no such method")
    return routed("order", cloud, route, params)


def answer_service(cloud, comm, path, query, body, token):
    if comm == "getBizToken":
        session = cloud.session_of(token)
        if session is None:
            return refuse("service", cloud.codes["sessionExpired"], "login is no longer valid")
        granted = cloud.new_biz(session, body.get("bizServiceId", ""))
        if granted is None:
            return refuse("service", -82400, "Parameter Error")
        return ok("service", granted)
    if not cloud.biz_valid(query.get("bizToken") or query.get("sharerBizToken")):
        return refuse("service", cloud.codes["bizExpired"], "business token expired or does not exist")
    if comm == "getConfig":
        return ok("service", {"configValues": cloud.expand(cloud.fixture.get("appConfig", {}))})
    route = cloud_routes.biz_route(cloud.fixture, path)
    if cloud_service_calls.serves(route):
        result = cloud.expand(cloud_service_calls.result_of(cloud.calls, path, route, body))
        if isinstance(result, dict) and "refuse" in result:
            return refuse("service", int(result["refuse"]), "refused by the fixture")
        return ok("service", result)
    if route is not None:
        return routed("service", cloud, route, body)
    if cloud.events.serves(path, comm):
        code, result = cloud.events.answer(comm, body, cloud.codes)
        return ok("service", result) if code == 0 else refuse("service", code, "the event call was refused")
    if cloud.record_sets.handles(comm):
        return answer_records(cloud, "service", comm, body,
                              cloud.biz_account(query.get("bizToken") or query.get("sharerBizToken")))
    paged = cloud.fixture.get("bizPages", {}).get(comm)
    if paged is not None:
        value = str(body.get(paged.get("by", ""), ""))
        return ok("service", cloud.expand(paged.get("replies", {}).get(value, {})))
    return ok("service", cloud.expand(cloud.fixture.get("bizReplies", {}).get(comm, {})))


DEFAULT_AUTHORITY = {"version": "1.1", "video_share": 1, "share_func": ["preview", "playback"],
                     "max_channels": 1, "added_chn": 1, "reonboarding": 0, "chn_id": [1],
                     "chn_name": ["Channel 1"]}
PAGE_LIMIT = 256


def find_group(groups, group_id):
    for g in groups:
        if g.get("deviceGroupId") == group_id:
            return g
    return None


def page(devices, seq_id, limit, keys):
    """The devices after seq_id (a device id; "" starts), at most limit of
    them, and the lastSeqId that asks for the rest ("" when none is left)."""
    start = 0
    if seq_id:
        for i, d in enumerate(devices):
            if d.get("deviceId") == seq_id:
                start = i + 1
                break
    limit = max(1, min(int(limit or PAGE_LIMIT), PAGE_LIMIT))
    chunk = devices[start:start + limit]
    rows = [{k: d.get(k, "") for k in keys} for d in chunk]
    last = chunk[-1]["deviceId"] if chunk and start + limit < len(devices) else ""
    return {"deviceList": rows, "lastSeqId": last}


def answer_dm(cloud, comm, params, token):
    session = cloud.session_of(token)
    if session is None:
        return refuse("dm", cloud.codes["sessionExpired"], "login is no longer valid")
    missing = refuse("dm", cloud.codes["noGroup"], "no such device group")
    with cloud.lock:
        groups = cloud.groups_of(session["account"])
        gid = str(params.get("deviceGroupId", ""))
        refused = cloud_groups.refusal(cloud.fixture, cloud.codes, comm, params)
        if refused is not None:
            return refuse("dm", refused, "the cloud refused the change")
        if cloud_groups.name_refused(comm, params):
            return refuse("dm", cloud.codes["badRequest"], "a group name has 1 to 32 characters")
        if comm == "getDeviceGroupList":
            return ok("dm", {"deviceGroupList": [
                {"deviceGroupId": g["deviceGroupId"], "deviceGroupName": g.get("deviceGroupName", ""),
                 "activeMode": g.get("activeMode", 0), "deviceNumber": len(g["devices"])} for g in groups]})
        if comm == "addDeviceGroup":
            new_id = "g%d" % cloud.next_group
            cloud.next_group += 1
            groups.append({"deviceGroupId": new_id, "deviceGroupName": params.get("deviceGroupName", ""),
                           "activeMode": cloud_groups.NEW_GROUP_MODE, "devices": []})
            return ok("dm", {"deviceGroupId": new_id})
        if comm == "getAuthorityData":
            data = cloud.fixture.get("authority", {}).get(params.get("deviceId", ""), DEFAULT_AUTHORITY)
            return ok("dm", {"authorityData": data})
        if comm == "updateAuthorityData":
            return ok("dm")
        if comm == "moveDevicesFromMultiGroups":
            dest = find_group(groups, str(params.get("destDeviceGroupId", "")))
            if dest is None:
                return missing
            for item in params.get("deviceList", []):
                src = find_group(groups, str(item.get("deviceGroupId", "")))
                cloud_groups.move(src, dest, item)
            return ok("dm")
        if comm == "moveDeviceBetweenDeviceGroup":
            src = find_group(groups, str(params.get("srcDeviceGroupId", "")))
            dest = find_group(groups, str(params.get("destDeviceGroupId", "")))
            if src is None or dest is None:
                return missing
            for item in params.get("deviceList", []):
                cloud_groups.move(src, dest, item)
            return ok("dm")
        group = find_group(groups, gid)
        if group is None:
            return missing if comm in DM_GROUP_CALLS else refuse(
                "dm", cloud.codes["unknownMethod"], "no such method")
        if comm == "deleteDeviceGroup":
            if gid == "-1":
                return refuse("dm", cloud.codes["badRequest"], "the ungrouped group stays")
            groups.remove(group)
            cloud_groups.empty_into(group, find_group(groups, "-1"))
            return ok("dm")
        if comm == "setDeviceGroupName":
            group["deviceGroupName"] = params.get("deviceGroupName", "")
            return ok("dm")
        if comm == "updateModeForDeviceGroup":
            group["activeMode"] = params.get("activeMode", 0)
            return ok("dm")
        if comm == "getDeviceListInDeviceGroupByPage":
            return ok("dm", page(group["devices"], params.get("seqId", ""), params.get("limit"),
                                 ("deviceId", "channelBitmap")))
        if comm == "getDeviceAlarmConfigByPage":
            mode = params.get("modeId", 0)
            rows = [cloud_groups.alarm_row(d, mode) for d in group["devices"]]
            return ok("dm", page(rows, params.get("seqId", ""), params.get("limit"),
                                 ("deviceId", "channelBitmap") + cloud_groups.SWITCH_KEYS))
        if comm == "updateDeviceAlarmConfig":
            cloud_groups.update_alarms(group, params.get("modeId", 0), params.get("deviceList", []))
            return ok("dm")
    return refuse("dm", cloud.codes["unknownMethod"], "no such method")


DM_GROUP_CALLS = {"deleteDeviceGroup", "setDeviceGroupName", "updateModeForDeviceGroup",
                  "getDeviceListInDeviceGroupByPage", "getDeviceAlarmConfigByPage",
                  "updateDeviceAlarmConfig"}


def answer_log(cloud, comm, token):
    if comm != "query_mobileInfo" and cloud.session_of(token) is None:
        return refuse("log", cloud.codes["sessionExpired"], "login is no longer valid")
    if comm == "query_switch":
        return ok("log", extra={"switch": cloud.fixture.get("logSwitch", [])})
    if comm == "query_mobileInfo":
        return ok("log", extra={"mobileInfo": cloud.fixture.get("mobileInfo", {})})
    return ok("log")


# -- program ----------------------------------------------------------------

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")


def extended(fixture):
    """A fixture with "extends": <name> laid over fixtures/<name>.json: its
    lists follow the base's (a listed item named like a base item, by
    "name" or "cloudUserName" or "deviceId", replaces it), its objects are
    merged into the base's one level deep, other values replace."""
    name = fixture.pop("extends", None) if isinstance(fixture, dict) else None
    if not name or "/" in name or name.startswith("."):
        return fixture
    with open(os.path.join(FIXTURES, name + ".json"), encoding="utf-8") as f:
        base = extended(json.load(f))
    for key, value in fixture.items():
        old = base.get(key)
        if isinstance(old, list) and isinstance(value, list):
            def ident(item):
                if not isinstance(item, dict):
                    return None
                for k in ("name", "cloudUserName", "deviceId"):
                    if k in item:
                        return (k, item[k])
                return None
            mine = {ident(v) for v in value} - {None}
            base[key] = [o for o in old if ident(o) is None or ident(o) not in mine] + value
        elif isinstance(old, dict) and isinstance(value, dict):
            merged = dict(old)
            merged.update(value)
            base[key] = merged
        else:
            base[key] = value
    return base


def write_ready(path, cloud):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump({"pid": os.getpid(), "ports": cloud.ports, "hosts": cloud.hosts,
                   "tls": {name: cloud.listener_tls(name) for name in cloud.ports}}, f)
    os.replace(tmp, path)


def main():
    parser = argparse.ArgumentParser(description="stand-in cloud on 127.0.0.1")
    parser.add_argument("--fixture", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--ready", required=True)
    parser.add_argument("--records", required=True)
    parser.add_argument("--faults", required=True)
    parser.add_argument("--parent", type=int, default=0, help="the process whose end ends this one")
    parser.add_argument("--peer", action="append", default=[], metavar="NAME=HOST:PORT",
                        help="where another stand-in the service addresses name listens")
    args = parser.parse_args()
    with open(args.fixture, encoding="utf-8") as f:
        fixture = extended(json.load(f))
    cloud = Cloud(fixture, args.records, args.faults)
    for given in args.peer:
        name, _, where = given.partition("=")
        host, _, port = where.rpartition(":")
        cloud.peers[name] = [host, int(port)]
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.minimum_version = ssl.TLSVersion.TLSv1_2
    tls.load_cert_chain(args.cert, args.key)
    servers = []
    for spec in fixture.get("listeners", [{"name": "main", "tls": True}]):
        server = Server(spec, tls if spec.get("tls", True) else None, cloud)
        servers.append(server)
        cloud.ports[spec["name"]] = server.server_address[1]
        cloud.hosts[spec["name"]] = server.server_address[0]
    threads = [threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True)
               for s in servers]
    for t in threads:
        t.start()

    def stop(signum, frame):
        cloud.stopping.set()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    write_ready(args.ready, cloud)
    # A test process that died leaves the program to another parent: it
    # ends then too (also when that happened while it was starting).
    parent = args.parent if args.parent > 0 else os.getppid()
    if os.getppid() != parent:
        cloud.stopping.set()
    while not cloud.stopping.wait(0.2):
        if os.getppid() != parent:
            cloud.stopping.set()
    # All listeners stop together: each shutdown waits out a poll interval.
    stoppers = [threading.Thread(target=s.shutdown) for s in servers]
    for t in stoppers:
        t.start()
    for t in stoppers:
        t.join()
    for s in servers:
        s.server_close()
    cloud.records.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
