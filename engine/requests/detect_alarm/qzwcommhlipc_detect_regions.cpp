// Detection region builders: the areas, lines and rectangles a kind
// watches, each list sent whole to replace the device's. The kinds' fields
// and the values sent for fields left low come from detect_kinds_table.h.
#include "engine/comm/qzwcomm.h"

#include <string.h>

#include "engine/requests/detect_alarm/detect_kinds_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Turns caller arrays of polygons, lines or rectangles into numbered rows of the region section
// and sends them in one request. Each public sender checks its arguments, takes a comm id, fills
// one RegionRow per region under that id, and passes the first refusal to SendRows, which either
// sends the whole set or removes it. SetSmartDetectRegionInfos only prepares a context and goes
// through SetDetectionRegions, while motion and tamper share AddRectangles. The comm id ties the
// stored rows to the request, so rows must be set before SendRows is called with the same id.
const char kDetectRegionsRegionInfo[] = "region_info";
const char kAddRegions[] = "add_regions ( region_info )";
const int kDefaultSensitivity = 50;

// The values of one region row of a request, ORed.
class RegionRow {
 public:
  // The module text is kept as a pointer, so it must outlive the row. The instance is the row's
  // index within the section, counted from 0.
  RegionRow(QZWCOMMUNICATION* engine, int commId, const char* module, int instance)
      : e_(engine), id_(commId), module_(module), i_(instance) {}
  void Int(const char* key, int value) { Add(e_->SetGroupValueIntAt(id_, value, i_, key, kDetectRegionsRegionInfo, module_)); }
  // A position text from its 16-byte slot, which need not hold a NUL.
  void Text(const char* key, const char* slot) {
    // One byte less than this buffer is copied whatever the slot holds, so for a 16-byte slot the
    // size constant must not exceed 17 or the copy would read past the slot.
    char text[DETECT_POSITION_TEXT_SIZE];
    memcpy(text, slot, sizeof(text) - 1);
    text[sizeof(text) - 1] = '\0';
    Add(e_->SetGroupValueCharAt(id_, text, i_, key, kDetectRegionsRegionInfo, module_));
  }
  int result() const { return result_; }

 private:
  // Keeps the first negative result; later successes or refusals do not change it. Results of 0,
  // -3, 0, -5 leave -3.
  void Add(int r) {
    if (r < 0 && result_ == 0) result_ = r;
  }
  QZWCOMMUNICATION* e_;
  int id_;
  const char* module_;
  int i_;
  int result_ = 0;
};

// With a floor of below 1 and value 50, an input of 0 becomes 50 and an input of 1 stays 1. The
// replacement need not equal the limit.
int Floor(int value, const DetectFloor& floor) { return value < floor.below ? floor.value : value; }
// 0 and negative values count as unset and become 50; 1 and up go out unchanged, with no upper
// limit applied here.
int Sensitivity(int value) { return value < 1 ? kDefaultSensitivity : value; }

// Whether positions go out: a motorised or PTZ head.
bool SendsPositions(const ModuleSpecInfo& spec) { return spec.motor != 0 || spec.ptz != 0; }

// The channel a camera's region names: its route's channel 2 and up when
// not forwarded by a recorder; 0: none.
int RegionChannel(const DeviceRoute& route) { return route.nvrForward == 0 && route.channel > 1 ? route.channel : 0; }

// The texts are ordered pan, tilt, zoom. Without positions nothing is written, even when zoom is
// supported.
void Positions(RegionRow* row, const char texts[3][16], bool positions, bool zoom) {
  if (!positions) return;
  row->Text("position_pan", texts[0]);
  row->Text("position_tilt", texts[1]);
  if (zoom) row->Text("position_zoom", texts[2]);
}

// Sends the rows set under id, or drops them when one was refused (the
// first refusal is returned, nothing sent).
int SendRows(QZWCOMMHLIPC* self, QZWCOMMUNICATION* e, const DetectKindRow& k, int id, int result, const char* spec,
             int timeout, RecordQueue* replyQueue, DeviceRoute route) {
  // Values set before or after the refused one are still stored under the id, so the whole id is
  // removed; otherwise a partial list would stay behind with no request to use it.
  if (result < 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "device request %s regions: a region was refused (%d)\n", k.name, result);
    e->requestPage.RemoveComm(id);
    return result;
  }
  return self->SendDeviceRequest(QZWCOMM_METHOD_DO, spec, timeout, k.module, replyQueue, id, route);
}

}  // namespace

