// The main and minor streams of a camera or a recorder's channel: their
// settings, the offered configurations and a forced key frame.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/requests/audio_image/image_request_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

const char kVideo[] = "video";
// Candidates that OnGetVideoConf matches against the limits the device reports. The matches go
// into arrays of 16 entries, so neither list may grow beyond that; they have 9 and 15 now.
const int kStandardFrameRates[] = {1, 2, 5, 4, 8, 10, 15, 20, 25};
const int kStandardBitrates[] = {64, 96, 128, 192, 256, 384, 512, 768, 1024, 1536, 2048, 3072, 4096, 6144, 8192};
// Indexed by the kind argument of OnGetVideoConf, whose range check of 0 to 2 must follow any
// change of length.
const char* const kConfSections[] = {"main_conf", "minor_conf", "third_conf"};

// Any name but the two H.265 spellings is taken as H.264, as the device's
// own clients do.
int32_t CodecOf(const char* name) { return strcmp(name, "H265") == 0 || strcmp(name, "h265") == 0 ? 2 : 1; }

// Writes one stream's settings under its section. The bitrate goes as decimal text, the form in
// which OnGetVideoStream reads it back. The smart codec key is written only on request, since
// SendStreams gives it to the main stream alone.
void SetStream(ImageValueWriter* w, const char* section, const VideoStreamInfo& s, bool smartCodec) {
  char bitrate[32];
  // A 64-bit number takes at most 20 characters with its sign, so 32 bytes are enough.
  snprintf(bitrate, sizeof(bitrate), "%lld", (long long)s.bitrate);
  w->Int("frame_rate", section, s.frameRate);
  w->Text("bitrate", section, bitrate);
  w->Text("bitrate_type", section, s.bitrateType);
  w->Text("resolution", section, s.resolution);
  w->Int("quality", section, s.quality);
  // Codec 1 is H.264 and every other value goes out as H.265, including a codec left at 0, so the
  // caller has to fill the field. CodecOf gives 1 or 2 on the way back.
  w->Text("encode_type", section, s.codec == 1 ? "H264" : "H265");
  if (smartCodec) w->Int("smart_codec", section, s.smartCodec != 0 ? 1 : 0);
}

// The two stream sections' specs: a camera's, and a recorder's own for its
// channel.
const char kCameraStreamSpec[] =
    "%s ( encode_type frame_rate bitrate bitrate_type resolution quality smart_codec ) "
    "%s ( encode_type frame_rate bitrate bitrate_type resolution quality )";
// Names the same keys as the camera's spec in another order. Either format takes exactly two
// section names, main first, as SendStreams passes them.
const char kRecorderStreamSpec[] =
    "%s ( frame_rate bitrate bitrate_type resolution quality encode_type smart_codec ) "
    "%s ( frame_rate bitrate bitrate_type resolution quality encode_type )";

// The common end of SetVideoStream and SetNVRVideoStream, which differ only in how they name the
// sections and in the format. The values are written under the same two names that are put into
// the spec, so both sides agree.
int SendStreams(QZWCOMMHLIPC* d, QZWCOMMUNICATION* engine, const char* mainSection, const char* minorSection,
                const VideoStreamInfo& main, const VideoStreamInfo& minor, int smartCodec, const char* format,
                RecordQueue* q, DeviceRoute route) {
  ImageValueWriter w(engine, kVideo);
  SetStream(&w, mainSection, main, smartCodec != 0);
  SetStream(&w, minorSection, minor, false);
  char spec[4 * IMAGE_SECTION_SIZE];
  snprintf(spec, sizeof(spec), format, mainSection, minorSection);
  return w.Send(d, QZWCOMM_METHOD_SET, spec, QZWCOMMHLIPC_LONG_TIMEOUT_MS, q, route);
}

// A stream's text fields go out whole: a cut resolution names another mode.
bool Terminated(const VideoStreamInfo& s) {
  // The search stops at the end of the field, so it is sound on a field without a terminator,
  // where a plain string function would read on into the next member.
  return memchr(s.resolution, '\0', sizeof(s.resolution)) != nullptr &&
         memchr(s.bitrateType, '\0', sizeof(s.bitrateType)) != nullptr;
}

}  // namespace

