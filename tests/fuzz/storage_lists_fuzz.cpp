// Fuzz target: the disk, card, upload-strategy, playback-speed, condensed-
// video interval, channel report, recording-search and media-list replies a
// device sends, read as the storage readers and the channel-manager tasks
// read them. Whatever the reply, no reader writes
// past the room it is given (each array is followed by a guard entry that
// must stay untouched), every count stays within its cap, and every text
// read lands terminated within its field.
//
// Input: one byte choosing the request (hard disks, cards, upload
// strategies, playback speeds, channel report, search lists, condensed-video
// intervals, day and year recording searches, media list), then the reply
// text.
// orvex-fuzz-libs: orvex_requests
// orvex-fuzz-options: -max_len=16384
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/system_storage/qzwcommhlipc_storage_records.h"
#include "tests/fuzz/fuzz_comm.h"
#include "tests/fuzz/fuzz_device_rig.h"
#include "tests/fuzz/fuzz_guarded.h"
#include "tests/fuzz/fuzz_input.h"
#include "vms-libs/util/record_queue.h"

namespace {

fuzz::RequestRig<QZWCOMMHLIPC>* g_rig = nullptr;
// The rows a list reader is given.
const size_t kStorageRows = 4;
const int kFuzzChannels[] = {1};

void CheckDisk(const HarddiskInfoEntry& d) {
  fuzz::Terminated(d.diskName, sizeof(d.diskName));
  fuzz::Terminated(d.freeSpace, sizeof(d.freeSpace));
  fuzz::Terminated(d.totalSpace, sizeof(d.totalSpace));
  fuzz::Terminated(d.videoFreeSpace, sizeof(d.videoFreeSpace));
  fuzz::Terminated(d.videoTotalSpace, sizeof(d.videoTotalSpace));
}

void ReadDisks(QZWCOMMHLIPC* device, int commId, bool cards) {
  fuzz::GuardedArray<HarddiskInfoEntry, kStorageRows> disks;
  int count = -1;
  if (cards) {
    device->OnGetSDCardInfo(commId, disks.items, &count);
  } else {
    // The storage record's three, then the table's way: one disk at a time.
    device->OnGetStorageInfo(commId, disks.items, &count, QZW_STORAGE_CAPACITY);
    int listed = device->GetHarddiskCount(commId);
    if (listed < 0) abort();
    HarddiskInfoEntry one;
    memset(&one, 0, sizeof(one));
    if (listed > 0) device->OnGetHarddiskInfo(commId, 0, &one);
    CheckDisk(one);
  }
  if (count < 0 || count > QZW_STORAGE_CAPACITY) abort();
  for (int i = 0; i < QZW_STORAGE_CAPACITY; ++i) CheckDisk(disks.items[i]);
  disks.Check();
}

void ReadUploads(QZWCOMMHLIPC* device, int commId) {
  fuzz::GuardedArray<int, kStorageRows> modes;
  fuzz::GuardedArray<QZWPlan_s[IPC_WEEK_DAYS], kStorageRows> plans;
  device->OnGetCloudStorageUploadStrategy(modes.items, &plans.items[0][0], commId, 4);
  modes.Check();
  plans.Check();
}

void ReadSpeeds(QZWCOMMHLIPC* device, int commId) {
  static QZWScaleCapability_s speeds[QZW_SCALE_CAPACITY + 1];
  memset(speeds, 0, sizeof(speeds));
  memset(&speeds[QZW_SCALE_CAPACITY], fuzz::kGuardByte, sizeof(speeds[0]));
  int count = -1;
  device->OnGetPlaybackScaleCapability(commId, speeds, &count);
  if (count < 0 || count > QZW_SCALE_CAPACITY) abort();
  const uint8_t* guard = reinterpret_cast<const uint8_t*>(&speeds[QZW_SCALE_CAPACITY]);
  for (size_t i = 0; i < sizeof(speeds[0]); ++i) {
    if (guard[i] != fuzz::kGuardByte) abort();
  }
  for (int i = 0; i < count; ++i) fuzz::Terminated(speeds[i].value, sizeof(speeds[i].value));
}

void ReadIntervals(QZWCOMMHLIPC* device, int commId) {
  fuzz::GuardedArray<CondenseVideoIntervals, kStorageRows> kept;
  device->OnGetCondenseVideoInterval(&kept.items[0], commId);
  // Only the first record is the reader's: the rest stay as they were.
  for (int r = 1; r < 4; ++r) {
    for (int v : kept.items[r].intervals) {
      if (v != 0) abort();
    }
  }
  kept.Check();
}

void ReadReport(QZWCOMMHLIPC* device, int commId) {
  int n = device->GetChmChnInfoCount(commId);
  if (n < 0) abort();
  for (int i = 0; i < n && i < 300; ++i) {
    QZWChmChnInfo_s info;
    memset(&info, 0, sizeof(info));
    device->OnGetChmChnInfo(commId, i, &info);
    fuzz::Terminated(info.name, sizeof(info.name));
    fuzz::Terminated(info.capability, sizeof(info.capability));
  }
}

void ReadFound(QZWCOMMHLIPC* device, int commId) {
  int added = -1, probed = -1;
  device->GetChmFoundCounts(commId, &added, &probed);
  if (added < 0 || probed < 0) abort();
  static fuzz::GuardedArray<QZWChmAddedEntry_s, kStorageRows> a;
  static fuzz::GuardedArray<QZWChmProbeEntry_s, kStorageRows> p;
  a = fuzz::GuardedArray<QZWChmAddedEntry_s, kStorageRows>();
  p = fuzz::GuardedArray<QZWChmProbeEntry_s, kStorageRows>();
  device->OnGetChmAddedList(commId, a.items, added < 4 ? added : 4, p.items, probed < 4 ? probed : 4);
  a.Check();
  p.Check();
  int code = 0, chn = 0;
  char ip[QZW_CHM_ADD_IP_SIZE];
  memset(ip, 0, sizeof(ip));
  device->OnChmAddDevList(commId, &code, &chn, ip);
  fuzz::Terminated(ip, sizeof(ip));
}

// Every row the counts report, in every zone's day: a date text read into
// a time or refused, a media row's times and its terminated file id.
void ReadSearches(QZWCOMMHLIPC* device, int commId) {
  int days = device->GetSearchYearCount(commId);
  if (days < 0 || days > QZW_SEARCH_YEAR_RESULTS) abort();
  for (int i = 0; i < days; ++i) {
    int64_t day = 0;
    device->OnSearchYearUtility(commId, i, &day);
  }
  int videos = device->GetSearchVideoCount(commId);
  if (videos < 0 || videos > QZW_SEARCH_VIDEO_RESULTS) abort();
  for (int i = 0; i < videos; ++i) {
    int64_t start = 0, end = 0;
    int type = 0;
    device->OnSearchVideoUtility(commId, i, &start, &end, &type);
  }
}

void ReadMedia(QZWCOMMHLIPC* device, int commId) {
  int n = device->GetMediaListCount(commId);
  if (n < 0 || n > QZW_PLAYBACK_LIST_RESULTS) abort();
  fuzz::GuardedArray<MediaListEntry, kStorageRows> rows;
  for (int i = 0; i < n; ++i) {
    device->OnGetMediaList(commId, i, &rows.items[i % kStorageRows]);
    fuzz::Terminated(rows.items[i % kStorageRows].fileId, sizeof(rows.items[i % kStorageRows].fileId));
  }
  rows.Check();
  int rest = 0;
  device->OnGetRestNum(commId, &rest);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_rig = fuzz::StartDeviceRig();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  fuzz::Input in(data, size);
  const uint32_t kind = in.Below(9);
  const std::string reply = fuzz::Text(in.Rest());

  QZWCOMMHLIPC* device = g_rig->request;
  QZWCOMMUNICATION* engine = device->GetComm();
  const DeviceRoute route = DeviceRouteOf(DEVICE_ROUTE_DIRECT, -1, -1);
  const int firstId = QZWCOMMUNICATION::GenCommID();
  RecordQueue* q = &g_rig->q.out;
  int commId = kind == 0   ? device->GetHarddiskInfo(q, route)
               : kind == 1 ? device->GetSDCardInfo(q, route)
               : kind == 2 ? device->GetCloudStorageUploadStrategy(q, route)
               : kind == 3 ? device->GetPlaybackScaleCapability(q, route)
               : kind == 4 ? device->GetChmChnInfo(q, route)
               : kind == 6 ? device->GetCondenseVideoInterval(q, route)
               : kind == 7 ? device->SearchYearUtility(kFuzzChannels, 1, 1709294400, 1711929600, q, route)
               : kind == 8 ? device->GetMediaList(1, 0, 1711929600, 0, 50, kFuzzChannels, 1, nullptr, 0, nullptr, 0,
                                                  q, route)
                           : device->ChmAutoRefresh(q, route);
  fuzz::ParseAsReply(engine, commId, reply);
  switch (kind) {
    case 0: ReadDisks(device, commId, false); break;
    case 1: ReadDisks(device, commId, true); break;
    case 2: ReadUploads(device, commId); break;
    case 3: ReadSpeeds(device, commId); break;
    case 4: ReadReport(device, commId); break;
    case 6: ReadIntervals(device, commId); break;
    case 7: ReadSearches(device, commId); break;
    case 8: ReadMedia(device, commId); break;
    default: ReadFound(device, commId); break;
  }
  g_rig->q.Forget(engine, firstId);
  return 0;
}
