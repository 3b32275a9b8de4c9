// An IoT hub's sub-device, and the clients connected to the device: their
// number and a page of them.
#include "engine/comm/qzwcomm.h"

#include <stddef.h>

#include "engine/requests/device_request_rows.h"
#include "engine/requests/device_request_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/system_storage/qzwcommhlipc_system_records.h"

namespace {

// Asks for a hub sub-device's texts, the number of connected clients or a page of them, and copies
// the first two answers out to the caller. Each request pairs a constant table row with a local
// array of values and hands both to SendTableRequest. The OnGet readers later take their values
// from pComm by comm id, so they have something to read only once the matching answer has arrived.
const char kIotModule[] = "iot_control";
const char kClientModule[] = "client_info";
using devreq::kLong;

// The get names its section by the value of "name", not by a section list.
const DevRequestField kIotNameField[] = {{"name", DEV_FIELD_TEXT}};
const DevRequestSpec kIotGet = {"GetIotDeviceInfo",        QZWCOMM_METHOD_GET, kIotModule, nullptr, "name", kLong,
                                DEV_FIELDS(kIotNameField), DEV_REQ_CHECKED};
const DevRequestField kClientNumField[] = {{"get_client_num", DEV_FIELD_TEXT}};
const DevRequestSpec kClientNum = {
    "GetClientNum", QZWCOMM_METHOD_DO,           kClientModule,  nullptr, "get_client_num",
    kLong,          DEV_FIELDS(kClientNumField), DEV_REQ_CHECKED};
const DevRequestField kClientPageFields[] = {{"max_num", DEV_FIELD_INT}, {"start_index", DEV_FIELD_INT}};
const DevRequestSpec kClientPage = {
    "GetClientInfo", QZWCOMM_METHOD_DO, kClientModule, "get_client", nullptr, kLong, DEV_FIELDS(kClientPageFields),
    DEV_REQ_CHECKED};

}  // namespace

int QZWCOMMHLIPC::GetIotDeviceInfo(RecordQueue* replyQueue, DeviceRoute route) {
  // The value is the section name that OnGetIotDeviceInfo reads from, so the two strings must stay
  // the same.
  DevFieldValue v[] = {DevText("iot_device_info")};
  return SendTableRequest(kIotGet, v, replyQueue, route);
}

// A null output skips that text; the others must each have room for QZW_IOT_TEXT_SIZE bytes.
int QZWCOMMHLIPC::OnGetIotDeviceInfo(int commId, char* type, char* uuid, char* alias, char* deviceModel,
                                     char* swVersion, char* hwVersion, char* qrCode) {
  if (pComm == nullptr) return QZWCOMMHLIPC_ERR;
  struct Wanted {
    const char* key;
    char* out;
  };
  const Wanted wanted[] = {{"type", type},           {"uuid", uuid},           {"alias", alias},
                           {"device_model", deviceModel}, {"sw_version", swVersion}, {"hw_version", hwVersion},
                           {"qr_code", qrCode}};
  // Results are OR-ed, so 0 means that each wanted text was read, while a nonzero value may mix
  // several codes and tells only that something failed.
  int r = 0;
  for (const Wanted& w : wanted) {
    if (w.out != nullptr)
      r |= DevReadText(pComm, commId, kIotModule, w.key, "iot_device_info", -1, w.out, QZW_IOT_TEXT_SIZE);
  }
  return r;
}

int QZWCOMMHLIPC::GetClientNum(RecordQueue* replyQueue, DeviceRoute route) {
  DevFieldValue v[] = {DevText("null")};
  return SendTableRequest(kClientNum, v, replyQueue, route);
}

int QZWCOMMHLIPC::OnGetClientNum(int commId, int* count) {
  if (count == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  return pComm->GetValueInt(count, "client_num", commId, kClientModule);
}

int QZWCOMMHLIPC::GetClientInfo(int maxNum, int startIndex, RecordQueue* replyQueue, DeviceRoute route) {
  // Values carry no names and must follow the order of kClientPageFields. Index 0 is sent as a
  // number; a negative one is passed as DevNone() instead.
  DevFieldValue v[] = {DevNumber(maxNum), startIndex >= 0 ? DevNumber(startIndex) : DevNone()};
  return SendTableRequest(kClientPage, v, replyQueue, route);
}
