// Derived values of the device record: what the views and tasks work out
// from its lists, disks, plan and list-state word. The caller holds the
// device-list lock; only ResizeChannelList changes the record.
#include "engine/device/ipc_device.h"

#include <stdio.h>
#include <string.h>

#include "engine/comm/qzwcommhl.h"
#include "vms-libs/util/util_text.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

int32_t SensitivityLevel(int32_t s) {
  if (s <= 30) return 0;
  return s <= 70 ? 1 : 2;
}

// The character of channelsHidden for a channel of a list kind, or -1.
int32_t HiddenPosition(int32_t channelIndex, int32_t listKind) {
  // The text holds two runs of 256 flags: list kind 1 in the first, kind 0 in the second, so
  // channel 5 is character 5 or 261. The range check keeps a channel of kind 1 out of the other
  // run.
  if (channelIndex < 0 || channelIndex > 255) return -1;
  if (listKind == 1) return channelIndex;
  if (listKind == 0) return channelIndex + 256;
  return -1;
}

const char* UnitOr(const char* text, const char* english) { return text != nullptr ? text : english; }

}  // namespace

const ModuleSpecInfo* IPCDEVICE::AnsweringSpec() const {
  return state.moduleSpec.multi_sensor != 0 ? &state.commonModuleSpec : &state.moduleSpec;
}

// Only grows the list: a target at or below the present count adds nothing and removes nothing.
// The return value is the number appended.
int32_t IPCDEVICE::ResizeChannelList() {
  const int32_t target = AnsweringSpec()->max_channels;
  int32_t added = 0;
  // Channel counts come from the device; a list never grows past what a
  // recorder can have.
  for (int32_t position = channelList.Count(); position < target && position < IPC_DEVICE_MAX_CHANNELS; position++) {
    IPCChannel* channel = new IPCChannel();
    channel->SetChannelId(position);
    // A channel the list refused is still owned here and is deleted. The loop stops there, since
    // going on would give the next channel an id one above its position.
    if (channelList.Append(channel) != 0) {
      delete channel;
      break;
    }
    added++;
  }
  return added;
}

int32_t IPCDEVICE::IsChannelAdded(int32_t channelIndex) const {
  for (int32_t i = 0; i < channelList.Count(); i++) {
    const IPCChannel* c = channelList.Get(i);
    if (c != nullptr && c->GetChannelId() == channelIndex) return c->IsAdded();
  }
  return 0;
}

int32_t IPCDEVICE::GetPanoramaChannelId() const {
  for (int32_t i = 0; i < channelList.Count(); i++) {
    const IPCChannel* c = channelList.Get(i);
    if (c == nullptr) continue;
    // With linkageSupportType 1 the first channel whose linkage word is 0 is taken, otherwise
    // simply the first one. Finding none also returns 0, which a caller cannot tell from channel
    // id 0.
    if (state.settings.linkageSupportType != 1 || c->GetLinkageWord() == 0) return c->GetChannelId();
  }
  return 0;
}

QZArrayList<IPCPRESET_s>* IPCDEVICE::GetPresetList(int32_t position) {
  IPCChannel* c = channelList.Get(position < 0 ? 0 : position);
  return c != nullptr ? c->GetPresetList() : nullptr;
}

QZArrayList<IPCTOUR_s>* IPCDEVICE::GetTourList(int32_t position) {
  IPCChannel* c = channelList.Get(position < 0 ? 0 : position);
  return c != nullptr ? c->GetTourList() : nullptr;
}

int32_t IPCDEVICE::IsChannelHidden(int32_t channelIndex, int32_t listKind) const {
  int32_t at = HiddenPosition(channelIndex, listKind);
  return at >= 0 && state.settings.channelsHidden[at] == '1' ? 1 : 0;
}

int32_t IPCDEVICE::GetHideInactiveFor(int32_t listKind) const {
  if (listKind != 0 && listKind != 1) return 0;
  // One bit per list kind: a value of 2 answers 1 for kind 1 and 0 for kind 0. The check above
  // keeps the shift to those two.
  return (state.settings.hideInactive >> listKind) & 1;
}

int32_t IPCDEVICE::IsInCloudList() const { return (state.basic.listState & 3) != 0 ? 1 : 0; }

int32_t IPCDEVICE::GetOnlineByMasks(int32_t onlineMask, int32_t offlineMask) const {
  const int32_t word = state.basic.listState;
  if ((word & (onlineMask | offlineMask)) == 0) return -1;
  // Offline is tested first and wins when both masks are met, and a mask must be met in full. With
  // online 4 and offline 8, word 12 gives 0 and word 4 gives 1. A zero mask is skipped because
  // (word & 0) == 0 would hold for any word.
  if (offlineMask != 0 && (word & offlineMask) == offlineMask) return 0;
  if (onlineMask != 0 && (word & onlineMask) == onlineMask) return 1;
  return -1;
}

