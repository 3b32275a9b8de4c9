// A multi-sensor camera's capability: its sensor count and linkage kinds,
// the module document its sensors share, and each sensor's own row, read in one
// get. The module document keys are read by the module document reader, pointed at
// this comm's groups.
#include "engine/comm/qzwcomm.h"

#include <string.h>

#include <string>

#include "engine/requests/qzwcommhlipc.h"

namespace {

const char kMultiSensor[] = "multi_sensor";
const char kMultiSensorSpec[] = "[multi_sensor capability common_module_spec chn_info ";
const char kCapabilitySection[] = "capability";
const char kCommonSpecSection[] = "common_module_spec";
const char kSensorTable[] = "chn_info";

struct MultiSensorLinkName {
  const char* name;
  int32_t bit;
};

const MultiSensorLinkName kMultiSensorLinks[] = {{"panorama_closeup", MULTI_SENSOR_LINK_CLOSEUP},
                                                 {"panorama_stitching", MULTI_SENSOR_LINK_STITCHING},
                                                 {"zoom_dual", MULTI_SENSOR_LINK_ZOOM_DUAL}};

// The known linkage kinds the device lists, as bits; other names are
// kinds this system does not offer.
int32_t ReadLinkageKinds(QZWCOMMUNICATION* e, int commId) {
  int32_t bits = 0;
  const int n = e->GetGroupValueCount("linkage_support_type", kCapabilitySection, commId, kMultiSensor);
  for (int i = 0; i < n; ++i) {
    std::string name;
    if (e->GetGroupValueStringAt(&name, i, "linkage_support_type", kCapabilitySection, commId, kMultiSensor) != 0) {
      continue;
    }
    for (const MultiSensorLinkName& link : kMultiSensorLinks) {
      if (name == link.name) bits |= link.bit;
    }
  }
  return bits;
}

}  // namespace

int QZWCOMMHLIPC::GetMultiSensorCapability(RecordQueue* replyQueue, DeviceRoute route) {
  return SendDeviceRequest(QZWCOMM_METHOD_GET, kMultiSensorSpec, QZWCOMMHLIPC_LONG_TIMEOUT_MS, nullptr, replyQueue,
                           QZWCOMMUNICATION::GenCommID(), route);
}

int QZWCOMMHLIPC::OnGetMultiSensorCapability(int commId, MultiSensorCapabilityInfo* info, ModuleSpecInfo* common,
                                             QZArrayList<MultiSensorChannelInfo>* sensors) {
  if (info == nullptr || common == nullptr || sensors == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  info->linkageSupportType = ReadLinkageKinds(pComm, commId);
  int result = pComm->GetGroupValueInt(&info->sensorNum, "sensor_num", kCapabilitySection, commId, kMultiSensor);
  result |= OnGetModuleSpec(commId, common, kCommonSpecSection, -1, 1, kMultiSensor);
  const int rows = pComm->GetGroupValueCount("sensor_id", kSensorTable, commId, kMultiSensor);
  for (int i = 0; i < rows; ++i) {
    MultiSensorChannelInfo* sensor = new MultiSensorChannelInfo();
    memcpy(&sensor->moduleSpec, common, sizeof(sensor->moduleSpec));
    result |= pComm->GetGroupValueIntAt(&sensor->sensorId, i, "sensor_id", kSensorTable, commId, kMultiSensor);
    result |= pComm->GetGroupValueIntAt(&sensor->sensorType, i, "sensor_type", kSensorTable, commId, kMultiSensor);
    // A row names only the keys in which its sensor differs, seldom the
    // version whose read is the module document reader's result: so the
    // overlay's result is no failure of the answer.
    OnGetModuleSpec(commId, &sensor->moduleSpec, kSensorTable, i, 0, kMultiSensor);
    if (sensors->Append(sensor) != 0) {
      delete sensor;
      result = QZWCOMMHLIPC_ERR;
    }
  }
  return result != 0 ? QZWCOMMHLIPC_ERR : 0;
}
