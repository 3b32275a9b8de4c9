// The VMS device password and server configuration requests of the cloud
// request class: thin entries over the family's rows and their readers.
// Passwords are set as body values only; no line here logs one.
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <stddef.h>
#include <string.h>

#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/vms/vms_reply_read.h"
#include "engine/requests/vms/vms_request_table.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// OnGetRelayServerUrl passes the number of entries as a literal 4, so a field added or removed
// here must be matched there.
const VmsField kRelayFields[] = {
    VMS_FIELD(QZWRelayServer_s, url, VMS_FIELD_TEXT),
    VMS_FIELD(QZWRelayServer_s, port, VMS_FIELD_INT),
    VMS_FIELD(QZWRelayServer_s, ssl, VMS_FIELD_INT),
    VMS_FIELD(QZWRelayServer_s, deviceUrl, VMS_FIELD_INT),
};

// OnGetServerComponent reads this table with a literal count of 2, which has to follow any change
// of its length.
const VmsField kComponentFields[] = {
    VMS_FIELD(QZWServerComponent_s, name, VMS_FIELD_TEXT),
    VMS_FIELD(QZWServerComponent_s, version, VMS_FIELD_TEXT),
};

}  // namespace

// Null for either text gives -7 before the request is built; empty strings pass. The ids go into
// args.numbers as site first and device second, while the login goes into the named values.
int QZWCOMMHLCLOUD::ResetDevicePassword(const char* organization, int64_t siteId, int64_t deviceId,
                                        const char* username, const char* password, RecordQueue* outQueue) {
  if (username == nullptr || password == nullptr) return -7;
  VmsArgs args = VmsArgsOf(organization);
  args.numbers[0] = siteId;
  args.numbers[1] = deviceId;
  args.values[0] = {"username", VMS_VALUE_TEXT, username, 0};
  args.values[1] = {"password", VMS_VALUE_TEXT, password, 0};
  return VmsSend(pComm, VMS_REQ_RESET_DEVICE_PASSWORD, args, outQueue);
}

// Takes the device before the site, the reverse of ResetDevicePassword. Both are int64_t, so a
// call copied from one to the other compiles with the ids swapped. Here only the site goes into
// args.numbers; the device is a named value.
int QZWCOMMHLCLOUD::UpdateDevicePassword(const char* organization, int64_t deviceId, int64_t siteId,
                                         const char* devicePassword, RecordQueue* outQueue) {
  if (devicePassword == nullptr) return -7;
  VmsArgs args = VmsArgsOf(organization);
  args.numbers[0] = siteId;
  args.values[0] = {"deviceId", VMS_VALUE_INT64, nullptr, deviceId};
  args.values[1] = {"devicePassword", VMS_VALUE_TEXT, devicePassword, 0};
  int r = VmsSend(pComm, VMS_REQ_UPDATE_DEVICE_PASSWORD, args, outQueue);
  // A -7 marks refused arguments and is returned quietly, as for the null password above. Other
  // negative results are logged with the ids but without the password.
  if (r < 0 && r != -7) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
           "******** Failed to send request to update device password for device %lld of  organization %s site %lld "
           "********\n",
           (long long)deviceId, organization != nullptr ? organization : "", (long long)siteId);
  }
  return r;
}

// The device id is an int here, while the password requests take int64_t, so a wider id would be
// narrowed at the call.
int QZWCOMMHLCLOUD::GetRelayServerUrl(const char* organization, int deviceId, int relay, RecordQueue* outQueue) {
  VmsArgs args = VmsArgsOf(organization);
  args.values[0] = {"deviceId", VMS_VALUE_INT, nullptr, deviceId};
  // Any non-zero relay selects "RELAY", so 1 and 2 ask for the same; only 0 selects "STUN".
  args.values[1] = {"serverType", VMS_VALUE_TEXT, relay != 0 ? "RELAY" : "STUN", 0};
  return VmsSend(pComm, VMS_REQ_RELAY_SERVER_URL, args, outQueue);
}

int QZWCOMMHLCLOUD::GetServerComponent(const char* organization, RecordQueue* outQueue) {
  return VmsSend(pComm, VMS_REQ_SERVER_COMPONENT, VmsArgsOf(organization), outQueue);
}

// Both outputs are optional, and a null one is not read at all. With both null the result is 0
// without touching the reply.
int QZWCOMMHLCLOUD::OnResetDevicePassword(int commId, std::string* message, int* errorCode) {
  if (pComm == nullptr) return -1;
  const char* comm = VmsRow(VMS_REQ_RESET_DEVICE_PASSWORD).comm;
  int r = 0;
  if (message != nullptr) r |= pComm->GetValueString(message, "message", commId, comm);
  if (errorCode != nullptr) r |= pComm->GetValueInt(errorCode, "errorCode", commId, comm);
  // The codes of the two reads are joined bit by bit. The result is 0 only when the reads made
  // both gave 0; for instance, 0 and -1 give -1. Two different codes can merge into a third, so
  // test for non-zero, not for a certain code.
  return r;
}

// The return value is that of VmsReadStatus. What the server reported is left in status, whose
// errorCode a caller has to check separately, as OnAddEvidence does.
int QZWCOMMHLCLOUD::OnUpdateDevicePassword(int commId, QZWVMSResult_s* status, const char* organization,
                                           int64_t deviceId) {
  int r = VmsReadStatus(pComm, commId, VmsRow(VMS_REQ_UPDATE_DEVICE_PASSWORD).comm, status);
  if (r != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "******** Failed to update device %lld password  for organization %s ********\n",
           (long long)deviceId, organization != nullptr ? organization : "");
  }
  return r;
}

int QZWCOMMHLCLOUD::OnGetRelayServerUrl(int commId, QZWRelayServer_s* server) {
  // A caller that does not want the server's data gets 0, and the reply is not looked at.
  if (server == nullptr) return 0;
  // The row index is -1, where the readers of row lists such as OnGetDeviceInRegion count from 0:
  // "result" is read here as a single group.
  return VmsReadGroupRow(pComm, commId, VmsRow(VMS_REQ_RELAY_SERVER_URL).comm, kVmsResult, -1, kRelayFields, 4, server);
}

// Parses "result" and appends one record per element of its "componentList". A failed read returns
// the engine's code, and a failed append returns -1 with the earlier records kept.
int QZWCOMMHLCLOUD::OnGetServerComponent(int commId, QZArrayList<QZWServerComponent_s>* list,
                                         const char* organization) {
  if (pComm == nullptr || list == nullptr) return -1;
  std::string text;
  int read = pComm->GetValueString(&text, kVmsResult, commId, VmsRow(VMS_REQ_SERVER_COMPONENT).comm);
  if (read != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "******** Failed to get component list for organization %s ********\n",
           organization != nullptr ? organization : "");
    return read;
  }
  cJSON* root = cJSON_Parse(text.c_str());
  // The found array belongs to root, so root may be deleted only after the walk. A missing or
  // differently typed "componentList" skips the loop and gives 0.
  const cJSON* components = root != nullptr ? cJSON_GetObjectItemCaseSensitive(root, "componentList") : nullptr;
  for (const cJSON* item = cJSON_IsArray(components) ? components->child : nullptr; item != nullptr;
       item = item->next) {
    // Each element starts from a zeroed record and the outcome of the field read is not tested, so
    // an element without a name or version is still listed.
    QZWServerComponent_s c{};
    VmsReadJsonFields(item, kComponentFields, 2, &c);
    if (list->AppendCopy(c) != 0) {
      cJSON_Delete(root);
      return -1;
    }
  }
  cJSON_Delete(root);
  return 0;
}
