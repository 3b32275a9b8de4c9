// The setters of the device record that do more than store their value:
// clamped counts, the share words and their channels, hidden channels,
// plans, greeter files, and the version comparisons against the module document's
// lists. Replies reach the record through them; the caller holds the
// device-list lock.
#include "engine/device/ipc_device.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "engine/device/version_fields.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// The upper limit is applied first and zero last, so a negative count, or a negative room, ends as
// 0. With a room of 32, a count of 40 gives 32 and a count of -3 gives 0. The memcpy lengths and
// loop bounds below rest on this.
int32_t Clamp(int32_t count, int32_t room) { return std::max(0, std::min(count, room)); }

}  // namespace

// The list rule: 1 as soon as a listed version is newer than the text, else
// 0 when one equals it, else -1.
static int32_t CompareAgainstList(const char (*list)[MODULE_SPEC_TEXT_SIZE], int32_t count, const char* version) {
  // This start value is also the answer for an empty list or a negative count, because the loop
  // then never runs.
  int32_t result = -1;
  count = Clamp(count, MODULE_SPEC_VERSION_SLOTS);
  for (int32_t i = 0; i < count; i++) {
    // A positive result means the listed version is newer and settles the answer at once. An equal
    // one is only remembered, since a later slot may still be newer: results of -1, 0, 1 return 1,
    // while -1, 0, -1 return 0.
    int32_t c = CompareVersionSlot(list[i], MODULE_SPEC_TEXT_SIZE, version);
    if (c > 0) return 1;
    if (c == 0) result = 0;
  }
  return result;
}

// A negative position addresses the device itself and replaces its word. Any other position names
// a channel: the value is merged into the device's word and stored alone in the channel. With a
// device word of 1, a call with value 2 for channel 3 leaves 3 on the device and 2 on the channel.
// Bits leave the device's word only through a call with a negative position.
void IPCDEVICE::SetSharedOut(int32_t value, int32_t position) {
  if (position < 0) {
    state.basic.sharedOut = value;
    return;
  }
  // The device's word takes the bits before the channel is looked up, so it keeps them even when
  // no channel has that position.
  state.basic.sharedOut |= value;
  IPCChannel* c = channelList.Get(position);
  if (c != nullptr) c->SetSharedOut(value);
}

// Follows SetSharedOut: replaced for the device, merged for a channel, so the device's word
// gathers the bits given to its channels.
void IPCDEVICE::SetShareAttr(int32_t value, int32_t position) {
  if (position < 0) {
    state.basic.shareAttr = value;
    return;
  }
  state.basic.shareAttr |= value;
  IPCChannel* c = channelList.Get(position);
  if (c != nullptr) c->SetShareAttr(value);
}

// Unlike the two setters above, a channel's mode is not merged into the device's word: a call with
// a position of 0 or more changes the channel alone, or nothing when there is no such channel.
void IPCDEVICE::SetShareMode(int32_t value, int32_t position) {
  if (position < 0) {
    state.basic.shareMode = value;
    return;
  }
  IPCChannel* c = channelList.Get(position);
  if (c != nullptr) c->SetShareMode(value);
}

// Works as SetShareMode does, with the device's and the channel's permission kept apart.
void IPCDEVICE::SetSharePermission(int32_t value, int32_t position) {
  if (position < 0) {
    state.basic.sharePermission = value;
    return;
  }
  IPCChannel* c = channelList.Get(position);
  if (c != nullptr) c->SetSharePermission(value);
}

// Any kind other than 0 lands in slot 1, so the index stays within the two slots whatever the
// caller passes.
void IPCDEVICE::SetFaceGallerySwitch(int32_t kind, int32_t value) {
  state.settings.deviceConfig.faceGallerySwitch[kind == 0 ? 0 : 1] = value;
}

void IPCDEVICE::SetFaceComparisonStatus(int32_t enabled, int32_t mode) {
  state.settings.deviceConfig.faceComparisonEnabled = enabled;
  state.settings.deviceConfig.faceComparisonMode = mode;
}

// A null plan keeps the stored window but still changes the mode, so the mode can be set alone.
// The assertion stops the build if the plan type and the field ever differ in size, as the copy
// below would then be wrong.
void IPCDEVICE::SetGreeterPlan(const QZWPlan_s* plan, int32_t planMode) {
  static_assert(sizeof(QZWPlan_s) == sizeof(state.settings.greeter.greeterPlan), "the greeter plan is one window");
  if (plan != nullptr) memcpy(state.settings.greeter.greeterPlan, plan, sizeof(*plan));
  state.settings.greeter.greeterPlanMode = planMode;
}

