// The message-alarm request class: its frame, and the binding of a user of
// the public account to a device's alarm messages.
#include "engine/requests/cloud_account/qzwcommhlipcmsgalarm.h"

#include <string.h>

#include <string>

#include "engine/comm/qzwcomm.h"
#include "vms-libs/util/util_text_copy.h"
#include "vms-libs/util/qzwlog.h"

// Sends the requests that tie a device's alarm messages to a public-account user, and reads their
// replies. The constructor creates the engine that all methods share. Requests naming both a
// device and a user go through one sender driven by a constant row, while the binding status and
// the account details are queued by their own methods. Each request returns the engine's result,
// and the matching reader is later given a comm id and reads under the same comm name. Text
// readers cut what does not fit instead of failing.
QZWCommHLIPCMsgAlarm::QZWCommHLIPCMsgAlarm(CommConfig* schema, const char* host, int port) {
  pComm = new QZWCOMMUNICATION();
  // A cloud engine: it sends the account's secrets and pins no key, so
  // its servers' certificates must verify, also at an IP address.
  pComm->SetVerifiedTlsOnly(1);
  // A failed Init is only logged, because a constructor has no result to return; the object and
  // its engine remain, and the protocol is set all the same.
  if (pComm->Init(schema, host, port, "") != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "message-alarm request object: engine init failed\n");
  }
  pComm->SetProtocol(QZWCOMMHLIPCMSGALARM_PROTOCOL, 0);
}

// The base deletes the owned engine.
QZWCommHLIPCMsgAlarm::~QZWCommHLIPCMsgAlarm() = default;

namespace {

const char kBindStatusComm[] = "getBindStatus";
const int kMsgAlarmTimeoutMs = 5000;
// The schema's longest device id.
const size_t kDeviceIdMax = 127;

}  // namespace

int QZWCommHLIPCMsgAlarm::GetBindStatus(const char* deviceId, RecordQueue* outQueue) {
  // strnlen looks at no more than 128 bytes, so even an unterminated text is not read further. A
  // result of 128 means too long: 127 characters pass, 128 are refused.
  if (pComm == nullptr || deviceId == nullptr || strnlen(deviceId, kDeviceIdMax + 1) > kDeviceIdMax) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  int r = pComm->SetValueChar(id, deviceId, "deviceId", kBindStatusComm);
  if (r < 0) {
    // Takes back whatever was stored under the id, as no call will follow that could use it.
    pComm->requestPage.RemoveComm(id);
    return r;
  }
  return pComm->CallMethodPlain("deviceId", kMsgAlarmTimeoutMs, outQueue, kBindStatusComm, id);
}

int QZWCommHLIPCMsgAlarm::OnGetBindStatus(char* unionId, size_t unionIdSize, int* isAuth, int* isFollower,
                                          int* isPushOn, int commId) {
  if (pComm == nullptr || isAuth == nullptr) return -1;
  int r = pComm->GetValueInt(isAuth, "isAuth", commId, kBindStatusComm);
  // A readable isAuth of 0 returns 0 with the other outputs untouched. Callers should therefore
  // preset them, or look at isAuth before using them.
  if (r != 0 || *isAuth < 1) return r;
  std::string text;
  // Each detail is optional: a null pointer skips it, and a failed read does not change the
  // returned 0. Success here therefore promises isAuth only.
  if (unionId != nullptr && unionIdSize > 0 &&
      pComm->GetValueStringAt(&text, -1, "unionId", commId, kBindStatusComm) == 0) {
    UtilCopyText(unionId, unionIdSize, text.c_str());
  }
  if (isFollower != nullptr) pComm->GetValueInt(isFollower, "isFollower", commId, kBindStatusComm);
  if (isPushOn != nullptr) pComm->GetValueInt(isPushOn, "isPushOn", commId, kBindStatusComm);
  return 0;
}

