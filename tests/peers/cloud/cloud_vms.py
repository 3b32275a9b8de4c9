"""The stand-in VMS server of the stand-in cloud (cloud_peer.py): the REST
API of an organisation's video-management server, served from fixture rows
by one generic route shape.

Fixture ("vmsRoutes"): a list of routes, each
  {"comm", "verb" ("POST" or "GET"), "path", "by", "replies", "reply",
   "sequence", "restarts", "open", "action", "listeners"}.
"path" is the route's path with "{name}" for a segment the request fills
(an organisation, site, device or region id); the request's URL is the
path, "/" and the comm name, the comm name's own query ("?hideEmpty=true")
travelling in the URL's query. A URL that is a route's path alone (the app
transport leaves the comm name out) is taken as that route when exactly one
route of that verb has the path and the path ends in a fixed segment. Every path may come through the launched
instance's forwarder: "/api/v1/vms/cloud-access/<vmsId>/forward" before the
route's path, the id then being the value "path.forward" ("" otherwise).
Each "{name}" is read percent-decoded from its one raw segment, so an
encoded "/" stays inside the id.

The answer is a whole reply body (the fixture writes "errorCode", "message"
and "result" as the server places them, a key it leaves out stays missing):
"replies"[value] for the request's value named by "by", else "reply"
({"errorCode": 0, "message": "success", "result": {}} when absent). "by"
names the value as "path.<name>", "query.<name>" or "body.<dotted path>"
(a number in decimal, true/false). A route with "sequence" answers a list
of replies in turn for each value, the last one repeating; a route naming
"restarts" ([comm, ...]) starts the sequences of those comms afresh for the
same value (a new launch starts its status sequence again). Fixture texts
may name the program's listeners ("{url:vms1}", Cloud.expand) and, in an
answer, the request's session ("{session:token}", "{session:csrf}"), its
path values ("{path:vmsId}") and a temporary key ("{tempkey}").

Session: a route is refused with the cloud's "login no longer valid" code
unless the request carries a live session (the VMS_SID cookie of the login,
or the same text as "?token="), but for "open" routes. A "CSRF-TOKEN" header
that differs from the session's token is refused with "badCsrf" (HTTP 403);
the cookie, the token and the "SourceType" header stay in the record.
A request whose verb is not the route's is answered HTTP 405.

Actions, the few routes that change the server's state:
  tempkey       issues a temporary key of the session's account ("{tempkey}"
                in the answer), good for one temporary-key login.
  tempkeylogin  opens a new session for a temporary key the request carries
                (as its session cookie or token, a "tempKey" header, or a
                "tempKey" body entry); an unknown or used key is refused.
                The answer names the new session ("{session:token}").
  logout        ends the session.

Faults (the fault script of cloud_peer.py, besides its own kinds):
  launch_failed  a launch status of status 3 with "code" as failedCode and,
                 when the rule gives "url" (a fixture text), that as
                 vmsCloudUrl.
  launch_stuck   a launch status of status 1 (still launching).
"""

import hashlib
import json
import secrets
import threading
import urllib.parse

# The cloud-access forwarder through which a launched instance is reached.
FORWARD_HEAD = ("api", "v1", "vms", "cloud-access")
FORWARD_TAIL = "forward"
DEFAULT_REPLY = {"errorCode": 0, "message": "success", "result": {}}
SECRET_KEYS = ("password", "devicePassword")
# The session cookie's name, as the VMS login sets it.
SESSION_COOKIE = "VMS_SID="


class Route:
    def __init__(self, spec):
        self.spec = spec
        self.comm = spec["comm"]
        self.verb = spec.get("verb", "POST").upper()
        name, _, comm_query = self.comm.partition("?")
        self.comm_query = dict(urllib.parse.parse_qsl(comm_query, keep_blank_values=True))
        self.base = [s for s in spec["path"].split("/") if s]
        self.full = self.base + [s for s in name.split("/") if s]

    def fit(self, segments, template):
        """The path values when segments fill template, else None."""
        if len(segments) != len(template):
            return None
        values = {}
        for seg, want in zip(segments, template):
            if want.startswith("{") and want.endswith("}"):
                if not seg:
                    return None
                values[want[1:-1]] = urllib.parse.unquote(seg)
            elif seg != want:
                return None
        return values


class Hit:
    """A request matched to a route: the route and its path values."""

    def __init__(self, route, values):
        self.route = route
        self.values = values
        self.comm = route.comm


def split_forward(segments):
    """(forwarded vmsId or "", the segments after the forwarder)."""
    head = len(FORWARD_HEAD)
    if (len(segments) > head + 1 and tuple(segments[:head]) == FORWARD_HEAD
            and segments[head + 1] == FORWARD_TAIL):
        return urllib.parse.unquote(segments[head]), segments[head + 2:]
    return "", segments


