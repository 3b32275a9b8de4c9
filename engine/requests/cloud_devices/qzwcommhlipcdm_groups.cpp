// Device-group requests of the device-management class: the groups, the
// devices in them and their alarm switches. The device lists of the writes
// and the pages of the reads are walked by one builder and one reader over
// tables of the keys each comm carries.
#include "engine/comm/qzwcomm.h"

#include <stddef.h>
#include <string.h>

#include <string>

#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/cloud_devices/qzwcommhlipcdm.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Builds the device-management requests about groups and reads their replies, passing every value
// through the engine under a comm name and a comm id. A request draws an id, stores its values
// under it, stops at the first setter that fails, and otherwise queues the call through DmQueue;
// the group list, which has no values, goes straight to the queue. The matching OnGet or count
// member later takes the values out by the comm id the caller hands back, so both sides must use
// the same comm text. Nothing is kept here between the two steps: the stored values live in the
// engine and the results in the caller's buffers.
const char kDeviceList[] = "deviceList";
// A page or a move never names more devices than this.
const int kMaxDevices = 256;

// One text field of a device record, by key.
struct DeviceField {
  // Both the key in the reply or request and, through the macro below, the spelling of the
  // record's member.
  const char* key;
  size_t offset;
  size_t size;
};

// The member's name is turned into the key text, so renaming a member of the record also changes
// the key that is sent and looked up. The sizeof operand is not evaluated, so the null pointer is
// never followed.
#define QZW_DEVICE_FIELD(name) \
  { #name, offsetof(QZWDEVICEGROUPDEVICEINFO_s, name), sizeof(((QZWDEVICEGROUPDEVICEINFO_s*)nullptr)->name) }

const DeviceField kId = QZW_DEVICE_FIELD(deviceId);
const DeviceField kGroup = QZW_DEVICE_FIELD(deviceGroupId);
const DeviceField kBitmap = QZW_DEVICE_FIELD(channelBitmap);
const DeviceField kAlarm = QZW_DEVICE_FIELD(alarmSwitch);
const DeviceField kCamera = QZW_DEVICE_FIELD(cameraAlarmSwitch);
const DeviceField kVideoBlock = QZW_DEVICE_FIELD(videoBlockSwitch);
#undef QZW_DEVICE_FIELD

// Finds a field by its byte offset in the record. This lets one loop handle different sets of
// fields, and it works because each field in the tables is a char array lying inside the record
// itself.
const char* FieldOf(const QZWDEVICEGROUPDEVICEINFO_s& d, const DeviceField& f) {
  return reinterpret_cast<const char*>(&d) + f.offset;
}
char* FieldOf(QZWDEVICEGROUPDEVICEINFO_s* d, const DeviceField& f) { return reinterpret_cast<char*>(d) + f.offset; }

// The rows of "deviceList": for device i every field of the list, as text
// (a record's field is always terminated within its size).
void SetDevices(QZWCOMMUNICATION* engine, int id, const char* comm, const QZWDEVICEGROUPDEVICEINFO_s* devices,
                int count, const DeviceField* const* fields, int fieldCount, CloudSetterResult* result) {
  // Both loops test the result before each step, so after a failed setter no further value is
  // stored. With a count of 0 nothing is stored and the result stays as it was.
  for (int i = 0; i < count && !result->Failed(); ++i) {
    for (int f = 0; f < fieldCount && !result->Failed(); ++f) {
      // The length is bounded by the field's size, so a field filled to its last byte is not read
      // past its end. The string copy then supplies the terminator that c_str() needs: a
      // channelBitmap with 256 characters and a terminator gives a text of 256.
      std::string text(FieldOf(devices[i], *fields[f]), strnlen(FieldOf(devices[i], *fields[f]), fields[f]->size));
      // The row number i is the same for all fields of one device, which is what keeps its id,
      // bitmap and other texts together in one row.
      result->Add(engine->SetGroupValueCharAt(id, text.c_str(), i, fields[f]->key, kDeviceList, comm));
    }
  }
}

// An empty list may come with a null pointer, as the loops then never touch it. Counts of -1 and
// 257 are refused, 0 and 256 pass.
bool DevicesUsable(const QZWDEVICEGROUPDEVICEINFO_s* devices, int count) {
  return count >= 0 && count <= kMaxDevices && (count == 0 || devices != nullptr);
}

// A page of "deviceList" rows into devices (capacity records); the row count
// is that of the first field's values.
int ReadDevices(QZWCOMMUNICATION* engine, int commId, const char* comm, QZWDEVICEGROUPDEVICEINFO_s* devices,
                int capacity, int* count, char* lastSeqId, const DeviceField* const* fields, int fieldCount) {
  if (engine == nullptr || devices == nullptr || count == nullptr || lastSeqId == nullptr || capacity < 0) return -1;
  // The first field of the table decides how many rows there are, so deviceId must stay first in
  // the tables of the page readers. With 50 rows in the reply and a capacity of 20, n becomes 20
  // and the other rows are not read.
  int n = engine->GetGroupValueCount(fields[0]->key, kDeviceList, commId, comm);
  if (n < 0) n = 0;
  if (n > capacity) n = capacity;
  int r = 0;
  for (int i = 0; i < n; ++i) {
    for (int f = 0; f < fieldCount; ++f) {
      std::string text;
      if (engine->GetGroupValueStringAt(&text, i, fields[f]->key, kDeviceList, commId, comm) != 0) {
        // A missing value marks the whole page as -1 but does not end it: the remaining fields and
        // rows are still read, and the field in question keeps what the caller had in it.
        r = -1;
        continue;
      }
      UtilCopyText(FieldOf(&devices[i], *fields[f]), fields[f]->size, text.c_str());
    }
  }
  *count = n;
  // The count is already stored at this point, so a reply without lastSeqId returns -1 with the
  // rows and count filled and the caller's lastSeqId left alone.
  std::string seq;
  if (engine->GetValueString(&seq, "lastSeqId", commId, comm) != 0) return -1;
  UtilCopyText(lastSeqId, QZW_DEVICE_GROUP_TEXT_SIZE, seq.c_str());
  return r;
}

// The builder tail of the class: a "do" call with its entry list.
int DmQueue(QZWCOMMUNICATION* engine, const char* entries, RecordQueue* outQueue, const char* comm, int id) {
  return engine->CallMethodTyped(QZWCOMM_METHOD_DO, entries, QZWCOMMHLIPCDM_TIMEOUT_MS, outQueue, comm, id);
}

// A request of texts and numbers at the root: keys[i] gets texts[i] (null
// texts are sent as empty and judged by the key's rule), then numberKey
// gets number when one is named.
struct PlainRequest {
  const char* comm;
  // A table row that names one key leaves the second null, and that null ends the loop over the
  // texts.
  const char* keys[2];
  const char* numberKey;
  // The same keys again, separated by spaces, as the entry list of the call. A key added to keys
  // or numberKey has to be added here too.
  const char* entries;
};

// Returns -1 without an engine, the first failing setter's code, or what the queueing returns. A
// text whose key is null and a number without a numberKey are ignored, which is why callers pass
// nullptr and 0 for them.
int DmSendPlain(QZWCOMMUNICATION* engine, const PlainRequest& req, const char* a, const char* b, int number,
              RecordQueue* outQueue) {
  if (engine == nullptr) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  const char* texts[2] = {a, b};
  CloudSetterResult result;
  for (int i = 0; i < 2 && req.keys[i] != nullptr && !result.Failed(); ++i) {
    result.Add(engine->SetValueChar(id, texts[i] != nullptr ? texts[i] : "", req.keys[i], req.comm));
  }
  if (req.numberKey != nullptr && !result.Failed()) {
    result.Add(engine->SetValueInt(id, number, req.numberKey, req.comm));
  }
  if (result.Failed()) return result.First();
  return DmQueue(engine, req.entries, outQueue, req.comm, id);
}

const PlainRequest kAddGroup = {"addDeviceGroup", {"deviceGroupName"}, nullptr, "deviceGroupName"};
const PlainRequest kDeleteGroup = {"deleteDeviceGroup", {"deviceGroupId"}, nullptr, "deviceGroupId"};
const PlainRequest kRenameGroup = {"setDeviceGroupName", {"deviceGroupId", "deviceGroupName"}, nullptr,
                                   "deviceGroupId deviceGroupName"};
const PlainRequest kGroupMode = {"updateModeForDeviceGroup", {"deviceGroupId"}, "activeMode",
                                 "deviceGroupId activeMode"};
// Its comm also serves the reader of this page, OnGetDeviceListInDeviceGroupByPage.
const PlainRequest kGroupPage = {"getDeviceListInDeviceGroupByPage", {"deviceGroupId", "seqId"}, "limit",
                                 "deviceGroupId seqId limit"};
const char kGroupListComm[] = "getDeviceGroupList";
const char kMoveComm[] = "moveDeviceBetweenDeviceGroup";
const char kMoveMultiComm[] = "moveDevicesFromMultiGroups";
const char kAlarmPageComm[] = "getDeviceAlarmConfigByPage";
const char kAlarmUpdateComm[] = "updateDeviceAlarmConfig";

}  // namespace

