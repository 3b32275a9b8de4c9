// Fuzz target: what a camera answers to the stream capability, OSD
// capability, fish-eye capability, image capability and multi-sensor
// capability reads, parsed as the capability readers parse it: lists of
// texts counted, each item cut to its field and the numbers converted, at
// most the record's room of items a list, the night-vision and linkage
// names turned to their bits. Every record sits between guard bytes that
// must stay untouched, every text lands terminated in its field, every
// count stays within its list, the lamp flags are 0 or 1 and no unknown bit
// reaches the night-vision modes or the linkage kinds; each sensor row's
// module document keeps its lists within their slots.
//
// Input: one byte choosing the read (and the stream or channel form), then
// the reply text.
// orvex-fuzz-libs: orvex_requests
// orvex-fuzz-options: -max_len=8192
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/device/module_spec_info.h"
#include "engine/requests/audio_image/qzwcommhlipc_imgset_records.h"
#include "tests/fuzz/fuzz_comm.h"
#include "tests/fuzz/fuzz_device_rig.h"
#include "tests/fuzz/fuzz_guarded.h"
#include "tests/fuzz/fuzz_input.h"
#include "vms-libs/util/record_queue.h"

namespace {

fuzz::RequestRig<QZWCOMMHLIPC>* g_caps_rig = nullptr;


struct CapsFishEyeValues {
  int32_t v[FISH_EYE_SOURCE_VALUES];
};

void CheckCount(int32_t count, int32_t room) {
  if (count < 0 || count > room) abort();
}

template <size_t N, size_t M>
void CheckTexts(const char (&texts)[N][M]) {
  for (const char* text : texts)
    if (memchr(text, '\0', M) == nullptr) abort();
}

void CheckSpec(const ModuleSpecInfo& spec) {
  for (int32_t count : {spec.streaming_count, spec.relay_count, spec.p2p_count, spec.exstreams_count}) {
    CheckCount(count, MODULE_SPEC_VERSION_SLOTS);
  }
  CheckTexts(spec.p2p_support_versions);
  if (memchr(spec.app_version, '\0', sizeof(spec.app_version)) == nullptr) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  g_caps_rig = fuzz::StartDeviceRig();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 32768) return 0;
  fuzz::Input in(data, size);
  const uint32_t kind = in.Below(14);
  const std::string reply = fuzz::Text(in.Rest());

  QZWCOMMHLIPC* device = g_caps_rig->request;
  QZWCOMMUNICATION* engine = device->GetComm();
  RecordQueue* q = &g_caps_rig->q.out;
  // Odd kinds the sections of a multi-sensor camera's channel 2.
  const DeviceRoute route = DeviceRouteOf(DEVICE_ROUTE_DIRECT, (kind & 1) != 0 ? 2 : 1, 0);
  const int firstId = QZWCOMMUNICATION::GenCommID();
  if (kind / 2 < 3) {
    const int commId = device->GetVideoStreamCapability(q, route);
    fuzz::ParseAsReply(engine, commId, reply);
    fuzz::GuardedRecord<VideoCapabilityInfo> caps;
    if (device->OnGetVideoStreamCapability(commId, &caps.record, (int)(kind / 2), route) != 0) abort();
    caps.Check();
    CheckTexts(caps.record.resolutions);
    CheckTexts(caps.record.bitrateTypes);
    for (int32_t codec : caps.record.codecs)
      if (codec != 0 && codec != 1 && codec != 2) abort();
  } else if (kind / 2 == 4) {
    const int commId = device->GetFishEyeCapability(q, route);
    fuzz::ParseAsReply(engine, commId, reply);
    fuzz::GuardedRecord<CapsFishEyeValues> fe;
    device->OnGetFishEyeCapability(commId, fe.record.v, route.channel, route.nvrForward);
    fe.Check();
    CheckCount(fe.record.v[2], 2);
    CheckCount(fe.record.v[8], FISH_EYE_TOP_MODES);
    CheckCount(fe.record.v[12], FISH_EYE_WALL_MODES);
  } else if (kind / 2 == 5) {
    ModuleSpecInfo spec;
    memset(&spec, 0, sizeof(spec));
    spec.image_capability = 1;
    spec.image_list = 4 | 8;
    const int commId = device->GetDeviceCapabilities(0, 0, 0, &spec, q, route);
    fuzz::ParseAsReply(engine, commId, reply);
    fuzz::GuardedRecord<ImageCapabilityInfo> image;
    device->OnGetImageCapability(commId, &image.record, 1, 1, 1, route.channel, route.nvrForward);
    image.Check();
    if ((image.record.night_vision_modes & ~15) != 0) abort();
    if ((image.record.supplement_lamp_type0 & ~1) != 0 || (image.record.supplement_lamp_type1 & ~1) != 0) abort();
  } else if (kind / 2 == 6) {
    const int commId = device->GetMultiSensorCapability(q, route);
    fuzz::ParseAsReply(engine, commId, reply);
    fuzz::GuardedRecord<MultiSensorCapabilityInfo> multi;
    fuzz::GuardedRecord<ModuleSpecInfo> common;
    QZArrayList<MultiSensorChannelInfo> sensors;
    device->OnGetMultiSensorCapability(commId, &multi.record, &common.record, &sensors);
    multi.Check();
    common.Check();
    if ((multi.record.linkageSupportType & ~7) != 0) abort();
    CheckSpec(common.record);
    for (int i = 0; i < sensors.Count(); ++i) CheckSpec(sensors.Get(i)->moduleSpec);
  } else {
    const int commId = device->GetOsdCapability(q, route);
    fuzz::ParseAsReply(engine, commId, reply);
    fuzz::GuardedRecord<OSDCapabilityInfo> osd;
    device->OnGetOsdCapability(commId, &osd.record, 1);
    osd.Check();
    CheckTexts(osd.record.displayModes);
    CheckTexts(osd.record.fontSizes);
    CheckTexts(osd.record.fontColors);
  }

  // Nothing of this input stays: its values and its messages.
  g_caps_rig->q.Forget(engine, firstId);
  return 0;
}
