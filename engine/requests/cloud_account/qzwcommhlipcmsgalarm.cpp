// Frame of the message-alarm request class.
#include "engine/requests/cloud_account/qzwcommhlipcmsgalarm.h"

#include <string.h>

#include <string>

#include "engine/comm/qzwcomm.h"
#include "vms-libs/util/util_text_copy.h"
#include "vms-libs/util/qzwlog.h"

QZWCommHLIPCMsgAlarm::QZWCommHLIPCMsgAlarm(CommConfig* schema, const char* host, int port) {
  pComm = new QZWCOMMUNICATION();
  // A cloud engine: it sends the account's secrets and pins no key, so
  // its servers' certificates must verify, also at an IP address.
  pComm->SetVerifiedTlsOnly(1);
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
  if (pComm == nullptr || deviceId == nullptr || strnlen(deviceId, kDeviceIdMax + 1) > kDeviceIdMax) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  int r = pComm->SetValueChar(id, deviceId, "deviceId", kBindStatusComm);
  if (r < 0) {
    pComm->requestPage.RemoveComm(id);
    return r;
  }
  return pComm->CallMethodPlain("deviceId", kMsgAlarmTimeoutMs, outQueue, kBindStatusComm, id);
}

int QZWCommHLIPCMsgAlarm::OnGetBindStatus(char* unionId, size_t unionIdSize, int* isAuth, int* isFollower,
                                          int* isPushOn, int commId) {
  if (pComm == nullptr || isAuth == nullptr) return -1;
  int r = pComm->GetValueInt(isAuth, "isAuth", commId, kBindStatusComm);
  if (r != 0 || *isAuth < 1) return r;
  std::string text;
  if (unionId != nullptr && unionIdSize > 0 &&
      pComm->GetValueStringAt(&text, -1, "unionId", commId, kBindStatusComm) == 0) {
    UtilCopyText(unionId, unionIdSize, text.c_str());
  }
  if (isFollower != nullptr) pComm->GetValueInt(isFollower, "isFollower", commId, kBindStatusComm);
  if (isPushOn != nullptr) pComm->GetValueInt(isPushOn, "isPushOn", commId, kBindStatusComm);
  return 0;
}
