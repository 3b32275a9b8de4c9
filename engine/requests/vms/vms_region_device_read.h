// The reader of one device object of the VMS device detail replies: its
// plain values, its capability sections, the device manager's address and
// its login. The request class's detail readers (OnGetDeviceByDeviceId,
// OnGetDevicePage) call it per device; the device conversion may call it
// on any object of the same shape.
#pragma once
#include <stdint.h>

#include "engine/requests/vms/vms_region_device.h"

struct cJSON;

// Which reply the object comes from: they differ in the default of a
// missing id, in "siteId" (one device only) and "capability" (page only).
enum VmsDetailForm : int32_t { VMS_DETAIL_ONE_DEVICE = 0, VMS_DETAIL_PAGE_ELEMENT = 1 };

// Fills device (made fresh first: QZWRegionDeviceInit) from object; a null
// or non-object object leaves the fresh record with its defaults. Returns
// 0, or -1 for the one-device form when "siteId" is missing (siteId then 0).
int VmsReadRegionDevice(const cJSON* object, VmsDetailForm form, QZWRegionDevice_s* device);
