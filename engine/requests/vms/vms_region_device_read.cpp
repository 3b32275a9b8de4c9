// One device object of the VMS device detail replies into a cloud device
// record: the plain values as a table of fields, then the capability
// sections, the device manager's address and the device's login.
#include "engine/requests/vms/vms_region_device_read.h"

#include <stddef.h>
#include <string.h>

#include <cjson/cJSON.h>

#include "engine/requests/vms/vms_capability_sections.h"
#include "engine/requests/vms/vms_reply_read.h"

namespace {

// The values every device of both replies carries, in reading order.
const VmsField kDeviceFields[] = {
    VMS_FIELD(QZWRegionDevice_s, id, VMS_FIELD_INT64),
    VMS_FIELD(QZWRegionDevice_s, devId, VMS_FIELD_TEXT),
    VMS_FIELD(QZWRegionDevice_s, channel, VMS_FIELD_INT),
    VMS_FIELD(QZWRegionDevice_s, channelName, VMS_FIELD_TEXT),
    VMS_FIELD(QZWRegionDevice_s, deviceModel, VMS_FIELD_TEXT),
    VMS_FIELD(QZWRegionDevice_s, deviceType, VMS_FIELD_TEXT),
    VMS_FIELD(QZWRegionDevice_s, firmwareVersion, VMS_FIELD_TEXT),
    VMS_FIELD(QZWRegionDevice_s, hardwareVersion, VMS_FIELD_TEXT),
    VMS_FIELD(QZWRegionDevice_s, macAddress, VMS_FIELD_TEXT),
    VMS_FIELD(QZWRegionDevice_s, onlineStatus, VMS_FIELD_TEXT),
    VMS_FIELD(QZWRegionDevice_s, username, VMS_FIELD_TEXT),
    VMS_FIELD(QZWRegionDevice_s, success, VMS_FIELD_INT),
    VMS_FIELD(QZWRegionDevice_s, siteUtc, VMS_FIELD_TEXT),
    VMS_FIELD(QZWRegionDevice_s, packageStatus, VMS_FIELD_INT),
};

// What only a channel of a recorder has read.
const VmsField kChannelFields[] = {
    VMS_FIELD(QZWRegionDevice_s, parentSiteId, VMS_FIELD_INT64),
    VMS_FIELD(QZWRegionDevice_s, parentOnlineStatus, VMS_FIELD_TEXT),
};


const VmsField kDeviceManagerFields[] = {
    VMS_FIELD(QZWRelayServer_s, url, VMS_FIELD_TEXT),
    VMS_FIELD(QZWRelayServer_s, port, VMS_FIELD_INT),
    VMS_FIELD(QZWRelayServer_s, ssl, VMS_FIELD_INT),
    VMS_FIELD(QZWRelayServer_s, deviceUrl, VMS_FIELD_INT),
};

#define COUNT(fields) (sizeof(fields) / sizeof(fields[0]))

// The name the user gave the device wins; the server's own name stands
// in when there is none.
void ReadDeviceName(const cJSON* object, QZWRegionDevice_s* device) {
  VmsCopyJsonText(device->deviceName, sizeof(device->deviceName), object, "newDeviceName");
  if (device->deviceName[0] == '\0') {
    VmsCopyJsonText(device->deviceName, sizeof(device->deviceName), object, "deviceName");
  }
}

}  // namespace

int VmsReadRegionDevice(const cJSON* object, VmsDetailForm form, QZWRegionDevice_s* device) {
  if (device == nullptr) return -1;
  QZWRegionDeviceInit(device);
  device->parentId = -1;
  if (form == VMS_DETAIL_ONE_DEVICE) device->id = -1;
  if (!cJSON_IsObject(object)) return form == VMS_DETAIL_ONE_DEVICE ? -1 : 0;
  device->parentId = VmsJsonInt64(object, "parentId", -1);
  bool recorderChannel = device->parentId > 0;
  if (recorderChannel) VmsReadJsonFields(object, kChannelFields, COUNT(kChannelFields), device);
  VmsReadJsonFields(object, kDeviceFields, COUNT(kDeviceFields), device);
  ReadDeviceName(object, device);
  if (form == VMS_DETAIL_PAGE_ELEMENT) {
    uint64_t word = (uint64_t)VmsJsonInt64(object, "capability", 0);
    device->capability = (int32_t)(uint32_t)(word & 0xffffffffu);
  }
  VmsReadDeviceSections(object, recorderChannel, device);
  VmsReadJsonFields(object, kDeviceManagerFields, COUNT(kDeviceManagerFields), &device->deviceManager);
  // A missing password is an empty one (the record starts so).
  VmsCopyJsonText(device->password, sizeof(device->password), object, "password");
  if (form != VMS_DETAIL_ONE_DEVICE) return 0;
  const cJSON* site = cJSON_GetObjectItemCaseSensitive(object, "siteId");
  if (!cJSON_IsNumber(site)) return -1;
  device->siteId = VmsJsonInt64(object, "siteId", 0);
  return 0;
}
