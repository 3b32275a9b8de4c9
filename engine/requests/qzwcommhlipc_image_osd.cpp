// The on-screen display of a camera or a recorder's channel: the font, the
// date and week-day items and up to three text labels. A camera names its
// sections plainly (chn<n>_ from channel 2), a recorder's channel always as
// chn<n>_<section>.
#include <stdio.h>
#include <string.h>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/image_request_table.h"
#include "engine/requests/qzwcommhlipc.h"

namespace {

// The schema module that the GET, the SET and the reply readers here name, so the values a builder
// sets and a reader looks up sit under the same key.
const char kOsd[] = "OSD";

struct OsdSections {
  char font[IMAGE_SECTION_SIZE];
  char date[IMAGE_SECTION_SIZE];
  char week[IMAGE_SECTION_SIZE];
  char labels[IMAGE_SECTION_SIZE];
};

// Fills all four section names, or returns false and leaves s unfit for use. channelIndex counts
// from 0 and the names from 1, so index 2 gives "chn3_font" for a recorder. Being unsigned, a
// negative index from a caller turns into a huge number and fails the same range check.
bool MakeSections(OsdSections* s, int plainSections, unsigned channelIndex) {
  if (channelIndex >= 64) return false;
  int n = (int)channelIndex + 1;
  const char* const bases[4] = {"font", "date", "week", "label_info"};
  // Paired with bases by position: a new section has to be added at the same place in both arrays.
  char* const outs[4] = {s->font, s->date, s->week, s->labels};
  for (int i = 0; i < 4; ++i) {
    if (plainSections != 0) {
      if (QZWCOMMHLIPC::MakeChannelSectionName(outs[i], bases[i], n, 0) != 0) return false;
    } else {
      snprintf(outs[i], IMAGE_SECTION_SIZE, "chn%d_%s", n, bases[i]);
    }
  }
  return true;
}

// Writes the three values that every item shares. The row is -1 for the single date and week
// sections and counts from 1 for the labels; any non-zero enabled goes out as 1.
void SetItem(ImageValueWriter* w, const char* section, const OsdItemPosition& item, int row) {
  w->Int("x_coor", section, item.xCoor, row);
  w->Int("y_coor", section, item.yCoor, row);
  w->Int("enabled", section, item.enabled != 0 ? 1 : 0, row);
}

}  // namespace

// Asks for all four sections in one request. route is a by-value copy, so changing it here leaves
// the caller's route alone.
int QZWCOMMHLIPC::GetVideoOSD(int cameraFlag, int channelIndex, RecordQueue* q, DeviceRoute route,
                              int* outPassthroughId) {
  if (channelIndex < 0 || channelIndex >= 64) return QZWCOMMHLIPC_ERR;
  char spec[4 * IMAGE_SECTION_SIZE];
  if (cameraFlag != 0) {
    // The send path names the camera's channel sections.
    route.nvrForward = 0;
    // With a channel set and no forward, SendDeviceRequest skips its forward step and
    // ExpandMethodString gets this channel to name the plain sections in the spec.
    route.channel = channelIndex + 1;
    snprintf(spec, sizeof(spec), "font week date label_info");
  } else {
    int n = channelIndex + 1;
    // A recorder's names are written out in full: index 2 asks for "chn3_font chn3_week chn3_date
    // chn3_label_info".
    snprintf(spec, sizeof(spec), "chn%d_font chn%d_week chn%d_date chn%d_label_info", n, n, n, n);
  }
  return SendDeviceRequest(QZWCOMM_METHOD_GET, spec, QZWCOMMHLIPC_LONG_TIMEOUT_MS, kOsd, q, -1, route, nullptr,
                           nullptr, 0, outPassthroughId, 0, 0, 0);
}

