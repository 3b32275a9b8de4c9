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
route of that verb has the path and the path ends in a fixed segment. Every
path may come through the launched instance's forwarder:
"/api/v1/vms/cloud-access/<vmsId>/forward" before the route's path, the id
then being the value "path.forward" ("" otherwise).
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
path values ("{path:vmsId}") and a temporary key ("{tempkey}"). A long list
is written as a repeat row (cloud_vms_replies.py).

Session: a route is refused with the cloud's "login no longer valid" code
unless the request carries a live session (the VMS_SID cookie of the login,
or the same text as "?token="), but for "open" routes. A "CSRF-TOKEN" header
that differs from the session's token is refused with "badCsrf" (HTTP 403);
with the fixture's "vmsStrictHeaders" true, so is a request whose session
comes as a cookie without "CSRF-TOKEN" or "SourceType" (the headers the VMS
REST transport adds to every request once it holds a session). The
cookie, the token and the headers stay in the record.
A request whose verb is not the route's is answered HTTP 405.

Actions, the few routes that change the server's state:
  tempkey       issues a temporary key of the session's account ("{tempkey}"
                in the answer), good for one temporary-key login.
  tempkeylogin  opens a new session for a temporary key the request carries
                (as its session cookie, bare or "VMS_SID=<key>", or token,
                a "tempKey" header, or a "tempKey" body entry); an unknown
                or used key is refused. The answer names the new session
                ("{session:token}").
  logout        ends the session.
  hide          when answered with errorCode 0: the ids the request names ("ids": "body.ids", as "by"
                names a value) leave the record set "set" of the
                organisation (path value vmsId): later answers of a route
                whose "sets" name that set ({"alarms": "id"}: its records
                are the list items with that key) leave those records out.
  mark          as hide, but the named records stay, their keys set as
                "mark" says ({"readMark": 1}). Page objects stay as written.

The fixture "vms" (fixtures/vms.json, laid over "default") names its
organisations by what they show: org-1 the ordinary records (texts at
their field sizes among them), org-edge records with missing or odd keys,
org-empty empty lists, org-over texts one over their field sizes, org-many
lists of 310 records; org-1 .. org-11 each end a launch their own way (the
status sequence of getLaunchStatus), and the launched instance is the
listener "vms1", named vms1.cloud.test in the status. Pages go by the
request's page number from 0; after a list's last page comes an empty page
or one with some page keys missing, and page 9 has no page object.

Faults (the fault script of cloud_peer.py, besides its own kinds):
  launch_failed  a launch status of status 3 with "code" as failedCode and,
                 when the rule gives "url" (a fixture text), that as
                 vmsCloudUrl.
  launch_stuck   a launch status of status 1 (still launching).
