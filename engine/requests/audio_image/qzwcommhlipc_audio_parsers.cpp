// Readers of the audio replies: speaker and microphone, capabilities with
// their lists, and the greeter of a channel. Every value is read by
// (key, section) of its module; a value the reply lacks leaves its field as
// the caller had it and makes the result negative (the OR of the reads).
#include "engine/comm/qzwcomm.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "engine/requests/device_request_table.h"
#include "engine/requests/qzwcommhlipc.h"

namespace {

// The section is left null because the same table serves several sections; ReadSection puts it in.
// Passing such a table straight to DevReadReply would lose the section.
#define F_INT(key, rec, field) DEV_REPLY_INT(key, nullptr, rec, field)
#define F_TEXT(key, rec, field) DEV_REPLY_TEXT(key, nullptr, rec, field)

// Used for "speaker" of audio_config and also for the chn<n>_device_speaker sections, so a key
// added here is demanded from both replies.
const DevReplyField kSpeaker[] = {F_INT("mute", AudioChannelConfig, mute), F_INT("volume", AudioChannelConfig, volume)};
const DevReplyField kMicrophone[] = {
    F_TEXT("sampling_rate", AudioChannelConfig, samplingRate),
    F_INT("channels", AudioChannelConfig, channels),
    F_INT("encode_type", AudioChannelConfig, encodeType),
    F_INT("mute", AudioChannelConfig, mute),
    F_INT("volume", AudioChannelConfig, volume),
    F_INT("input_device_type", AudioChannelConfig, inputDeviceType),
    F_INT("noise_cancelling", AudioChannelConfig, noiseCancelling),
    F_INT("bitrate", AudioChannelConfig, bitrate),
    F_INT("echo_cancelling", AudioChannelConfig, echoCancelling),
};
// The per-channel section is read for these four values; the rest of the AudioChannelConfig stays
// as the caller had it.
const DevReplyField kChannelMicrophone[] = {
    F_INT("mute", AudioChannelConfig, mute), F_INT("volume", AudioChannelConfig, volume),
    F_INT("vad", AudioChannelConfig, vad), F_INT("aec", AudioChannelConfig, aec)};
const DevReplyField kSpeakerCapability[] = {F_INT("channels", SpeakerCapabilityInfo, channels),
                                            F_INT("volume", SpeakerCapabilityInfo, volume),
                                            F_INT("mute", SpeakerCapabilityInfo, mute)};
const DevReplyField kMicrophoneCapability[] = {
    F_INT("channels", MicrophoneCapabilityInfo, channels),
    F_INT("volume", MicrophoneCapabilityInfo, volume),
    F_INT("mute", MicrophoneCapabilityInfo, mute),
    F_INT("vad", MicrophoneCapabilityInfo, vad),
    F_INT("input_device_type", MicrophoneCapabilityInfo, inputDeviceType),
    F_INT("noise_cancelling", MicrophoneCapabilityInfo, noiseCancelling),
    F_INT("aec", MicrophoneCapabilityInfo, aec)};
// The id is missing here because AudioLibFile keeps it as text while the reply is read for a
// number; ReadLibFiles converts it. The greeter's record holds a number, so its table below can
// include the id.
const DevReplyField kLibFile[] = {F_INT("dir", AudioLibFile, dir), F_TEXT("name", AudioLibFile, name)};
const DevReplyField kGreeterFile[] = {F_INT("dir", QZWGreeterFile_s, dir), F_INT("id", QZWGreeterFile_s, id),
                                      F_TEXT("name", QZWGreeterFile_s, name)};
// Kept apart from the ids: volumes are read the same way on every device, whereas the ids come
// either as plain numbers or as library references.
const DevReplyField kGreeterVolumes[] = {F_INT("enter_volume", GreeterAudioInfo, enterVolume),
                                         F_INT("leave_volume", GreeterAudioInfo, leaveVolume)};
const DevReplyField kGreeterIds[] = {F_INT("enter_audio_id", GreeterAudioInfo, enterAudioId),
                                     F_INT("leave_audio_id", GreeterAudioInfo, leaveAudioId)};
const DevReplyField kGreeterLine[] = {
    F_INT("start_point_x", GreeterLineInfo, startPointX), F_INT("start_point_y", GreeterLineInfo, startPointY),
    F_INT("end_point_x", GreeterLineInfo, endPointX), F_INT("end_point_y", GreeterLineInfo, endPointY)};
const DevReplyField kGreeterMute[] = {F_INT("enabled", GreeterMuteInfo, enabled),
                                      F_INT("seconds", GreeterMuteInfo, seconds),
                                      F_INT("trigger_times", GreeterMuteInfo, triggerTimes)};

// Works on arrays only. Given a pointer, such as the fields parameter of ReadSection, it would
// yield a wrong number.
#define COUNT(a) (int)(sizeof(a) / sizeof((a)[0]))

// Reads fields of one section (the tables above name no section) at row
// instance (-1: not a row).
int ReadSection(QZWCOMMUNICATION* e, int commId, const char* comm, const char* group, const DevReplyField* fields,
                int count, void* record, int instance = -1) {
  // The tables are constant and shared, so the section is filled into a copy for each call.
  DevReplyField local[16];
  // The longest table above has 9 entries. One with more than 16 would be refused before anything
  // is read, leaving the record unchanged; local has to grow with it.
  if (count > COUNT(local)) return -1;
  for (int i = 0; i < count; ++i) {
    local[i] = fields[i];
    // Just the pointer is kept, so the section text must live until DevReadReply is back. A
    // temporary string's c_str() in the call is enough, as it lasts to the end of the full
    // expression.
    local[i].group = group;
  }
  return DevReadReply(e, commId, comm, local, count, record, instance);
}

// The values of one list key: how many the reply holds goes to *count, at
// most room of them are read.
int AudioParsersReadList(QZWCOMMUNICATION* e, int commId, const char* comm, const char* group, const char* key, int32_t* out,
             int room, int32_t* count) {
  int n = e->GetGroupValueCount(key, group, commId, comm);
  // A failed count is handled like an empty list: *count becomes 0 and the result is negative.
  if (n < 0) n = 0;
  *count = n < room ? n : room;
  // An empty list is a failure, a list longer than room is not: with 10 values and room for 8,
  // *count is 8 and the result stays 0.
  int result = n > 0 ? 0 : -1;
  for (int i = 0; i < *count; ++i) {
    int32_t v = 0;
    // Reading into v leaves out[i] untouched on failure. The place is still included in *count and
    // later values do not move up, so a caller that gets a negative result cannot rely on each
    // entry.
    if (e->GetGroupArrayValueInt(&v, -1, i, key, group, commId, comm) == 0) {
      out[i] = v;
    } else {
      result = -1;
    }
  }
  return result;
}

std::string GreeterSection(const char* name, const DeviceRoute& route) {
  char section[QZWCOMMHLIPC_SECTION_SIZE] = "";
  QZWCOMMHLIPC::MakeChannelSectionName(section, name, route.channel, route.nvrForward);
  return section;
}

}  // namespace