// Reads all three values even after one fails. The codes are ORed together, so the result only
// tells zero (all read) from non-zero. A failed enabled leaves the item's old flag, and a received
// value other than 1 counts as off.
int QZWCOMMHLIPC::OnGetOSDPosition(int commId, OsdItemPosition* item, const char* section) {
  if (item == nullptr || section == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  int result = pComm->GetGroupValueInt(&item->xCoor, "x_coor", section, commId, kOsd);
  result |= pComm->GetGroupValueInt(&item->yCoor, "y_coor", section, commId, kOsd);
  int enabled = 0;
  int r = pComm->GetGroupValueInt(&enabled, "enabled", section, commId, kOsd);
  if (r == 0) item->enabled = enabled == 1 ? 1 : 0;
  return result | r;
}

// Counts the labels by their x_coor values, limited to what VideoOSDInfo holds, so the result can
// be passed on as labelCount to OnGetVideoOSD. A failure also gives 0 and looks the same as no
// labels.
int QZWCOMMHLIPC::OnGetVideoOSDLabelCount(int commId, int plainSections, unsigned channelIndex) {
  OsdSections s;
  if (pComm == nullptr || !MakeSections(&s, plainSections, channelIndex)) return 0;
  int n = pComm->GetGroupValueCount("x_coor", s.labels, commId, kOsd);
  return n < 0 ? 0 : (n > IMAGE_OSD_LABELS ? IMAGE_OSD_LABELS : n);
}

// Keeps reading after a failure, so on a non-zero result info may be partly filled. The section
// arguments must match those of the request, or the values are looked up under other names.
int QZWCOMMHLIPC::OnGetVideoOSD(int commId, VideoOSDInfo* info, int plainSections, unsigned channelIndex,
                                int labelCount) {
  if (info == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  OsdSections s;
  if (!MakeSections(&s, plainSections, channelIndex)) return QZWCOMMHLIPC_ERR;
  int result = ImageReadFields(pComm, commId, kOsd, kOsdFontFields, kOsdFontFieldCount, s.font, info);
  int display = 0;
  int r = pComm->GetGroupValueInt(&display, "display", s.font, commId, kOsd);
  if (r == 0) {
    // display packs two flags: 1 sets only T, 2 only B, 3 both, and any other value clears both.
    // SetVideoOSD packs them back the same way.
    info->displayFlagT = display == 1 || display == 3 ? 1 : 0;
    info->displayFlagB = display == 2 || display == 3 ? 1 : 0;
  }
  result |= r;
  result |= OnGetOSDPosition(commId, &info->date, s.date);
  result |= OnGetOSDPosition(commId, &info->week, s.week);
  if (labelCount > IMAGE_OSD_LABELS) labelCount = IMAGE_OSD_LABELS;
  for (int i = 0; i < labelCount; ++i) {
    OsdItemPosition& label = info->labels[i];
    // Rows are read from 0 here, while SetVideoOSD numbers the rows it writes from 1.
    result |= pComm->GetGroupValueIntAt(&label.xCoor, i, "x_coor", s.labels, commId, kOsd);
    result |= pComm->GetGroupValueIntAt(&label.yCoor, i, "y_coor", s.labels, commId, kOsd);
    int enabled = 0;
    r = pComm->GetGroupValueIntAt(&enabled, i, "enabled", s.labels, commId, kOsd);
    if (r == 0) label.enabled = enabled == 1 ? 1 : 0;
    result |= r;
    // The device allows 255 characters; the record keeps what fits, cut
    // on a character boundary.
    result |= DevReadText(pComm, commId, kOsd, "text", s.labels, i, info->labelTexts[i], IMAGE_OSD_LABEL_TEXT_SIZE);
  }
  return result;
}

// Refuses a labelCount out of range, where OnGetVideoOSD cuts it down. Values are gathered in the
// writer first and go out with the spec in a single SET.
int QZWCOMMHLIPC::SetVideoOSD(const VideoOSDInfo* info, int plainSections, unsigned channelIndex, RecordQueue* q,
                              DeviceRoute route, int* outPassthroughId, int labelCount) {
  if (info == nullptr || labelCount < 0 || labelCount > IMAGE_OSD_LABELS) return QZWCOMMHLIPC_ERR;
  OsdSections s;
  // Only the low byte of plainSections counts: 256 becomes 0 and selects the recorder's names.
  if (!MakeSections(&s, plainSections & 0xff, channelIndex)) return QZWCOMMHLIPC_ERR;
  ImageValueWriter w(pComm, kOsd);
  w.Int("size", s.font, info->size);
  w.Int("color", s.font, info->color);
  w.Int("color_type", s.font, info->colorType);
  w.Int("display", s.font, (info->displayFlagT != 0 ? 1 : 0) + 2 * (info->displayFlagB != 0 ? 1 : 0));
  SetItem(&w, s.week, info->week, -1);
  SetItem(&w, s.date, info->date, -1);
  char spec[QZWCOMMHLIPC_SPEC_SIZE];
  int used = snprintf(spec, sizeof(spec), "%s %s %s", s.date, s.week, s.font);
  for (int k = 1; k <= labelCount; ++k) {
    SetItem(&w, s.labels, info->labels[k - 1], k);
    char text[IMAGE_OSD_LABEL_TEXT_SIZE];
    // The precision stops the read one byte short of the field size, so a label text that lacks
    // its terminator is not read past its end.
    snprintf(text, sizeof(text), "%.*s", (int)sizeof(text) - 1, info->labelTexts[k - 1]);
    w.Text("text", s.labels, text, k);
  }
  // Appended at used, over the terminator of the first three names. With no labels the section
  // stays out of the spec.
  if (labelCount > 0) snprintf(spec + used, sizeof(spec) - (size_t)used, " %s ( x_coor y_coor enabled text )", s.labels);
  return w.Send(this, QZWCOMM_METHOD_SET, spec, QZWCOMMHLIPC_LONG_TIMEOUT_MS, q, route, outPassthroughId);
}