int32_t IPCDEVICE::IsCommReady() const { return comm != nullptr ? comm->IsLoggedIn() : 0; }

int32_t IPCDEVICE::NeedsModuleSpecPassword() const {
  return state.basic.moduleSpecMissing != 0 && state.basic.password[0] == '\0' ? 1 : 0;
}

int32_t IPCDEVICE::IsGreeterFileIdFree(int32_t id) const {
  if (id == 0) return 0;
  for (int32_t i = 0; i < greeterFiles.Count(); i++) {
    const QZWGreeterFile_s* f = greeterFiles.Get(i);
    if (f != nullptr && f->id == id) return 0;
  }
  return 1;
}

int32_t IPCDEVICE::GetQRCodeId(char out[IPC_QR_CODE_ID_SIZE], int32_t (*isOnboardCode)(const char*)) const {
  if (out == nullptr) return -1;
  // Emptied before the checks, so a failed call leaves an empty id.
  out[0] = '\0';
  const char* code = state.basic.qrCode;
  const size_t idLength = IPC_QR_CODE_ID_SIZE - 1;
  // The id follows a prefix of three characters. The length check makes sure all of it is there
  // before the copy, with strnlen staying inside the field; text after the id is ignored.
  if (isOnboardCode == nullptr || isOnboardCode(code) != 0 || strnlen(code, sizeof(state.basic.qrCode)) < 3 + idLength) {
    return -1;
  }
  memcpy(out, code + 3, idLength);
  out[idLength] = '\0';
  return 0;
}

int32_t IPCDEVICE::GetMotionSensitivityLevel() const { return SensitivityLevel(state.detections.motion.sensitivity); }

int32_t IPCDEVICE::GetTamperSensitivityLevel() const { return SensitivityLevel(state.detections.tamper.sensitivity); }

IPCDiskEntry* IPCDEVICE::GetHardDisk(int32_t index) {
  // Bounded by the array and not by hardDiskCount, so the slot returned may lie beyond the counted
  // disks.
  return index >= 0 && index < IPC_DEVICE_HARD_DISKS ? &state.settings.hardDisks[index] : nullptr;
}

IPCDiskEntry* IPCDEVICE::GetStorage(int32_t index) {
  return index >= 0 && index < IPC_DEVICE_STORAGES ? &state.settings.storageInfo[index] : nullptr;
}

int32_t IPCDEVICE::GetHarddiskStatus(const char* diskName) const {
  if (diskName == nullptr) return -1;
  const IPCDeviceSettings& s = state.settings;
  // Both limits are needed: hardDiskCount says how many entries count, the array size keeps the
  // scan inside when it says more.
  for (int32_t i = 0; i < s.hardDiskCount && i < IPC_DEVICE_HARD_DISKS; i++) {
    if (strncmp(s.hardDisks[i].diskName, diskName, IPC_DISK_NAME_SIZE) == 0) return s.hardDisks[i].status;
  }
  return -1;
}

int32_t IPCDEVICE::HasUsedHarddisk() const {
  for (const IPCDiskEntry& d : state.settings.hardDisks) {
    if (d.status == 2 && strncmp(d.freeSpace, d.totalSpace, IPC_DISK_SPACE_TEXT_SIZE) != 0) return 1;
  }
  return 0;
}

// A space text read as a size; its field need not be terminated.
static int64_t SpaceOf(const char (&text)[IPC_DISK_SPACE_TEXT_SIZE]) {
  char copy[IPC_DISK_SPACE_TEXT_SIZE + 1];
  UtilCopyTextN(copy, sizeof(copy), text, sizeof(text));
  // An empty text is no reading rather than a size of 0; FormatDiskRecordTime turns the negative
  // value into a failure.
  return copy[0] != '\0' ? ParseSizeText(copy) : -1;
}

int64_t IPCDEVICE::GetDiskSpace(int32_t index, int32_t which) const {
  const IPCDeviceSettings& s = state.settings;
  const IPCDiskEntry* d = nullptr;
  if (state.basic.kind == IPC_KIND_RECORDER && index >= 0 && index < s.hardDiskCount && index < IPC_DEVICE_HARD_DISKS) {
    d = &s.hardDisks[index];
  } else if (state.basic.kind == IPC_KIND_CAMERA && index >= 0 && index < s.storageCount &&
             index < IPC_DEVICE_STORAGES) {
    d = &s.storageInfo[index];
  }
  if (d == nullptr) return -1;
  return SpaceOf(which == 0 ? d->videoFreeSpace : d->videoTotalSpace);
}

IPCVideoStreamInfo IPCDEVICE::GetMainStreamInfo() const {
  IPCVideoStreamInfo info;
  memcpy(&info, state.settings.mainStreamInfo, sizeof(info));
  return info;
}

