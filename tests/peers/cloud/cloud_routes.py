"""Fixture routes of the stand-in cloud (cloud_peer.py): cloud-service
replies chosen by the service path, the cloud-storage events of the
devices, and the order shop.

Route (a value of "bizRoutes" or "orderRoutes"), one of:
  {"reply": result}
  {"by": key or [keys], "replies": {value: result}, "otherwise": result}
      the request's values of the keys (dotted paths into the entries,
      joined by "|") pick the result; a value not listed gets "otherwise"
      ({} when absent).
  {"list": name, "items": [...], ...} a page of the items as result[name]:
      "start" (a request key, default "start") and "limit" (default
      "limit", 20 when absent) pick items start .. start+limit-1 and
      "total" (the number of items after the filter) is given with them;
      with "cursor" (a request key) and "idKey" (an item key) the page
      begins after the item whose idKey is the cursor's value ("" starts)
      and no total is given; "match" {request key: item key} keeps the
      items whose item key equals the request's value, unless that value
      is one of "matchAll" (e.g. 0, every state).
  Items may be generate rules {"generate": n, "template": {...}}: n items,
  each the template with "{i}" (the number, from 1; "{i:03d}" and the
  like format it) in its texts, and "{mac}" the MAC text (six hex pairs
  joined by ":") of the rule's "macBase" (a number) + i - 1.
  A result {"refuse": code} is refused with that code instead.

"bizRoutes" {"<service path>/<comm>": route} (no leading "/", e.g.
"qcss/service/v2/getServiceInfo") answers a cloud-service request of that
path before the comm-keyed "bizPages" and "bizReplies".

"cloudEvents" [{"deviceId", "channelId", "events": [...]}]: the recorded
events of a device channel (items as above, generate rules with "every"
(ms) and "first" (ms) setting "timestamp" to first + (i - 1) * every).
An event holds "timestamp" and "fileSize" (decimal texts), "baseUrl",
"snapshotUrl", "duration", "eventType", "encryptionKey"; "keep": true makes
a deletion of it fail. With the key present, the comms of "qcss/index/v1"
over events are answered from this store (a device channel it does not
name has none):
  getEventListByPage (deviceId, channelId, startTimestamp, endTimestamp,
      limit): {"eventList": the first limit events from startTimestamp to
      endTimestamp (a negative text: no bound), oldest first,
      "nextTimestamp": the timestamp text of the next such event, "0" when
      none is left}.
  getEventCountOfDate (deviceId, channelId, date): {"count"} of the events
      of that UTC day ("YYYY-MM-DD").
  getEventCalendar (deviceId, channelId, startDate, endDate):
      {"dateList"} of the days from startDate to endDate that have events.
  deleteEvents (deviceId, channelId, timestampList): the events go;
      {"failedTimestampList"}: the listed timestamps that were not there or
      are kept. An entry that is not a text is refused as a bad request.

Orders: POST "/<shop>/order?timespan=<ms>&signature=<hex>" (shop
"cloudstorage", "paidshare", "vippreview", or none: "/order"), body
{"method": <comm>, "params": {...}}, reply {"errCode", "result"}. The
account token travels as params "token" and must be a live session but
for getProductById, buildInMallDisplay and searchInvoiceInfoByCompany.
Without "timespan" or "signature" the call is refused as a bad request;
with the fixture's "orderSalt", a signature other than the lower-case
SHA-1 hex of the timespan text followed by the salt is refused with
"orderBadSignature". "orderRoutes" {"<shop>/<comm>" or "<comm>": route} (the
shop's own first) gives the result; a comm it does not name is refused
as an unknown method.
"""

import datetime
import hashlib
import re
import threading

ORDER_PATH = re.compile(r"^(?:/([A-Za-z]+))?/order$")
ORDER_OPEN = {"getProductById", "buildInMallDisplay", "searchInvoiceInfoByCompany"}
EVENT_PATH = "/qcss/index/v1/"
EVENT_COMMS = {"getEventListByPage", "getEventCountOfDate", "getEventCalendar", "deleteEvents"}
PAGE_DEFAULT = 20


def dotted(entries, path):
    value = entries
    for part in path.split("."):
        if not isinstance(value, dict):
            return ""
        value = value.get(part, "")
    return value


def mac_text(value):
    return ":".join("%02X" % ((value >> s) & 0xFF) for s in range(40, -8, -8))


NUMBER = re.compile(r"\{i(?::([0-9]*d))?\}")


def fill(value, i, mac):
    if isinstance(value, str):
        value = value.replace("{mac}", mac)
        return NUMBER.sub(lambda m: ("%" + (m.group(1) or "d")) % i, value)
    if isinstance(value, list):
        return [fill(v, i, mac) for v in value]
    if isinstance(value, dict):
        return {k: fill(v, i, mac) for k, v in value.items()}
    return value


def expand(items):
    """The items of a fixture list, generate rules made into their items."""
    out = []
    for item in items or []:
        if not isinstance(item, dict) or "generate" not in item:
            out.append(item)
            continue
        base = int(item.get("macBase", 0))
        for i in range(1, int(item["generate"]) + 1):
            made = fill(item.get("template", {}), i, mac_text(base + i - 1))
            if "every" in item:
                made["timestamp"] = str(int(item.get("first", 0)) + (i - 1) * int(item["every"]))
            out.append(made)
    return out


