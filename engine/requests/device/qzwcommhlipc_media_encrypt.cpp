// The device's media encryption switch. A device reached by its alternate
// id keeps the switch in its media server; the others in "cet".
#include "engine/comm/qzwcomm.h"
#include "engine/requests/device_request_table.h"
#include "engine/requests/qzwcommhlipc.h"

namespace {

// Values are paired with fields by position, so the values array in SetMediaEncrypt must keep this
// order and length.
const DevRequestField kEnabledField[] = {{"enabled", DEV_FIELD_INT}};
// The field spec is written out, so SendTableRequest sends it as it stands and builds none.
// DEV_REQ_CHECKED makes a refused value end the request before anything is sent.
const DevRequestSpec kCetSpec = {"SetMediaEncrypt",
                                 QZWCOMM_METHOD_SET,
                                 "cet",
                                 "media_encrypt",
                                 "media_encrypt ( enabled )",
                                 QZWCOMMHLIPC_LONG_TIMEOUT_MS,
                                 DEV_FIELDS(kEnabledField),
                                 DEV_REQ_CHECKED};
// Differs from kCetSpec in the module, under which the value is both stored and sent, and in the
// flag that asks for the alternate device id.
const DevRequestSpec kMediaServerSpec = {"SetMediaEncrypt",
                                         QZWCOMM_METHOD_SET,
                                         "media_server",
                                         "media_encrypt",
                                         "media_encrypt ( enabled )",
                                         QZWCOMMHLIPC_LONG_TIMEOUT_MS,
                                         DEV_FIELDS(kEnabledField),
                                         DEV_REQ_CHECKED | DEV_REQ_ALT_DEVICE_ID};

}  // namespace

int QZWCOMMHLIPC::SetMediaEncrypt(int enabled, RecordQueue* replyQueue, DeviceRoute route) {
  // Any nonzero argument becomes 1, so 5 is sent as 1. Zero still counts as a given value, so
  // switching off is sent too.
  DevFieldValue values[] = {DevNumber(enabled != 0 ? 1 : 0)};
  return SendTableRequest(GetAltVmsDeviceId() >= 1 ? kMediaServerSpec : kCetSpec, values, replyQueue, route);
}
