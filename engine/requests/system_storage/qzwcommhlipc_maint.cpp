// The rows of a connected-clients page and the port a device streams on.
// The page's request and the client count are built in
// qzwcommhlipc_system_clients.cpp; the service ports in
// qzwcommhlipc_network_ports.cpp.
#include "engine/comm/qzwcomm.h"

#include <stddef.h>

#include "engine/device/ipc_device_records.h"
#include "engine/requests/device_request_rows.h"
#include "engine/requests/device_request_table.h"
#include "engine/requests/qzwcommhlipc.h"

namespace {

using devreq::kShort;

const char kMaintClientModule[] = "client_info";
const char kClientRow[] = "client";

const DevReplyField kClientFields[] = {
    DEV_REPLY_INT("connect_type", kClientRow, QZWCLIENTCONNECTIONINFO_s, connectType),
    DEV_REPLY_TEXT("ip", kClientRow, QZWCLIENTCONNECTIONINFO_s, ip),
    DEV_REPLY_TEXT("model", kClientRow, QZWCLIENTCONNECTIONINFO_s, model),
};

// Where a kind's video port lives: module and section.
struct VideoPortPlace {
  const char* module;
  const char* section;
};

// rtspFlag wins over the kind; null module: a kind without a video port.
VideoPortPlace VideoPortOf(int kind, int rtspFlag) {
  if (rtspFlag != 0) return {"cet", "rtsp"};
  if (kind == 0) return {"cet", "vhttpd"};
  if (kind == 1) return {"media_server", "main"};
  return {nullptr, nullptr};
}

}  // namespace

int QZWCOMMHLIPC::OnGetClientInfoCount(int commId, int* count) {
  if (count == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  // Every row carries its address; a row without one is no client.
  *count = pComm->GetGroupValueCount("ip", kClientRow, commId, kMaintClientModule);
  return 0;
}

int QZWCOMMHLIPC::OnGetClientInfo(int commId, int count, QZWCLIENTCONNECTIONINFO_s* entries) {
  if (entries == nullptr || pComm == nullptr || count < 0) return QZWCOMMHLIPC_ERR;
  int r = 0;
  for (int i = 0; i < count; ++i)
    r |= DevReadReply(pComm, commId, kMaintClientModule, kClientFields,
                      sizeof(kClientFields) / sizeof(kClientFields[0]), &entries[i], i);
  return r;
}

int QZWCOMMHLIPC::GetVideoPort(int kind, int rtspFlag, const QZWShareEntry_s* shareList, int shareCount,
                               int* outPassthroughId, RecordQueue* replyQueue, DeviceRoute route) {
  VideoPortPlace place = VideoPortOf(kind, rtspFlag);
  if (place.module == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  return SendDeviceRequest(
      QZWCOMM_METHOD_GET, place.section, kShort, place.module, replyQueue, -1, route,
      DevSendOptions().Shares(shareList, shareList != nullptr ? shareCount : 0).Passthrough(outPassthroughId));
}

int QZWCOMMHLIPC::OnGetVideoPort(int commId, int kind, int rtspFlag, int* port) {
  VideoPortPlace place = VideoPortOf(kind, rtspFlag);
  if (port == nullptr || place.module == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  return pComm->GetGroupValueInt(port, "port", place.section, commId, place.module);
}