void IPCDEVICE::SetGreeterMute(const void* record) {
  if (record != nullptr) memcpy(state.settings.greeter.greeterMute, record, sizeof(state.settings.greeter.greeterMute));
}

// The first two words, 8 bytes, are the firewall's switches and keep their stored values. The
// record has the same layout as the field, so the list is read from offset 8 and not from its
// start. SetFirewall is the setter that replaces switches and list together.
void IPCDEVICE::SetFirewallList(const void* record) {
  if (record == nullptr) return;
  uint8_t* firewall = state.settings.firewall;
  const size_t switches = 2 * sizeof(int32_t);
  memcpy(firewall + switches, static_cast<const uint8_t*>(record) + switches, sizeof(state.settings.firewall) - switches);
}

void IPCDEVICE::SetUpnpPort(int32_t port, int32_t kind) {
  // The mapped ports of kinds 0, 1 and 3 lie in words 1, 5 and 9: the
  // record's three mappings, kind 3 being the third (kind 2 is none).
  if (kind == 0 || kind == 1 || kind == 3) state.settings.upnpStatus[(kind == 3 ? 2 : kind) * 4 + 1] = port;
}

// The kind is the row of the table, so it is checked before it is used as an index; the copy fills
// exactly one row.
void IPCDEVICE::SetMulticast(const void* block, int32_t kind) {
  if (block == nullptr || (kind != 0 && kind != 1)) return;
  memcpy(state.settings.multicast[kind], block, sizeof(state.settings.multicast[kind]));
}

// Picks three words out of a full image option record. The highest index is 14, so the record must
// hold at least 15 words.
void IPCDEVICE::SetWideDynamic(const int32_t* imageOption) {
  if (imageOption == nullptr) return;
  state.settings.wideDynamic[0] = imageOption[4];
  state.settings.wideDynamic[1] = imageOption[13];
  state.settings.wideDynamic[2] = imageOption[14];
}

// Reads further into the same kind of record than SetWideDynamic does: at least 28 words must be
// readable.
void IPCDEVICE::SetImageOptionWords(const int32_t* imageOption) {
  if (imageOption == nullptr) return;
  state.settings.deviceConfig.imageOptionWords[0] = imageOption[26];
  state.settings.deviceConfig.imageOptionWords[1] = imageOption[27];
}

// The sense is turned round: the caller says whether the module spec was read, the record keeps
// whether it is missing. Any nonzero flag stores 0.
void IPCDEVICE::SetModuleSpecRead(int32_t readFlag) { state.basic.moduleSpecMissing = readFlag == 0 ? 1 : 0; }

// The flags are the characters '1' and '0', not numbers, in two halves of 256. Position 3 is index
// 3 for list kind 1 and index 259 for list kind 0. The range check keeps one list's position from
// running into the other's half.
int32_t IPCDEVICE::SetChannelHidden(int32_t hidden, int32_t position, int32_t listKind) {
  if ((listKind != 0 && listKind != 1) || position < 0 || position > 255) return -1;
  state.settings.channelsHidden[listKind == 1 ? position : 256 + position] = hidden != 0 ? '1' : '0';
  return 0;
}

// Sets the switch of one list and then brings the hidden flags of the channels that are not added
// into line with it. With hideInactive at 1, switching list kind 1 on gives 3; switching list kind
// 0 off after that gives 2.
int32_t IPCDEVICE::SetHideInactiveChannels(int32_t value, int32_t listKind) {
  if (listKind != 0 && listKind != 1) return -1;
  // List kind 1 is bit 1 and the first half, list kind 0 bit 0 and the second.
  const int32_t bit = listKind == 1 ? 2 : 1;
  state.settings.hideInactive = value != 0 ? (state.settings.hideInactive | bit) : (state.settings.hideInactive & ~bit);
  const int32_t half = listKind == 1 ? 0 : 256;
  for (int32_t i = 0; i < channelList.Count(); i++) {
    const IPCChannel* c = channelList.Get(i);
    // Added channels are passed over, so a flag set for them through SetChannelHidden survives the
    // switch.
    if (c == nullptr || c->IsAdded() != 0) continue;
    // The flag is found by the channel's own id and not by its place in the list, as the two can
    // differ; an id outside 0 to 255 has no flag.
    const int32_t index = c->GetChannelId();
    if (index >= 0 && index <= 255) state.settings.channelsHidden[half + index] = value != 0 ? '1' : '0';
  }
  return 0;
}

