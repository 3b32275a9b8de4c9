// Smart detection readers: a kind's switch, its regions, notify list and
// alarm sound, and the linkage capability, read from the cached reply into
// caller records. Every list is cut to the caller's capacity before an
// element is read; a value the reply lacks leaves its field as it was
// unless a default is named.
#include "engine/comm/qzwcomm.h"

#include <string.h>

#include <algorithm>
#include <string>

#include "engine/requests/detect_alarm/detect_kinds_table.h"
#include "engine/requests/device_request_table.h"
#include "engine/requests/qzwcommhlipc.h"

namespace {

// Copies values from a reply, found by its comm id, into caller records. Each reader looks up the
// kind's row, builds the section name for the channel and reads through a Reader; the region
// readers first call RegionList, which checks arguments and sets the row count. The linkage and
// push capability readers decode texts into bit masks or flags instead. The comm id and route must
// be those of the answered request, or the lookup is made under the wrong section. Return values
// differ: some report a missing value, others return 0 once the arguments pass.
const char kDetectRepliesRegionInfo[] = "region_info";

bool DetectRepliesChannelSection(char out[QZWCOMMHLIPC_SECTION_SIZE], const char* name, const DeviceRoute& route) {
  return QZWCOMMHLIPC::MakeChannelSectionName(out, name, route.channel, route.nvrForward) == 0;
}

// One section's reads.
class Reader {
 public:
  // The module and section pointers are kept, not copied, so the section buffer must outlive the
  // reader. The default instance of -1 is used for sections read as a single record; region rows
  // pass their index.
  Reader(QZWCOMMUNICATION* engine, int commId, const char* module, const char* section, int instance = -1)
      : e_(engine), id_(commId), module_(module), section_(section), i_(instance) {}
  // 0 and the value into *out, or -1 (out as it was).
  int Int(const char* key, int32_t* out) {
    // A null target counts as success, which lets callers pass null for values they do not want
    // without turning the result into a failure.
    if (out == nullptr) return 0;
    // Reading into a local first keeps the caller's field unchanged when the read fails.
    int32_t v = 0;
    int r = e_->GetGroupValueIntAt(&v, i_, key, section_, id_, module_);
    if (r == 0) *out = v;
    return r == 0 ? 0 : -1;
  }
  // As Int, with `missing` written when the reply lacks the value.
  void IntOr(const char* key, int32_t* out, int32_t missing) {
    // A null out is not written through here: Int returns 0 for it, so the default is skipped.
    if (Int(key, out) != 0) *out = missing;
  }
  int Count(const char* key) { return e_->GetGroupValueCount(key, section_, id_, module_); }

 private:
  QZWCOMMUNICATION* e_;
  int id_;
  const char* module_;
  const char* section_;
  int i_;
};

// The start of a region list read: the arguments checked (a room above
// the kind's capacity is refused), the section named for the route, and
// the number of rows (values of key) cut to the room, written to *count
// before any row is read. -1 when refused.
int RegionList(QZWCOMMUNICATION* e, const DetectKindRow* k, DetectRegionKind regions, const void* slots, int commId,
               int capacity, int most, const char* key, int* count, const DeviceRoute& route,
               char section[QZWCOMMHLIPC_SECTION_SIZE]) {
  // The kind's region shape must match the caller's record type, so a line kind cannot be read
  // into polygon entries. The null test on k comes first because the later tests use it.
  if (k == nullptr || k->regions != regions || slots == nullptr || count == nullptr || e == nullptr || capacity < 0 ||
      capacity > most || !DetectRepliesChannelSection(section, kDetectRepliesRegionInfo, route))
    return -1;
  // With 12 rows in the reply and room for 8, the count becomes 8; a negative count becomes 0.
  int n = Reader(e, commId, k->module, section).Count(key);
  *count = std::max(0, std::min(n, capacity));
  // 0 means an empty list and is not an error; callers test for a negative value only.
  return *count;
}

// Decodes a linkage text from its right end: character k from the right
// sets bit k when it is '1'. Characters beyond the mask's width are not
// read: a long text must not shift past the 64 bits.
int64_t DecodeLinkageMask(const char* text) {
  // "0110" gives 6: the characters at 1 and 2 from the right are '1', so bits 1 and 2 are set. An
  // empty text gives 0.
  size_t n = strlen(text);
  int64_t mask = 0;
  for (size_t k = 0; k < n && k < DETECT_LINKAGE_BITS; ++k) {
    // The shift is done unsigned because moving a signed 1 into bit 63 would overflow.
    if (text[n - 1 - k] == '1') mask |= (int64_t)((uint64_t)1 << k);
  }
  return mask;
}

}  // namespace

