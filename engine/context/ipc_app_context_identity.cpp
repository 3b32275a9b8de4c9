// The engine context's external and cache folders, the client identity and
// network type, the checks of typed texts and the small operations the
// shell and the tasks call.
#include "engine/context/ipc_app_context.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "engine/context/app_log_service_context.h"
#include "engine/context/engine_messages.h"
#include "engine/context/ipc_result.h"
#include "vms-libs/runtime/dir_scan.h"
#include "vms-libs/util/net_address.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_file.h"
#include "vms-libs/util/util_text_copy.h"
#include "vms-libs/util/util_validate.h"

// "%s %s" of two identity texts (16 + 16, 64 + 16 bytes) for the log service.
#define IPC_LOG_TEXT_JOIN_BYTES 96

namespace {

// A path setter: at most 511 characters, else the FATAL line and -1.
int32_t StorePath(char* field, const char* path, const char* fatal, const char* done) {
  // A null path takes the same way out as one that is too long, with the same log line. The field
  // keeps its earlier value in both cases.
  if (path == nullptr || strlen(path) >= IPC_CONTEXT_PATH_BYTES) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "%s", fatal);
    return IPC_ERR;
  }
  UtilCopyText(field, IPC_CONTEXT_PATH_BYTES, path);
  // Here done is itself the format and must hold exactly one %s, for the stored path; fatal is
  // printed as plain text.
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, done, field);
  return 0;
}

// 0 for a valid text, else -1 with the empty or the malformed text.
int32_t Checked(bool valid, bool empty, int32_t emptyText, int32_t badText, char* message) {
  // A valid text leaves message untouched, and a null message suits a caller that wants only the
  // yes or no. No size is passed along, so the buffer should hold ENGINE_TEXT_BYTES, as the one in
  // GetServicePhoneNumber does.
  if (valid) return 0;
  if (message != nullptr) GetEngineMessage(message, empty ? emptyText : badText);
  return IPC_ERR;
}

bool Empty(const char* text) { return text == nullptr || text[0] == '\0'; }

}  // namespace

int32_t IPCAPPCONTEXT::SetExternalDataPath(const char* path) {
  return StorePath(acExternalPath, path, "IPCAppContext:: FATAL: external data path too long!\n",
                   "IPCAppContext:: datapath: external_path:%s\n");
}

int32_t IPCAPPCONTEXT::SetCachePath(const char* path) {
  return StorePath(acCachePath, path, "IPCAppContext:: FATAL: cache path too long!\n",
                   "IPCAppContext:: datapath: cache_path:%s\n");
}

int32_t IPCAPPCONTEXT::GetPresetFolder(char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return IPC_ERR;
  char folder[IPC_CONTEXT_PATH_BYTES];
  CopyDataPath(folder, sizeof(folder));
  int n = snprintf(buffer, size, "%s/preset/", folder);
  // snprintf returns the length the whole text needs, so n equal to size already means a lost
  // character. The folder "/data" gives "/data/preset/", 13 characters, and needs a size of 14. A
  // cut path is blanked rather than handed out.
  if (n < 0 || static_cast<size_t>(n) >= size) {
    buffer[0] = '\0';
    return IPC_ERR;
  }
  return 0;
}