def as_int(value, default):
    try:
        return int(value)
    except (TypeError, ValueError):
        return default


def list_page(route, entries):
    items = expand(route.get("items", []))
    for want, key in route.get("match", {}).items():
        value = dotted(entries, want)
        if value not in route.get("matchAll", []):
            items = [x for x in items if str(x.get(key, "")) == str(value)]
    limit = max(0, as_int(dotted(entries, route.get("limit", "limit")), PAGE_DEFAULT))
    if "cursor" in route:
        cursor = str(dotted(entries, route["cursor"]))
        start = 0
        for n, x in enumerate(items):
            if cursor and str(x.get(route.get("idKey", "id"), "")) == cursor:
                start = n + 1
        return {route["list"]: items[start:start + limit]}
    start = max(0, as_int(dotted(entries, route.get("start", "start")), 0))
    return {"total": len(items), route["list"]: items[start:start + limit]}


def pick(route, entries):
    """The result a route gives the request's entries."""
    if "reply" in route:
        return route["reply"]
    if "list" in route:
        return list_page(route, entries)
    keys = route.get("by", [])
    keys = [keys] if isinstance(keys, str) else keys
    value = "|".join(str(dotted(entries, k)) for k in keys)
    return route.get("replies", {}).get(value, route.get("otherwise", {}))


def utc_day(ms):
    return datetime.datetime.fromtimestamp(ms / 1000.0, datetime.timezone.utc).strftime("%Y-%m-%d")


class Events:
    """The recorded cloud-storage events of every device channel of the
    fixture, under one lock."""

    def __init__(self, fixture):
        self.present = "cloudEvents" in fixture
        self.lock = threading.Lock()
        self.by_channel = {}
        for entry in fixture.get("cloudEvents", []):
            key = (str(entry.get("deviceId", "")), as_int(entry.get("channelId", 0), 0))
            events = self.by_channel.setdefault(key, [])
            events.extend(dict(e) for e in expand(entry.get("events", [])))
            events.sort(key=lambda e: as_int(e.get("timestamp"), 0))

    def serves(self, path, comm):
        return self.present and path.startswith(EVENT_PATH) and comm in EVENT_COMMS

    def answer(self, comm, body, codes):
        """(code, result) of an event comm."""
        key = (str(body.get("deviceId", "")), as_int(body.get("channelId", 0), 0))
        with self.lock:
            events = self.by_channel.get(key, [])
            if comm == "getEventListByPage":
                low = as_int(body.get("startTimestamp"), -1)
                high = as_int(body.get("endTimestamp"), -1)
                hits = [e for e in events if (low < 0 or as_int(e["timestamp"], 0) >= low) and
                        (high < 0 or as_int(e["timestamp"], 0) <= high)]
                limit = max(0, as_int(body.get("limit"), 10))
                rows = [{k: v for k, v in e.items() if k != "keep"} for e in hits[:limit]]
                after = hits[limit]["timestamp"] if len(hits) > limit else "0"
                return 0, {"eventList": rows, "nextTimestamp": after}
            if comm == "getEventCountOfDate":
                day = str(body.get("date", ""))
                return 0, {"count": sum(1 for e in events if utc_day(as_int(e["timestamp"], 0)) == day)}
            if comm == "getEventCalendar":
                low, high = str(body.get("startDate", "")), str(body.get("endDate", ""))
                days = sorted({utc_day(as_int(e["timestamp"], 0)) for e in events})
                return 0, {"dateList": [d for d in days if low <= d <= high]}
            listed = body.get("timestampList", [])
            if not isinstance(listed, list) or any(not isinstance(t, str) for t in listed):
                return codes["badRequest"], None
            failed = []
            for t in listed:
                hit = next((e for e in events if e["timestamp"] == t), None)
                if hit is None or hit.get("keep"):
                    failed.append(t)
                else:
                    events.remove(hit)
            return 0, {"failedTimestampList": failed}


def biz_route(fixture, path):
    """The "bizRoutes" route of a service path, None when it names none."""
    return fixture.get("bizRoutes", {}).get(path.lstrip("/"))


def order_shop(path):
    """The shop of an order path ("" for none), None for another path."""
    m = ORDER_PATH.match(path)
    if m is None:
        return None
    return m.group(1) or ""


def order_signed(fixture, query):
    """0 when the order query is signed as the fixture asks, else the name
    of the refusal's code."""
    timespan, signature = query.get("timespan", ""), query.get("signature", "")
    if not timespan or not signature:
        return "badRequest"
    salt = fixture.get("orderSalt")
    if salt is not None and hashlib.sha1((timespan + salt).encode()).hexdigest() != signature:
        return "orderBadSignature"
    return 0


def order_route(fixture, shop, comm):
    routes = fixture.get("orderRoutes", {})
    return routes.get("%s/%s" % (shop, comm), routes.get(comm))