"""

import secrets
import sys
import threading
import urllib.parse

# cloud_peer.py reaches the record's masking (recorded) through this module.
from cloud_vms_replies import changed, fill, recorded, repeated  # noqa: F401

# The cloud-access forwarder through which a launched instance is reached.
FORWARD_HEAD = ("api", "v1", "vms", "cloud-access")
FORWARD_TAIL = "forward"
DEFAULT_REPLY = {"errorCode": 0, "message": "success", "result": {}}
# The session cookie's name, as the VMS login sets it.
SESSION_COOKIE = "VMS_SID="


class Route:
    def __init__(self, row):
        self.row = row
        self.comm = row["comm"]
        self.verb = row.get("verb", "POST").upper()
        name, _, comm_query = self.comm.partition("?")
        self.comm_query = dict(urllib.parse.parse_qsl(comm_query, keep_blank_values=True))
        self.base = [s for s in row["path"].split("/") if s]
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
        self.strict = bool(fixture.get("vmsStrictHeaders"))
        self.lock = threading.Lock()
        self.turns = {}  # (comm, value) -> replies given so far
        self.tempkeys = {}  # key -> account
        self.hidden = {}  # (set, vmsId) -> ids as texts
        self.marked = {}  # (set, vmsId) -> {id as text: keys to set}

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
        by = hit.route.row.get("by")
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
        row = hit.route.row
        replies = row.get("replies", {})
        chosen = replies.get(value, row.get("reply", DEFAULT_REPLY))
        with self.lock:
            for comm in row.get("restarts", []):
                self.turns.pop((comm, value), None)
            if row.get("sequence") and isinstance(chosen, list):
                if not chosen:
                    return DEFAULT_REPLY
                turn = self.turns.get((hit.comm, value), 0)
                self.turns[(hit.comm, value)] = turn + 1
                return chosen[min(turn, len(chosen) - 1)]
        return chosen

    def change_set(self, hit, body):
        """A hide or mark action: the request's ids join the set's hidden
        or marked records of the organisation."""
        row = hit.route.row
        at = body
        for key in row.get("ids", "body.ids").partition(".")[2].split("."):
            at = at.get(key) if isinstance(at, dict) else None
        ids = [str(v) for v in at] if isinstance(at, list) else []
        where = (row.get("set", ""), str(hit.values.get("vmsId", "")))
        with self.lock:
            if row.get("action") == "hide":
                self.hidden.setdefault(where, set()).update(ids)
            else:
                marks = self.marked.setdefault(where, {})
                for i in ids:
                    marks.setdefault(i, {}).update(row.get("mark", {}))

    def apply_sets(self, hit, value):
        """An answer with the hidden records of its sets left out and the
        marked ones changed."""
        sets = hit.route.row.get("sets", {})
        vms_id = str(hit.values.get("vmsId", ""))
        with self.lock:
            views = [(key, self.hidden.get((name, vms_id), set()), self.marked.get((name, vms_id), {}))
                     for name, key in sets.items()]
        for key, hidden, marks in views:
            value = changed(value, key, hidden, marks)
        return value

    def issue_tempkey(self, account):
        key = secrets.token_hex(16)
        with self.lock:
            self.tempkeys[key] = account
        return key

    def take_tempkey(self, key):
        """The account of an unused temporary key (then used), else None."""
        with self.lock:
            return self.tempkeys.pop(key, None)


def carried_tempkey(token, headers, body):
    if headers.get("tempKey"):
        return headers["tempKey"]
    if isinstance(body.get("tempKey"), str):
        return body["tempKey"]
    for part in (headers.get("Cookie") or "").split(";"):
        if part.strip() and "=" not in part:
            return part.strip()
    token = token or ""
    return token[len(SESSION_COOKIE):] if token.startswith(SESSION_COOKIE) else token


def refuse(code, text, status=200):
    return {"errorCode": code, "message": text}, status, code


class Call:
    """What the answer of a matched request needs beyond its route."""

    def __init__(self, listener, verb, query, headers, body, rule, token):
        self.listener = listener
        self.verb = verb
        self.query = query
        self.headers = headers
        self.body = body
        self.rule = rule
        self.fault = rule.get("fault") if rule else None
        self.token = token


def answer(cloud, hit, call):
    """(body, HTTP status, result code) of a matched VMS request. A shape the
    server did not expect (a fixture's or a request's) still gets an
    answer, and a line that names the kind and place only."""
    try:
        return answer_route(cloud, hit, call)
    except (KeyError, TypeError, ValueError, AttributeError) as e:
        tb = e.__traceback__
        while tb.tb_next is not None:
            tb = tb.tb_next
        sys.stderr.write("cloud peer: %s at line %d answering %s\n" % (type(e).__name__, tb.tb_lineno, hit.comm))
        return refuse(-1, "the stand-in VMS server could not answer", 500)


def answer_route(cloud, hit, call):
    # The scripted faults every API of the stand-in cloud knows.
    rule = call.rule or {}
    if call.fault == "error":
        return refuse(int(rule.get("code", -1)), "scripted refusal")
    if call.fault == "status":
        return {}, int(rule.get("status", 500)), 0
    if call.fault == "session_expired":
        s = cloud.session_of(call.token)
        if s is not None:
            cloud.end_session(s)
        return refuse(cloud.codes["sessionExpired"], "login is no longer valid")
    route = hit.route
    listeners = route.row.get("listeners")
    if listeners and call.listener not in listeners:
        return refuse(cloud.codes["unknownMethod"], "no such call here", 404)
    if call.verb.upper() != route.verb:
        return refuse(cloud.codes["badRequest"], "method not allowed", 405)
    names = {"path:" + k: str(v) for k, v in hit.values.items()}
    action = route.row.get("action")
    session = None
    if action == "tempkeylogin":
        account = cloud.vms.take_tempkey(carried_tempkey(call.token, call.headers, call.body))
        if account is None:
            return refuse(cloud.codes["sessionExpired"], "the temporary key is not valid")
        session = cloud.open_session(account)
    elif not route.row.get("open"):
        session = cloud.session_of(call.token)
        if session is None:
            return refuse(cloud.codes["sessionExpired"], "login is no longer valid")
        csrf = call.headers.get("CSRF-TOKEN")
        strict = cloud.vms.strict and (call.headers.get("Cookie") or "").strip() != ""
        if (csrf is not None and csrf != session["csrf"]) or (
                strict and (csrf is None or not call.headers.get("SourceType"))):
            return refuse(cloud.codes["badCsrf"], "the CSRF token or the source type is wrong or missing", 403)
    if session is not None:
        names["session:token"] = session["token"]
        names["session:csrf"] = session["csrf"]
    if action == "tempkey":
        names["tempkey"] = cloud.vms.issue_tempkey(session["account"])
    if action == "logout":
        cloud.end_session(session)
    if call.fault == "launch_failed":
        result = {"status": 3, "failedCode": int(rule.get("code", -1))}
        if rule.get("url") is not None:
            result["vmsCloudUrl"] = cloud.expand(rule["url"])
        body = {"errorCode": 0, "message": "success", "result": result}
    elif call.fault == "launch_stuck":
        body = {"errorCode": 0, "message": "success", "result": {"status": 1}}
    else:
        picked = cloud.vms._pick(hit, cloud.vms._value(hit, call.query, call.body))
        body = fill(cloud.expand(cloud.vms.apply_sets(hit, repeated(picked))), names)
    code = body.get("errorCode", 0) if isinstance(body, dict) else 0
    code = code if isinstance(code, int) and not isinstance(code, bool) else 0
    # A refused deletion or marking changes nothing.
    if action in ("hide", "mark") and code == 0:
        cloud.vms.change_set(hit, call.body)
    return body, 200, code