int QZWCOMMHLIPC::OnGetDetectionSwitch(int kind, int commId, int32_t* enabled, int32_t* sensitivity,
                                       DeviceRoute route) {
  const DetectKindRow* k = DetectKindOf(kind);
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  if (k == nullptr || enabled == nullptr || pComm == nullptr || !DetectRepliesChannelSection(section, k->detection, route))
    return QZWCOMMHLIPC_ERR;
  Reader r(pComm, commId, k->module, section);
  // The row says which of the two keys, if either, carries the sensitivity. Its result is dropped,
  // so a missing sensitivity does not fail the call.
  if (k->switchValue == DETECT_SWITCH_SENSITIVITY) r.Int("sensitivity", sensitivity);
  if (k->switchValue == DETECT_SWITCH_DIGITAL_SENSITIVITY) r.Int("digital_sensitivity", sensitivity);
  // Only the switch decides the return value: -1 here can come with a sensitivity that was read.
  return r.Int("enabled", enabled);
}

int QZWCOMMHLIPC::OnGetMotionDetection(int commId, MotionDetectionSettings* settings, int channel) {
  const DetectKindRow* k = DetectKindOf(DETECT_MOTION);
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  // This reader takes a bare channel and names the section with a forward flag of 0, unlike the
  // readers that take a route.
  if (settings == nullptr || pComm == nullptr || MakeChannelSectionName(section, k->detection, channel, 0) != 0)
    return QZWCOMMHLIPC_ERR;
  Reader r(pComm, commId, k->module, section);
  r.Int("enabled", &settings->enabled);
  r.Int("sensitivity", &settings->sensitivity);
  r.Int("digital_sensitivity", &settings->digitalSensitivity);
  r.Int("people_enabled", &settings->peopleEnabled);
  r.Int("vehicle_enabled", &settings->vehicleEnabled);
  // Missing values are not reported. The caller should preset the settings, since a field that was
  // not read keeps its earlier content.
  return 0;
}

int QZWCOMMHLIPC::OnGetTamperDetection(int commId, int32_t* enabled, int32_t* sensitivity,
                                       int32_t* digitalSensitivity, DeviceRoute route) {
  const DetectKindRow* k = DetectKindOf(DETECT_TAMPER);
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  if (enabled == nullptr || sensitivity == nullptr || digitalSensitivity == nullptr || pComm == nullptr ||
      !DetectRepliesChannelSection(section, k->detection, route))
    return QZWCOMMHLIPC_ERR;
  // As with motion, the three read results are dropped and 0 is returned, so an unread value shows
  // only as an unchanged output.
  Reader r(pComm, commId, k->module, section);
  r.Int("enabled", enabled);
  r.Int("sensitivity", sensitivity);
  r.Int("digital_sensitivity", digitalSensitivity);
  return 0;
}

