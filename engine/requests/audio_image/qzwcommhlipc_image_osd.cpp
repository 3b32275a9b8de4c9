// The on-screen display of a camera or a recorder's channel: the font, the
// date and week-day items and up to three text labels. A camera names its
// sections plainly (chn<n>_ from channel 2), a recorder's channel always as
// chn<n>_<section>. A recorder gives its labels as JSON texts of its
// "label_info" field, one object a label named chn<n>_label_info_<k>.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <cjson/cJSON.h>

#include "engine/requests/device_request_table.h"
#include "engine/requests/audio_image/image_request_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/percent_codec.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

const char kOsd[] = "OSD";

struct OsdSections {
  char font[IMAGE_SECTION_SIZE];
  char date[IMAGE_SECTION_SIZE];
  char week[IMAGE_SECTION_SIZE];
  char labels[IMAGE_SECTION_SIZE];
};

bool MakeSections(OsdSections* s, int plainSections, unsigned channelIndex) {
  if (channelIndex >= 64) return false;
  int n = (int)channelIndex + 1;
  const char* const bases[4] = {"font", "date", "week", "label_info"};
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

// A coordinate of a recorder's label text: a decimal text within the
// device's 0..10000, anything else 0.
int32_t LabelCoordinate(const cJSON* object, const char* key) {
  const char* text = cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(object, key));
  if (text == nullptr) return 0;
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  return end != text && v >= 0 && v <= 10000 ? (int32_t)v : 0;
}

// One label text of a recorder into label (its position) and labelText
// (IMAGE_OSD_LABEL_TEXT_SIZE bytes, URL-decoded once, cut on a character
// boundary) when its first member is named wanted; false otherwise.
bool ReadRecorderLabel(const std::string& json, const char* wanted, OsdItemPosition* label, char* labelText) {
  cJSON* root = cJSON_Parse(json.c_str());
  bool taken = false;
  const cJSON* first = root != nullptr ? root->child : nullptr;
  if (first != nullptr && first->string != nullptr && strcmp(first->string, wanted) == 0 && cJSON_IsObject(first)) {
    label->xCoor = LabelCoordinate(first, "x_coor");
    label->yCoor = LabelCoordinate(first, "y_coor");
    const char* enabled = cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(first, "enabled"));
    label->enabled = enabled != nullptr && strcmp(enabled, "on") == 0 ? 1 : 0;
    const char* text = cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(first, "text"));
    std::string decoded(text != nullptr ? strlen(text) + 1 : 1, '\0');
    if (text != nullptr) UrlDecode(text, &decoded[0]);
    UtilCopyText(labelText, IMAGE_OSD_LABEL_TEXT_SIZE, decoded.c_str());
    taken = true;
  }
  cJSON_Delete(root);
  return taken;
}

// The recorder's label texts of channel n into the first labelCount labels,
// in the device's order: label v is the first text after label v-1's that
// names chn<n>_label_info_<v+1>; a text naming another is passed over. The
// field keeps each text as the device wrote it, so the label text is
// decoded once here. The OR of the reads.
int ReadRecorderLabels(QZWCOMMUNICATION* comm, int commId, int n, int labelCount, VideoOSDInfo* info) {
  char prefix[IMAGE_SECTION_SIZE];
  snprintf(prefix, sizeof(prefix), "chn%d_label_info", n);
  int result = 0;
  const int count = comm->GetValueCount("label_info", commId, kOsd);
  int v = 0;
  for (int i = 0; i < count && v < labelCount; ++i) {
    std::string stored;
    result |= comm->GetValueStringAt(&stored, i, "label_info", commId, kOsd);
    if (result < 0 || stored.find(prefix) == std::string::npos) continue;
    // The field is kept as JSON: the text is its one string.
    cJSON* item = cJSON_Parse(stored.c_str());
    const char* text = cJSON_GetStringValue(item);
    char wanted[IMAGE_SECTION_SIZE + 16];
    snprintf(wanted, sizeof(wanted), "%s_%d", prefix, v + 1);
    if (text != nullptr && ReadRecorderLabel(text, wanted, &info->labels[v], info->labelTexts[v])) ++v;
    cJSON_Delete(item);
  }
  return result;
}

void SetItem(ImageValueWriter* w, const char* section, const OsdItemPosition& item, int row) {
  w->Int("x_coor", section, item.xCoor, row);
  w->Int("y_coor", section, item.yCoor, row);
  w->Int("enabled", section, item.enabled != 0 ? 1 : 0, row);
}

}  // namespace