int32_t IPCAPPCONTEXT::SetClientInfo(const char* model, const char* osVersion, const char* osBuild,
                                     const char* appName, const char* appVersion, const char* extra,
                                     const char* terminalId, const char* logTerminalId, const char* appType) {
  UtilCopyText(acModel, sizeof(acModel), model);
  UtilCopyText(acOsVersion, sizeof(acOsVersion), osVersion);
  // A null build falls back to the OS version, as a null log terminal id falls back to the
  // terminal id below.
  UtilCopyText(acOsBuild, sizeof(acOsBuild), osBuild != nullptr ? osBuild : osVersion);
  UtilCopyText(acAppName, sizeof(acAppName), appName);
  UtilCopyText(acAppVersion, sizeof(acAppVersion), appVersion);
  UtilCopyText(acExtraText, sizeof(acExtraText), extra);
  UtilCopyText(acTerminalId, sizeof(acTerminalId), terminalId);
  UtilCopyText(acLogTerminalId, sizeof(acLogTerminalId), logTerminalId != nullptr ? logTerminalId : terminalId);
  // A null appType keeps the type stored before.
  if (appType != nullptr) UtilCopyText(acAppType, sizeof(acAppType), appType);
  // These updates come after the copies because they pass on the stored fields, not the arguments.
  // The result of UpdateMobileInfoIdentity is ignored, so an engine without mobileInfo still gets
  // 0 here.
  UpdateLogServiceClientInfo();
  BuildCloudQueryString();
  UpdateMobileInfoIdentity();
  return 0;
}

int32_t IPCAPPCONTEXT::SetNetworkType(int32_t type, const char* name) {
  networkType = type;
  // A null name clears the old one; otherwise the name of the previous network would be shown with
  // the new type.
  UtilCopyText(acNetworkName, sizeof(acNetworkName), name != nullptr ? name : "");
  {
    // Under the task's lock: a log-service task that ends frees its context.
    std::lock_guard<std::mutex> hold(logTaskMutex);
    PassNetworkText(GetLogServiceContext());
  }
  BuildCloudQueryString();
  return 0;
}

// A code without a case, 1 among them, gets the default text and not null, so GetNetworkText can
// print the result untested.
const char* IPCAPPCONTEXT::NetworkTypeName(int32_t type) {
  switch (type) {
    case 0:
      return "none";
    case 2:
      return "wifi";
    case 3:
      return "2G";
    case 4:
      return "3G";
    case 5:
      return "4G";
    default:
      return "unknow";
  }
}

int32_t IPCAPPCONTEXT::GetNetworkText(char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return IPC_ERR;
  const char* kind = NetworkTypeName(networkType);
  char text[IPC_NETWORK_TEXT_BYTES];
  // The name is added only for types other than 0 and 2: type 5 with the name "LTE" gives "4G
  // LTE", type 5 without a name gives "4G", and type 2 gives "wifi" even if a name is stored.
  if (networkType == 0 || networkType == 2 || acNetworkName[0] == '\0') {
    snprintf(text, sizeof(text), "%s", kind);
  } else {
    snprintf(text, sizeof(text), "%s %s", kind, acNetworkName);
  }
  UtilCopyText(buffer, size, text);
  return 0;
}

int32_t IPCAPPCONTEXT::UpdateLogServiceClientInfo() {
  // Under the task's lock: a log-service task that ends frees its context.
  std::lock_guard<std::mutex> hold(logTaskMutex);
  PassClientInfo(GetLogServiceContext());
  return 0;
}

// Takes no lock itself: the caller must hold logTaskMutex, as UpdateLogServiceClientInfo does.
// Locking here as well would deadlock, since std::mutex is not recursive. A null context means no
// log service is attached, and nothing is sent.
void IPCAPPCONTEXT::PassClientInfo(IPCAppLogServiceContext* log) {
  if (log == nullptr) return;
  char system[IPC_LOG_TEXT_JOIN_BYTES];
  char app[IPC_LOG_TEXT_JOIN_BYTES];
  snprintf(system, sizeof(system), "%s %s", acOsType, acOsVersion);
  snprintf(app, sizeof(app), "%s %s", acAppName, acAppVersion);
  log->SetMobileInfo(acModel, system, acOsBuild, acLogTerminalId, app);
  PassNetworkText(log);
}

// Needs logTaskMutex held by the caller too, for the same reason.
void IPCAPPCONTEXT::PassNetworkText(IPCAppLogServiceContext* log) {
  if (log == nullptr) return;
  char network[IPC_NETWORK_TEXT_BYTES];
  GetNetworkText(network, sizeof(network));
  log->SetNetworkType(network);
}

