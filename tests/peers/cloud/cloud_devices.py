"""The cloud devices of the stand-in cloud (cloud_peer.py): which devices
each account holds, and the classic device calls over them.

Fixture ("cloudDevices"): a list whose items are devices or generate rules.
A device: {"deviceId" (40 characters), "account" (the owner; "" or absent
for a device nobody holds), "deviceModel", "deviceType", "deviceName",
"alias", "fwId", "hwId", "deviceMac" (a number), "deviceHwVer", "status" (0
offline, 1 online), "region" (the region of its app server; the owner's
when absent), "qrCode", "barcode", "localPassword" (what a bind must name,
when given), "offlineTime", "storage" ({"isSupport", "storageVersion",
"reportTime"})}. A generate rule {"generate": n, "idPrefix", "macBase",
"namePrefix", "qrPrefix", "offlineEvery", ...} makes n devices: ids of the
prefix followed by the number (from 1) padded to 40 characters, MAC macBase
+ i, names and aliases "<namePrefix><number as 3 digits>", QR codes
"<qrPrefix><number>" when a prefix is given, every offlineEvery-th device
offline; its other keys are copied into each device. The same rules make
the devices of a device group ("groups"[i]."devices").

Calls (params of the classic body; the session names the account):
  getDeviceList (protocol, deviceType): {"deviceList"} of the account,
      filtered by deviceType when given, without the region keys.
  getDeviceListByPage (protocol, deviceTypeList, index, limit): the rows
      index .. index+limit-1 of the account's devices of those types, with
      "appServerUrl" and "isSameRegion", "totalNum" (all of those types) and
      "currentIndex" (the index asked). A limit outside 0..20 or an index
      below 0 is refused as a bad request.
  getDeviceInfo (deviceId): the device's keys at the root of "result".
  getDeviceStatusByQRCode (qrCode): {"online", "bindStatus",
      "appServerUrl", "isSameRegion"}; getDeviceStatusByBarcode (barcode):
      {"online", "bindStatus"}. bindStatus (the peer's choice): 1 held by
      the asking account, 0 held by nobody, -1 held by another account.
  bind (barcode, ...), bindDeviceByQRCode (qrCode, localUserName,
      localPassword): the device joins the account's list; result
      {"deviceId"}. A device held by another account is refused with
      "boundElsewhere"; a local password that is neither the device's nor
      the fixture's "noCheckPassword" marker with "wrongLocalPassword".
  unbindDevice (deviceId, cloudUserName): the device leaves the account.
  setAlias (deviceId, alias).
  getQRCodeByDeviceId (deviceId): {"qrCode"}.
  getLastOfflineTimeByDeviceList (deviceIdList): {"offlineTimeList"}, one
      entry per id: {"deviceId", "error_code", "offlineTime"}.
  checkStorageSupport (deviceIdList): {"statusList"}, one entry per id:
      {"deviceId", "errorCode", "isSupport", "storageVersion", "reportTime"}.
  getIpInfo (ipList): {"ipInfoList"} of {"ip", "location"}: the fixture's
      "ipLocations"[ip], "Loopback" for 127.0.0.0/8, else "Unknown".
A device the account does not hold (or no device at all) is refused with
"noDevice"; the codes are the fixture's "codes".
"""

import threading

CALLS = {"getDeviceList", "getDeviceListByPage", "getDeviceInfo", "getDeviceStatusByQRCode",
         "getDeviceStatusByBarcode", "bind", "bindDeviceByQRCode", "unbindDevice", "setAlias",
         "getQRCodeByDeviceId", "getLastOfflineTimeByDeviceList", "checkStorageSupport", "getIpInfo"}

# The keys a bind carries whose values the record must not show.
SECRET_PARAMS = ("localPassword",)

ID_LENGTH = 40
PAGE_MAX = 20
LIST_KEYS = ("deviceId", "deviceModel", "deviceType", "deviceName", "alias", "fwId", "hwId", "deviceMac",
             "deviceHwVer", "status")
RULE_KEYS = ("generate", "idPrefix", "macBase", "namePrefix", "qrPrefix", "offlineEvery")


def expand(items):
    """The devices of a fixture list: devices as they are, generate rules
    as the devices they make."""
    out = []
    for item in items or []:
        if not isinstance(item, dict) or "generate" not in item:
            out.append(dict(item))
            continue
        template = {k: v for k, v in item.items() if k not in RULE_KEYS}
        prefix = str(item.get("idPrefix", "8"))
        mac = int(item.get("macBase", 0x0A0B0C000000))
        every = int(item.get("offlineEvery", 0))
        for i in range(1, int(item["generate"]) + 1):
            d = dict(template)
            d["deviceId"] = prefix + str(i).zfill(ID_LENGTH - len(prefix))
            d["deviceMac"] = mac + i - 1
            name = "%s%03d" % (item.get("namePrefix", "device-"), i)
            d.setdefault("deviceName", name)
            d.setdefault("alias", name)
            if "qrPrefix" in item:
                d["qrCode"] = "%s%d" % (item["qrPrefix"], i)
            d["status"] = 0 if every > 0 and i % every == 0 else d.get("status", 1)
            out.append(d)
    return out


