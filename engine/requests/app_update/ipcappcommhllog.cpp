// Frame of the log-service request class, its two queries and their
// replies.
#include "engine/requests/app_update/ipcappcommhllog.h"

#include <string.h>

#include <string>

#include "engine/comm/qzwcomm.h"
#include "vms-libs/util/mobile_info.h"
#include "vms-libs/util/qzwlog.h"

namespace {

const char kSwitchComm[] = "query_switch";
const char kMobileComm[] = "query_mobileInfo";
const char kSwitchGroup[] = "switch";
const char kMobileGroup[] = "mobileInfo";
// The type text of a switch entry is read into a buffer of this size.
const size_t kSwitchTypeSize = 64;

// The flags in the order the service names them.
struct SwitchName {
  const char* type;
  int32_t QuerySwitchFlags::*flag;
};
const SwitchName kSwitchNames[] = {
    {"firstPlayTime", &QuerySwitchFlags::firstPlayTime}, {"finish", &QuerySwitchFlags::finish},
    {"punch", &QuerySwitchFlags::punch},                 {"p2p", &QuerySwitchFlags::p2p},
    {"relay", &QuerySwitchFlags::relay},                 {"cloudStorage", &QuerySwitchFlags::cloudStorage},
    {"changeType", &QuerySwitchFlags::changeType},       {"networkChange", &QuerySwitchFlags::networkChange},
};

// The codec groups of the mobile-info reply and where each is stored.
struct CodecGroup {
  const char* prefix;
  int32_t (*store)(MobileInfo*, const CodecLimits*);
};
const CodecGroup kCodecGroups[] = {
    {"h264Dec", MobileInfoSetH264Dec}, {"h265Dec", MobileInfoSetH265Dec}, {"h264Enc", MobileInfoSetH264Enc}};

}  // namespace

IPCAPPCOMMHLLOG::IPCAPPCOMMHLLOG(CommConfig* schema, const char* host, int port) {
  pComm = new QZWCOMMUNICATION();
  // A cloud engine: it sends the account's secrets and pins no key, so
  // its servers' certificates must verify, also at an IP address.
  pComm->SetVerifiedTlsOnly(1);
  if (pComm->Init(schema, host, port, "") != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "log-service request object: engine init failed\n");
  }
  pComm->SetProtocol(IPCAPPCOMMHLLOG_PROTOCOL, 0);
}

// The base deletes the owned engine.
IPCAPPCOMMHLLOG::~IPCAPPCOMMHLLOG() = default;

int64_t IPCAPPCOMMHLLOG::ClampedElapsed(int64_t eventTime, int64_t startTime) {
  return eventTime > startTime ? eventTime - startTime : 0;
}

int IPCAPPCOMMHLLOG::QuerySwitch(RecordQueue* outQueue) {
  if (pComm == nullptr) return -1;
  return pComm->CallMethodPlain("", IPCAPPCOMMHLLOG_TIMEOUT_MS, outQueue, kSwitchComm, -1);
}

int IPCAPPCOMMHLLOG::OnQuerySwitch(int commId, QuerySwitchFlags* flags) {
  if (flags == nullptr || pComm == nullptr) return -1;
  int n = pComm->GetGroupValueCount("type", kSwitchGroup, commId, kSwitchComm);
  for (int i = 0; i < n; ++i) {
    std::string type;
    int status = 0;
    bool typed = pComm->GetGroupValueStringAt(&type, i, "type", kSwitchGroup, commId, kSwitchComm) == 0 &&
                 type.size() < kSwitchTypeSize;
    bool stated = pComm->GetGroupValueIntAt(&status, i, "status", kSwitchGroup, commId, kSwitchComm) == 0;
    if (!typed || !stated) continue;
    for (const SwitchName& s : kSwitchNames) {
      if (type == s.type) flags->*s.flag = status != 0 ? 1 : 0;
    }
  }
  return 0;
}

int IPCAPPCOMMHLLOG::QueryMobileInfo(const char* deviceModel, const char* systemVersion, const char* buildNumber,
                                     RecordQueue* outQueue) {
  if (pComm == nullptr) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  // A text the rule refuses is left out; the service answers for this
  // client whatever it is told.
  pComm->SetValueChar(id, deviceModel != nullptr ? deviceModel : "", "deviceModel", kMobileComm);
  pComm->SetValueChar(id, systemVersion != nullptr ? systemVersion : "", "systemVersion", kMobileComm);
  pComm->SetValueChar(id, buildNumber != nullptr ? buildNumber : "", "buildNumber", kMobileComm);
  return pComm->CallMethodPlain("deviceModel systemVersion buildNumber", IPCAPPCOMMHLLOG_TIMEOUT_MS, outQueue,
                                kMobileComm, id);
}

int IPCAPPCOMMHLLOG::OnQueryMobileInfo(int commId, MobileInfo* info) {
  if (info == nullptr || pComm == nullptr) return -1;
  int r = 0;
  int gain = MOBILE_INFO_DEFAULT_AUDIO_OUT_GAIN;
  if (pComm->GetGroupValueInt(&gain, "audioOutGain", kMobileGroup, commId, kMobileComm) != 0) r = -1;
  MobileInfoSetAudioOutGain(info, gain);
  for (const CodecGroup& g : kCodecGroups) {
    CodecLimits limits;
    memset(&limits, 0, sizeof(limits));
    const char* suffixes[] = {"", "MaxSupportedWidth", "MaxSupportedHeight", "MinUnsupportedWidth",
                              "MinUnsupportedHeight"};
    int32_t* fields[] = {&limits.supported, &limits.maxSupportedWidth, &limits.maxSupportedHeight,
                         &limits.minUnsupportedWidth, &limits.minUnsupportedHeight};
    bool whole = true;
    for (int k = 0; k < 5; ++k) {
      std::string key = std::string(g.prefix) + suffixes[k];
      if (pComm->GetGroupValueInt(fields[k], key.c_str(), kMobileGroup, commId, kMobileComm) != 0) whole = false;
    }
    // A group with a value missing would mix this reply with the defaults.
    if (whole) {
      g.store(info, &limits);
    } else {
      r = -1;
    }
  }
  return r;
}