// The device's frame-rate codes: 0x10000 plus the rate for the rates it
// names; every other rate shares the code of 15 fps (0x1000F).
int QZWCOMMHLIPC::FrameRateCode(int rate) {
  // A rate of 25 gives 0x10019. 15 is not listed because the fallback already equals 0x10000 + 15;
  // a rate of 12 gets that same code.
  static const int kNamedRates[] = {1, 2, 4, 5, 8, 10, 20, 25, 30};
  for (int named : kNamedRates) {
    if (rate == named) return 0x10000 + rate;
  }
  return 0x1000F;
}

// The reply is read with OnGetVideoStreamPair, which works out the section names from the route,
// so it needs the route used here.
int QZWCOMMHLIPC::GetVideoStreams(RecordQueue* q, DeviceRoute route, int* outPassthroughId) {
  return SendDeviceRequest(QZWCOMM_METHOD_GET, "main minor", QZWCOMMHLIPC_LONG_TIMEOUT_MS, kVideo, q, -1, route,
                           DevSendOptions().Passthrough(outPassthroughId));
}

// Asks for the main and minor configurations only. OnGetVideoConf also takes kind 2, the third
// stream, which this request does not name.
int QZWCOMMHLIPC::GetVideoConf(RecordQueue* q, DeviceRoute route, int* outPassthroughId) {
  return SendDeviceRequest(QZWCOMM_METHOD_GET, "main_conf minor_conf", QZWCOMMHLIPC_LONG_TIMEOUT_MS, kVideo, q, -1,
                           route, DevSendOptions().Passthrough(outPassthroughId));
}