void IPCDEVICE::SetMainStreamInfo(const IPCVideoStreamInfo* info) {
  if (info != nullptr) memcpy(state.settings.mainStreamInfo, info, sizeof(*info));
}

int32_t IPCDEVICE::FormatRecordDuration(char* out, size_t outSize, double kilobits, const IPCDurationUnits* units) const {
  if (out == nullptr || outSize == 0) return -1;
  static const IPCDurationUnits kNone = {nullptr, nullptr, nullptr, nullptr};
  if (units == nullptr) units = &kNone;
  const double a = static_cast<double>(GetMainStreamInfo().bitrate);
  const double b = static_cast<double>(state.settings.audioBitRate);
  // The free space records between the stream's lowest (30 %) and full
  // rate, so the estimate is the mean of the two. Without a positive rate
  // there is no estimate (and a division by zero would print "inf").
  const double low = 0.3 * a + b, full = a + b;
  // Written as negated comparisons so that a NaN fails too. The call returns -1, yet out holds the
  // unknown text for display.
  if (!(low > 0) || !(full > 0) || !(kilobits >= 0)) {
    UtilCopyText(out, outSize, UnitOr(units->unknown, "--"));
    return -1;
  }
  // Kilobits over a rate per second gives seconds, then days. With bitrate 1000, audio 0 and
  // 25,920,000 kilobits, low takes 86,400 s and full 25,920 s; the mean is 0.65 days, which
  // becomes 15.6 hours below.
  double value = (kilobits / low + kilobits / full) / 3600 / 24 * 0.5;
  const char* unit = UnitOr(units->day, "day");
  // Exactly 1 steps down as well, so one day prints as "24.0hour".
  if (value <= 1) {
    value *= 24;
    unit = UnitOr(units->hour, "hour");
    if (value <= 1) {
      value *= 60;
      unit = UnitOr(units->minute, "minute");
    }
  }
  int n = snprintf(out, outSize, "%.1f%s", value, unit);
  if (n < 0 || static_cast<size_t>(n) >= outSize) {
    out[0] = '\0';
    return -1;
  }
  return 0;
}

int32_t IPCDEVICE::FormatDiskRecordTime(char* out, size_t outSize, int32_t index, bool total,
                                        const IPCDurationUnits* units) const {
  if (out == nullptr || outSize == 0) return -1;
  out[0] = '\0';
  const IPCDeviceSettings& s = state.settings;
  const IPCDiskEntry* d = nullptr;
  if (state.basic.kind == IPC_KIND_CAMERA) {
    if (index >= 0 && index < s.storageCount && index < IPC_DEVICE_STORAGES) d = &s.storageInfo[index];
  } else if (index >= 0 && index < s.hardDiskCount && index < IPC_DEVICE_HARD_DISKS) {
    d = &s.hardDisks[index];
  }
  if (d == nullptr) return -1;
  int64_t bytes = SpaceOf(total ? d->videoTotalSpace : d->videoFreeSpace);
  if (bytes < 0) return -1;
  // Bytes to kilobits: 1,048,576 bytes become 8192. The cast comes first so the division keeps its
  // fraction.
  return FormatRecordDuration(out, outSize, static_cast<double>(bytes) / 1024 * 8, units);
}

int32_t IPCDEVICE::FormatFreeRecordTime(char* out, size_t outSize, int32_t index, const IPCDurationUnits* units) const {
  return FormatDiskRecordTime(out, outSize, index, false, units);
}

int32_t IPCDEVICE::FormatTotalRecordTime(char* out, size_t outSize, int32_t index, const IPCDurationUnits* units) const {
  return FormatDiskRecordTime(out, outSize, index, true, units);
}

int32_t IPCDEVICE::GetRecordPlanKind() const {
  bool timing = false, motion = false, partial = false;
  for (const DayPlan& day : state.settings.recordPlan.days) {
    // A day split in two windows counts as partial even if they cover it all, and so does a day
    // with none.
    if (day.count != 1) partial = true;
    const int32_t n = day.count < 0 ? 0 : (day.count > IPC_PLAN_WINDOWS ? IPC_PLAN_WINDOWS : day.count);
    for (int32_t i = 0; i < n; i++) {
      const QZWPlan_s& w = day.windows[i];
      if (w.startHour == w.endHour && w.startMinute == w.endMinute) continue;  // an empty window
      // A full day ends at 24:00; 0:00 to 23:59 is partial.
      if (!(w.startHour == 0 && w.startMinute == 0 && w.endHour == 24 && w.endMinute == 0)) partial = true;
      if (w.planValue == 1) timing = true;
      if (w.planValue == 2) motion = true;
    }
  }
  // Both kinds give 4 however the windows lie. Full days of value 1 throughout give 0; taking the
  // window from one of them gives 2, and a plan with no window of either value gives 5.
  if (timing && motion) return 4;
  if (timing) return partial ? 2 : 0;
  if (motion) return partial ? 3 : 1;
  return 5;
}
