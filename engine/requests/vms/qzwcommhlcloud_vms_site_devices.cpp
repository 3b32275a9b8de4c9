// The device list of one VMS site: the request of the device kinds asked
// for and the reader of its JSON reply.
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/vms/vms_reply_read.h"
#include "engine/requests/vms/vms_request_table.h"

namespace {

// The status text that marks a device online (exactly so: "online" is not).
constexpr char kOnline[] = "ONLINE";

// A missing id, siteId or parentId becomes -1, while a missing capability or channel becomes 0, so
// a caller can tell an absent id from a real one.
QZWSiteDevice_s ReadSiteDevice(const cJSON* item) {
  QZWSiteDevice_s d;
  memset(&d, 0, sizeof(d));
  d.id = VmsJsonInt64(item, "id", -1);
  VmsCopyJsonText(d.deviceName, sizeof(d.deviceName), item, "deviceName");
  VmsCopyJsonText(d.channelName, sizeof(d.channelName), item, "channelName");
  const cJSON* status = cJSON_GetObjectItemCaseSensitive(item, "onlineStatus");
  // A status that is missing, or is not a JSON text, counts as offline, and the type check keeps
  // strcmp away from a null pointer.
  d.online = cJSON_IsString(status) && status->valuestring != nullptr && strcmp(status->valuestring, kOnline) == 0;
  d.siteId = VmsJsonInt64(item, "siteId", -1);
  d.parentId = VmsJsonInt64(item, "parentId", -1);
  d.capability = VmsJsonInt64(item, "capability", 0);
  d.channel = VmsJsonInt(item, "channel", 0);
  return d;
}

}  // namespace

int QZWCOMMHLCLOUD::GetDeviceInSite(const char* organization, int64_t siteId,
                                    const std::vector<std::string>& deviceTypes, RecordQueue* outQueue) {
  // These pointers borrow the strings of deviceTypes and args.list borrows this array, so both
  // have to stay alive and unchanged until VmsSend returns.
  std::vector<const char*> texts;
  texts.reserve(deviceTypes.size());
  for (const std::string& t : deviceTypes) texts.push_back(t.c_str());
  VmsArgs args = VmsArgsOf(organization);
  args.numbers[0] = siteId;
  args.list = {"deviceTypes", nullptr, static_cast<int32_t>(texts.size()), VMS_VALUE_TEXT, texts.data()};
  return VmsSend(pComm, VMS_REQ_SITE_DEVICES, args, outQueue);
}

// A failed read hands back its own code with the list untouched. A text that does not parse, or
// has no "deviceList" array, gives 0 and adds nothing.
int QZWCOMMHLCLOUD::OnGetDeviceInSite(int commId, QZArrayList<QZWSiteDevice_s>* list) {
  if (pComm == nullptr || list == nullptr) return -1;
  std::string text;
  int read = pComm->GetValueString(&text, kVmsResult, commId, VmsRow(VMS_REQ_SITE_DEVICES).comm);
  if (read != 0) return read;
  cJSON* root = cJSON_Parse(text.c_str());
  const cJSON* devices = root != nullptr ? cJSON_GetObjectItemCaseSensitive(root, "deviceList") : nullptr;
  for (const cJSON* item = cJSON_IsArray(devices) ? devices->child : nullptr; item != nullptr; item = item->next) {
    // Entries that are not objects are skipped. A failed append ends the read with -1, and the
    // devices appended before it stay in the list.
    if (cJSON_IsObject(item) && list->AppendCopy(ReadSiteDevice(item)) != 0) {
      cJSON_Delete(root);
      return -1;
    }
  }
  cJSON_Delete(root);
  return 0;
}