// A null record means that direction is not wanted and is no error; with both null the result is 0
// and nothing is read.
int QZWCOMMHLIPC::OnGetAudioConfig(int commId, AudioChannelConfig* speaker, AudioChannelConfig* microphone) {
  int r = 0;
  if (speaker != nullptr) r |= ReadSection(pComm, commId, "audio_config", "speaker", kSpeaker, COUNT(kSpeaker), speaker);
  if (microphone != nullptr) {
    r |= ReadSection(pComm, commId, "audio_config", "microphone", kMicrophone, COUNT(kMicrophone), microphone);
  }
  return r;
}

int QZWCOMMHLIPC::OnGetAudioCapability(int commId, SpeakerCapabilityInfo* s, MicrophoneCapabilityInfo* m) {
  const char* comm = "audio_capability";
  int r = 0;
  if (s != nullptr) {
    // The speaker record is zeroed first, so a value the reply lacks ends up as 0 here and not as
    // what the caller had.
    memset(s, 0, sizeof(*s));
    const char* g = "device_speaker";
    r |= AudioParsersReadList(pComm, commId, comm, g, "sampling_rate", s->samplingRates, QZW_AUDIO_SAMPLING_RATES,
                  &s->samplingRateCount);
    // Lists are read apart from the single values, since each also stores how many entries it
    // filled. The reads are joined by OR without an early exit, so one missing list does not stop
    // the others.
    r |= AudioParsersReadList(pComm, commId, comm, g, "decode_type", s->decodeTypes, QZW_AUDIO_CODECS, &s->decodeTypeCount);
    r |= ReadSection(pComm, commId, comm, g, kSpeakerCapability, COUNT(kSpeakerCapability), s);
  }
  if (m != nullptr) {
    const char* g = "device_microphone";
    r |= AudioParsersReadList(pComm, commId, comm, g, "sampling_rate", m->samplingRates, QZW_AUDIO_SAMPLING_RATES,
                  &m->samplingRateCount);
    r |= AudioParsersReadList(pComm, commId, comm, g, "encode_type", m->encodeTypes, QZW_AUDIO_CODECS, &m->encodeTypeCount);
    r |= AudioParsersReadList(pComm, commId, comm, g, "bitrate", m->bitrates, QZW_AUDIO_BITRATES, &m->bitrateCount);
    r |= ReadSection(pComm, commId, comm, g, kMicrophoneCapability, COUNT(kMicrophoneCapability), m);
  }
  return r;
}