// The common store behind the region setters below. A null array counts as no regions, and a count
// above IPC_DEVICE_REGIONS is cut to it.
void IPCDEVICE::StoreRegions(DetectionConfig* config, const IPCRegionEntry* regions, int32_t count) {
  count = regions != nullptr ? Clamp(count, IPC_DEVICE_REGIONS) : 0;
  config->regionCount = count;
  // With no regions the old entries stay in memory and only regionCount says they are void, so
  // readers must go by the count. Leaving here also keeps regions[0] from being read when regions
  // is null.
  if (count == 0) return;
  memcpy(config->regions, regions, sizeof(IPCRegionEntry) * static_cast<size_t>(count));
  // The texts describe the whole detection, not one region.
  for (int32_t i = 1; i < count; i++) memcpy(config->regions[i].texts, regions[0].texts, sizeof(regions[0].texts));
}

void IPCDEVICE::SetAbandonAndTakenRegions(const IPCRegionEntry* r, int32_t n) {
  StoreRegions(&state.detections.abandonAndTaken, r, n);
}
void IPCDEVICE::SetFastMovingRegions(const IPCRegionEntry* r, int32_t n) { StoreRegions(&state.detections.fastMoving, r, n); }
void IPCDEVICE::SetGatheringRegions(const IPCRegionEntry* r, int32_t n) { StoreRegions(&state.detections.gathering, r, n); }
void IPCDEVICE::SetIntrusionRegions(const IPCRegionEntry* r, int32_t n) { StoreRegions(&state.detections.intrusion, r, n); }
void IPCDEVICE::SetLoiteringRegions(const IPCRegionEntry* r, int32_t n) { StoreRegions(&state.detections.loitering, r, n); }
void IPCDEVICE::SetObjectRemoveRegions(const IPCRegionEntry* r, int32_t n) {
  StoreRegions(&state.detections.objectRemove, r, n);
}
void IPCDEVICE::SetParkingRegions(const IPCRegionEntry* r, int32_t n) { StoreRegions(&state.detections.parking, r, n); }
void IPCDEVICE::SetPeopleRegions(const IPCRegionEntry* r, int32_t n) { StoreRegions(&state.detections.people, r, n); }
void IPCDEVICE::SetRegionEntranceRegions(const IPCRegionEntry* r, int32_t n) {
  StoreRegions(&state.detections.regionEntrance, r, n);
}
void IPCDEVICE::SetRegionExitingRegions(const IPCRegionEntry* r, int32_t n) {
  StoreRegions(&state.detections.regionExiting, r, n);
}
void IPCDEVICE::SetUnattendedBaggageRegions(const IPCRegionEntry* r, int32_t n) {
  StoreRegions(&state.detections.unattendedBaggage, r, n);
}

// Lines have an entry type of their own, so StoreRegions does not serve here, and no texts are
// spread from the first entry. Entries beyond lineCount keep their old content.
void IPCDEVICE::SetLineCrossingRegions(const IPCLineRegion* lines, int32_t count) {
  LineCrossingDetectionConfig& d = state.detections.lineCrossing;
  count = lines != nullptr ? Clamp(count, IPC_DEVICE_REGIONS) : 0;
  d.lineCount = count;
  if (count > 0) memcpy(d.lines, lines, sizeof(IPCLineRegion) * static_cast<size_t>(count));
}

void IPCDEVICE::SetAlarmPlan(int32_t enabled, const QZWPlan_s* periods, int32_t count) {
  IPCDeviceConfig& c = state.settings.deviceConfig;
  count = periods != nullptr ? Clamp(count, IPC_PLAN_PERIODS) : 0;
  // The whole table is cleared first, so a shorter plan leaves no periods of the longer one before
  // it. Null periods store an empty plan, yet the enabled word is still taken.
  memset(c.alarmPlan, 0, sizeof(c.alarmPlan));
  if (count > 0) memcpy(c.alarmPlan, periods, sizeof(QZWPlan_s) * static_cast<size_t>(count));
  c.alarmPlanCount = count;
  c.alarmPlanEnabled = enabled;
}

