// Utility requests of the local-server request class: the device-discovery
// scope, the download folder and messages forwarded to the web page.
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <utility>

#include <cjson/cJSON.h>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/app_update/qzwcommhlvms.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Sends four requests to the local server and reads their replies. Each builder checks the VMS id,
// prints it into a path, takes a comm id, stores its values under that id and queues the call.
// Storing stops at the first non-zero setter result, which is logged and returned in place of a
// send. The readers use the comm id with the same name constant, so a builder and its reader must
// keep sharing it. The scope read carries the most logic, since its result is JSON text that has
// to be parsed here.
const char kDevicesPath[] = "/api/v1/utility/%s/devices";
const char kUtilityPath[] = "/api/v1/utility/%s";
const char kGetScope[] = "getDiscoverConfig";
const char kSetScope[] = "setDiscoverConfig";
const char kSetFolder[] = "setDownloadPath";
const char kForward[] = "messageForward";
const int kTimeoutMs = 5000;
// Used by the scope read alone; the other three requests use the 5000 ms above.
const int kScopeReadTimeoutMs = 60000;
// Bounds the printed path: the longer template adds 24 characters, so an id of 127 gives 151
// characters plus the terminator.
const size_t kVmsIdMax = 127;

// The VMS id becomes a path segment: anything that could end the segment or
// start a query (a '/', '?', '%', "..") would address another resource.
bool VmsIdUsable(const char* vmsId) {
  if (vmsId == nullptr || vmsId[0] == '\0') {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "******** pcVmsId should not be null or empty! ********\n");
    return false;
  }
  size_t n = strlen(vmsId);
  // An overlong id starts as not plain, which skips the loop. Otherwise the first bad character
  // ends it: "site-01" passes, "a/b" stops at index 1.
  bool plain = n <= kVmsIdMax;
  for (size_t i = 0; plain && i < n; ++i) {
    char c = vmsId[i];
    // Explicit ranges give the same answer in every locale, and bytes outside ASCII match none of
    // them.
    plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
  }
  if (!plain) QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "******** pcVmsId is not a plain path segment! ********\n");
  return plain;
}

// The local-server builders count every non-zero setter result as a
// failure; the first one is kept (an OR of codes names none of them).
class FirstNonZero {
 public:
  // Later codes do not replace the first: results 0, -3, -5 leave -3, where an OR would give -1.
  void Add(int r) {
    if (first_ == 0) first_ = r;
  }
  // 0 means that no setter has failed so far, which the builders test before each further step.
  int First() const { return first_; }

 private:
  int first_ = 0;
};

}  // namespace

int QZWCOMMHLVMS::GetDiscoverConfig(const char* vmsId, RecordQueue* outQueue) {
  if (!VmsIdUsable(vmsId)) return -7;
  if (pComm == nullptr) return -1;
  char path[QZW_SERVER_URL_SIZE];
  snprintf(path, sizeof(path), kDevicesPath, vmsId);
  int id = QZWCOMMUNICATION::GenCommID();
  // The request carries no values of its own, hence the empty key list; the id in the path says it
  // all.
  return pComm->CallMethodUrl(0, path, "", kScopeReadTimeoutMs, outQueue, kGetScope, id, nullptr);
}

int QZWCOMMHLVMS::OnGetDiscoverConfig(int commId, QZWDiscoverConfig_s* config) {
  if (config == nullptr || pComm == nullptr) return -1;
  // Emptied before anything is read, so a failed read cannot leave ranges from an earlier reply in
  // the record.
  config->starts.clear();
  config->ends.clear();
  int code = 0;
  // Read through a local, so a reply without the code cannot disturb the stored one.
  if (pComm->GetValueInt(&code, "errorCode", commId, kGetScope) == 0) config->errorCode = code;
  // Set ahead of the parsing, because several paths below leave without finding a flag.
  config->isDefault = 1;
  std::string text;
  int read = pComm->GetValueString(&text, "result", commId, kGetScope) == 0 ? 0 : -1;
  if (read != 0) return -1;
  cJSON* root = cJSON_Parse(text.c_str());
  // A JSON null counts as no result. The lists are already empty and isDefault is 1 when this -1
  // is returned.
  if (root != nullptr && cJSON_IsNull(root)) {
    cJSON_Delete(root);
    return -1;
  }
  // Text that is not JSON reads as an empty object: the defaults stand.
  const cJSON* flag = root != nullptr ? cJSON_GetObjectItemCaseSensitive(root, "isDefault") : nullptr;
  if (CloudJsonPresent(flag)) {
    // The flag may come as a boolean or as a number, and is stored as 0 or 1 either way: false and
    // 0 give 0, true and 2 give 1.
    config->isDefault = (cJSON_IsBool(flag) ? cJSON_IsTrue(flag) : QZWCOMMHLCLOUD::JsonNumberAsInt(flag) != 0) ? 1 : 0;
  }
  const cJSON* list = root != nullptr ? cJSON_GetObjectItemCaseSensitive(root, "segmentList") : nullptr;
  if (cJSON_IsArray(list)) {
    // Entries {start 1, end 5} and {start 9, end 12} give starts 1, 9 and ends 5, 12, so one index
    // in both lists names one range.
    for (const cJSON* entry = list->child; entry != nullptr; entry = entry->next) {
      const cJSON* start = cJSON_GetObjectItemCaseSensitive(entry, "start");
      const cJSON* end = cJSON_GetObjectItemCaseSensitive(entry, "end");
      if (CloudJsonPresent(start)) config->starts.push_back(QZWCOMMHLCLOUD::JsonNumberAsInt64(start));
      if (CloudJsonPresent(end)) config->ends.push_back(QZWCOMMHLCLOUD::JsonNumberAsInt64(end));
    }
  }
  // flag, list and the entries point into this tree, so it is freed only after the last read.
  // Deleting a null root is harmless.
  cJSON_Delete(root);
  return 0;
}

