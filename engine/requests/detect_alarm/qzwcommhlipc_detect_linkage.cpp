// The sensor linkages of a multi-sensor camera (module
// "multi_sensor_linkage"): the close-up (kind 1) and stitching (kind 2)
// tables, their get and reader, and the switch of one entry.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>

#include "engine/device/ipc_device_records.h"
#include "engine/requests/device_request_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/audio_image/qzwcommhlipc_image_records.h"
#include "vms-libs/util/qzwlog.h"

namespace {

const char kLinkageModule[] = "multi_sensor_linkage";
const DevRequestField kLinkageEnabled[] = {{"enabled", DEV_FIELD_INT}};

// The table of a linkage kind; null for any other kind.
const char* LinkageTable(int kind) {
  return kind == 1 ? "panorama_closeup_linkage" : kind == 2 ? "panorama_stitching_linkage" : nullptr;
}

}  // namespace

// linkageBits is a mask, not a kind: 1 asks for the close-up table, 2 for the stitching table and
// 3 for both in one get.
int QZWCOMMHLIPC::GetMultiSensorLinkage(int linkageBits, RecordQueue* replyQueue, DeviceRoute route) {
  char spec[QZWCOMMHLIPC_SECTION_SIZE] = "";
  // 0 would read as a comm id that no reply ever carries.
  if (JoinOptionalFields(spec, sizeof(spec), linkageBits & 1, linkageBits & 2, LinkageTable(1), LinkageTable(2)) != 0)
    return IMAGE_REQ_NOT_SENT;
  if (pComm == nullptr) return QZWCOMMHLIPC_ERR;
  return SendDeviceRequest(QZWCOMM_METHOD_GET, spec, QZWCOMMHLIPC_LONG_TIMEOUT_MS, kLinkageModule, replyQueue, -1,
                           route);
}

int QZWCOMMHLIPC::SetMultiSensorLinkage(int enabled, int kind, int number, RecordQueue* replyQueue,
                                        DeviceRoute route) {
  // The null result doubles as the check of kind, so it must be tested before the name is
  // formatted.
  const char* table = LinkageTable(kind);
  if (table == nullptr) return QZWCOMMHLIPC_ERR;
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  // Kind 1 with number 3 gives "panorama_closeup_linkage_3".
  snprintf(section, sizeof(section), "%s_%d", table, number);
  // An entry the schema does not hold (numbers 1 to 4) refuses the value.
  const DevRequestSpec spec = {
      "SetMultiSensorLinkage",      QZWCOMM_METHOD_SET,          kLinkageModule, section, nullptr,
      QZWCOMMHLIPC_LONG_TIMEOUT_MS, DEV_FIELDS(kLinkageEnabled), DEV_REQ_CHECKED};
  DevFieldValue values[] = {DevNumber(enabled)};
  return SendTableRequest(spec, values, replyQueue, route);
}

// Adds to the list without clearing it, so entries from an earlier call remain. A failed read does
// not stop the loop: the entry is still appended and the method returns -1 at the end. With no
// entries in the reply it returns 0.
int QZWCOMMHLIPC::OnGetMultiSensorLinkage(int kind, QZArrayList<QZWMultiSensorLinkage_s>* list, int commId) {
  const char* table = LinkageTable(kind);
  if (table == nullptr || list == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  // Entries are counted by their "enabled" key, and the suffix and value below are read by the
  // same key, so index i means the same entry in all three.
  const int entries = pComm->GetGroupValueCount("enabled", table, commId, kLinkageModule);
  int r = 0;
  for (int i = 0; i < entries; ++i) {
    QZWMultiSensorLinkage_s* e = new QZWMultiSensorLinkage_s();
    // The entry's own number is read from the reply because i is only a position in it. OR-ing in
    // 0 or -1 keeps an earlier failure.
    r |= pComm->GetInstanceSuffix(&e->entryNumber, i, "enabled", table, commId, kLinkageModule) == 0 ? 0 : -1;
    r |= pComm->GetGroupValueIntAt(&e->enabled, i, "enabled", table, commId, kLinkageModule) == 0 ? 0 : -1;
    int sensors = pComm->GetGroupValueCountAt(i, "linkage_sensor_list", table, commId, kLinkageModule);
    if (sensors > IPC_LINKAGE_SENSORS) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "qzwcommlinkage sensors num is %d, but max num is %d\n", sensors,
             IPC_LINKAGE_SENSORS);
      // Without this cap the loop below would write past linkageSensors.
      sensors = IPC_LINKAGE_SENSORS;
    }
    // A negative count is stored as 0, which also skips the sensor loop.
    e->linkageSensorCount = sensors > 0 ? sensors : 0;
    for (int j = 0; j < e->linkageSensorCount; ++j) {
      r |= pComm->GetGroupArrayValueInt(&e->linkageSensors[j], i, j, "linkage_sensor_list", table, commId,
                                        kLinkageModule) == 0
               ? 0
               : -1;
    }
    // Once appended, the entry is left to the list; if the append fails it is still owned here and
    // must be deleted.
    if (list->Append(e) != 0) {
      delete e;
      r = -1;
    }
  }
  return r;
}