// Fills one stream's record from a reply. The field table covers the members that are copied as
// they come; bitrate and codec are read as text first because they need converting. When either
// read fails, the member keeps its old value and the result becomes -1, but the remaining fields
// are still read.
int QZWCOMMHLIPC::OnGetVideoStream(int commId, VideoStreamInfo* info, const char* section) {
  if (info == nullptr || section == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  int result = ImageReadFields(pComm, commId, kVideo, kVideoStreamFields, kVideoStreamFieldCount, section, info);
  char text[64];
  if (DevReadText(pComm, commId, kVideo, "bitrate", section, -1, text, sizeof(text)) == 0) {
    // Parsed as 64 bits, to match the way SetStream prints it.
    info->bitrate = strtoll(text, nullptr, 10);
  } else {
    result = -1;
  }
  if (DevReadText(pComm, commId, kVideo, "encode_type", section, -1, text, sizeof(text)) == 0) {
    info->codec = CodecOf(text);
  } else {
    result = -1;
  }
  // Not every firmware has the smart codec: it does not count.
  pComm->GetGroupValueInt(&info->smartCodec, "smart_codec", section, commId, kVideo);
  return result;
}

// Reads one or both streams of a reply; a null record skips its stream, and two nulls return 0. A
// failed read of main does not stop minor from being read. A section name that cannot be built
// returns at once, so main may already be filled when the call fails on minor.
int QZWCOMMHLIPC::OnGetVideoStreamPair(int commId, VideoStreamInfo* main, VideoStreamInfo* minor,
                                       DeviceRoute route) {
  int result = 0;
  char section[IMAGE_SECTION_SIZE];
  if (main != nullptr) {
    if (MakeChannelSectionName(section, "main", route.channel, route.nvrForward) != 0) return QZWCOMMHLIPC_ERR;
    // Results are joined by OR: a negative one keeps its sign bit, so 0 | -1 gives -1 and a later
    // success cannot hide it.
    result |= OnGetVideoStream(commId, main, section);
  }
  if (minor != nullptr) {
    if (MakeChannelSectionName(section, "minor", route.channel, route.nvrForward) != 0) return QZWCOMMHLIPC_ERR;
    result |= OnGetVideoStream(commId, minor, section);
  }
  return result;
}

// Turns one stream's reported limits into lists of choices. Only resolutions, frameRates and
// bitrates are filled, and the record has no counts, so entries past the last match keep whatever
// they held. Clear the record before the call to tell used entries from unused ones.
int QZWCOMMHLIPC::OnGetVideoConf(int commId, VideoCapabilityInfo* info, int kind, DeviceRoute route) {
  if (info == nullptr || pComm == nullptr || kind < 0 || kind > 2) return QZWCOMMHLIPC_ERR;
  char section[IMAGE_SECTION_SIZE];
  if (MakeChannelSectionName(section, kConfSections[kind], route.channel, route.nvrForward) != 0)
    return QZWCOMMHLIPC_ERR;
  int result = 0;
  int count = 0;
  result |= pComm->GetGroupValueInt(&count, "res_num", section, commId, kVideo);
  // The record and the device's schema both hold 16 resolution pairs.
  if (count > IMAGE_VIDEO_CAP_ENTRIES) count = IMAGE_VIDEO_CAP_ENTRIES;
  // The device numbers its pairs from 1 and the record from 0: res_1_w and res_1_h end up in
  // resolutions[0]. A count of 0 or less skips the loop.
  for (int k = 1; k <= count; ++k) {
    char key[24];
    // Both halves start empty on each pass, so text from the pair before cannot carry over. The
    // results of these reads are not added to the total.
    char w[IMAGE_STREAM_TEXT_SIZE] = "";
    char h[IMAGE_STREAM_TEXT_SIZE] = "";
    snprintf(key, sizeof(key), "res_%d_w", k);
    DevReadText(pComm, commId, kVideo, key, section, -1, w, sizeof(w));
    snprintf(key, sizeof(key), "res_%d_h", k);
    DevReadText(pComm, commId, kVideo, key, section, -1, h, sizeof(h));
    // Two texts of up to 15 characters, the star and the terminator need 32 bytes, and this has
    // 34.
    char pair[2 * IMAGE_STREAM_TEXT_SIZE + 2];
    snprintf(pair, sizeof(pair), "%s*%s", w, h);
    // The record's field has 16 bytes: "1920*1080" takes nine characters and a terminator.
    UtilCopyText(info->resolutions[k - 1], IMAGE_STREAM_TEXT_SIZE, pair);
  }
  // One scratch array serves both lists, so the frame rates must be copied out before the bitrate
  // call refills rates and n.
  int rates[IMAGE_VIDEO_CAP_ENTRIES];
  int n = 0;
  result |= ImageRatesWithin(pComm, commId, section, "min_fr", "max_fr", kStandardFrameRates,
                             (int)(sizeof(kStandardFrameRates) / sizeof(kStandardFrameRates[0])), rates, &n);
  // Frame rates are stored as device codes, so 20 becomes 0x10014, while the bitrates below are
  // stored as plain numbers.
  for (int i = 0; i < n; ++i) info->frameRates[i] = FrameRateCode(rates[i]);
  result |= ImageRatesWithin(pComm, commId, section, "min_br", "max_br", kStandardBitrates,
                             (int)(sizeof(kStandardBitrates) / sizeof(kStandardBitrates[0])), rates, &n);
  for (int i = 0; i < n; ++i) info->bitrates[i] = rates[i];
  return result;
}

// Both records are required because both sections go out in one request. To change one stream,
// pass the other with its present settings.
int QZWCOMMHLIPC::SetVideoStream(const VideoStreamInfo* main, const VideoStreamInfo* minor, DeviceRoute route,
                                 int smartCodecSupported, RecordQueue* q) {
  // The null checks come first, since Terminated is given the dereferenced records.
  if (main == nullptr || minor == nullptr || !Terminated(*main) || !Terminated(*minor)) return QZWCOMMHLIPC_ERR;
  char mainSection[IMAGE_SECTION_SIZE];
  char minorSection[IMAGE_SECTION_SIZE];
  if (MakeChannelSectionName(mainSection, "main", route.channel, route.nvrForward) != 0 ||
      MakeChannelSectionName(minorSection, "minor", route.channel, route.nvrForward) != 0)
    return QZWCOMMHLIPC_ERR;
  return SendStreams(this, pComm, mainSection, minorSection, *main, *minor, smartCodecSupported, kCameraStreamSpec, q,
                     route);
}

// Sets a channel's streams in one of two ways, chosen by the route: through the recorder to the
// channel's camera, or in the recorder's own sections. Only the second way uses channelIndex, but
// its limit of 64 is checked for both.
int QZWCOMMHLIPC::SetNVRVideoStream(const VideoStreamInfo* main, const VideoStreamInfo* minor, unsigned channelIndex,
                                    DeviceRoute route, int smartCodecSupported, RecordQueue* q) {
  if (main == nullptr || minor == nullptr || !Terminated(*main) || !Terminated(*minor) || channelIndex >= 64)
    return QZWCOMMHLIPC_ERR;
  char mainSection[IMAGE_SECTION_SIZE];
  char minorSection[IMAGE_SECTION_SIZE];
  if (route.channel >= 0 && route.nvrForward != 0) {
    // Forwarded to the channel's camera, which names its streams plainly:
    // the forward carries the inner request as written, and the get of the
    // same channel reads them from the camera the same way.
    if (MakeChannelSectionName(mainSection, "main", route.channel, route.nvrForward) != 0 ||
        MakeChannelSectionName(minorSection, "minor", route.channel, route.nvrForward) != 0)
      return QZWCOMMHLIPC_ERR;
  } else {
    // Addressed to the recorder itself: it keeps its channels' streams
    // under numbered sections.
    route.channel = -1;
    // The index counts from 0 and the section names from 1: index 0 gives chn1_main, and the
    // highest index, 63, gives chn64_main. The route's channel was cleared above because the name
    // already carries the number.
    snprintf(mainSection, sizeof(mainSection), "chn%u_main", channelIndex + 1);
    snprintf(minorSection, sizeof(minorSection), "chn%u_minor", channelIndex + 1);
  }
  return SendStreams(this, pComm, mainSection, minorSection, *main, *minor, smartCodecSupported, kRecorderStreamSpec,
                     q, route);
}

// Sends a one-time "do" request rather than a setting. The stream type is passed on without being
// checked against a list of names.
int QZWCOMMHLIPC::SetVideoForceIframe(const char* streamType, RecordQueue* q, DeviceRoute route) {
  if (streamType == nullptr) return QZWCOMMHLIPC_ERR;
  ImageValueWriter w(pComm, kVideo);
  w.Text("stream_type", "force_iframe", streamType);
  return w.Send(this, QZWCOMM_METHOD_DO, "force_iframe ( stream_type )", QZWCOMMHLIPC_TIMEOUT_MS, q, route);
}

namespace {

// Gives null for any stream but 0 and 1, so each caller tests the result before using it as a
// section.
const char* MulticastSection(int stream) { return stream == 0 ? "main" : stream == 1 ? "minor" : nullptr; }

}  // namespace

int QZWCOMMHLIPC::GetMulticast(RecordQueue* q, DeviceRoute route, int stream) {
  const char* section = MulticastSection(stream);
  // An unknown stream gets its own code, which lets the caller tell "nothing was sent" from a
  // failed request.
  if (section == nullptr) return IMAGE_REQ_NOT_SENT;
  return SendDeviceRequest(QZWCOMM_METHOD_GET, section, QZWCOMMHLIPC_TIMEOUT_MS, "multicast", q, -1, route);
}

int QZWCOMMHLIPC::SetMulticast(int stream, const MulticastInfo* info, RecordQueue* q, DeviceRoute route) {
  const char* section = MulticastSection(stream);
  // A null record is reported before a bad stream, so a call with both faults returns
  // QZWCOMMHLIPC_ERR.
  if (info == nullptr) return QZWCOMMHLIPC_ERR;
  if (section == nullptr) return IMAGE_REQ_NOT_SENT;
  // The address goes out whole or not at all.
  if (memchr(info->address, '\0', sizeof(info->address)) == nullptr) return QZWCOMMHLIPC_ERR;
  ImageValueWriter w(pComm, "multicast");
  // Any nonzero switch goes out as 1, here and for random below.
  w.Int("enabled", section, info->enabled != 0 ? 1 : 0);
  w.Text("address", section, info->address);
  w.Int("port", section, info->port);
  w.Int("random", section, info->random != 0 ? 1 : 0);
  char spec[IMAGE_SECTION_SIZE + 40];
  snprintf(spec, sizeof(spec), "%s ( enabled address port random )", section);
  return w.Send(this, QZWCOMM_METHOD_SET, spec, QZWCOMMHLIPC_LONG_TIMEOUT_MS, q, route);
}

// Reads the reply to GetMulticast. The section comes from the stream alone, so pass the stream
// that was asked for. All four fields are tried even if one fails, and the joined result reports
// the failure.
int QZWCOMMHLIPC::OnGetMulticast(int commId, MulticastInfo* info, int stream) {
  if (info == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  const char* section = MulticastSection(stream);
  if (section == nullptr) return IMAGE_REQ_NOT_SENT;
  int result = pComm->GetGroupValueInt(&info->enabled, "enabled", section, commId, "multicast");
  // Reads straight into the record, with the whole field given as the limit.
  result |= DevReadText(pComm, commId, "multicast", "address", section, -1, info->address, sizeof(info->address));
  result |= pComm->GetGroupValueInt(&info->port, "port", section, commId, "multicast");
  result |= pComm->GetGroupValueInt(&info->random, "random", section, commId, "multicast");
  return result;
}