int QZWCOMMHLIPCDM::AddDeviceGroup(const char* deviceGroupName, RecordQueue* outQueue) {
  return DmSendPlain(pComm, kAddGroup, deviceGroupName, nullptr, 0, outQueue);
}

int QZWCOMMHLIPCDM::OnAddDeviceGroup(char* deviceGroupId, int commId) {
  if (deviceGroupId == nullptr || pComm == nullptr) return -1;
  // Read into a local text first, so the caller's buffer changes only when the reply has the id.
  // That buffer must hold QZW_DEVICE_GROUP_TEXT_SIZE bytes.
  std::string text;
  if (pComm->GetValueString(&text, "deviceGroupId", commId, kAddGroup.comm) != 0) return -1;
  UtilCopyText(deviceGroupId, QZW_DEVICE_GROUP_TEXT_SIZE, text.c_str());
  return 0;
}

int QZWCOMMHLIPCDM::DeleteDeviceGroup(const char* deviceGroupId, RecordQueue* outQueue) {
  return DmSendPlain(pComm, kDeleteGroup, deviceGroupId, nullptr, 0, outQueue);
}

int QZWCOMMHLIPCDM::SetDeviceGroupName(const char* deviceGroupId, const char* deviceGroupName,
                                       RecordQueue* outQueue) {
  return DmSendPlain(pComm, kRenameGroup, deviceGroupId, deviceGroupName, 0, outQueue);
}

