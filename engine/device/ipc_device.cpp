// Construction, reset, destruction, copy and the reference count of the
// device record.
#include "engine/device/ipc_device.h"

#include <string.h>

#include "engine/comm/qzwcomm_executor.h"
#include "engine/comm/qzwcommhl.h"
#include "engine/device/field_codec.h"
#include "platform/plat_memory.h"

void QZArrayListDispose(IPCDEVICE* device) { IPCDEVICE::Release(device); }

IPCDEVICE::IPCDEVICE()
    : refs(1),
      commSchema(nullptr),
      comm(nullptr),
      cloudComm(nullptr),
      commExecutor(nullptr),
      vmsTag(0),
      shareBindPending(0),
      rebindPending(0) {
  memset(cpeWdsStatus, 0, sizeof(cpeWdsStatus));
  Reset();
}

IPCDEVICE::~IPCDEVICE() {
  DestroyComm();
  // The lists and the channel list free their entries as members go.
}

IPCDEVICE* IPCDEVICE::Retain(IPCDEVICE* device) {
  if (device != nullptr) device->refs.fetch_add(1, std::memory_order_relaxed);
  return device;
}

void IPCDEVICE::Release(IPCDEVICE* device) {
  if (device == nullptr) return;
  // acq_rel: the last holder sees every write the others made before they
  // let go, so destruction never races a field write.
  if (device->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete device;
}

int32_t IPCDEVICE::Reset() {
  // Most blocks of a listed device stay empty until their page is opened:
  // their pages are zeroed without being written, so they take memory only
  // once filled.
  PlatMemoryZero(&state, sizeof(state));
  shareBindPending = 0;
  rebindPending = 0;
  faceListA.Clear();
  faceListB.Clear();
  closeupLinkages.Clear();
  stitchingLinkages.Clear();
  channelList.DeleteAll();
  greeterFiles.Clear();
  ResetDisplaySettings();
  audioAlarmClockPlans.Clear();
  ptzPlans.Clear();
  chmAddedDevices.Clear();
  chmProbeDevices.Clear();
  IPCDeviceBasicInfo& b = state.basic;
  IPCDeviceSettings& s = state.settings;
  memset(s.channelsHidden, '0', sizeof(s.channelsHidden));
  b.deviceId = -1;
  b.httpPort = 80;
  b.sharePermission = -1;
  s.auxTail[2] = -1;
  s.auxWordPair[0] = -1;
  s.auxWordPair[1] = -1;
  s.roiRegionCount = 1;
  state.moduleSpec.multi_user = 1;
  state.commonModuleSpec.multi_user = 1;
  return 0;
}

int32_t IPCDEVICE::DestroyComm() {
  if (comm == nullptr) return 0;
  // Unregister first, so the comm executor never ticks a destroyed engine.
  if (commExecutor != nullptr) commExecutor->UnregisterComm(comm->GetComm());
  delete comm;
  comm = nullptr;
  return 0;
}

void IPCDEVICE::SetComm(QZWCOMMHL* object, int32_t destroyOld) {
  if (object == comm) return;
  if (destroyOld != 0) DestroyComm();
  comm = object;
}

int32_t IPCDEVICE::ReleaseCommAndReset() {
  DestroyComm();
  return Reset();
}

void IPCDEVICE::GetCPEWdsStatus(void* out) const {
  if (out != nullptr) memcpy(out, cpeWdsStatus, sizeof(cpeWdsStatus));
}

int32_t IPCDEVICE::CopyFrom(const IPCDEVICE* source, IPCDEVICE* target) {
  if (source == nullptr || target == nullptr) return -1;
  if (source == target) return source->state.settings.audioAlarmClockMaxNum;
  IPCDeviceSettings& t = target->state.settings;
  // What the target keeps of its own, set aside around the block copy.
  struct Kept {
    uint8_t motorStatus[16];
    int32_t roiRegionCount;
    int32_t loadedFlags[9];
    int32_t groupAttr[6];
    IPCGreeterConfig greeter;
    int32_t upnpVideoPortFlag;
    int32_t restoredFlags[2];
    int32_t dataLoaded;
    int32_t auxTail[4];
  } kept;
  memcpy(kept.motorStatus, t.motorStatus, sizeof(kept.motorStatus));
  kept.roiRegionCount = t.roiRegionCount;
  memcpy(kept.loadedFlags, t.loadedFlags, sizeof(kept.loadedFlags));
  memcpy(&kept.groupAttr[0], t.groupAttrA, sizeof(t.groupAttrA));
  memcpy(&kept.groupAttr[2], t.groupAttrB, sizeof(t.groupAttrB));
  memcpy(&kept.groupAttr[4], t.groupAttrC, sizeof(t.groupAttrC));
  kept.greeter = t.greeter;
  kept.upnpVideoPortFlag = t.upnpVideoPortFlag;
  memcpy(kept.restoredFlags, t.restoredFlags, sizeof(kept.restoredFlags));
  kept.dataLoaded = t.dataLoaded;
  memcpy(kept.auxTail, t.auxTail, sizeof(kept.auxTail));

  // As the assignment (the record copies as bytes), leaving the source's
  // empty pages unwritten in the target.
  PlatMemoryCopy(&target->state, &source->state, sizeof(target->state));

  memcpy(t.motorStatus, kept.motorStatus, sizeof(kept.motorStatus));
  t.roiRegionCount = kept.roiRegionCount;
  memcpy(t.loadedFlags, kept.loadedFlags, sizeof(kept.loadedFlags));
  memcpy(t.groupAttrA, &kept.groupAttr[0], sizeof(t.groupAttrA));
  memcpy(t.groupAttrB, &kept.groupAttr[2], sizeof(t.groupAttrB));
  memcpy(t.groupAttrC, &kept.groupAttr[4], sizeof(t.groupAttrC));
  int32_t greeterEnabled = t.greeter.greeterEnabled;
  t.greeter = kept.greeter;
  t.greeter.greeterEnabled = greeterEnabled;
  t.upnpVideoPortFlag = kept.upnpVideoPortFlag;
  memcpy(t.restoredFlags, kept.restoredFlags, sizeof(kept.restoredFlags));
  t.dataLoaded = kept.dataLoaded;
  memcpy(t.auxTail, kept.auxTail, sizeof(kept.auxTail));
  DEVICE_COPY_TEXT(t.offlineTime, source->state.settings.offlineTime);

  // A copy replaces the target's display lists rather than adding to them:
  // appending on every copy would grow the lists with each refresh.
  target->ringTones.Clear();
  target->saverPictures.Clear();
  CopyDisplaySettings(source, &t.display, &target->ringTones, &target->saverPictures);
  IPCChannelList::Rebuild(const_cast<IPCChannelList*>(&source->channelList), &target->channelList, 1);
  CopyFaceComparisonConfig(source, &t.faceComparison, &target->faceListA, &target->faceListB);
  target->closeupLinkages.Clear();
  AppendCopies(&target->closeupLinkages, source->closeupLinkages);
  target->stitchingLinkages.Clear();
  AppendCopies(&target->stitchingLinkages, source->stitchingLinkages);
  target->SetAudioAlarmClockPlanList(&source->audioAlarmClockPlans);
  t.audioAlarmClockMaxNum = source->state.settings.audioAlarmClockMaxNum;
  return t.audioAlarmClockMaxNum;
}
