"""Record-set calls of the stand-in cloud (cloud_peer.py): lists of records
that a family of alike calls pages through, reads one by one, adds to,
removes from and changes (shares, notifications, feedback, device
messages). One route shape serves them all: a fixture says per comm what
the call does over which set, so a new family of such calls is a fixture,
not code.

Fixture:
  "recordSets": {name: [record, ...]}: the records as the cloud holds them
      (any keys; nested objects such as "shareData" are kept whole).
  "recordCalls": {comm: rule}: the calls; a rule has
    "op": "page", "get", "add", "remove" or "set";
    "set": the record set it works on;
    "see": record keys of which one must equal the caller's account for a
        record to be the caller's (absent: every record is);
    "match": {param: record key}: a param that is given and not empty
        keeps the records whose key equals it.
  page: "cursor" (the param of the paging mark), "cursorKey" (the record
      key it names; the cursor's own name unless given), "mode": "after"
      (the rows after the record whose cursorKey equals the mark; a mark
      of "first" (a list, e.g. ["", "-1"]) starts), "offset" (the mark is
      the index of the first row) or "index" (rows whose numeric cursorKey
      lies beyond the mark in the order that "direction" (a param) names:
      a value listed in "ascending" sorts up and takes the keys above the
      mark, any other value sorts down and takes the keys below it; a mark
      below 0 or in "first" takes all); "limit" (the param of the page
      size, "limitMax" its largest value: a size above it or below 0 is
      refused as a bad request), "list" (the reply's list), "keys" (the
      keys of each row; a key a record lacks is left out of its row),
      "total" (a reply key for the number of matching records, optional),
      "rootKeys" (keys copied from the first row's record to the reply's
      root, optional), "parallelOut" (row keys moved out into lists of
      their own at the reply's root, entry i of each from row i: a
      parallel group).
  get: "by" (the param), "byKey" (the record key; the param's name unless
      given), "keys": the record's keys at the reply's root. A record that
      is not there or not the caller's is refused with "noRecord".
  add: "items" (the param of the list of items; absent: the params are the
      one item), "parallel" (params whose entry i belongs to item i, kept
      in it under their own name: a nested group and a parallel one read
      alike), "each" (a param of a list of texts: one record per text and
      item, the text under "eachKey"), "fill" ({record key: "$account",
      "$now" (milliseconds as text), "$seq" (a new sequence number as
      text) or a value}), "id" (the record key of the new record's id;
      prefix "idPrefix"), "idIn" (places in an item where it may already
      name an id: a key of a nested object, or a dotted path whose list
      steps take the first element, ending "#key" when the id has a key of
      its own there; such an item changes that record instead, its
      "seqNum" one higher), "sameAs" (record keys, after "fill"'s
      "$account" keys are set: a record of the caller whose keys all equal
      the new one's is changed instead, as with "idIn", and answers its own
      id), "known" (a record key whose value must be an
      account of the fixture, else the item is refused with "noAccount"),
      "reply": {"list", "keys"} (a row per record with "error_code") or
      {"keys"} (the keys of the one record at the root).
  remove: "items" (the param of the ids; the rule's "match" narrows where
      they are looked up), "itemKey" (the key of the id in
      each item; absent: the items are the ids), "id" (the record key),
      "reply": {"list", "keys"} optional, a row per item with "error_code"
      ("noRecord" for an id that is not the caller's).
  set: as remove, with "values" ({record key: item key}), "map" ({item
      value as text: value stored}) and "paramValues" ({record key: param},
      one value for every item); or "lists" ({param: {record key:
      value}}, the params lists of ids, each answered under its own name
      with rows {id key, "error_code"}).
"""

import copy
import threading
import time

OPS = ("page", "get", "add", "remove", "set")


def _text(value):
    return value if isinstance(value, str) else str(value)



def named_id(item, place, id_key):
    """The id item names at place ("a.b.c", or "a.b.c#key" for an id under
    a key of its own; a list on the way gives its first element), or None."""
    path, _, key = place.partition("#")
    at = item
    for step in path.split("."):
        at = at.get(step) if isinstance(at, dict) else None
        if isinstance(at, list):
            at = at[0] if at else None
    return at.get(key or id_key) if isinstance(at, dict) else None