int QZWCOMMHLIPCDM::UpdateModeForDeviceGroup(const char* deviceGroupId, int activeMode, RecordQueue* outQueue) {
  return DmSendPlain(pComm, kGroupMode, deviceGroupId, nullptr, activeMode, outQueue);
}

int QZWCOMMHLIPCDM::GetDeviceGroupList(RecordQueue* outQueue) {
  if (pComm == nullptr) return -1;
  // No values: the core draws the comm id.
  return DmQueue(pComm, "", outQueue, kGroupListComm, -1);
}

// A missing engine and a negative count from the engine both come out as 0, so the result can
// bound a loop directly, but it does not tell a failed read from an account without groups.
int QZWCOMMHLIPCDM::GetDeviceGroupCount(int commId) {
  if (pComm == nullptr) return 0;
  int n = pComm->GetGroupValueCount("deviceGroupId", "deviceGroupList", commId, kGroupListComm);
  return n > 0 ? n : 0;
}

// Each of the four values is tried even after another was missing, so -1 can come with a partly
// filled record. The index is checked here only against negative values; beyond that the getters'
// results decide.
int QZWCOMMHLIPCDM::OnGetDeviceGroupList(QZWDeviceGroup_s* group, int index, int commId) {
  if (group == nullptr || pComm == nullptr || index < 0) return -1;
  const char* list = "deviceGroupList";
  int r = 0;
  std::string text;
  if (pComm->GetGroupValueStringAt(&text, index, "deviceGroupId", list, commId, kGroupListComm) == 0) {
    UtilCopyText(group->deviceGroupId, sizeof(group->deviceGroupId), text.c_str());
  } else {
    r = -1;
  }
  if (pComm->GetGroupValueStringAt(&text, index, "deviceGroupName", list, commId, kGroupListComm) == 0) {
    UtilCopyText(group->deviceGroupName, sizeof(group->deviceGroupName), text.c_str());
  } else {
    r = -1;
  }
  if (pComm->GetGroupValueIntAt(&group->activeMode, index, "activeMode", list, commId, kGroupListComm) != 0) r = -1;
  if (pComm->GetGroupValueIntAt(&group->deviceNumber, index, "deviceNumber", list, commId, kGroupListComm) != 0) {
    r = -1;
  }
  return r;
}