int QZWCOMMHLIPC::GetVideoOSD(int cameraFlag, int channelIndex, RecordQueue* q, DeviceRoute route,
                              int* outPassthroughId) {
  if (channelIndex < 0 || channelIndex >= 64) return QZWCOMMHLIPC_ERR;
  char spec[4 * IMAGE_SECTION_SIZE];
  if (cameraFlag != 0) {
    // The send path names the camera's channel sections.
    route.nvrForward = 0;
    route.channel = channelIndex + 1;
    snprintf(spec, sizeof(spec), "font week date label_info");
  } else {
    // A recorder keeps the labels of all its channels in one field.
    int n = channelIndex + 1;
    snprintf(spec, sizeof(spec), "chn%d_font chn%d_week chn%d_date label_info", n, n, n);
  }
  return SendDeviceRequest(QZWCOMM_METHOD_GET, spec, QZWCOMMHLIPC_LONG_TIMEOUT_MS, kOsd, q, -1, route,
                           DevSendOptions().Passthrough(outPassthroughId));
}

int QZWCOMMHLIPC::OnGetOSDPosition(int commId, OsdItemPosition* item, const char* section) {
  if (item == nullptr || section == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  int result = pComm->GetGroupValueInt(&item->xCoor, "x_coor", section, commId, kOsd);
  result |= pComm->GetGroupValueInt(&item->yCoor, "y_coor", section, commId, kOsd);
  int enabled = 0;
  int r = pComm->GetGroupValueInt(&enabled, "enabled", section, commId, kOsd);
  if (r == 0) item->enabled = enabled == 1 ? 1 : 0;
  return result | r;
}

int QZWCOMMHLIPC::OnGetVideoOSDLabelCount(int commId, int plainSections, unsigned channelIndex) {
  OsdSections s;
  if (pComm == nullptr || !MakeSections(&s, plainSections, channelIndex)) return 0;
  // A recorder's label texts are taken while they last: the record's room.
  if (plainSections == 0) return IMAGE_OSD_LABELS;
  int n = pComm->GetGroupValueCount("x_coor", s.labels, commId, kOsd);
  return n < 0 ? 0 : (n > IMAGE_OSD_LABELS ? IMAGE_OSD_LABELS : n);
}

int QZWCOMMHLIPC::OnGetVideoOSD(int commId, VideoOSDInfo* info, int plainSections, unsigned channelIndex,
                                int labelCount) {
  if (info == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  OsdSections s;
  if (!MakeSections(&s, plainSections, channelIndex)) return QZWCOMMHLIPC_ERR;
  int result = ImageReadFields(pComm, commId, kOsd, kOsdFontFields, kOsdFontFieldCount, s.font, info);
  int display = 0;
  int r = pComm->GetGroupValueInt(&display, "display", s.font, commId, kOsd);
  if (r == 0) {
    info->displayFlagT = display == 1 || display == 3 ? 1 : 0;
    info->displayFlagB = display == 2 || display == 3 ? 1 : 0;
  }
  result |= r;
  result |= OnGetOSDPosition(commId, &info->date, s.date);
  result |= OnGetOSDPosition(commId, &info->week, s.week);
  if (labelCount > IMAGE_OSD_LABELS) labelCount = IMAGE_OSD_LABELS;
  if (plainSections == 0) return result | ReadRecorderLabels(pComm, commId, (int)channelIndex + 1, labelCount, info);
  for (int i = 0; i < labelCount; ++i) {
    OsdItemPosition& label = info->labels[i];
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

int QZWCOMMHLIPC::SetVideoOSD(const VideoOSDInfo* info, int plainSections, unsigned channelIndex, RecordQueue* q,
                              DeviceRoute route, int* outPassthroughId, int labelCount) {
  if (info == nullptr || labelCount < 0 || labelCount > IMAGE_OSD_LABELS) return QZWCOMMHLIPC_ERR;
  OsdSections s;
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
    snprintf(text, sizeof(text), "%.*s", (int)sizeof(text) - 1, info->labelTexts[k - 1]);
    w.Text("text", s.labels, text, k);
  }
  if (labelCount > 0) snprintf(spec + used, sizeof(spec) - (size_t)used, " %s ( x_coor y_coor enabled text )", s.labels);
  return w.Send(this, QZWCOMM_METHOD_SET, spec, QZWCOMMHLIPC_LONG_TIMEOUT_MS, q, route, outPassthroughId);
}
