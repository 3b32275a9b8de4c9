// The tables of the picture, stream and overlay requests, and the few
// helpers their members share.
#include "engine/requests/audio_image/image_request_table.h"

#include <stdio.h>
#include <string.h>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"

// Offsets taken from the record types tie each key to a real member, so renaming a member breaks
// the build here instead of sending a value to the wrong word.
#define IMAGE_OPT(field) offsetof(ImageOptionInfo, field)
#define IMAGE_SW(field) offsetof(ImageSwitchInfo, field)
#define IMAGE_ST(field) offsetof(VideoStreamInfo, field)
#define IMAGE_OSD(field) offsetof(VideoOSDInfo, field)

namespace {

// The option kind is used directly as the index, so the rows must stay in the order of the
// IMAGE_OPT_ kinds; a row added in the middle shifts every later kind. The all-null row holds the
// place of a kind without keys. Most pairs send one word under two names (inf_type and wtl_type
// both take infType), but inf_start_time and inf_end_time take two different words, which is why
// each key has its own offset.
const ImageOptionKeys kOptionKeys[IMAGE_OPT_KINDS] = {
    {"luma", nullptr, IMAGE_OPT(luma), 0},
    {"contrast", nullptr, IMAGE_OPT(contrast), 0},
    {"saturation", nullptr, IMAGE_OPT(saturation), 0},
    {"sharpness", nullptr, IMAGE_OPT(sharpness), 0},
    {"exp_type", nullptr, IMAGE_OPT(expType), 0},
    {"exp_gain", nullptr, IMAGE_OPT(expGain), 0},
    {"exp_level", nullptr, IMAGE_OPT(expLevel), 0},
    {"shutter", nullptr, IMAGE_OPT(shutter), 0},
    {"smartir", nullptr, IMAGE_OPT(smartIr), 0},
    {"smartir_level", nullptr, IMAGE_OPT(smartIrLevel), 0},
    {nullptr, nullptr, 0, 0},
    {"inf_type", "wtl_type", IMAGE_OPT(infType), IMAGE_OPT(infType)},
    {"inf_delay", "wtl_delay", IMAGE_OPT(infDelay), IMAGE_OPT(infDelay)},
    {"inf_sensitivity", "wtl_sensitivity", IMAGE_OPT(infSensitivity), IMAGE_OPT(infSensitivity)},
    {"inf_start_time", "inf_end_time", IMAGE_OPT(infStartTime), IMAGE_OPT(infEndTime)},
    {"wide_dynamic", nullptr, IMAGE_OPT(wideDynamic), 0},
    {"wd_gain", nullptr, IMAGE_OPT(wdGain), 0},
    {"area_compensation", nullptr, IMAGE_OPT(areaCompensation), 0},
    {"wb_type", nullptr, IMAGE_OPT(wbType), 0},
    {"wb_R_gain", nullptr, IMAGE_OPT(wbRGain), 0},
    {"wb_G_gain", nullptr, IMAGE_OPT(wbGGain), 0},
    {"wb_B_gain", nullptr, IMAGE_OPT(wbBGain), 0},
    {"smartwtl", nullptr, IMAGE_OPT(smartWtl), 0},
    {"smartwtl_digital_level", nullptr, IMAGE_OPT(smartWtlDigitalLevel), 0},
};

}  // namespace

// Fallbacks change the kind before the lookup, so the keys and the offsets switch together. For
// IMAGE_OPT_SMART_IR_LEVEL with smartIrSupported 0 the caller gets the inf_type/wtl_type row, and
// the value then comes from infType, not from smartIrLevel. The result points into the static
// table and is not to be freed.
const ImageOptionKeys* ImageOptionKeysOf(int kind, int expLevelSupported, int smartIrSupported) {
  if (kind < 0 || kind >= IMAGE_OPT_KINDS) return nullptr;
  if (kind == IMAGE_OPT_EXP_LEVEL && expLevelSupported == 0) kind = IMAGE_OPT_SHUTTER;
  // Both smart infrared kinds end on the same row, so on such a device setting one after the other
  // sets the infrared type twice.
  if ((kind == IMAGE_OPT_SMART_IR || kind == IMAGE_OPT_SMART_IR_LEVEL) && smartIrSupported == 0)
    kind = IMAGE_OPT_INF_TYPE;
  return kOptionKeys[kind].key != nullptr ? &kOptionKeys[kind] : nullptr;
}