int32_t IPCAPPCONTEXT::UpdateMobileInfoIdentity() {
  if (mobileInfo == nullptr) return IPC_ERR;
  // Only the two texts below are filled in; anything else in the identity goes over as zero.
  MobileInfoIdentity identity = {};
  UtilCopyText(identity.model, sizeof(identity.model), acModel);
  UtilCopyText(identity.systemVersion, sizeof(identity.systemVersion), acOsVersion);
  MobileInfoCopyIdentity(mobileInfo, &identity);
  return 0;
}

// Text 513 answers an empty field and 514 a malformed one; the checks below work the same way with
// their own numbers. The Empty test stands first so that the validator is never given null.
int32_t IPCAPPCONTEXT::CheckIpAddress(const char* text, char* message) {
  return Checked(!Empty(text) && IsValidIPv4Address(text), Empty(text), 513, 514, message);
}

int32_t IPCAPPCONTEXT::CheckSubnetMask(const char* text, char* message) {
  return Checked(!Empty(text) && IsNetmaskText(text), Empty(text), 515, 516, message);
}

int32_t IPCAPPCONTEXT::CheckPort(const char* text, char* message) {
  return Checked(!Empty(text) && IsPortText(text), Empty(text), 517, 518, message);
}

int32_t IPCAPPCONTEXT::CheckPhoneNumber(const char* text, char* message) {
  return Checked(text != nullptr && IsValidMobileNumber(text), Empty(text), 519, 520, message);
}

int32_t IPCAPPCONTEXT::CheckRegisterPhone(const char* text, char* message) {
  // A landline is accepted here as well, unlike in CheckPhoneNumber.
  bool valid = !Empty(text) && (IsValidMobileNumber(text) || IsValidLandline(text));
  return Checked(valid, Empty(text), 521, 522, message);
}

int32_t IPCAPPCONTEXT::CheckTaxpayerId(const char* text, char* message) {
  size_t n = text != nullptr ? strlen(text) : 0;
  // A text of 15, 18 or 20 characters that still fails gets 524, and one of another length, such
  // as 16, gets 525. An empty text has length 0 but ends up with 523, because Checked looks at
  // empty first.
  int32_t malformed = (n == 15 || n == 18 || n == 20) ? 524 : 525;
  return Checked(!Empty(text) && IsValidTaxpayerId(text), Empty(text), 523, malformed, message);
}

int32_t IPCAPPCONTEXT::CheckBankAccount(const char* text, char* message) {
  return Checked(!Empty(text) && IsValidBankAccount(text), Empty(text), 526, 527, message);
}

int32_t IPCAPPCONTEXT::ResetCommConnections() {
  commExecutor.ResetConnections();
  return 0;
}

int64_t IPCAPPCONTEXT::GetFolderSize(const char* pattern) {
  DirScan scan;
  // The leading :: picks the free function, which the member of the same name would otherwise
  // hide. The scan belongs to this call and is closed whatever size comes back.
  int64_t size = ::GetFolderSize(pattern, &scan);
  DirScan::Close(&scan);
  return size;
}

int32_t IPCAPPCONTEXT::GetServicePhoneNumber(char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return IPC_ERR;
  // GetEngineMessage takes no buffer size, so the text is fetched into a full-sized local first
  // and then copied within the caller's size.
  char text[ENGINE_TEXT_BYTES];
  if (GetEngineMessage(text, 534) != 0) return IPC_ERR;
  UtilCopyText(buffer, size, text);
  return 0;
}

int32_t IPCAPPCONTEXT::CloudReqSetBadge() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: CloudReqSetBadge:: pcDeviceToken = %s, iBadge = %d", "-1",
         badgeNumber);
  return IPC_ERR;
}

