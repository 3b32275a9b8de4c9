// Fuzz target: what a camera or recorder answers to the picture, stream and
// overlay reads, parsed as the readers parse it: the OSD (font, date, week
// and the label texts), the privacy cover with its rectangles as decimal
// texts, the regions of interest, the stream configuration with its
// resolution pairs and rate limits, the stream pair, and a recorder
// channel's stream limits with its numbered resolution list (each entry a
// JSON object text of its own). Every record sits
// between guard bytes that must stay untouched, every text lands terminated
// in its field, and every list stays within the record's room.
//
// Input: one byte choosing the read (and its channel form), then the reply
// text.
// orvex-fuzz-libs: orvex_requests
// orvex-fuzz-options: -max_len=8192
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"
#include "tests/fuzz/fuzz_comm.h"
#include "tests/fuzz/fuzz_device_rig.h"
#include "tests/fuzz/fuzz_guarded.h"
#include "tests/fuzz/fuzz_input.h"
#include "vms-libs/util/record_queue.h"

namespace {

fuzz::RequestRig<QZWCOMMHLIPC>* g_rig = nullptr;


}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  g_rig = fuzz::StartDeviceRig();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 32768) return 0;
  fuzz::Input in(data, size);
  const uint32_t kind = in.Below(12);
  const std::string reply = fuzz::Text(in.Rest());

  QZWCOMMHLIPC* device = g_rig->request;
  QZWCOMMUNICATION* engine = device->GetComm();
  RecordQueue* q = &g_rig->q.out;
  // Even kinds a camera on channel 1, odd ones channel 2 of a recorder.
  const bool recorder = (kind & 1) != 0;
  const DeviceRoute route = DeviceRouteOf(DEVICE_ROUTE_DIRECT, recorder ? 2 : 1, recorder ? 1 : 0);
  const int firstId = QZWCOMMUNICATION::GenCommID();
  int commId = -1;
  switch (kind / 2) {
    case 0: {
      commId = device->GetVideoOSD(recorder ? 0 : 1, 1, q, route, nullptr);
      fuzz::ParseAsReply(engine, commId, reply);
      fuzz::GuardedRecord<VideoOSDInfo> osd;
      device->OnGetVideoOSD(commId, &osd.record, recorder ? 0 : 1, 1, IMAGE_OSD_LABELS + 2);
      osd.Check();
      for (const char* text : osd.record.labelTexts)
        if (memchr(text, '\0', IMAGE_OSD_LABEL_TEXT_SIZE) == nullptr) abort();
      if (osd.record.displayFlagT > 1 || osd.record.displayFlagB > 1) abort();
      break;
    }
    case 1: {
      commId = device->GetCoverRegions(q, route);
      fuzz::ParseAsReply(engine, commId, reply);
      fuzz::GuardedRecord<CoverRegionInfo> cover;
      device->OnGetCoverRegions(commId, &cover.record, route);
      cover.Check();
      if (cover.record.count < 0) abort();
      break;
    }
    case 2: {
      commId = device->GetROIRegions(q, route);
      fuzz::ParseAsReply(engine, commId, reply);
      fuzz::GuardedRecord<ROIRegionInfo> main, minor;
      device->OnGetROIRegions(commId, &main.record, &minor.record);
      main.Check();
      minor.Check();
      if (main.record.regionCount < 0 || minor.record.regionCount < 0) abort();
      break;
    }
    case 3: {
      commId = device->GetVideoConf(q, route, nullptr);
      fuzz::ParseAsReply(engine, commId, reply);
      fuzz::GuardedRecord<VideoCapabilityInfo> conf;
      device->OnGetVideoConf(commId, &conf.record, recorder ? 1 : 0, route);
      conf.Check();
      for (const char* text : conf.record.resolutions)
        if (memchr(text, '\0', IMAGE_STREAM_TEXT_SIZE) == nullptr) abort();
      break;
    }
    case 5: {
      commId = device->GetVideoCapability(1, q, route);
      fuzz::ParseAsReply(engine, commId, reply);
      fuzz::GuardedRecord<VideoCapabilityInfo> caps;
      device->OnGetVideoCapability(commId, &caps.record, recorder ? 1 : 0, 1);
      caps.Check();
      for (const char* text : caps.record.resolutions)
        if (memchr(text, '\0', IMAGE_STREAM_TEXT_SIZE) == nullptr) abort();
      break;
    }
    default: {
      commId = device->GetVideoStreams(q, route, nullptr);
      fuzz::ParseAsReply(engine, commId, reply);
      fuzz::GuardedRecord<VideoStreamInfo> main, minor;
      device->OnGetVideoStreamPair(commId, &main.record, &minor.record, route);
      main.Check();
      minor.Check();
      for (const VideoStreamInfo* s : {&main.record, &minor.record}) {
        if (memchr(s->resolution, '\0', sizeof(s->resolution)) == nullptr) abort();
        if (memchr(s->bitrateType, '\0', sizeof(s->bitrateType)) == nullptr) abort();
        if (s->codec != 0 && s->codec != 1 && s->codec != 2) abort();
      }
      break;
    }
  }

  // Nothing of this input stays: its values and its messages.
  g_rig->q.Forget(engine, firstId);
  return 0;
}