int QZWCOMMHLIPC::OnGetMotionRegions(int kind, int commId, IPCMotionRegion* regions, int capacity, int* count,
                                     DeviceRoute route) {
  const DetectKindRow* k = DetectKindOf(kind);
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  // Rows are counted by "height", a key read for each rectangle; no id is read for these regions.
  int n = RegionList(pComm, k, DETECT_REGIONS_RECT, regions, commId, capacity, DETECT_MOTION_REGION_CAPACITY, "height",
                     count, route, section);
  if (n < 0) return QZWCOMMHLIPC_ERR;
  int result = 0;
  for (int i = 0; i < n; ++i) {
    Reader r(pComm, commId, k->module, section, i);
    // The bitwise OR makes all four reads run even after one fails, where a logical OR would stop
    // early. 0 | -1 is -1, so one missing value marks the whole call as failed while the other
    // values and the count stay filled in.
    result |= r.Int("height", &regions[i].height) | r.Int("width", &regions[i].width) |
              r.Int("x_coor", &regions[i].x) | r.Int("y_coor", &regions[i].y);
  }
  return result;
}

int QZWCOMMHLIPC::OnGetDetectionRegions(int kind, int commId, IPCRegionEntry* regions, int capacity, int* count,
                                        DeviceRoute route) {
  const DetectKindRow* k = DetectKindOf(kind);
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  int n = RegionList(pComm, k, DETECT_REGIONS_POLYGON, regions, commId, capacity, DETECT_REGION_CAPACITY, "id", count,
                     route, section);
  if (n < 0) return QZWCOMMHLIPC_ERR;
  int result = 0;
  for (int i = 0; i < n; ++i) {
    IPCRegionEntry& g = regions[i];
    Reader r(pComm, commId, k->module, section, i);
    // Only the id and the corner points decide the result. The optional values below are read
    // without being added to it.
    result |= r.Int("id", &g.id) | r.Int("pt1_x", &g.x1) | r.Int("pt1_y", &g.y1) | r.Int("pt2_x", &g.x2) |
              r.Int("pt2_y", &g.y2) | r.Int("pt3_x", &g.x3) | r.Int("pt3_y", &g.y3) | r.Int("pt4_x", &g.x4) |
              r.Int("pt4_y", &g.y4);
    // Reading is governed by regionFields and sending by sentFields, so a kind may have a value
    // read that is not sent, or the reverse.
    if (k->regionFields & DETECT_RF_SENSITIVITY) r.Int("sensitivity", &g.sensitivity);
    if (k->regionFields & DETECT_RF_PERCENTAGE) r.Int("percentage", &g.reserved);
    // -1 marks a threshold the reply did not carry, so it cannot be taken for a value of 0.
    if (k->regionFields & DETECT_RF_THRESHOLD) r.IntOr("threshold", &g.threshold, -1);
    // People areas have no filters: they read as off.
    if ((k->regionFields & DETECT_RF_PEOPLE) || kind == DETECT_PEOPLE) {
      // The two tail entries match what SetDetectionRegions sends from them: people first, then
      // vehicle.
      r.IntOr("people_enabled", &g.tail[0], 0);
      r.IntOr("vehicle_enabled", &g.tail[1], 0);
    }
  }
  return result;
}

int QZWCOMMHLIPC::OnGetLineCrossingRegions(int commId, IPCLineRegion* lines, int capacity, int* count,
                                           DeviceRoute route) {
  const DetectKindRow* k = DetectKindOf(DETECT_LINE_CROSSING);
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  int n = RegionList(pComm, k, DETECT_REGIONS_LINE, lines, commId, capacity, DETECT_REGION_CAPACITY, "id", count, route,
                     section);
  if (n < 0) return QZWCOMMHLIPC_ERR;
  int result = 0;
  for (int i = 0; i < n; ++i) {
    IPCLineRegion& l = lines[i];
    Reader r(pComm, commId, k->module, section, i);
    // Sensitivity and direction count towards the result here, so a line without either makes the
    // call return -1.
    result |= r.Int("id", &l.id) | r.Int("pt1_x", &l.startX) | r.Int("pt1_y", &l.startY) | r.Int("pt2_x", &l.endX) |
              r.Int("pt2_y", &l.endY) | r.Int("sensitivity", &l.sensitivity) | r.Int("direction", &l.direction);
    // Absent filters become 0 and do not fail the call. The vehicle flag lands in threshold, where
    // SetLineCrossingRegions takes it from.
    r.IntOr("people_enabled", &l.tail, 0);
    r.IntOr("vehicle_enabled", &l.threshold, 0);
  }
  return result;
}