// Kinds add up in one word: genType 3 sets the bit worth 8 and leaves those set earlier alone.
int32_t IPCAPPCONTEXT::SetMessageSynced(int32_t genType, int32_t updateBadge) {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO,
         "IPCAppContext:: SetMessageSynced:: iMessageGenType = %d, bUpdateCloudBadge = %d\n", genType, updateBadge);
  // A bit outside the word would be undefined behaviour, not a message kind.
  if (genType >= 0 && genType < 31) syncedMessageBits |= 1 << genType;
  return IPC_ERR;
}

int32_t IPCAPPCONTEXT::OpenNativeLog(const char* folder) {
  if (folder == nullptr) return IPC_ERR;
  // The folder is made first, since a log file cannot be created in a folder that does not exist.
  if (MakeDirs(folder) != 0) return IPC_ERR;
  char stamp[32];
  time_t now = time(nullptr);
  struct tm local;
  // localtime_r fills the caller's own struct, so another thread converting a time cannot change
  // it before strftime reads it.
  localtime_r(&now, &local);
  // The stamp is local time down to the second, so two calls within one second and with the same
  // folder name the same file.
  strftime(stamp, sizeof(stamp), "%Y%m%d_%H%M%S.log", &local);
  char path[IPC_CONTEXT_PATH_BYTES];
  int n = snprintf(path, sizeof(path), "%s/native_%s", folder, stamp);
  // A cut path would name a different file, so it is refused before the log is switched.
  if (n < 0 || n >= (int)sizeof(path)) return IPC_ERR;
  return QZWLogSetFile(path) == 0 ? 0 : IPC_ERR;
}

int32_t IPCAPPCONTEXT::SetIpAddress(const char* text) {
  if (text == nullptr) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: FATAL:ip address is null\n");
    return IPC_ERR;
  }
  // A length equal to the field's size is refused too, because the closing zero needs a byte. Only
  // the length is tested here, not the form of the address, which is CheckIpAddress's part; after
  // a refusal the old address stays.
  if (strlen(text) >= sizeof(acIpAddress)) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: FATAL:ip address too long!\n");
    return IPC_ERR;
  }
  UtilCopyText(acIpAddress, sizeof(acIpAddress), text);
  return 0;
}

int32_t IPCAPPCONTEXT::SetAddressParam(int32_t value) {
  addressParam = value;
  return 0;
}

int32_t IPCAPPCONTEXT::SetUserDefinedText(const char* text) {
  UtilCopyText(acUserDefinedText, sizeof(acUserDefinedText), text);
  return 0;
}

// Returns true when the text was already there and false when this call added it. Null counts as
// the empty text, so a null after an "" is reported as known.
bool IPCAPPCONTEXT::AddUniqueText(const char* text) {
  std::string value(text != nullptr ? text : "");
  // The lock spans both search and insert; otherwise two threads with the same new text could both
  // get false and store it twice.
  std::lock_guard<std::mutex> hold(uniqueTextMutex);
  if (std::find(uniqueTexts.begin(), uniqueTexts.end(), value) != uniqueTexts.end()) return true;
  uniqueTexts.push_back(value);
  return false;
}

int32_t IPCAPPCONTEXT::SetTerminalLoginLogCount(int32_t count) {
  terminalLoginLogCount = count;
  return 0;
}

// Shares no result with MapStorageKindB: this one gives 1, 2, 3, 6 or 7, that one 4, 5 or 8. Kind
// 1 therefore becomes 1 here and 4 there, and a new case must keep the two sets apart if callers
// are to tell them from each other.
int32_t IPCAPPCONTEXT::MapStorageKindA(int32_t kind) {
  switch (kind) {
    case 1:
      return 1;
    case 2:
      return 2;
    case 3:
      return 3;
    case 4:
      return 6;
    default:
      return 7;
  }
}

int32_t IPCAPPCONTEXT::MapStorageKindB(int32_t kind) {
  switch (kind) {
    case 1:
      return 4;
    case 2:
      return 5;
    // Any other kind, 0 and negative ones included, becomes 8, where MapStorageKindA gives 7.
    default:
      return 8;
  }
}
