// The condensed-video and playback-control requests of the storage family:
// which intervals a camera's condensed video offers, and the pause and
// resume of a playback stream.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <string.h>

#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/system_storage/qzwcommhlipc_storage_records.h"
#include "engine/requests/system_storage/storage_request_table.h"

int QZWCOMMHLIPC::GetCondenseVideoInterval(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kCondenseIntervalSpec, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::OnGetCondenseVideoInterval(CondenseVideoIntervals* out, int commId) {
  if (out == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  int n = pComm->GetGroupValueCount("interval", "condense_video", commId, kDownloadCapabilityModule);
  // More values than the record holds: the first ones, never past it.
  if (n > QZW_CONDENSE_INTERVALS) n = QZW_CONDENSE_INTERVALS;
  int result = 0;
  for (int i = 0; i < n; ++i) {
    result |= pComm->GetGroupValueIntAt(&out->intervals[i], i, "interval", "condense_video", commId,
                                        kDownloadCapabilityModule);
  }
  return result;
}

int QZWCOMMHLIPC::PlaybackSuspend(int suspend, const char* id, RecordQueue* replyQueue, DeviceRoute route) {
  if (suspend < 0 || id == nullptr) return QZWCOMMHLIPC_ERR;
  // The device takes the switch as a text.
  char text[12];
  snprintf(text, sizeof(text), "%d", suspend);
  DevFieldValue values[] = {DevText(text), DevText(id)};
  return SendTableRequest(kPlaybackSuspendSpec, values, replyQueue, route);
}