int QZWCOMMHLIPCDM::GetDeviceListInDeviceGroupByPage(const char* deviceGroupId, const char* seqId, int limit,
                                                     RecordQueue* outQueue) {
  return DmSendPlain(pComm, kGroupPage, deviceGroupId, seqId, limit, outQueue);
}

int QZWCOMMHLIPCDM::MoveDeviceBetweenDeviceGroup(const QZWDEVICEGROUPDEVICEINFO_s* devices, int count,
                                                 const char* srcDeviceGroupId, const char* destDeviceGroupId,
                                                 RecordQueue* outQueue) {
  if (pComm == nullptr || !DevicesUsable(devices, count)) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  // One source group is named for the whole request, so the rows carry only the id and the bitmap.
  static const DeviceField* const kFields[] = {&kId, &kBitmap};
  CloudSetterResult result;
  SetDevices(pComm, id, kMoveComm, devices, count, kFields, 2, &result);
  if (!result.Failed()) {
    result.Add(pComm->SetValueChar(id, srcDeviceGroupId ? srcDeviceGroupId : "", "srcDeviceGroupId", kMoveComm));
  }
  if (!result.Failed()) {
    result.Add(pComm->SetValueChar(id, destDeviceGroupId ? destDeviceGroupId : "", "destDeviceGroupId", kMoveComm));
  }
  if (result.Failed()) return result.First();
  return DmQueue(pComm, "srcDeviceGroupId destDeviceGroupId deviceList ( deviceId channelBitmap )", outQueue, kMoveComm,
               id);
}

int QZWCOMMHLIPCDM::MoveDevicesFromMultiGroups(const QZWDEVICEGROUPDEVICEINFO_s* devices, int count,
                                               const char* destDeviceGroupId, RecordQueue* outQueue) {
  if (pComm == nullptr || !DevicesUsable(devices, count)) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  // Here each row also carries the device's own deviceGroupId, as the devices may come from
  // different groups; the caller must fill that field in every record.
  static const DeviceField* const kFields[] = {&kId, &kBitmap, &kGroup};
  CloudSetterResult result;
  SetDevices(pComm, id, kMoveMultiComm, devices, count, kFields, 3, &result);
  if (!result.Failed()) {
    const char* dest = destDeviceGroupId ? destDeviceGroupId : "";
    result.Add(pComm->SetValueChar(id, dest, "destDeviceGroupId", kMoveMultiComm));
  }
  if (result.Failed()) return result.First();
  return DmQueue(pComm, "destDeviceGroupId deviceList ( deviceId channelBitmap deviceGroupId )", outQueue,
               kMoveMultiComm, id);
}