class Records:
    """The record sets of a fixture and the calls over them, one lock."""

    def __init__(self, fixture, codes, known_accounts):
        self.codes = codes
        self.known = known_accounts
        self.sets = copy.deepcopy(fixture.get("recordSets", {}))
        self.calls = fixture.get("recordCalls", {})
        self.lock = threading.Lock()
        self.next_id = 1
        self.next_seq = 1 + max([0] + [int(r["seqId"]) for rows in self.sets.values() for r in rows
                                       if isinstance(r, dict) and str(r.get("seqId", "")).isdigit()])

    def handles(self, comm):
        return comm in self.calls

    def answer(self, comm, params, account):
        """(code, result) of a record call of account."""
        rule = self.calls[comm]
        with self.lock:
            rows = self.sets.setdefault(rule.get("set", comm), [])
            return getattr(self, "_" + rule["op"])(rule, rows, params, account)

    # -- selection ----------------------------------------------------------

    def _mine(self, rule, record, account):
        see = rule.get("see")
        return not see or any(record.get(k) == account for k in see)

    def _matching(self, rule, rows, params, account):
        out = []
        for r in rows:
            if not self._mine(rule, r, account):
                continue
            if all(params.get(p) in (None, "") or _text(r.get(k, "")) == _text(params[p])
                   for p, k in rule.get("match", {}).items()):
                out.append(r)
        return out

    @staticmethod
    def _row(record, keys):
        return {k: copy.deepcopy(record[k]) for k in keys if k in record}

    def _find(self, rule, rows, key, value, account, params=None):
        for r in self._matching(rule, rows, params or {}, account):
            if _text(r.get(key, "")) == _text(value):
                return r
        return None

    # -- ops ------------------------------------------------------------------

    def _page(self, rule, rows, params, account):
        limit = params.get(rule.get("limit", "limit"), rule.get("limitMax", 100))
        if not isinstance(limit, int) or limit < 0 or limit > rule.get("limitMax", 100):
            return self.codes["badRequest"], None
        found = self._matching(rule, rows, params, account)
        mark = params.get(rule.get("cursor", "seqId"), "")
        key = rule.get("cursorKey", rule.get("cursor", "seqId"))
        mode = rule.get("mode", "after")
        first = mark in rule.get("first", ["", "-1"])
        if mode == "after" and not first:
            at = [i for i, r in enumerate(found) if _text(r.get(key, "")) == _text(mark)]
            found = found[at[0] + 1:] if at else []
        elif mode == "offset":
            found = found[max(0, int(mark or 0)):]
        elif mode == "index":
            up = params.get(rule.get("direction", "direction")) in rule.get("ascending", [1, "asc"])
            found = sorted(found, key=lambda r: int(r.get(key, 0)), reverse=not up)
            if not first and int(mark) >= 0:
                m = int(mark)
                found = [r for r in found if (int(r.get(key, 0)) > m if up else int(r.get(key, 0)) < m)]
        chunk = found[:limit]
        result = {rule.get("list", "list"): [self._row(r, rule.get("keys", [])) for r in chunk]}
        if rule.get("total"):
            result[rule["total"]] = len(self._matching(rule, rows, params, account))
        for name in rule.get("parallelOut", []):
            result[name] = [row.pop(name, {}) for row in result[rule.get("list", "list")]]
        if chunk:
            result.update(self._row(chunk[0], rule.get("rootKeys", [])))
        return 0, result

    def _get(self, rule, rows, params, account):
        by = rule.get("by", "shareId")
        r = self._find(rule, rows, rule.get("byKey", by), params.get(by, ""), account)
        if r is None:
            return self.codes["noRecord"], None
        return 0, self._row(r, rule.get("keys", []))

    def _fill(self, rule, record, account):
        for k, v in rule.get("fill", {}).items():
            if v == "$account":
                record[k] = account
            elif v == "$now":
                record[k] = str(int(time.time() * 1000))
            elif v == "$seq":
                record[k] = str(self.next_seq)
                self.next_seq += 1
            else:
                record[k] = copy.deepcopy(v)

    def _same(self, rule, rows, record, account):
        """The caller's record whose "sameAs" keys equal record's, or None."""
        probe = dict(record)
        probe.update({k: account for k, v in rule.get("fill", {}).items() if v == "$account"})
        for r in rows:
            if self._mine(rule, r, account) and all(
                    _text(r.get(k, "")) == _text(probe.get(k, "")) for k in rule["sameAs"]):
                return r
        return None

    def _items(self, rule, params):
        if not rule.get("items"):
            return [dict(params)]
        items = [dict(i) if isinstance(i, dict) else i for i in params.get(rule["items"]) or []]
        for name in rule.get("parallel", []):
            for i, extra in enumerate(params.get(name) or []):
                if i < len(items) and isinstance(items[i], dict):
                    items[i][name] = extra
        return items

    def _add(self, rule, rows, params, account):
        id_key = rule.get("id", "shareId")
        each = [None]
        if rule.get("each"):
            each = params.get(rule["each"]) or []
        made = []
        for item in self._items(rule, params):
            for text in each:
                record = copy.deepcopy(item)
                if text is not None:
                    record[rule.get("eachKey", rule["each"])] = text
                named = [record.get(id_key)] + [named_id(record, n, id_key) for n in rule.get("idIn", [])]
                named = [n for n in named if n]
                old = self._find(rule, rows, id_key, named[0], account) if named else None
                if old is None and rule.get("sameAs"):
                    old = self._same(rule, rows, record, account)
                known = rule.get("known")
                if known and record.get(known) not in self.known:
                    made.append(dict(record, error_code=self.codes["noAccount"]))
                    continue
                if old is not None:
                    seq = int(old.get("seqNum", 0)) + 1
                    old.update(record)
                    old["seqNum"] = seq
                    made.append(dict(old, error_code=0))
                    continue
                self._fill(rule, record, account)
                record[id_key] = "%s%d" % (rule.get("idPrefix", "new-"), self.next_id)
                self.next_id += 1
                record.setdefault("seqNum", 1)
                rows.append(record)
                made.append(dict(record, error_code=0))
        reply = rule.get("reply", {})
        if "list" in reply:
            return 0, {reply["list"]: [self._row(r, reply.get("keys", []) + ["error_code"]) for r in made]}
        return 0, self._row(made[0], reply.get("keys", [])) if made else {}

    def _ids(self, rule, params, name):
        key = rule.get("itemKey")
        out = []
        for item in params.get(name) or []:
            out.append(item.get(key, "") if key and isinstance(item, dict) else item)
        return out, [i for i in params.get(name) or []]

    def _remove(self, rule, rows, params, account):
        id_key = rule.get("id", "shareId")
        ids, _ = self._ids(rule, params, rule.get("items", "shareList"))
        answers = []
        for value in ids:
            r = self._find(rule, rows, id_key, value, account, params)
            if r is not None:
                rows.remove(r)
            answers.append({id_key: value, "error_code": 0 if r is not None else self.codes["noRecord"]})
        reply = rule.get("reply", {})
        return 0, ({reply["list"]: answers} if "list" in reply else {})

    def _set(self, rule, rows, params, account):
        id_key = rule.get("id", "shareId")
        result = {}
        for name, values in rule.get("lists", {}).items():
            answers = []
            for value in params.get(name) or []:
                r = self._find(rule, rows, id_key, value, account, params)
                if r is not None:
                    r.update(copy.deepcopy(values))
                answers.append({id_key: value, "error_code": 0 if r is not None else self.codes["noRecord"]})
            result[name] = answers
        if rule.get("items"):
            ids, items = self._ids(rule, params, rule["items"])
            answers = []
            for value, item in zip(ids, items):
                r = self._find(rule, rows, id_key, value, account, params)
                if r is not None:
                    for rk, pk in rule.get("paramValues", {}).items():
                        if pk in params:
                            r[rk] = params[pk]
                    for rk, ik in rule.get("values", {}).items():
                        if isinstance(item, dict) and ik in item:
                            given = item[ik]
                            r[rk] = rule.get("map", {}).get(_text(given), given)
                answers.append({id_key: value, "error_code": 0 if r is not None else self.codes["noRecord"]})
            if "list" in rule.get("reply", {}):
                result[rule["reply"]["list"]] = answers
        return 0, result
