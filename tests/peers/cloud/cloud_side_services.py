"""The two small services of the stand-in cloud (cloud_peer.py) that work
before any sign-in, each with a built-in token of the deployment instead of
a session: the phone-number password recovery and the alarm-push binding of
devices to users of the public messaging account.

Password recovery: POST "/app/security?timespan=<t>&signature=<s>", body
{"method": <comm>, "params": {...}} (sent with the form content type). The
signature is the lower-case hexadecimal SHA-1 of the fixture's
"findPassword"."token" followed by <t> / 1000 (seconds, decimal); another
one is refused with "badSignature". The service keeps its own clock: the
fixture's "serverTimespan" (milliseconds as text); a request whose <t>
differs from it by more than "maxSkewMs" is refused with code -5 (the
fixture's "codes"."timespan"), its "result" holding {"timespan": the
server's}, the one the client resends with. Every answer's "result" carries
"timespan". Key "errCode" ({"errCode": 0, "result": {...}}; a refusal
{"errCode", "errMsg", "result"}). Phones: "findPassword"."phones", each
{"uPhone", "vCode" (the SMS code the service "sent"), "uSecurityCode",
"uPassword" (the password a reset gives)}:
  sendSMS (uPhone), requestReset (uPhone): a known phone, else "noPhone";
  verify (uPhone, vCode): the phone's code, else "wrongCode";
  register (uPhone, uName, uCompany, uAddress, uType): adds or replaces the
      phone's details (uName 1 to 50 characters, else "badRequest");
  resetPass (uPhone, uSecurityCode): the phone's code gives result
      {"uPassword"}, another "wrongCode".

Alarm-push binding: POST "/msg-alarm/app?token=<t>", body {"method",
"params"}; <t> is "msgAlarm"."token" (the built-in one) or a live session,
else "sessionExpired". "msgAlarm"."publicAccount" is the reply of
getPublicAccountInfo ({"publicAccountName", "publicAccountQrcodeUrl",
"publicAccountHeadImgUrl"}); "msgAlarm"."users" ({unionId: {"nickname",
"headImgUrl", "isFollower"}}) the users that may bind; "msgAlarm".
"bindings" ({deviceId: {"unionId", "isPushOn"}}) what is bound at start:
  bindWechat (deviceId, unionId): binds a known user (else "noAccount"),
      result {"isFollower"};
  getBindStatus (deviceId): {"isAuth": 1, "unionId", "isFollower",
      "isPushOn"} when bound, else {"isAuth": 0};
  getWechatUserInfo (deviceId, unionId): {"nickname", "headImgUrl"};
  unbindWechat, updatePushOnOff (deviceId, unionId[, isPushOn]): a binding
      of another union id or none is refused with "noRecord".
"""

import copy
import hashlib
import threading

FIND_PASSWORD_PATH = "/app/security"
MSG_ALARM_PATH = "/msg-alarm/app"
PATHS = {FIND_PASSWORD_PATH: "findpwd", MSG_ALARM_PATH: "msgalarm"}
NAME_MAX = 50


def signature(token, timespan):
    seconds = int(timespan) // 1000
    return hashlib.sha1(("%s%d" % (token, seconds)).encode("utf-8")).hexdigest()


class SideServices:
    """The recovery phones and the alarm-push bindings, under one lock."""

    def __init__(self, fixture, codes):
        self.codes = codes
        self.find = copy.deepcopy(fixture.get("findPassword", {}))
        self.phones = {p["uPhone"]: p for p in self.find.get("phones", [])}
        self.alarm = copy.deepcopy(fixture.get("msgAlarm", {}))
        self.bindings = self.alarm.setdefault("bindings", {})
        self.lock = threading.Lock()

    # -- password recovery ---------------------------------------------------

    def find_password(self, comm, params, query):
        """(code, result) of a recovery call."""
        server = str(self.find.get("serverTimespan", "0"))
        told = {"timespan": server}
        sent = query.get("timespan", "")
        if not sent.isdigit() or query.get("signature") != signature(self.find.get("token", ""), sent):
            return self.codes["badSignature"], told
        if abs(int(sent) - int(server)) > int(self.find.get("maxSkewMs", 300000)):
            return self.codes["timespan"], told
        with self.lock:
            phone = self.phones.get(str(params.get("uPhone", "")))
            if comm == "register":
                name = str(params.get("uName", ""))
                if not 1 <= len(name) <= NAME_MAX:
                    return self.codes["badRequest"], told
                entry = self.phones.setdefault(str(params.get("uPhone", "")), {"uPhone": params.get("uPhone", "")})
                for k in ("uName", "uCompany", "uAddress", "uType"):
                    entry[k] = params.get(k, "")
                return 0, told
            if phone is None:
                return self.codes["noPhone"], told
            if comm in ("sendSMS", "requestReset"):
                return 0, told
            if comm == "verify":
                return (0 if params.get("vCode") == phone.get("vCode") else self.codes["wrongCode"]), told
            if comm == "resetPass":
                if params.get("uSecurityCode") != phone.get("uSecurityCode"):
                    return self.codes["wrongCode"], told
                return 0, dict(told, uPassword=phone.get("uPassword", ""))
        return self.codes["unknownMethod"], told

    # -- alarm-push binding ---------------------------------------------------

    def alarm_token_ok(self, token):
        return bool(token) and token == self.alarm.get("token")

    def msg_alarm(self, comm, params):
        """(code, result) of an alarm-push call."""
        users = self.alarm.get("users", {})
        device = str(params.get("deviceId", ""))
        union = str(params.get("unionId", ""))
        with self.lock:
            bound = self.bindings.get(device)
            if comm == "getPublicAccountInfo":
                return 0, copy.deepcopy(self.alarm.get("publicAccount", {}))
            if comm == "bindWechat":
                if union not in users:
                    return self.codes["noAccount"], None
                self.bindings[device] = {"unionId": union, "isPushOn": True}
                return 0, {"isFollower": users[union].get("isFollower", False)}
            if comm == "getBindStatus":
                if bound is None:
                    return 0, {"isAuth": 0}
                user = users.get(bound["unionId"], {})
                return 0, {"isAuth": 1, "unionId": bound["unionId"], "isFollower": user.get("isFollower", False),
                           "isPushOn": bound.get("isPushOn", True)}
            if comm == "getWechatUserInfo":
                if union not in users:
                    return self.codes["noAccount"], None
                return 0, {k: users[union][k] for k in ("nickname", "headImgUrl") if k in users[union]}
            if comm in ("unbindWechat", "updatePushOnOff"):
                if bound is None or bound["unionId"] != union:
                    return self.codes["noRecord"], None
                if comm == "unbindWechat":
                    del self.bindings[device]
                else:
                    bound["isPushOn"] = params.get("isPushOn", True)
                return 0, {}
        return self.codes["unknownMethod"], None