// On success in the forwarded form the route itself is changed, so each section needs a fresh copy
// of it: a second call with the same route would build a name starting "chn-1_". In the other form
// the route is left as it was.
int ImageRecorderSection(char out[IMAGE_SECTION_SIZE], const char* base, DeviceRoute* route) {
  if (out == nullptr || base == nullptr || route == nullptr) return -1;
  if (route->nvrForward != 0) {
    // The channel number goes in as it stands, with nothing added: channel 3 and base "osd" give
    // "chn3_osd".
    int n = snprintf(out, IMAGE_SECTION_SIZE, "chn%d_%s", route->channel, base);
    // snprintf returns the length it wanted to write, so a result equal to the buffer size already
    // means the last character was lost. The name is emptied so that a cut one cannot be taken for
    // another section.
    if (n < 0 || n >= IMAGE_SECTION_SIZE) {
      out[0] = '\0';
      return -1;
    }
    // This has to come after the name is built, because the name needs the channel number that is
    // overwritten here.
    route->channel = -1;
    return 0;
  }
  // The forward flag is passed as 0 because forwarded routes have already returned above.
  return QZWCOMMHLIPC::MakeChannelSectionName(out, base, route->channel, 0);
}

int ImageReadFields(QZWCOMMUNICATION* engine, int commId, const char* comm, const DevReplyField* fields, int count,
                    const char* group, void* record, int instance) {
  int result = 0;
  for (int i = 0; i < count; ++i) {
    // The shared tables are const and carry a null group, so each row is copied and the group is
    // set in the copy. That lets one table serve several sections.
    DevReplyField f = fields[i];
    f.group = group;
    // A failed read does not end the loop, and the later fields are still filled. The combined
    // result shows that something failed, not which field.
    result |= DevReadReply(engine, commId, comm, &f, 1, record, instance);
  }
  return result;
}

// The spec is put together on the stack from the caller's pointers, so the section name, fields
// and values must stay valid until this call returns. Only device and section are checked here.
int ImageSendSection(QZWCOMMHLIPC* device, const char* name, int method, const char* module, const char* section,
                     const DevRequestField* fields, const DevFieldValue* values, int count, int timeout,
                     RecordQueue* replyQueue, DeviceRoute route) {
  if (device == nullptr || section == nullptr) return QZWCOMMHLIPC_ERR;
  DevRequestSpec spec = {name, method, module, section, nullptr, timeout, fields, count, DEV_REQ_CHECKED};
  return device->SendTableRequest(spec, values, replyQueue, route);
}

const DevReplyField kImageSwitchFields[] = {
    {"switch_mode", nullptr, DEV_FIELD_INT, IMAGE_SW(switchMode), 0},
    {"rotate_type", nullptr, DEV_FIELD_INT, IMAGE_SW(rotateType), 0},
    {"flip_type", nullptr, DEV_FIELD_INT, IMAGE_SW(flipType), 0},
    {"schedule_start_time", nullptr, DEV_FIELD_INT, IMAGE_SW(scheduleStartTime), 0},
    {"schedule_end_time", nullptr, DEV_FIELD_INT, IMAGE_SW(scheduleEndTime), 0},
    // Read, not counted: older firmware lacks them.
    {"main_scene_mode", nullptr, DEV_FIELD_INT, IMAGE_SW(mainSceneMode), 0},
    {"night_vision_mode", nullptr, DEV_FIELD_INT, IMAGE_SW(nightVisionMode), 0},
    {"wtl_intensity_level", nullptr, DEV_FIELD_INT, IMAGE_SW(wtlIntensityLevel), 0},
    {"clear_licence_plate_mode", nullptr, DEV_FIELD_INT, IMAGE_SW(clearLicencePlateMode), 0},
};
// The count is taken here because the header declares the array without a size, so other files
// cannot use sizeof on it. It comes to 9, with the last four rows included.
const int kImageSwitchFieldCount = sizeof(kImageSwitchFields) / sizeof(kImageSwitchFields[0]);