// pattern must hold exactly one %d. channelIndex counts from 0 and the section names from 1, so
// index 0 reads chn1_device_microphone or chn1_device_speaker.
static int ReadChannelAudio(QZWCOMMUNICATION* e, int commId, const char* pattern, const DevReplyField* fields,
                            int count, AudioChannelConfig* config, int channelIndex) {
  if (config == nullptr) return -1;
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  snprintf(section, sizeof(section), pattern, channelIndex + 1);
  return ReadSection(e, commId, "audio_capability", section, fields, count, config);
}

int QZWCOMMHLIPC::OnGetAudioMicrophone(int commId, AudioChannelConfig* config, int channelIndex) {
  return ReadChannelAudio(pComm, commId, "chn%d_device_microphone", kChannelMicrophone, COUNT(kChannelMicrophone),
                          config, channelIndex);
}

int QZWCOMMHLIPC::OnGetAudioSpeaker(int commId, AudioChannelConfig* config, int channelIndex) {
  return ReadChannelAudio(pComm, commId, "chn%d_device_speaker", kSpeaker, COUNT(kSpeaker), config, channelIndex);
}

// Entry i is filled from row i of the table, so files must have room for count entries. A bad row
// does not end the loop; it just makes the result negative.
static int ReadLibFiles(QZWCOMMUNICATION* e, const char* table, AudioLibFile* files, int count, int commId) {
  if (files == nullptr) return -1;
  int r = 0;
  for (int i = 0; i < count; ++i) {
    r |= ReadSection(e, commId, "audio_lib", table, kLibFile, COUNT(kLibFile), &files[i], i);
    int32_t id = 0;
    // The number becomes decimal text, 8193 for instance "8193". If the row has no id, the text
    // stays as it was.
    if (e->GetGroupValueIntAt(&id, i, "id", table, commId, "audio_lib") == 0) {
      snprintf(files[i].id, sizeof(files[i].id), "%d", id);
    } else {
      r = -1;
    }
    // Set even when a read of this row failed, so the return value has to be checked before the
    // entry is used.
    files[i].valid = 1;
  }
  return r;
}

int QZWCOMMHLIPC::OnGetAudioLibDevPre(AudioLibFile* files, int count, int commId) {
  return ReadLibFiles(pComm, "audio_lib_dev_pre", files, count, commId);
}

int QZWCOMMHLIPC::OnGetAudioLibUsrDef(AudioLibFile* files, int count, int commId) {
  return ReadLibFiles(pComm, "audio_lib_usr_def", files, count, commId);
}