// Stores n plans in one call, each in the device or in one channel. The counts array is input and
// output: each count is clamped in place, so the caller sees how many periods were accepted. The
// arrays enabled, counts and positions need n entries each.
void IPCDEVICE::SetMsgPushPlan(const int32_t* enabled, const QZWPlan_s* periods, int32_t* counts,
                               const int32_t* positions, int32_t n) {
  if (enabled == nullptr || periods == nullptr || counts == nullptr || positions == nullptr) return;
  for (int32_t i = 0; i < n; i++) {
    counts[i] = Clamp(counts[i], IPC_PLAN_PERIODS);
    // Every entry has a full row of IPC_PLAN_PERIODS periods, however few are in use, so entry i
    // starts at i times that number and not at the sum of the counts before it.
    const QZWPlan_s* entry = periods + static_cast<size_t>(i) * IPC_PLAN_PERIODS;
    const size_t bytes = sizeof(QZWPlan_s) * static_cast<size_t>(counts[i]);
    // Position -1 means the device's own plan. A camera keeps its plan there too, whatever the
    // position says. If several entries of one call end there, the last one stands.
    if (positions[i] != -1 && state.basic.kind != IPC_KIND_CAMERA) {
      IPCChannel* c = channelList.Get(positions[i]);
      if (c == nullptr) continue;  // no such channel: nothing of this entry is kept
      memset(c->GetMsgPushPlan(), 0, sizeof(QZWPlan_s) * IPC_PLAN_PERIODS);
      if (bytes > 0) memcpy(c->GetMsgPushPlan(), entry, bytes);
      c->SetMsgPushPlanCount(counts[i]);
      c->SetMsgPushPlanEnabled(enabled[i]);
      continue;
    }
    IPCDeviceConfig& d = state.settings.deviceConfig;
    memset(d.msgPushPlan, 0, sizeof(d.msgPushPlan));
    if (bytes > 0) memcpy(d.msgPushPlan, entry, bytes);
    d.msgPushPlanCount = counts[i];
    d.msgPushPlanEnabled = enabled[i];
  }
}

void IPCDEVICE::SetWeatherForecastPlan(const IPCWeatherPlan* entries, int32_t count) {
  IPCDeviceConfig& c = state.settings.deviceConfig;
  count = entries != nullptr ? Clamp(count, IPC_DEVICE_WEATHER_PLANS) : 0;
  // Cleared before the copy for the same reason as the alarm plan: the slots after the new count
  // must read as zero.
  memset(c.weatherForecastPlan, 0, sizeof(c.weatherForecastPlan));
  if (count > 0) memcpy(c.weatherForecastPlan, entries, sizeof(IPCWeatherPlan) * static_cast<size_t>(count));
  c.weatherForecastPlanCount = count;
}

void IPCDEVICE::SetRecordPlan(const IPCRecordPlan* plan) {
  if (plan == nullptr) return;
  state.settings.recordPlan = *plan;
  // The slot maximum is only ever raised. If it is 4 and a day of the plan has 6 periods it
  // becomes 6, and a later plan with 2 leaves it at 6.
  ModuleSpecInfo& spec = state.moduleSpec.multi_sensor != 0 ? state.commonModuleSpec : state.moduleSpec;
  for (const DayPlan& day : plan->days) spec.record_max_slot_cnt = std::max(spec.record_max_slot_cnt, day.count);
}

// Turns texts such as "1/8" into pairs, here numerator 1 and denominator 8. Old pairs are cleared
// first, and the result is the number of slots filled after clamping.
int32_t IPCDEVICE::SetPlaybackScaleCapability(const char (*texts)[20], int32_t count) {
  IPCDeviceSettings& s = state.settings;
  memset(s.scaleValues, 0, sizeof(s.scaleValues));
  s.scaleCount = texts != nullptr ? Clamp(count, IPC_DEVICE_SCALE_PAIRS) : 0;
  for (int32_t i = 0; i < s.scaleCount; i++) {
    // A text may fill its 20 bytes without a terminator, so it goes through a buffer one byte
    // longer before sscanf reads it.
    char text[21];
    UtilCopyTextN(text, sizeof(text), texts[i], sizeof(texts[i]));
    int numerator = 0, denominator = 0;
    // A text that does not give both numbers, such as "8", is stored as 0/0 instead of being
    // dropped, so pair i still belongs to text i.
    if (sscanf(text, "%d/%d", &numerator, &denominator) != 2) numerator = denominator = 0;
    s.scaleValues[i] = ScaleCapability{numerator, denominator};
  }
  return s.scaleCount;
}

