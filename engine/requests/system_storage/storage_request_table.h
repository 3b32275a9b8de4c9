// The storage, record-plan, playback and channel-manager requests as data:
// the request specs the thin QZWCOMMHLIPC members send and the reply rows
// their parsers read (device_request_table.h walks both).
#pragma once
#include "engine/device/device_route.h"
#include "engine/requests/device_request_table.h"

class QZWCOMMUNICATION;
class QZWCOMMHLIPC;
struct RecordQueue;

// Modules of the family.
extern const char kHarddiskModule[];
extern const char kSDModule[];
extern const char kRecordPlanModule[];
extern const char kPlanAdvanceModule[];
extern const char kCloudStorageModule[];
extern const char kPlaybackModule[];
extern const char kChmModule[];
extern const char kDownloadCapabilityModule[];
extern const char kMediaModule[];

// Requests.
extern const DevRequestSpec kFormatHarddiskSpec;
extern const DevRequestSpec kFormatSDCardSpec;
extern const DevRequestSpec kFormatStatusSpec;
extern const DevRequestSpec kHarddiskInfoSpec;
extern const DevRequestSpec kHarddiskConfigSpec;
extern const DevRequestSpec kSDCardInfoSpec;
extern const DevRequestSpec kSDCardConfigSpec;
extern const DevRequestSpec kHarddiskLoopSpec;
extern const DevRequestSpec kSDCardLoopSpec;
extern const DevRequestSpec kUploadStrategySpec;
extern const DevRequestSpec kPlanAdvanceGetSpec;
extern const DevRequestSpec kPlanAdvanceSetSpec;
extern const DevRequestSpec kCondenseIntervalSpec;
extern const DevRequestSpec kPlaybackSuspendSpec;
extern const DevRequestSpec kScaleCapabilitySpec;
extern const DevRequestSpec kChmAddedDevSpec;
extern const DevRequestSpec kChmChnInfoSpec;
extern const DevRequestSpec kChmPageSpec;
extern const DevRequestSpec kChmAutoRefreshSpec;
extern const DevRequestSpec kChmDiscoverySpec;

// Reply rows: the disk fields every disk must carry (read first, their OR
// is the parser's result), the optional ones, and the others.
extern const DevReplyField kDiskRequiredRow[];
extern const int kDiskRequiredCount;
extern const DevReplyField kDiskOptionalRow[];
extern const int kDiskOptionalCount;
extern const DevReplyField kSDRow[];
extern const int kSDRowCount;
extern const DevReplyField kScaleRow[];
extern const int kScaleRowCount;
// A constant the reader sizes its copy by (the group set to its section).
constexpr int kPlanAdvanceRowCount = 2;
extern const DevReplyField kPlanAdvanceRow[kPlanAdvanceRowCount];  // group set by the caller's section
extern const DevReplyField kChmAddedDevRow[];
extern const int kChmAddedDevRowCount;
extern const DevReplyField kChmChnInfoRow[];
extern const int kChmChnInfoRowCount;
extern const DevReplyField kChmAddedListRow[];
extern const int kChmAddedListRowCount;
extern const DevReplyField kChmProbeListRow[];
extern const int kChmProbeListRowCount;

// The rows of (key, group) in a reply, held to 0..capacity.
int StorageRowCount(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* key, const char* group,
                    int capacity);
// Row instances 0..n-1 into records[0..n-1]; the OR of the reads.
template <typename Record>
int StorageReadRows(QZWCOMMUNICATION* engine, int commId, const char* comm, const DevReplyField* row, int rowCount,
                    Record* records, int n) {
  int result = 0;
  for (int i = 0; records != nullptr && i < n; ++i) {
    result |= DevReadReply(engine, commId, comm, row, rowCount, &records[i], i);
  }
  return result;
}

// Element i of the list (key, group) of module for each of count values;
// the first refusal, or 0.
int StorageSetList(QZWCOMMUNICATION* engine, int commId, const int* values, int count, const char* key,
                   const char* group, const char* module);
// A do of the values stored under commId (its field spec and module), or, when
// result says one was refused, the values dropped and result returned.
// altId: a passthrough names the object's alternate device when it has one.
int StorageSendDo(QZWCOMMHLIPC* ipc, const char* name, int result, const char* module, const char* fieldSpec,
                  int timeout, int commId, RecordQueue* replyQueue, DeviceRoute route, int* outPassthroughId,
                  int altId);