class Devices:
    """Every cloud device of the fixture by id, under one lock."""

    def __init__(self, fixture, codes):
        self.codes = codes
        self.no_check = fixture.get("noCheckPassword")
        self.locations = fixture.get("ipLocations", {})
        self.by_id = {d["deviceId"]: d for d in expand(fixture.get("cloudDevices", []))}
        self.lock = threading.Lock()

    def password_kind(self, value):
        """What a recorded local password was, in place of its value."""
        if self.no_check is not None and value == self.no_check:
            return "no-check"
        return "given"

    def _held(self, account):
        return [d for d in self.by_id.values() if d.get("account") == account]

    def _of(self, account, device_id):
        d = self.by_id.get(device_id)
        return d if d is not None and d.get("account") == account else None

    def _by(self, key, value):
        if not value:
            return None
        for d in self.by_id.values():
            if d.get(key) == value:
                return d
        return None

    def _bind_state(self, d, account):
        owner = d.get("account") or ""
        return 0 if not owner else (1 if owner == account else -1)

    def _row(self, d, keys, where):
        row = {k: d.get(k, 0 if k in ("deviceMac", "status") else "") for k in keys}
        if where is not None:
            row["appServerUrl"], row["isSameRegion"] = where(d)
        return row

    def answer(self, comm, params, account, where):
        """(code, result) of a device call of account; where(device) gives
        its (appServerUrl, isSameRegion)."""
        with self.lock:
            return self._answer(comm, params, account, where)

    def _answer(self, comm, params, account, where):
        missing = (self.codes["noDevice"], None)
        if comm == "getDeviceList":
            kind = params.get("deviceType")
            held = [d for d in self._held(account) if not kind or d.get("deviceType") == kind]
            return 0, {"deviceList": [self._row(d, LIST_KEYS, None) for d in held]}
        if comm == "getDeviceListByPage":
            index, limit = params.get("index", 0), params.get("limit", PAGE_MAX)
            if not isinstance(index, int) or not isinstance(limit, int) or index < 0 or not 0 <= limit <= PAGE_MAX:
                return self.codes["badRequest"], None
            kinds = params.get("deviceTypeList") or []
            held = [d for d in self._held(account) if not kinds or d.get("deviceType") in kinds]
            rows = [self._row(d, LIST_KEYS, where) for d in held[index:index + limit]]
            return 0, {"deviceList": rows, "totalNum": len(held), "currentIndex": index}
        if comm == "getDeviceInfo":
            d = self._of(account, params.get("deviceId"))
            return (0, self._row(d, LIST_KEYS, where)) if d is not None else missing
        if comm in ("getDeviceStatusByQRCode", "getDeviceStatusByBarcode"):
            qr = comm == "getDeviceStatusByQRCode"
            d = self._by("qrCode", params.get("qrCode")) if qr else self._by("barcode", params.get("barcode"))
            if d is None:
                return missing
            result = {"online": d.get("status", 0), "bindStatus": self._bind_state(d, account)}
            if qr:
                result["appServerUrl"], result["isSameRegion"] = where(d)
            return 0, result
        if comm in ("bind", "bindDeviceByQRCode"):
            d = (self._by("qrCode", params.get("qrCode")) if comm == "bindDeviceByQRCode"
                 else self._by("barcode", params.get("barcode")))
            if d is None:
                return missing
            if self._bind_state(d, account) < 0:
                return self.codes["boundElsewhere"], None
            given = params.get("localPassword")
            if "localPassword" in d and given != d["localPassword"] and given != self.no_check:
                return self.codes["wrongLocalPassword"], None
            d["account"] = account
            return 0, {"deviceId": d["deviceId"]}
        if comm == "unbindDevice":
            d = self._of(account, params.get("deviceId"))
            if d is None:
                return missing
            if params.get("cloudUserName") != account:
                return self.codes["badRequest"], None
            d["account"] = ""
            return 0, {}
        if comm == "setAlias":
            d = self._of(account, params.get("deviceId"))
            if d is None:
                return missing
            d["alias"] = params.get("alias", "")
            return 0, {}
        if comm == "getQRCodeByDeviceId":
            d = self._of(account, params.get("deviceId"))
            return (0, {"qrCode": d.get("qrCode", "")}) if d is not None else missing
        if comm == "getLastOfflineTimeByDeviceList":
            rows = []
            for device_id in params.get("deviceIdList") or []:
                d = self._of(account, device_id)
                rows.append({"deviceId": device_id, "error_code": 0, "offlineTime": d.get("offlineTime", "")}
                            if d is not None else {"deviceId": device_id, "error_code": self.codes["noDevice"]})
            return 0, {"offlineTimeList": rows}
        if comm == "checkStorageSupport":
            rows = []
            for device_id in params.get("deviceIdList") or []:
                d = self._of(account, device_id)
                if d is None:
                    rows.append({"deviceId": device_id, "errorCode": self.codes["noDevice"]})
                    continue
                s = d.get("storage", {})
                rows.append({"deviceId": device_id, "errorCode": 0, "isSupport": bool(s.get("isSupport", False)),
                             "storageVersion": s.get("storageVersion", ""), "reportTime": s.get("reportTime", "")})
            return 0, {"statusList": rows}
        if comm == "getIpInfo":
            rows = []
            for ip in params.get("ipList") or []:
                place = self.locations.get(ip, "Loopback" if str(ip).startswith("127.") else "Unknown")
                rows.append({"ip": ip, "location": place})
            return 0, {"ipInfoList": rows}
        return self.codes["unknownMethod"], None