// Replaces the entry of the same id, or appends a copy.
static void PutGreeterFile(QZArrayList<QZWGreeterFile_s>* list, const QZWGreeterFile_s& file) {
  // The scan stops at the first entry with the id, which keeps its place in the list; only an
  // unknown id makes the list longer.
  for (int32_t i = 0; i < list->Count(); i++) {
    QZWGreeterFile_s* entry = list->Get(i);
    if (entry != nullptr && entry->id == file.id) {
      *entry = file;
      return;
    }
  }
  list->AppendCopy(file);
}

// With replace set the list is rebuilt from the reply and then the presets. Without it the files
// are merged into the present list and the presets are ignored. The result is the length of the
// whole list, not the number of files passed.
int32_t IPCDEVICE::SetAudioFiles(const QZWGreeterFile_s* files, int32_t count, int32_t replace,
                                 const char* const* presetTexts, int32_t presetCount) {
  if (replace != 0) greeterFiles.Clear();
  for (int32_t i = 0; files != nullptr && i < count; i++) {
    QZWGreeterFile_s file = files[i];
    // The name comes from outside and may lack its terminator. The working copy is changed, not
    // the caller's array.
    file.name[sizeof(file.name) - 1] = '\0';
    PutGreeterFile(&greeterFiles, file);
  }
  // The device's own preset files, named "name_value_id" in the message
  // texts; by id like any other, so a preset the reply listed already is
  // not listed twice.
  for (int32_t j = 0; replace != 0 && presetTexts != nullptr && j < presetCount; j++) {
    if (presetTexts[j] == nullptr) continue;
    QZWGreeterFile_s file = {};
    // The name ends at the first underscore: "bell_2_17" gives name bell, dir 2 and id 17. A text
    // that does not yield all three fields is skipped. The width of 127 leaves room for the
    // terminator sscanf adds.
    if (sscanf(presetTexts[j], "%127[^_]_%d_%d", file.name, &file.dir, &file.id) != 3) continue;
    file.kind = 1;
    PutGreeterFile(&greeterFiles, file);
  }
  return greeterFiles.Count();
}

void IPCDEVICE::SetMultiSensorLinkage(int32_t kind, const QZArrayList<QZWMultiSensorLinkage_s>* list) {
  QZArrayList<QZWMultiSensorLinkage_s>* target = GetMultiSensorLinkageList(kind);
  // If the caller passes the record's own list, clearing the target would empty the source before
  // it is copied, so that case ends here. A null list is different: it empties the target.
  if (target == nullptr || target == list) return;
  target->Clear();
  if (list != nullptr) AppendCopies(target, *list);
}

int32_t IPCDEVICE::CompareP2PSupportVersion(const char* version) const {
  return CompareAgainstList(state.moduleSpec.p2p_support_versions, state.moduleSpec.p2p_count, version);
}

int32_t IPCDEVICE::CompareRelaySupportVersion(const char* version) const {
  return CompareAgainstList(state.moduleSpec.relay_support_versions, state.moduleSpec.relay_count, version);
}

int32_t IPCDEVICE::CompareStreamingSupportVersion(const char* version) const {
  return CompareAgainstList(state.moduleSpec.streaming_support_versions, state.moduleSpec.streaming_count, version);
}

// There is a single version here and no list, so the comparison's own result is handed back:
// positive when the stored version is newer than the text, zero when they are equal.
int32_t IPCDEVICE::CompareSslCerVersion(const char* version) const {
  return CompareVersionSlot(state.moduleSpec.ssl_cer_version, MODULE_SPEC_TEXT_SIZE, version);
}

int32_t IPCDEVICE::IsHardDiskSpaceLow(int32_t index) const {
  const IPCDeviceSettings& s = state.settings;
  // The index is held against both the reported disk count and the size of the table, since the
  // count alone does not prove that the slot exists.
  if (state.basic.kind != IPC_KIND_RECORDER || index < 0 || index >= s.hardDiskCount || index >= IPC_DEVICE_HARD_DISKS) {
    return 0;
  }
  const int32_t status = s.hardDisks[index].status;
  if (status != 2 && status != 3) return 0;
  const int64_t free = GetDiskSpace(index, 0);
  // The limit is 2 to the power of 31, one more than an int32_t holds, so the comparison is made
  // in 64 bits. A free value of 2147483647 answers 1; 2147483648 answers 0, and so does 0.
  return free > 0 && free < 2147483648LL ? 1 : 0;
}