// These rows fill the same ImageOptionInfo words that kOptionKeys sends from, so a key changed in
// one table usually needs the same change in the other. Only the inf_ names are read back, not
// their wtl_ twins.
const DevReplyField kImageOptionFields[] = {
    {"chroma", nullptr, DEV_FIELD_INT, IMAGE_OPT(chroma), 0},
    {"wb_R_gain", nullptr, DEV_FIELD_INT, IMAGE_OPT(wbRGain), 0},
    {"wb_G_gain", nullptr, DEV_FIELD_INT, IMAGE_OPT(wbGGain), 0},
    {"wb_B_gain", nullptr, DEV_FIELD_INT, IMAGE_OPT(wbBGain), 0},
    {"wb_type", nullptr, DEV_FIELD_INT, IMAGE_OPT(wbType), 0},
    {"saturation", nullptr, DEV_FIELD_INT, IMAGE_OPT(saturation), 0},
    {"luma", nullptr, DEV_FIELD_INT, IMAGE_OPT(luma), 0},
    {"contrast", nullptr, DEV_FIELD_INT, IMAGE_OPT(contrast), 0},
    {"sharpness", nullptr, DEV_FIELD_INT, IMAGE_OPT(sharpness), 0},
    {"exp_gain", nullptr, DEV_FIELD_INT, IMAGE_OPT(expGain), 0},
    {"exp_type", nullptr, DEV_FIELD_INT, IMAGE_OPT(expType), 0},
    {"exp_level", nullptr, DEV_FIELD_INT, IMAGE_OPT(expLevel), 0},
    {"shutter", nullptr, DEV_FIELD_INT, IMAGE_OPT(shutter), 0},
    {"inf_type", nullptr, DEV_FIELD_INT, IMAGE_OPT(infType), 0},
    {"inf_start_time", nullptr, DEV_FIELD_INT, IMAGE_OPT(infStartTime), 0},
    {"inf_end_time", nullptr, DEV_FIELD_INT, IMAGE_OPT(infEndTime), 0},
    {"inf_sensitivity", nullptr, DEV_FIELD_INT, IMAGE_OPT(infSensitivity), 0},
    {"inf_delay", nullptr, DEV_FIELD_INT, IMAGE_OPT(infDelay), 0},
    {"backlight", nullptr, DEV_FIELD_INT, IMAGE_OPT(backlight), 0},
    {"wide_dynamic", nullptr, DEV_FIELD_INT, IMAGE_OPT(wideDynamic), 0},
    {"wd_gain", nullptr, DEV_FIELD_INT, IMAGE_OPT(wdGain), 0},
    {"smartwtl", nullptr, DEV_FIELD_INT, IMAGE_OPT(smartWtl), 0},
    {"smartwtl_digital_level", nullptr, DEV_FIELD_INT, IMAGE_OPT(smartWtlDigitalLevel), 0},
    {"smartir", nullptr, DEV_FIELD_INT, IMAGE_OPT(smartIr), 0},
    {"smartir_level", nullptr, DEV_FIELD_INT, IMAGE_OPT(smartIrLevel), 0},
    {"area_compensation", nullptr, DEV_FIELD_INT, IMAGE_OPT(areaCompensation), 0},
};
const int kImageOptionFieldCount = sizeof(kImageOptionFields) / sizeof(kImageOptionFields[0]);

// One rectangle of a list, read into a RegionRect.
const DevReplyField kImageRegionFields[] = {
    {"x_coor", nullptr, DEV_FIELD_INT, offsetof(RegionRect, x), 0},
    {"y_coor", nullptr, DEV_FIELD_INT, offsetof(RegionRect, y), 0},
    {"width", nullptr, DEV_FIELD_INT, offsetof(RegionRect, width), 0},
    {"height", nullptr, DEV_FIELD_INT, offsetof(RegionRect, height), 0},
};
const int kImageRegionFieldCount = sizeof(kImageRegionFields) / sizeof(kImageRegionFields[0]);

// The encoder name and the bit rate text are turned into numbers by the
// stream reader itself.
const DevReplyField kVideoStreamFields[] = {
    {"bitrate_type", nullptr, DEV_FIELD_TEXT, IMAGE_ST(bitrateType), sizeof(VideoStreamInfo::bitrateType)},
    {"resolution", nullptr, DEV_FIELD_TEXT, IMAGE_ST(resolution), sizeof(VideoStreamInfo::resolution)},
    {"frame_rate", nullptr, DEV_FIELD_INT, IMAGE_ST(frameRate), 0},
    {"quality", nullptr, DEV_FIELD_INT, IMAGE_ST(quality), 0},
};
const int kVideoStreamFieldCount = sizeof(kVideoStreamFields) / sizeof(kVideoStreamFields[0]);