int QZWCOMMHLIPCDM::OnGetDeviceListInDeviceGroupByPage(QZWDEVICEGROUPDEVICEINFO_s* devices, int capacity,
                                                       int* count, char* lastSeqId, int commId) {
  // Only these two fields of a record are written; deviceGroupId and the switch texts keep the
  // caller's contents.
  static const DeviceField* const kFields[] = {&kId, &kBitmap};
  return ReadDevices(pComm, commId, kGroupPage.comm, devices, capacity, count, lastSeqId, kFields, 2);
}

int QZWCOMMHLIPCDM::GetDeviceAlarmConfigByPage(const char* deviceGroupId, int modeId, const char* seqId, int limit,
                                               RecordQueue* outQueue) {
  if (pComm == nullptr) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  // PlainRequest has room for a single number and this request has two, modeId and limit, so its
  // setters are chained by hand with the same stop at the first failure.
  CloudSetterResult result;
  result.Add(pComm->SetValueChar(id, deviceGroupId ? deviceGroupId : "", "deviceGroupId", kAlarmPageComm));
  if (!result.Failed()) result.Add(pComm->SetValueInt(id, modeId, "modeId", kAlarmPageComm));
  if (!result.Failed()) result.Add(pComm->SetValueChar(id, seqId ? seqId : "", "seqId", kAlarmPageComm));
  if (!result.Failed()) result.Add(pComm->SetValueInt(id, limit, "limit", kAlarmPageComm));
  if (result.Failed()) return result.First();
  return DmQueue(pComm, "deviceGroupId modeId seqId limit", outQueue, kAlarmPageComm, id);
}

int QZWCOMMHLIPCDM::OnGetDeviceAlarmConfigByPage(QZWDEVICEGROUPDEVICEINFO_s* devices, int capacity, int* count,
                                                 char* lastSeqId, int commId) {
  static const DeviceField* const kFields[] = {&kId, &kBitmap, &kAlarm, &kCamera, &kVideoBlock};
  return ReadDevices(pComm, commId, kAlarmPageComm, devices, capacity, count, lastSeqId, kFields, 5);
}

int QZWCOMMHLIPCDM::UpdateDeviceAlarmConfig(const char* deviceGroupId, int modeId,
                                            const QZWDEVICEGROUPDEVICEINFO_s* devices, int count, int switches,
                                            RecordQueue* outQueue) {
  if (pComm == nullptr || !DevicesUsable(devices, count)) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  result.Add(pComm->SetValueChar(id, deviceGroupId ? deviceGroupId : "", "deviceGroupId", kAlarmUpdateComm));
  if (!result.Failed()) result.Add(pComm->SetValueInt(id, modeId, "modeId", kAlarmUpdateComm));
  // The id and bitmap always; a switch text only when its bit is set.
  const DeviceField* fields[5] = {&kId, &kBitmap};
  // Counts the slots in use, and SetDevices reads no further, so the null slots behind them are
  // never followed. With switches 0x5 the alarm text takes slot 2 and the video block text slot 3,
  // giving n = 4; all three bits fill the array exactly at 5. A further switch needs a larger
  // array.
  int n = 2;
  if ((switches & QZW_ALARM_SWITCH_ALARM) != 0) fields[n++] = &kAlarm;
  if ((switches & QZW_ALARM_SWITCH_CAMERA) != 0) fields[n++] = &kCamera;
  if ((switches & QZW_ALARM_SWITCH_VIDEO_BLOCK) != 0) fields[n++] = &kVideoBlock;
  SetDevices(pComm, id, kAlarmUpdateComm, devices, count, fields, n, &result);
  if (result.Failed()) return result.First();
  // The entry list names all three switch texts whatever the mask was; the mask only decides which
  // of them were stored for the rows.
  return DmQueue(pComm,
               "deviceGroupId modeId deviceList ( deviceId channelBitmap alarmSwitch cameraAlarmSwitch "
               "videoBlockSwitch )",
               outQueue, kAlarmUpdateComm, id);
}