void InitRegionAddContext(RegionAddContext* options, int32_t zoomSupported, const ModuleSpecInfo* spec,
                          int32_t peopleFilter, int32_t vehicleFilter) {
  if (options == nullptr) return;
  // Zeroing first matters when spec is null: the motor and ptz flags then read as 0, and
  // SetDetectionRegions sends no position texts.
  memset(options, 0, sizeof(*options));
  options->zoomSupported = zoomSupported;
  if (spec != nullptr) options->moduleSpec = *spec;
  options->peopleFilter = peopleFilter;
  options->vehicleFilter = vehicleFilter;
}

int QZWCOMMHLIPC::SetDetectionRegions(int kind, int count, const RegionAddContext* options,
                                      const IPCRegionEntry* regions, RecordQueue* replyQueue, DeviceRoute route) {
  const DetectKindRow* k = DetectKindOf(kind);
  // A null list is refused here even with a count of 0. To send an empty polygon list the caller
  // must still pass a non-null pointer.
  if (k == nullptr || k->regions != DETECT_REGIONS_POLYGON || options == nullptr || regions == nullptr ||
      pComm == nullptr || count < 0 || count > DETECT_REGION_CAPACITY)
    return QZWCOMMHLIPC_ERR;
  // An empty list has no rows to store, so no id is taken and the request goes out with -1.
  int id = count > 0 ? QZWCOMMUNICATION::GenCommID() : -1;
  bool positions = SendsPositions(options->moduleSpec);
  int channel = RegionChannel(route);
  int result = 0;
  for (int i = 0; i < count; ++i) {
    const IPCRegionEntry& r = regions[i];
    RegionRow row(pComm, id, k->module, i);
    row.Int("id", r.id);
    // The order must match kPoints below, since the two arrays are paired by index: entry 5 is y3
    // and goes out as "pt3_y".
    const int points[8] = {r.x1, r.y1, r.x2, r.y2, r.x3, r.y3, r.x4, r.y4};
    static const char* const kPoints[8] = {"pt1_x", "pt1_y", "pt2_x", "pt2_y", "pt3_x", "pt3_y", "pt4_x", "pt4_y"};
    for (int p = 0; p < 8; ++p) row.Int(kPoints[p], points[p]);
    // The kind's sentFields mask decides which optional values are written, so a field the kind
    // does not send is left out rather than sent as 0.
    if (k->sentFields & DETECT_RF_SENSITIVITY) row.Int("sensitivity", Sensitivity(r.sensitivity));
    // The percentage travels in the entry's reserved field; OnGetDetectionRegions reads it back
    // into the same field.
    if (k->sentFields & DETECT_RF_PERCENTAGE) row.Int("percentage", Floor(r.reserved, k->percentage));
    if (k->sentFields & DETECT_RF_THRESHOLD) row.Int("threshold", Floor(r.threshold, k->threshold));
    // The filter option only decides whether the key is sent. The value itself is the region's
    // own: tail[0] for people and tail[1] for vehicles.
    if (options->peopleFilter != 0) row.Int("people_enabled", r.tail[0]);
    if (options->vehicleFilter != 0) row.Int("vehicle_enabled", r.tail[1]);
    // Channel 3 without forwarding sends 3. Channel 1, or any channel forwarded by a recorder,
    // gives 0 and the key is left out.
    if (channel > 0) row.Int("channel", channel);
    Positions(&row, r.texts, positions, options->zoomSupported != 0);
    // The loop carries on after a refusal, and only the first one is kept. SendRows then drops all
    // the rows together.
    if (row.result() < 0 && result == 0) result = row.result();
  }
  return SendRows(this, pComm, *k, id, result, kAddRegions, QZWCOMMHLIPC_LONG_TIMEOUT_MS, replyQueue, route);
}

int QZWCOMMHLIPC::SetSmartDetectRegionInfos(int count, int zoomSupported, const ModuleSpecInfo* spec, int peopleMask,
                                            int vehicleMask, int kind, const IPCRegionEntry* regions,
                                            RecordQueue* replyQueue, DeviceRoute route) {
  const DetectKindRow* k = DetectKindOf(kind);
  if (k == nullptr || k->regions != DETECT_REGIONS_POLYGON) {
    // Only selects the log text; both cases return the error. Rectangle and line kinds, and
    // DETECT_CRY, get the unknown type message.
    bool none = k != nullptr && k->regions == DETECT_REGIONS_NONE && kind != DETECT_CRY;
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, none ? " has no regioninfos \n" : " unknown message push event type \n");
    return QZWCOMMHLIPC_ERR;
  }
  // A mask of 6 with a target bit of 2 gives 2, which turns the filter on; a target bit of 0 gives
  // 0 for any mask.
  RegionAddContext options;
  // Only the kinds with a target bit write the people and vehicle filters.
  InitRegionAddContext(&options, zoomSupported, spec, peopleMask & k->targetBit, vehicleMask & k->targetBit);
  // Null regions, a missing engine and a count out of range are refused in there, not before.
  return SetDetectionRegions(kind, count, &options, regions, replyQueue, route);
}