class Vms:
    def __init__(self, fixture):
        self.routes = [Route(r) for r in fixture.get("vmsRoutes", []) if isinstance(r, dict)]
        self.lock = threading.Lock()
        self.turns = {}  # (comm, value) -> replies given so far
        self.tempkeys = {}  # key -> account

    def match(self, path, query, verb):
        """The Hit of a request path ("/a/b", repeated slashes read as one),
        or None when no route names it."""
        segments = [s for s in path.split("/") if s]
        forward, rest = split_forward(segments)
        by_path = []
        for route in self.routes:
            values = route.fit(rest, route.full)
            if values is not None and all(query.get(k) == v for k, v in route.comm_query.items()):
                values["forward"] = forward
                return Hit(route, values)
            # The path alone names a route only when it ends in a fixed
            # segment: "/api/v1/app/vms/logout" is no organisation's id.
            if route.base and route.base[-1].startswith("{"):
                continue
            values = route.fit(rest, route.base)
            if values is not None and route.verb == verb.upper():
                by_path.append((route, values))
        if len(by_path) == 1:
            route, values = by_path[0]
            values["forward"] = forward
            return Hit(route, values)
        return None

    # -- answers ----------------------------------------------------------

    def _value(self, hit, query, body):
        by = hit.route.spec.get("by")
        if not by:
            return ""
        kind, _, name = by.partition(".")
        if kind == "path":
            return str(hit.values.get(name, ""))
        if kind == "query":
            return str(query.get(name, ""))
        at = body
        for key in name.split("."):
            at = at.get(key) if isinstance(at, dict) else None
        if isinstance(at, bool):
            return "true" if at else "false"
        return "" if at is None else str(at)

    def _pick(self, hit, value):
        spec = hit.route.spec
        replies = spec.get("replies", {})
        chosen = replies.get(value, spec.get("reply", DEFAULT_REPLY))
        with self.lock:
            for comm in spec.get("restarts", []):
                self.turns.pop((comm, value), None)
            if spec.get("sequence") and isinstance(chosen, list):
                if not chosen:
                    return DEFAULT_REPLY
                turn = self.turns.get((hit.comm, value), 0)
                self.turns[(hit.comm, value)] = turn + 1
                return chosen[min(turn, len(chosen) - 1)]
        return chosen

    def issue_tempkey(self, account):
        key = secrets.token_hex(16)
        with self.lock:
            self.tempkeys[key] = account
        return key

    def take_tempkey(self, key):
        """The account of an unused temporary key (then used), else None."""
        with self.lock:
            return self.tempkeys.pop(key, None)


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


def carried_tempkey(token, headers, body):
    if headers.get("tempKey"):
        return headers["tempKey"]
    if isinstance(body.get("tempKey"), str):
        return body["tempKey"]
    token = token or ""
    return token[len(SESSION_COOKIE):] if token.startswith(SESSION_COOKIE) else token


def refuse(code, text, status=200):
    return {"errorCode": code, "message": text}, status, code


def answer(cloud, hit, call):
    """(body, HTTP status, result code) of a matched VMS request; call holds
    listener, verb, query, headers, body, token and fault of the request."""
    route = hit.route
    listeners = route.spec.get("listeners")
    if listeners and call.listener not in listeners:
        return refuse(cloud.codes["unknownMethod"], "no such call here", 404)
    if call.verb.upper() != route.verb:
        return refuse(cloud.codes["badRequest"], "method not allowed", 405)
    names = {"path:" + k: str(v) for k, v in hit.values.items()}
    action = route.spec.get("action")
    session = None
    if action == "tempkeylogin":
        account = cloud.vms.take_tempkey(carried_tempkey(call.token, call.headers, call.body))
        if account is None:
            return refuse(cloud.codes["sessionExpired"], "the temporary key is not valid")
        session = cloud.open_session(account)
    elif not route.spec.get("open"):
        session = cloud.session_of(call.token)
        if session is None:
            return refuse(cloud.codes["sessionExpired"], "login is no longer valid")
        csrf = call.headers.get("CSRF-TOKEN")
        if csrf is not None and csrf != session["csrf"]:
            return refuse(cloud.codes["badCsrf"], "the CSRF token does not match", 403)
    if session is not None:
        names["session:token"] = session["token"]
        names["session:csrf"] = session["csrf"]
    if action == "tempkey":
        names["tempkey"] = cloud.vms.issue_tempkey(session["account"])
    if action == "logout":
        cloud.end_session(session)
    rule = call.rule or {}
    if call.fault == "launch_failed":
        result = {"status": 3, "failedCode": int(rule.get("code", -1))}
        if rule.get("url") is not None:
            result["vmsCloudUrl"] = cloud.expand(rule["url"])
        body = {"errorCode": 0, "message": "success", "result": result}
    elif call.fault == "launch_stuck":
        body = {"errorCode": 0, "message": "success", "result": {"status": 1}}
    else:
        body = fill(cloud.expand(cloud.vms._pick(hit, cloud.vms._value(hit, call.query, call.body))), names)
    code = body.get("errorCode", 0) if isinstance(body, dict) else 0
    return body, 200, code if isinstance(code, int) and not isinstance(code, bool) else 0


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
