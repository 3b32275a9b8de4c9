// The system module's own information: its basic information (a recorder
// tells there how many channels it has) and the event information of the
// device's utilities.
#include "engine/comm/qzwcomm.h"
#include "engine/requests/device_request_rows.h"
#include "engine/requests/device_request_table.h"
#include "engine/requests/qzwcommhlipc.h"

namespace {

const char kSystemModule[] = "system";
const char kBasicInfoGroup[] = "basic_info";

const DevRequestSpec kSystemBasicInfoSpec = {"GetSystemBasicInfo", QZWCOMM_METHOD_GET, kSystemModule, nullptr,
                                             kBasicInfoGroup, devreq::kShort, DEV_NO_FIELDS, DEV_REQ_CHECKED};
const DevRequestSpec kEventInfoUtilitySpec = {"GetEventInfoUtility", QZWCOMM_METHOD_GET, kSystemModule, nullptr,
                                              "event_info_utility", devreq::kShort, DEV_NO_FIELDS, DEV_REQ_CHECKED};

}  // namespace

int QZWCOMMHLIPC::GetSystemBasicInfo(int enabled, RecordQueue* replyQueue, DeviceRoute route) {
  if (enabled == 0) return QZWCOMMHLIPC_ERR;
  return SendTableRequest(kSystemBasicInfoSpec, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::OnGetChanAmount(int commId, int* amount) {
  if (amount == nullptr) return QZWCOMMHLIPC_ERR;
  if (pComm == nullptr) return 0;
  // A device that does not tell leaves the caller's value.
  pComm->GetGroupValueInt(amount, "chan_amount", kBasicInfoGroup, commId, kSystemModule);
  return 0;
}

int QZWCOMMHLIPC::GetEventInfoUtility(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kEventInfoUtilitySpec, nullptr, replyQueue, route);
}