int QZWCOMMHLIPC::SetLineCrossingRegions(int count, int zoomSupported, const ModuleSpecInfo* spec, int peopleFilter,
                                         int vehicleFilter, const IPCLineRegion* lines, RecordQueue* replyQueue,
                                         DeviceRoute route) {
  const DetectKindRow* k = DetectKindOf(DETECT_LINE_CROSSING);
  if (lines == nullptr || pComm == nullptr || count < 0 || count > DETECT_REGION_CAPACITY) return QZWCOMMHLIPC_ERR;
  int id = count > 0 ? QZWCOMMUNICATION::GenCommID() : -1;
  // A null spec is accepted and means that no position texts are sent.
  bool positions = spec != nullptr && SendsPositions(*spec);
  int channel = RegionChannel(route);
  int result = 0;
  for (int i = 0; i < count; ++i) {
    const IPCLineRegion& l = lines[i];
    RegionRow row(pComm, id, k->module, i);
    row.Int("id", l.id);
    row.Int("pt1_x", l.startX);
    row.Int("pt1_y", l.startY);
    row.Int("pt2_x", l.endX);
    row.Int("pt2_y", l.endY);
    // Sensitivity and direction go out for each line, without the sentFields test the polygon
    // kinds use.
    row.Int("sensitivity", Sensitivity(l.sensitivity));
    row.Int("direction", l.direction);
    // The people flag is held in tail and the vehicle flag in threshold, whatever the names
    // suggest. OnGetLineCrossingRegions fills them the same way, so change both together.
    if (peopleFilter != 0) row.Int("people_enabled", l.tail);
    if (vehicleFilter != 0) row.Int("vehicle_enabled", l.threshold);
    if (channel > 0) row.Int("channel", channel);
    Positions(&row, l.texts, positions, zoomSupported != 0);
    if (row.result() < 0 && result == 0) result = row.result();
  }
  return SendRows(this, pComm, *k, id, result, kAddRegions, QZWCOMMHLIPC_LONG_TIMEOUT_MS, replyQueue, route);
}

namespace {

// The rectangles of motion or tamper, replacing the device's.
int AddRectangles(QZWCOMMHLIPC* self, QZWCOMMUNICATION* e, const DetectKindRow& k, const char* spec, int count,
                  const IPCMotionRegion* regions, bool namesChannel, RecordQueue* replyQueue, DeviceRoute route) {
  // A null list gives -1 whatever the count, and the id test in the loop below then keeps regions
  // from being dereferenced.
  int id = count > 0 && regions != nullptr ? QZWCOMMUNICATION::GenCommID() : -1;
  // A channel of 0 leaves the key out of each row, so one test below covers both kinds that use
  // this helper.
  int channel = namesChannel ? RegionChannel(route) : 0;
  int result = 0;
  for (int i = 0; id >= 0 && i < count; ++i) {
    RegionRow row(e, id, k.module, i);
    row.Int("x_coor", regions[i].x);
    row.Int("y_coor", regions[i].y);
    row.Int("width", regions[i].width);
    row.Int("height", regions[i].height);
    if (channel > 0) row.Int("channel", channel);
    if (row.result() < 0 && result == 0) result = row.result();
  }
  return SendRows(self, e, k, id, result, spec, QZWCOMMHLIPC_TIMEOUT_MS, replyQueue, route);
}

}  // namespace

int QZWCOMMHLIPC::AddMotionDetRegions(int count, const IPCMotionRegion* regions, RecordQueue* replyQueue,
                                      DeviceRoute route) {
  // No rectangles (a null list or a count of 0) clears the device's.
  if (pComm == nullptr || count < 0 || count > DETECT_MOTION_REGION_CAPACITY) return QZWCOMMHLIPC_ERR;
  // Motion passes true so that its rows name a camera channel of 2 and up; tamper passes false and
  // its rows never do.
  return AddRectangles(this, pComm, *DetectKindOf(DETECT_MOTION), "add_md_regions ( region_info )", count, regions,
                       true, replyQueue, route);
}

int QZWCOMMHLIPC::AddTamperDetRegions(int count, const IPCMotionRegion* regions, RecordQueue* replyQueue,
                                      DeviceRoute route) {
  // Unlike motion, tamper refuses a null list and a count of 0, so this call cannot be used to
  // send an empty list.
  if (pComm == nullptr || regions == nullptr || count < 1 || count > DETECT_REGION_CAPACITY) return QZWCOMMHLIPC_ERR;
  return AddRectangles(this, pComm, *DetectKindOf(DETECT_TAMPER), "add_td_regions ( region_info )", count, regions,
                       false, replyQueue, route);
}