namespace {

const size_t kUnionIdMax = 128;

// A request over a device and a user: its comm, and whether it names the
// push switch.
struct MaUserRequest {
  const char* comm;
  const char* entries;
  bool pushSwitch;
};

const MaUserRequest kMaBind = {"bindWechat", "deviceId unionId", false};
const MaUserRequest kMaUserInfo = {"getWechatUserInfo", "deviceId unionId", false};
const MaUserRequest kMaUnbind = {"unbindWechat", "deviceId unionId", false};
// The flag and the entry list must agree: this row names isPushOn in its entries, so its flag has
// to be true for the value to be set.
const MaUserRequest kMaPushOnOff = {"updatePushOnOff", "deviceId unionId isPushOn", true};
const char kPublicAccountComm[] = "getPublicAccountInfo";

// Reads one byte beyond the limit at most, which is enough to tell a text of exactly the allowed
// length from a longer one. Null counts as not within.
bool MaWithin(const char* text, size_t most) { return text != nullptr && strnlen(text, most + 1) <= most; }

// Checks both ids before a comm id is generated, so a refused argument stores nothing. The setters
// then run as a chain in which the first negative code skips the rest and is returned after the
// cleanup.
int MaSendUser(QZWCOMMUNICATION* engine, const MaUserRequest& req, const char* deviceId, const char* unionId,
             int isPushOn, RecordQueue* outQueue) {
  if (engine == nullptr || !MaWithin(deviceId, kDeviceIdMax) || !MaWithin(unionId, kUnionIdMax)) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  // Each failure is returned at once, with nothing left of the request.
  int r = engine->SetValueChar(id, deviceId, "deviceId", req.comm);
  if (r >= 0) r = engine->SetValueChar(id, unionId, "unionId", req.comm);
  // Any non-zero switch is sent as 1, so 5 and -1 both mean on. Rows without the flag ignore the
  // argument.
  if (r >= 0 && req.pushSwitch) r = engine->SetValueInt(id, isPushOn != 0 ? 1 : 0, "isPushOn", req.comm);
  if (r < 0) {
    engine->requestPage.RemoveComm(id);
    return r;
  }
  return engine->CallMethodPlain(req.entries, kMsgAlarmTimeoutMs, outQueue, req.comm, id);
}

// Skips an output the caller did not ask for, given as null or with no room. When the read fails
// the buffer keeps its old content, so callers should initialize it.
void MaReadText(QZWCOMMUNICATION* engine, char* out, size_t size, const char* key, const char* group, int commId,
              const char* comm) {
  if (out == nullptr || size == 0) return;
  std::string text;
  int r = group != nullptr ? engine->GetGroupValueStringAt(&text, 0, key, group, commId, comm)
                           : engine->GetValueString(&text, key, commId, comm);
  if (r == 0) UtilCopyText(out, size, text.c_str());
}

}  // namespace

int QZWCommHLIPCMsgAlarm::BindWechat(const char* deviceId, const char* unionId, RecordQueue* outQueue) {
  // The 0 is a filler for the push switch; this row does not send it.
  return MaSendUser(pComm, kMaBind, deviceId, unionId, 0, outQueue);
}

int QZWCommHLIPCMsgAlarm::GetWechatUserInfo(const char* deviceId, const char* unionId, RecordQueue* outQueue) {
  return MaSendUser(pComm, kMaUserInfo, deviceId, unionId, 0, outQueue);
}

int QZWCommHLIPCMsgAlarm::UnbindWechat(const char* deviceId, const char* unionId, RecordQueue* outQueue) {
  return MaSendUser(pComm, kMaUnbind, deviceId, unionId, 0, outQueue);
}

int QZWCommHLIPCMsgAlarm::UpdatePushOnOff(const char* deviceId, const char* unionId, int isPushOn,
                                          RecordQueue* outQueue) {
  return MaSendUser(pComm, kMaPushOnOff, deviceId, unionId, isPushOn, outQueue);
}

int QZWCommHLIPCMsgAlarm::GetPublicAccountInfo(RecordQueue* outQueue) {
  if (pComm == nullptr) return -1;
  // There are no values to set, so the entry list is empty and the fresh id needs no cleanup path.
  return pComm->CallMethodPlain("", kMsgAlarmTimeoutMs, outQueue, kPublicAccountComm,
                                QZWCOMMUNICATION::GenCommID());
}

// The result of the read is dropped: 0 says that the arguments were usable, not that the reply
// held isFollower.
int QZWCommHLIPCMsgAlarm::OnBindWechat(int* isFollower, int commId) {
  if (pComm == nullptr || isFollower == nullptr) return -1;
  (void)pComm->GetValueInt(isFollower, "isFollower", commId, kMaBind.comm);
  return 0;
}

int QZWCommHLIPCMsgAlarm::OnGetPublicAccountInfo(char* name, size_t nameSize, char* qrcodeUrl, size_t qrcodeSize,
                                                 char* headImgUrl, size_t headSize, int commId) {
  // The three texts are read independently, so one that is absent does not keep the others from
  // being filled, and the result is 0 either way.
  if (pComm == nullptr) return -1;
  MaReadText(pComm, name, nameSize, "publicAccountName", nullptr, commId, kPublicAccountComm);
  MaReadText(pComm, qrcodeUrl, qrcodeSize, "publicAccountQrcodeUrl", nullptr, commId, kPublicAccountComm);
  MaReadText(pComm, headImgUrl, headSize, "publicAccountHeadImgUrl", nullptr, commId, kPublicAccountComm);
  return 0;
}

int QZWCommHLIPCMsgAlarm::OnGetWechatUserInfo(char* nickname, size_t nicknameSize, char* headImgUrl,
                                              size_t headSize, int commId) {
  if (pComm == nullptr) return -1;
  // The comm name comes from the row that sent the request, which keeps request and reader in step
  // if the row changes.
  MaReadText(pComm, nickname, nicknameSize, "nickname", nullptr, commId, kMaUserInfo.comm);
  MaReadText(pComm, headImgUrl, headSize, "headImgUrl", nullptr, commId, kMaUserInfo.comm);
  return 0;
}