int QZWCOMMHLVMS::SetDiscoverConfig(const char* vmsId, bool isDefault, std::vector<int64_t> starts,
                                    std::vector<int64_t> ends, RecordQueue* outQueue) {
  // The lists are this call's: they go when it returns, whatever happens.
  std::vector<int64_t> ownStarts = std::move(starts);
  std::vector<int64_t> ownEnds = std::move(ends);
  if (!VmsIdUsable(vmsId)) return -7;
  // Checked before any value is stored, since the loop below indexes both lists by the length of
  // the first.
  if (ownStarts.size() != ownEnds.size()) {
    // A range without its end (or an end without its start) names no range.
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "******** range lists of %s differ in length! ********\n", kSetScope);
    return -7;
  }
  if (pComm == nullptr) return -1;
  char path[QZW_SERVER_URL_SIZE];
  snprintf(path, sizeof(path), kDevicesPath, vmsId);
  int id = QZWCOMMUNICATION::GenCommID();
  FirstNonZero result;
  // Empty lists skip the loop, and only isDefault is sent. A failure ends the loop after the
  // current pair, and the next test then keeps isDefault from being set.
  for (size_t i = 0; i < ownStarts.size() && result.First() == 0; ++i) {
    result.Add(pComm->SetGroupValueLongAt(id, ownStarts[i], (int)i, "start", "segmentList", kSetScope));
    result.Add(pComm->SetGroupValueLongAt(id, ownEnds[i], (int)i, "end", "segmentList", kSetScope));
  }
  if (result.First() == 0) result.Add(pComm->SetValueInt(id, isDefault ? 1 : 0, "isDefault", kSetScope));
  if (result.First() != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "******** Failed to send request to %s for organization %s ********\n",
           kSetScope, GetOrganizationId());
    return result.First();
  }
  return pComm->CallMethodUrl(0, path, "isDefault segmentList ( start end )", kTimeoutMs, outQueue, kSetScope, id,
                              nullptr);
}

// The return value is 0 in every case; the server's answer is only in *errorCode, which the caller
// has to preset to recognise a missing one.
int QZWCOMMHLVMS::OnSetDiscoverConfig(int commId, int32_t* errorCode) {
  if (errorCode != nullptr && pComm != nullptr) pComm->GetValueInt(errorCode, "errorCode", commId, kSetScope);
  return 0;
}

int QZWCOMMHLVMS::SetDownloadPath(const char* vmsId, bool isDefault, const char* folder, RecordQueue* outQueue) {
  if (!VmsIdUsable(vmsId)) return -7;
  if (pComm == nullptr) return -1;
  char path[QZW_SERVER_URL_SIZE];
  // Same path as the discovery scope; the comm name and the key list tell the two requests apart.
  snprintf(path, sizeof(path), kDevicesPath, vmsId);
  int id = QZWCOMMUNICATION::GenCommID();
  FirstNonZero result;
  result.Add(pComm->SetValueInt(id, isDefault ? 1 : 0, "isDefault", kSetFolder));
  // A null folder is sent as an empty text, so "downloadPath" is present in both cases.
  if (result.First() == 0) result.Add(pComm->SetValueChar(id, folder != nullptr ? folder : "", "downloadPath", kSetFolder));
  if (result.First() != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "******** Failed to send request to %s for organization %s ********\n",
           kSetFolder, GetOrganizationId());
    return result.First();
  }
  return pComm->CallMethodUrl(0, path, "isDefault downloadPath", kTimeoutMs, outQueue, kSetFolder, id, nullptr);
}

int QZWCOMMHLVMS::OnSetDownloadPath(int commId, int32_t* errorCode) {
  if (errorCode != nullptr && pComm != nullptr) pComm->GetValueInt(errorCode, "errorCode", commId, kSetFolder);
  return 0;
}

int QZWCOMMHLVMS::MessageForward(const char* vmsId, bool openModal, std::string messageTo, std::string messageType,
                                 RecordQueue* outQueue) {
  std::string to = std::move(messageTo);
  std::string type = std::move(messageType);
  if (!VmsIdUsable(vmsId)) return -7;
  if (pComm == nullptr) return -1;
  char path[QZW_SERVER_URL_SIZE];
  // The only builder here that uses the path without "/devices".
  snprintf(path, sizeof(path), kUtilityPath, vmsId);
  int id = QZWCOMMUNICATION::GenCommID();
  FirstNonZero result;
  // openModal sits inside the "message" group, while messageTo and messageType are stored beside
  // it; the key list below repeats that nesting.
  result.Add(pComm->SetGroupValueInt(id, openModal ? 1 : 0, "openModal", "message", kForward));
  if (result.First() == 0) result.Add(pComm->SetValueChar(id, to.c_str(), "messageTo", kForward));
  if (result.First() == 0) result.Add(pComm->SetValueChar(id, type.c_str(), "messageType", kForward));
  if (result.First() != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "******** Failed to send request to %s for organization %s ********\n",
           kForward, GetOrganizationId());
    return result.First();
  }
  return pComm->CallMethodUrl(0, path, "message ( openModal ) messageTo messageType", kTimeoutMs, outQueue, kForward,
                              id, nullptr);
}

int QZWCOMMHLVMS::OnMessageForward(int commId) {
  int code = 0;
  // A failed read puts the code back to 0, so 0 can mean an accepted message, a reply without a
  // code or an object without an engine.
  if (pComm != nullptr && pComm->GetValueInt(&code, "errorCode", commId, kForward) != 0) code = 0;
  return code;
}
