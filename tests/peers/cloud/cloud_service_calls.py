"""Cloud-service call shapes of the stand-in cloud (cloud_peer.py) beside
those of cloud_routes.py: pages that name their next mark, replies that
follow a sequence per request, one result entry per entry the request
sent, and uploads whose body is not JSON (a multipart/mixed picture, a
voice file).

More route forms (values of "bizRoutes"):
  {"page": name, "items": [...], ...} a page of the items as result[name];
      the paging mode is the first key present of:
      "mark" (a request key, e.g. "sequenceId"): the page begins at the
          first item when the mark is the route's "first" ("0" unless
          given), else after the item whose "idKey" is the mark (a mark
          naming no item gives an empty page); result["next"] ("next"
          names the reply key, "nextSequenceId" unless given) is the idKey
          of the page's last item while items remain, else "end" ("0").
      "time" (a request key, e.g. "startTimestamp"): the items whose
          "timeKey" ("timestamp") lies from the request's time to its "to"
          key's value (no bound when absent or not above 0), in the
          fixture's order; result[next] is the timeKey of the item after
          the page, "end" (0) when none is left. Times are numbers.
      otherwise "start" (a request key, "start" unless given): items from
          that offset; with "total": true result["total"] is the number of
          items the filter kept.
      "limit" names the request's page size key ("limit"); "sizes"
      [n, ...] makes the cloud answer its own page sizes instead (the page
      at offset 0 holds sizes[0] items, the next sizes[1], then the
      limit again), so a page may be longer than the request's limit;
      with "sizesBy" (a request key) "sizes" is {that value: [n, ...]}.
      "match" {request key: item key}: items whose value equals the
      request's; a request without the key keeps every item; a request
      list (e.g. "filterAnd.*.state") keeps the items whose value is one
      of the listed. Dotted request keys read lists by index or "*".
      "result" {...}: further keys of the reply.
  {"sequence": {value: [result, ...]}, "by": key or [keys], "otherwise":
      [result, ...]}: the n-th request with the same values of the keys
      gets the n-th result of their list, the last one repeated after.
  {"each": [shape, ...], "result": {...}}: per shape, one reply entry per
      entry of the request's list shape["from"] (a dotted key), in the
      reply list shape["into"]: the entry copies shape["copy"] (the keys
      of an object entry, or the one name a text entry is given), gets
      shape["codeKey"] ("errorCode"; a list names several keys that all
      carry it, [] none) = shape["codes"][id] (0 when absent; "omit"
      leaves the entry out), where id is the entry itself or its copied
      values joined by "|"; shape["rows"][id] is merged into the entry
      and with "onlyRows" an id without a row is left out. With "failedOnly" the
      reply list holds only the ids (as they came) whose code is not 0.
  Items may be generate rules as in cloud_routes.py.

Uploads ("uploadRoutes" {"<path>": route}, no leading "/"): a POST to that
path is answered whatever its body is (it is not read as JSON), so these
paths are for bodies that are not JSON:
  "form": "multipart" wants the content type "multipart/mixed" with a
      boundary, every part between "--boundary" lines and the closing
      "--boundary--"; a part whose content type is application/json is
      read as JSON (spaces and line ends around it ignored). A body that
      breaks this, or holds no JSON part, is refused as a bad request.
      "file" takes any body (an empty one too) as the file.
  "bizToken": true wants a live business token in the query's "bizToken"
      (else the business-token refusal), of the business service named by
      "service" when given; "require" {query key: value} wants those query
      values (else a bad request).
  The answer is picked as a route's result (cloud_routes.pick) over the
      entries {"json": the JSON part, "query": the query, "size": the body
      length}; a result {"raw": text} is sent as those bytes, not as JSON.
  The record keeps the whole body as base64 in "rawBody" and, for the
  multipart form, "parts" [{"headers", "length"}] (length: the bytes
  between a part's empty line and the line ending before the next
  boundary line).
"""

import base64
import json
import re
import threading

import cloud_routes
from cloud_routes import as_int


