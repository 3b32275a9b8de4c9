// The device lists of a VMS organisation's regions and sites: thin entries
// over the family's rows, and the reader of the played devices' basic
// information.
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <stdint.h>

#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/vms/vms_reply_read.h"
#include "engine/requests/vms/vms_request_table.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// The fixed order of a device page: online devices first, then by
// recorder (channels after their recorder) and channel.
const char* const kPageSortNames[] = {"onlineStatus", "parentId", "channel"};
// Paired with kPageSortNames by position: GetDevicePage takes its loop bound from the names alone,
// so a name added there needs its direction here at the same index. As listed, channel is the one
// sorted upwards.
const char* const kPageSortDirections[] = {"DESC", "DESC", "ASC"};

// The plain values of a region's device record; the password is read on
// its own (a record without one still counts as read).
const VmsField kRegionDeviceFields[] = {
    VMS_FIELD(QZWRegionDevice_s, id, VMS_FIELD_INT64),
    VMS_FIELD(QZWRegionDevice_s, devId, VMS_FIELD_TEXT),
    VMS_FIELD(QZWRegionDevice_s, channel, VMS_FIELD_INT),
    VMS_FIELD(QZWRegionDevice_s, deviceName, VMS_FIELD_TEXT),
    VMS_FIELD(QZWRegionDevice_s, deviceModel, VMS_FIELD_TEXT),
    VMS_FIELD(QZWRegionDevice_s, deviceType, VMS_FIELD_TEXT),
    VMS_FIELD(QZWRegionDevice_s, firmwareVersion, VMS_FIELD_TEXT),
    VMS_FIELD(QZWRegionDevice_s, hardwareVersion, VMS_FIELD_TEXT),
    VMS_FIELD(QZWRegionDevice_s, macAddress, VMS_FIELD_TEXT),
    VMS_FIELD(QZWRegionDevice_s, onlineStatus, VMS_FIELD_TEXT),
    VMS_FIELD(QZWRegionDevice_s, username, VMS_FIELD_TEXT),
    VMS_FIELD(QZWRegionDevice_s, parentId, VMS_FIELD_INT64),
};
// Kept out of kRegionDeviceFields so that OnGetDeviceInRegion can tell the two reads apart: a
// failure here clears the password alone and leaves the username as it was read.
const VmsField kRegionPasswordField[] = {VMS_FIELD(QZWRegionDevice_s, password, VMS_FIELD_TEXT)};

// Builds one record from one array element. With isDeleted absent the fallback 0 treats the device
// as present, so its permission is copied; an absent deviceId becomes -1.
QZWPlayingDeviceBasicInfo_s ReadPlayingDevice(const cJSON* item) {
  QZWPlayingDeviceBasicInfo_s d{};
  d.isDeleted = VmsJsonInt(item, "isDeleted", 0);
  d.deviceId = VmsJsonInt64(item, "deviceId", -1);
  // A deleted device keeps no permission: the record starts cleared.
  if (d.isDeleted == 0) VmsCopyJsonText(d.permission, sizeof(d.permission), item, "permission");
  return d;
}

}  // namespace

// The parameters come as project then region, both plain int, so swapped arguments would compile
// without a warning.
int QZWCOMMHLCLOUD::GetDeviceInRegion(const char* organization, int projectId, int regionId, RecordQueue* outQueue) {
  VmsArgs args = VmsArgsOf(organization);
  args.values[0] = {"regionId", VMS_VALUE_INT, nullptr, regionId};
  args.values[1] = {"projectId", VMS_VALUE_INT, nullptr, projectId};
  return VmsSend(pComm, VMS_REQ_DEVICE_IN_REGION, args, outQueue);
}

int QZWCOMMHLCLOUD::GetDeviceByDeviceId(const char* organization, int64_t deviceId, RecordQueue* outQueue) {
  VmsArgs args = VmsArgsOf(organization);
  args.values[0] = {"deviceId", VMS_VALUE_INT64, nullptr, deviceId};
  return VmsSend(pComm, VMS_REQ_DEVICE_DETAILS, args, outQueue);
}

// Page numbers start at 0 and go out unchanged; a negative one gives -7 before any request is
// built. The page size is fixed, so a caller chooses only the page.
int QZWCOMMHLCLOUD::GetDevicePage(const char* organization, int64_t siteId, int pageNumber, RecordQueue* outQueue) {
  if (pageNumber < 0) return -7;
  VmsArgs args = VmsArgsOf(organization);
  args.values[0] = {"siteId", VMS_VALUE_INT64, nullptr, siteId, "query"};
  args.values[1] = {"size", VMS_VALUE_INT, nullptr, QZW_VMS_DEVICE_PAGE_SIZE, "page"};
  args.values[2] = {"number", VMS_VALUE_INT, nullptr, pageNumber, "page"};
  // The sort rows are rows of a table group: each its name and direction.
  const size_t rows = sizeof(kPageSortNames) / sizeof(kPageSortNames[0]);
  // Each sort column takes two value slots after the three fixed ones: column 0 fills slots 3 and
  // 4, column 1 slots 5 and 6, column 2 slots 7 and 8. A further column would need slots 9 and 10
  // in args.values.
  for (size_t i = 0; i < rows; ++i) {
    // The last member is the row number within "sort". The name and its direction carry the same
    // i, which keeps them together in one row.
    args.values[3 + 2 * i] = {"name", VMS_VALUE_TEXT, kPageSortNames[i], 0, "sort", (int32_t)i};
    args.values[4 + 2 * i] = {"sortDirection", VMS_VALUE_TEXT, kPageSortDirections[i], 0, "sort", (int32_t)i};
  }
  return VmsSend(pComm, VMS_REQ_DEVICE_PAGE, args, outQueue);
}

