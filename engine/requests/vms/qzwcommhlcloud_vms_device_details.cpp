// The readers of the VMS device detail replies: one device by its id
// ("getDeviceDetails", its record in "result") and one page of a site's
// devices ("getIpcPage", the records in "content", the page in "page").
// The core keeps each reply's records whole as JSON text; the device
// reader walks them. No line here logs a device's login.
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/vms/vms_region_device_read.h"
#include "engine/requests/vms/vms_reply_read.h"
#include "vms-libs/util/qzwlog.h"

namespace {

constexpr char kDeviceDetailsComm[] = "getDeviceDetails";
constexpr char kDevicePageComm[] = "getIpcPage";

}  // namespace

void QZWRegionDeviceInit(QZWRegionDevice_s* device) {
  if (device == nullptr) return;
  memset(device, 0, sizeof(*device));
  device->packageStatus = -1;
}

void QZWRegionDeviceWipe(QZWRegionDevice_s* device) {
  if (device == nullptr) return;
  volatile char* p = device->username;
  for (size_t i = 0; i < sizeof(device->username); ++i) p[i] = 0;
  p = device->password;
  for (size_t i = 0; i < sizeof(device->password); ++i) p[i] = 0;
}

int QZWCOMMHLCLOUD::OnGetDeviceByDeviceId(int commId, QZArrayList<QZWRegionDevice_s>* devices) {
  if (devices == nullptr) return -1;
  std::string text;
  int read = pComm != nullptr ? pComm->GetValueString(&text, kVmsResult, commId, kDeviceDetailsComm) : -1;
  cJSON* root = read == 0 ? cJSON_Parse(text.c_str()) : nullptr;
  QZWRegionDevice_s device;
  // The record is appended whatever the reply held: with its defaults when
  // nothing was read.
  int r = VmsReadRegionDevice(root, VMS_DETAIL_ONE_DEVICE, &device);
  cJSON_Delete(root);
  int kept = devices->AppendCopy(device);
  QZWRegionDeviceWipe(&device);
  if (kept != 0) return -1;
  if (r != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "******** Device %lld of the device details reply has no site ********\n",
           (long long)devices->Get(devices->Count() - 1)->id);
  }
  return r;
}

int QZWCOMMHLCLOUD::OnGetDevicePage(int commId, QZArrayList<QZWRegionDevice_s>* devices, QZWDevicePageInfo_s* page,
                                    int* count) {
  if (pComm == nullptr || devices == nullptr || page == nullptr || count == nullptr) return -1;
  int pageRead = pComm->GetGroupValueInt(&page->last, "last", "page", commId, kDevicePageComm);
  pageRead |= pComm->GetGroupValueInt(&page->number, "number", "page", commId, kDevicePageComm);
  *count = 0;
  std::string text;
  if (pComm->GetValueString(&text, "content", commId, kDevicePageComm) != 0) return pageRead;
  cJSON* content = cJSON_Parse(text.c_str());
  if (!cJSON_IsArray(content)) {
    cJSON_Delete(content);
    return pageRead;
  }
  *count = cJSON_GetArraySize(content);
  int read = 0;
  QZWRegionDevice_s device;
  for (const cJSON* element = content->child; element != nullptr && read < QZW_REGION_DEVICE_PAGE_READ_MAX;
       element = element->next, ++read) {
    VmsReadRegionDevice(element, VMS_DETAIL_PAGE_ELEMENT, &device);
    if (devices->AppendCopy(device) != 0) break;
  }
  QZWRegionDeviceWipe(&device);
  cJSON_Delete(content);
  if (read < *count) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "******** Device page %d holds %d devices, %d read ********\n", page->number,
           *count, read);
  }
  return read > 0 ? 0 : pageRead;
}