def value_at(entries, path):
    """A request value by dotted path: "a.0.b" reads list index 0, "a.*.b"
    every element (a list). None when absent."""
    values = [entries]
    spread = False
    for part in path.split("."):
        nxt = []
        for v in values:
            if isinstance(v, dict) and part in v:
                nxt.append(v[part])
            elif isinstance(v, list) and part == "*":
                nxt.extend(v)
                spread = True
            elif isinstance(v, list) and part.isdigit() and int(part) < len(v):
                nxt.append(v[int(part)])
        values = nxt
    if spread:
        return values
    return values[0] if values else None


def same(a, b):
    if isinstance(a, bool) or isinstance(b, bool):
        return str(a).lower() == str(b).lower()
    return str(a) == str(b)


def kept(route, entries):
    items = cloud_routes.expand(route.get("items", []))
    for want, key in route.get("match", {}).items():
        value = value_at(entries, want)
        if value is None:
            continue
        values = value if isinstance(value, list) else [value]
        items = [x for x in items if any(same(x.get(key, ""), v) for v in values)]
    return items


def page_size(route, entries, offset, limit):
    sizes = route.get("sizes", [])
    if isinstance(sizes, dict):
        sizes = sizes.get(str(value_at(entries, route.get("sizesBy", ""))), [])
    acc = 0
    for size in sizes:
        if acc == offset:
            return int(size)
        acc += int(size)
        if acc > offset:
            break
    return limit


def page(route, entries):
    items = kept(route, entries)
    name = route["page"]
    limit = max(0, as_int(value_at(entries, route.get("limit", "limit")), 20))
    result = dict(route.get("result", {}))
    if "mark" in route:
        mark = str(value_at(entries, route["mark"]))
        id_key = route.get("idKey", "id")
        start = 0 if mark == str(route.get("first", "0")) else None
        for n, x in enumerate(items):
            if start is None and str(x.get(id_key, "")) == mark:
                start = n + 1
        start = len(items) if start is None else start
        chosen = items[start:start + page_size(route, entries, start, limit)]
        more = start + len(chosen) < len(items)
        end = route.get("end", "0")
        following = chosen[-1].get(id_key, end) if more and chosen else end
        result[route.get("next", "nextSequenceId")] = following
    elif "time" in route:
        key = route.get("timeKey", "timestamp")
        low = as_int(value_at(entries, route["time"]), 0)
        high = as_int(value_at(entries, route.get("to", "endTimestamp")), 0)
        items = [x for x in items
                 if as_int(x.get(key), 0) >= low and (high <= 0 or as_int(x.get(key), 0) <= high)]
        chosen = items[:page_size(route, entries, 0, limit)]
        rest = items[len(chosen):]
        following = as_int(rest[0].get(key), 0) if rest else route.get("end", 0)
        result[route.get("next", "nextTimestamp")] = following
    else:
        start = max(0, as_int(value_at(entries, route.get("start", "start")), 0))
        chosen = items[start:start + page_size(route, entries, start, limit)]
        if route.get("total"):
            result["total"] = len(items)
    result[name] = chosen
    return result


def each(route, entries):
    result = dict(route.get("result", {}))
    for shape in route.get("each", []):
        sent = value_at(entries, shape["from"])
        sent = sent if isinstance(sent, list) else []
        copy = shape.get("copy", [])
        code_keys = shape.get("codeKey", "errorCode")
        code_keys = [code_keys] if isinstance(code_keys, str) else code_keys
        out = []
        for item in sent:
            if isinstance(item, dict):
                entry = {k: item[k] for k in copy if k in item}
                ident = "|".join(str(item.get(k, "")) for k in copy)
            else:
                entry = {copy if isinstance(copy, str) else "id": item}
                ident = str(item)
            code = shape.get("codes", {}).get(ident, 0)
            if code == "omit":
                continue
            if shape.get("failedOnly"):
                if code != 0:
                    out.append(item)
                continue
            row = shape.get("rows", {}).get(ident)
            if row is None and shape.get("onlyRows"):
                continue
            entry.update(row or {})
            for k in code_keys:
                entry[k] = code
            out.append(entry)
        result[shape["into"]] = out
    return result