int QZWCOMMHLIPC::OnGetDetectionNotifyList(int kind, int commId, int32_t* msgPush, int32_t* sound, int32_t* light,
                                           DeviceRoute route) {
  const DetectKindRow* k = DetectKindOf(kind);
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  if (k == nullptr || pComm == nullptr || !DetectRepliesChannelSection(section, k->notify, route)) return QZWCOMMHLIPC_ERR;
  Reader r(pComm, commId, k->module, section);
  r.Int("sound_alarm_enabled", sound);
  r.Int("light_alarm_enabled", light);
  // Sound and light are optional extras; only a missing push value gives -1, and a null msgPush
  // gives 0.
  return r.Int("msg_push_enabled", msgPush);
}

int QZWCOMMHLIPC::OnGetSoundAlarmInfo(int kind, int commId, int32_t* soundType, int32_t* playTimes,
                                      DeviceRoute route) {
  const DetectKindRow* k = DetectKindOf(kind);
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  // The section name is the same for each kind; the module from the kind's row tells their replies
  // apart.
  if (k == nullptr || pComm == nullptr || !DetectRepliesChannelSection(section, "sound_alarm_info", route))
    return QZWCOMMHLIPC_ERR;
  Reader r(pComm, commId, k->module, section);
  r.Int("sound_alarm_type", soundType);
  r.Int("sound_alarm_times", playTimes);
  return 0;
}

int QZWCOMMHLIPC::OnGetLinkageCapability(int commId, int wantMsgPush, int wantSound, int wantLight,
                                         LinkageCapabilityInfo* info) {
  if (info == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  // Pairs each request flag with its reply key and the mask to fill, so one loop serves the three
  // capabilities.
  struct Wanted {
    int want;
    const char* key;
    int64_t* mask;
  } masks[] = {{wantSound, "sound_alarm_capability", &info->soundAlarmCapability},
               {wantLight, "light_alarm_capability", &info->lightAlarmCapability},
               {wantMsgPush, "msg_push_capability", &info->msgPushCapability}};
  int result = 0;
  for (const Wanted& w : masks) {
    // A mask that was not asked for is left untouched. One that was is cleared before the read, so
    // a failed read leaves 0 rather than an old mask.
    if (w.want == 0) continue;
    *w.mask = 0;
    // The extra byte leaves room for the NUL after a text of full length.
    char text[DETECT_LINKAGE_TEXT_SIZE + 1] = "";
    int r = DevReadText(pComm, commId, "linkage_capability", w.key, "capability", -1, text, sizeof(text));
    if (r == 0) *w.mask = DecodeLinkageMask(text);
    // A failed read does not stop the loop; the remaining masks are still read and the result is
    // non-zero.
    result |= r;
  }
  return result;
}

int QZWCOMMHLIPC::OnGetSmartMsgPushCapability(int commId, SmartMsgPushCapabilityInfo* info, DeviceRoute route) {
  const char kModule[] = "smart_msg_push_capability";
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  if (info == nullptr || pComm == nullptr || !DetectRepliesChannelSection(section, "capability", route)) return QZWCOMMHLIPC_ERR;
  // Clearing first makes a kind whose code is not listed read as 0, since the loop only sets flags
  // to 1.
  memset(info, 0, sizeof(*info));
  int n = Reader(pComm, commId, kModule, section).Count("support");
  for (int i = 0; i < n; ++i) {
    std::string code;
    // An entry that cannot be read is skipped, and the rest of the list still counts.
    if (pComm->GetGroupValueStringAt(&code, i, "support", section, commId, kModule) != 0) continue;
    for (int k = 0; k < DETECT_KIND_COUNT; ++k) {
      // The scan does not stop at a match, so rows sharing a push code each set their flag. A code
      // that matches no row is ignored.
      const DetectKindRow& row = DetectKindAt(k);
      if (code == row.pushCode) info->kinds[row.pushFlag] = 1;
    }
  }
  return 0;
}