const DevReplyField kOsdFontFields[] = {
    {"color_type", nullptr, DEV_FIELD_INT, IMAGE_OSD(colorType), 0},
    {"color", nullptr, DEV_FIELD_INT, IMAGE_OSD(color), 0},
    {"size", nullptr, DEV_FIELD_INT, IMAGE_OSD(size), 0},
};
const int kOsdFontFieldCount = sizeof(kOsdFontFields) / sizeof(kOsdFontFields[0]);

// Both limits are inclusive: with limits 5 and 20, the candidates 1, 5, 10, 25 give 5 and 10, and
// *written is 2. Entries of out past *written are not touched.
int ImageRatesWithin(QZWCOMMUNICATION* engine, int commId, const char* section, const char* lowKey,
                     const char* highKey, const int* candidates, int candidateCount,
                     int out[IMAGE_VIDEO_CAP_ENTRIES], int* written) {
  int lo = 0, hi = 0;
  int result = engine->GetGroupValueInt(&lo, lowKey, section, commId, "video");
  result |= engine->GetGroupValueInt(&hi, highKey, section, commId, "video");
  int n = 0;
  // Once out is full the loop stops, so the candidates at the end of the list are the ones
  // dropped.
  for (int i = 0; i < candidateCount && n < IMAGE_VIDEO_CAP_ENTRIES; ++i) {
    if (candidates[i] >= lo && candidates[i] <= hi) out[n++] = candidates[i];
  }
  *written = n;
  return result;
}

// The writer takes its comm id at once, and all its values are stored under it. It keeps the comm
// pointer without copying the text, so that string must outlive the writer.
ImageValueWriter::ImageValueWriter(QZWCOMMUNICATION* engine, const char* comm)
    : engine_(engine), comm_(comm), commId_(QZWCOMMUNICATION::GenCommID()) {
  if (engine_ == nullptr) result_ = -1;
}

// The first failure is the one kept: results 0, -2, -1 leave result_ at -2. Later refusals are
// still logged.
void ImageValueWriter::Note(int r, const char* key) {
  if (r >= 0) return;
  // The key only: values may be anything the user typed.
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "device request %s: value of [%s] refused (%d)\n", comm_, key, r);
  if (result_ >= 0) result_ = r;
}

// Nothing is returned, so a caller can set a run of values and learn of a refusal once, from
// Result or Send.
void ImageValueWriter::Int(const char* key, const char* group, int value, int instance) {
  if (engine_ == nullptr) return;
  Note(instance < 0 ? engine_->SetGroupValueInt(commId_, value, key, group, comm_)
                    : engine_->SetGroupValueIntAt(commId_, value, instance, key, group, comm_),
       key);
}

void ImageValueWriter::Text(const char* key, const char* group, const char* value, int instance) {
  if (engine_ == nullptr) return;
  Note(instance < 0 ? engine_->SetGroupValueChar(commId_, value, key, group, comm_)
                    : engine_->SetGroupValueCharAt(commId_, value, instance, key, group, comm_),
       key);
}

void ImageValueWriter::Long(const char* key, const char* group, int64_t value, int instance) {
  if (engine_ == nullptr) return;
  Note(instance < 0 ? engine_->SetGroupValueLong(commId_, value, key, group, comm_)
                    : engine_->SetGroupValueLongAt(commId_, value, instance, key, group, comm_),
       key);
}

// A refused value makes this writer unusable for good: result_ is never reset, so another Send is
// refused as well. Start again with a new writer.
int ImageValueWriter::Send(QZWCOMMHLIPC* device, int method, const char* fieldSpec, int timeout,
                           RecordQueue* replyQueue, DeviceRoute route, int* outPassthroughId) {
  if (device == nullptr || engine_ == nullptr) return QZWCOMMHLIPC_ERR;
  if (result_ < 0) {
    // No request will carry the values already stored under this id, so they are taken off the
    // request page here.
    engine_->requestPage.RemoveComm(commId_);
    return result_;
  }
  return device->SendDeviceRequest(method, fieldSpec, timeout, comm_, replyQueue, commId_, route,
                                   DevSendOptions().Passthrough(outPassthroughId));
}

#undef IMAGE_OPT
#undef IMAGE_SW
#undef IMAGE_ST
#undef IMAGE_OSD