class Calls:
    """The counts of the sequence routes, per route and request values."""

    def __init__(self):
        self.lock = threading.Lock()
        self.counts = {}

    def step(self, path, route, entries):
        keys = route.get("by", [])
        keys = [keys] if isinstance(keys, str) else keys
        value = "|".join(str(value_at(entries, k)) for k in keys)
        results = route.get("sequence", {}).get(value, route.get("otherwise", [{}]))
        with self.lock:
            n = self.counts.get((path, value), 0)
            self.counts[(path, value)] = n + 1
        return results[min(n, len(results) - 1)] if results else {}


def serves(route):
    return isinstance(route, dict) and ("page" in route or "sequence" in route or "each" in route)


def result_of(calls, path, route, entries):
    """The result of a route of this module's forms."""
    if "page" in route:
        return page(route, entries)
    if "sequence" in route:
        return calls.step(path, route, entries)
    return each(route, entries)


# -- uploads ------------------------------------------------------------------

def upload_route(fixture, path):
    return fixture.get("uploadRoutes", {}).get(path.lstrip("/"))


BOUNDARY = re.compile(r'boundary="?([^";]+)"?', re.I)


def multipart(content_type, raw):
    """[{"headers", "content"}] of a multipart/mixed body, None when it is
    not one."""
    if not content_type.lower().startswith("multipart/mixed"):
        return None
    m = BOUNDARY.search(content_type)
    if m is None:
        return None
    delimiter = b"--" + m.group(1).strip().encode()
    if raw.rstrip(b"\r\n").endswith(delimiter + b"--") is False:
        return None
    pieces = raw.split(b"\r\n" + delimiter)
    parts = []
    for piece in pieces[1:]:
        if piece.startswith(b"--"):
            break
        if not piece.startswith(b"\r\n"):
            return None
        head, sep, content = piece[2:].partition(b"\r\n\r\n")
        if not sep:
            return None
        headers = {}
        for line in head.split(b"\r\n"):
            name, colon, value = line.decode("latin-1").partition(":")
            if colon:
                headers[name.strip()] = value.strip()
        parts.append({"headers": headers, "content": content})
    return parts


def biz_of(cloud, token):
    with cloud.lock:
        b = cloud.biz.get(token or "")
        return dict(b) if b is not None else None


def answer_upload(cloud, route, query, headers, raw):
    """("ok", result) | ("raw", bytes) | ("refuse", code name or code, text),
    and the record's extra keys."""
    extra = {"rawBody": base64.b64encode(raw).decode("ascii")}
    if route.get("bizToken"):
        biz = biz_of(cloud, query.get("bizToken"))
        if biz is None or not cloud.biz_valid(query.get("bizToken")) or \
                ("service" in route and biz["service"] != route["service"]):
            return ("refuse", "bizExpired", "business token expired or does not exist"), extra
    for key, want in route.get("require", {}).items():
        if query.get(key) != want:
            return ("refuse", "badRequest", "a query value is wrong"), extra
    entries = {"query": query, "size": len(raw), "json": {}}
    if route.get("form") == "multipart":
        parts = multipart(headers.get("Content-Type") or "", raw)
        if parts is None:
            return ("refuse", "badRequest", "the body is not multipart/mixed"), extra
        extra["parts"] = [{"headers": p["headers"], "length": len(p["content"])} for p in parts]
        for p in parts:
            if p["headers"].get("Content-Type", "").lower().startswith("application/json"):
                try:
                    entries["json"] = json.loads(p["content"].decode("utf-8").strip())
                except ValueError:
                    return ("refuse", "badRequest", "the JSON part does not parse"), extra
                break
        else:
            return ("refuse", "badRequest", "no JSON part"), extra
    result = cloud.expand(cloud_routes.pick(route, entries))
    if isinstance(result, dict) and "raw" in result:
        return ("raw", str(result["raw"]).encode("utf-8")), extra
    if isinstance(result, dict) and "refuse" in result:
        return ("refuse", int(result["refuse"]), "refused by the fixture"), extra
    return ("ok", result), extra