static int ReadGreeterFiles(QZWCOMMUNICATION* e, const char* table, int kind, QZWGreeterFile_s* files, int count,
                            int commId) {
  if (files == nullptr) return -1;
  int r = 0;
  for (int i = 0; i < count; ++i) {
    // The kind does not come from the reply: the two callers pass 3 for the device's presets and 2
    // for the user's files. OnGetAudioFiles uses the same two numbers.
    files[i].kind = kind;
    r |= ReadSection(e, commId, "greeter", table, kGreeterFile, COUNT(kGreeterFile), &files[i], i);
  }
  return r;
}

int QZWCOMMHLIPC::OnGetGreeterDevPre(QZWGreeterFile_s* files, int count, int commId) {
  return ReadGreeterFiles(pComm, "greeter_dev_pre", 3, files, count, commId);
}

int QZWCOMMHLIPC::OnGetGreeterUsrDef(QZWGreeterFile_s* files, int count, int commId) {
  return ReadGreeterFiles(pComm, "greeter_usr_def", 2, files, count, commId);
}

// Gives one record type for both sources. Greeter files are read straight into it; library files
// go through a temporary AudioLibFile table and are converted.
int QZWCOMMHLIPC::OnGetAudioFiles(int fromLibrary, int preset, QZWGreeterFile_s* files, int count, int commId) {
  if (files == nullptr && count > 0) return -1;
  if (fromLibrary == 0) {
    return preset != 0 ? OnGetGreeterDevPre(files, count, commId) : OnGetGreeterUsrDef(files, count, commId);
  }
  // Keeps a zero or negative count away from the allocation. The library readers get a null table
  // here and therefore answer -1.
  if (count <= 0) return preset != 0 ? OnGetAudioLibDevPre(nullptr, 0, commId) : OnGetAudioLibUsrDef(nullptr, 0, commId);
  // The parentheses zero the entries, so the texts are terminated even where a row could not be
  // read.
  AudioLibFile* lib = new AudioLibFile[count]();
  int r = preset != 0 ? OnGetAudioLibDevPre(lib, count, commId) : OnGetAudioLibUsrDef(lib, count, commId);
  // files is written only when all the rows were read; after a failed read the caller's entries
  // are untouched.
  if (r == 0) {
    for (int i = 0; i < count; ++i) {
      int id = 0;
      char end = 0;
      // The %c catches anything behind the number: "12" converts one item and passes, "12x"
      // converts two and is refused, and so is an empty text. Rows before the refused one have
      // already been copied to files by then.
      if (sscanf(lib[i].id, "%d%c", &id, &end) != 1) {
        delete[] lib;
        return -1;
      }
      files[i].kind = preset != 0 ? 3 : 2;
      files[i].dir = lib[i].dir;
      files[i].id = id;
      snprintf(files[i].name, sizeof(files[i].name), "%s", lib[i].name);
    }
  }
  delete[] lib;
  return r;
}

int QZWCOMMHLIPC::OnGetGreeterCtrl(int* enabled, int commId, DeviceRoute route) {
  if (enabled == nullptr) return -1;
  return pComm->GetGroupValueInt(enabled, "enabled", GreeterSection("chn1_greeter_ctrl", route).c_str(), commId,
                                 "greeter");
}

// "<type>,<id>" of a library reference: 0, or -1 (outputs unchanged).
static int ReadLibraryRef(QZWCOMMUNICATION* e, int commId, const char* key, const char* section, int32_t* type,
                          int32_t* id) {
  char text[QZW_AUDIO_ID_TEXT_SIZE + 1] = "";
  if (DevReadText(e, commId, "greeter", key, section, -1, text, sizeof(text)) != 0) return -1;
  int a = 0;
  int b = 0;
  // Both numbers are needed: "1,8193" gives type 1 and id 8193, while "8193" alone converts one
  // item and fails. Parsing into locals keeps the outputs unchanged in that case.
  if (sscanf(text, "%d,%d", &a, &b) != 2) return -1;
  *type = a;
  *id = b;
  return 0;
}