// Reads the reply row by row through the engine instead of parsing JSON text. Devices are added to
// what the list already holds, and those appended before a failure stay there.
int QZWCOMMHLCLOUD::OnGetDeviceInRegion(int commId, QZArrayList<QZWRegionDevice_s>* list, int* count) {
  if (pComm == nullptr || list == nullptr) return -1;
  const char* comm = VmsRow(VMS_REQ_DEVICE_IN_REGION).comm;
  int n = pComm->GetGroupValueCount("id", kVmsResult, commId, comm);
  // A negative count from the engine is taken as no devices: count becomes 0, the loop does not
  // run and the result is 0.
  if (n < 0) n = 0;
  // Set before any row is read, so after a return of -1 it can be higher than the number of
  // devices appended.
  if (count != nullptr) *count = n;
  const size_t fields = sizeof(kRegionDeviceFields) / sizeof(kRegionDeviceFields[0]);
  for (int i = 0; i < n; ++i) {
    QZWRegionDevice_s d;
    QZWRegionDeviceInit(&d);
    // A failed row read does not drop the device. It is still appended with whatever was filled
    // over the defaults of QZWRegionDeviceInit, but with an empty username, so no partly read
    // login is handed on.
    if (VmsReadGroupRow(pComm, commId, comm, kVmsResult, i, kRegionDeviceFields, fields, &d) != 0) {
      d.username[0] = '\0';
    }
    if (VmsReadGroupRow(pComm, commId, comm, kVmsResult, i, kRegionPasswordField, 1, &d) != 0) d.password[0] = '\0';
    int kept = list->AppendCopy(d);
    // The wipe comes before kept is tested, so the local copy of the login is cleared on the
    // failure path too. It must follow AppendCopy, which needs the values.
    QZWRegionDeviceWipe(&d);
    if (kept != 0) return -1;
  }
  return 0;
}

int QZWCOMMHLCLOUD::GetBasicInfos(const char* organization, const int64_t* deviceIds, int count,
                                  RecordQueue* outQueue) {
  // A null array is accepted only together with a count of 0. The bounds are tested here, before
  // the list is handed to VmsSend, and a refusal returns -7 without a log line.
  if (count < 0 || count > QZW_VMS_BASIC_INFO_IDS_MAX || (deviceIds == nullptr && count > 0)) return -7;
  VmsArgs args = VmsArgsOf(organization);
  args.list = {"deviceIds", deviceIds, count, VMS_VALUE_INT64};
  int r = VmsSend(pComm, VMS_REQ_BASIC_INFOS, args, outQueue);
  // Only negative results count as a failed send; the value is returned unchanged either way.
  if (r < 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
           "******** Failed to send request to get playing device basic info list for organization %s ********\n",
           organization != nullptr ? organization : "");
  }
  return r;
}

// Unlike OnGetDeviceInRegion, this takes "result" as one JSON text and walks the parsed array.
// Records are added to the list, and those added before a failure stay.
int QZWCOMMHLCLOUD::OnGetBasicInfos(int commId, QZArrayList<QZWPlayingDeviceBasicInfo_s>* list,
                                    const char* organization) {
  if (pComm == nullptr || list == nullptr) return -1;
  std::string text;
  int read = pComm->GetValueString(&text, kVmsResult, commId, VmsRow(VMS_REQ_BASIC_INFOS).comm);
  if (read != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
           "******** Failed to get playing device basic info list for organization %s ********\n",
           organization != nullptr ? organization : "");
    return read;
  }
  cJSON* root = cJSON_Parse(text.c_str());
  // Text that does not parse, or parses to something other than an array, makes the start pointer
  // null. The loop is then skipped and the result is 0 with the list unchanged.
  for (const cJSON* item = cJSON_IsArray(root) ? root->child : nullptr; item != nullptr; item = item->next) {
    // Elements that are not objects are passed over without an error. A failed append ends the
    // walk, and the tree has to be freed here because this path leaves before the common
    // cJSON_Delete.
    if (cJSON_IsObject(item) && list->AppendCopy(ReadPlayingDevice(item)) != 0) {
      cJSON_Delete(root);
      return -1;
    }
  }
  cJSON_Delete(root);
  return 0;
}