int QZWCOMMHLIPC::OnGetGreeterAudio(int libraryRefs, GreeterAudioInfo* info, int commId, DeviceRoute route) {
  if (info == nullptr) return -1;
  // Kept in a variable because several reads below use its text.
  std::string s = GreeterSection("chn1_greeter_audio", route);
  int r = ReadSection(pComm, commId, "greeter", s.c_str(), kGreeterVolumes, COUNT(kGreeterVolumes), info);
  // With plain ids the two type fields are not written, so the caller should have set them to 0
  // beforehand.
  if (libraryRefs == 0) return r | ReadSection(pComm, commId, "greeter", s.c_str(), kGreeterIds, COUNT(kGreeterIds), info);
  r |= ReadLibraryRef(pComm, commId, "enter_audio_lib_id", s.c_str(), &info->enterAudioType, &info->enterAudioId);
  r |= ReadLibraryRef(pComm, commId, "leave_audio_lib_id", s.c_str(), &info->leaveAudioType, &info->leaveAudioId);
  return r;
}

int QZWCOMMHLIPC::OnGetGreeterLine(GreeterLineInfo* line, int commId, DeviceRoute route) {
  if (line == nullptr) return -1;
  return ReadSection(pComm, commId, "greeter", GreeterSection("chn1_greeter_line", route).c_str(), kGreeterLine,
                     COUNT(kGreeterLine), line);
}

int QZWCOMMHLIPC::OnGetGreeterMute(GreeterMuteInfo* mute, int commId, DeviceRoute route) {
  if (mute == nullptr) return -1;
  return ReadSection(pComm, commId, "greeter", GreeterSection("chn1_greeter_mute", route).c_str(), kGreeterMute,
                     COUNT(kGreeterMute), mute);
}

// Reads the switch and one plan text, greeter_plan_1. The two results are joined, so a negative
// return can mean that just one of them was missing.
int QZWCOMMHLIPC::OnGetGreeterPlan(GreeterPlanInfo* plan, int* enabled, int commId, DeviceRoute route) {
  if (plan == nullptr || enabled == nullptr) return -1;
  std::string s = GreeterSection("chn1_greeter_plan", route);
  int r = pComm->GetGroupValueInt(enabled, "enabled", s.c_str(), commId, "greeter");
  char text[QZW_GREETER_PLAN_TEXT_SIZE] = "";
  int t = DevReadText(pComm, commId, "greeter", "greeter_plan_1", s.c_str(), -1, text, sizeof(text));
  // The text is taken apart only when both reads succeeded; otherwise the plan's times stay as
  // they were, although *enabled may have been written.
  if (r == 0 && t == 0) {
    // Starts from the present values, so parts that the text lacks survive the copy back below.
    int v[5] = {plan->startHour, plan->startMinute, plan->endHour, plan->endMinute, plan->planValue};
    // "0830-1800,1" gives 8, 30, 18, 0 and 1; "0830-1800" sets the four times and leaves
    // planValue. The number of converted items is not looked at, so a text that does not match
    // does not make the result negative.
    sscanf(text, "%02d%02d-%02d%02d,%d", &v[0], &v[1], &v[2], &v[3], &v[4]);
    plan->startHour = v[0];
    plan->startMinute = v[1];
    plan->endHour = v[2];
    plan->endMinute = v[3];
    plan->planValue = v[4];
  }
  return r | t;
}

// Counterpart of LoadGreeterConfig: the same useLibrary value must be given to both, as it picks
// the module of the file list and the form of the audio ids. Each reader runs even after an
// earlier one failed, so the page gets whatever the reply holds.
int QZWCOMMHLIPC::OnLoadGreeterConfig(int useLibrary, int* enabled, GreeterAudioInfo* audio, GreeterMuteConfig* mute,
                                      GreeterLine* line, GreeterPlanInfo* plan, int* planEnabled,
                                      QZWGreeterFile_s* files, int count, int commId, DeviceRoute route) {
  int r = OnGetGreeterCtrl(enabled, commId, route);
  r |= OnGetGreeterAudio(useLibrary, audio, commId, route);
  r |= OnGetGreeterMute(mute, commId, route);
  r |= OnGetGreeterLine(line, commId, route);
  r |= OnGetGreeterPlan(plan, planEnabled, commId, route);
  // The load asks for the device's presets; they are what it lists.
  r |= OnGetAudioFiles(useLibrary, 1, files, count, commId);
  return r;
}

#undef F_INT
#undef F_TEXT
#undef COUNT
