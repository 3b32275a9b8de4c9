// The audio builders: speaker and microphone, audio files and their test
// plays, the greeter of a channel, ring tone, voice control and the video
// message switch. Fixed requests are rows of audio_request_table.cpp; the
// lists (deletes, renames) set their values by instance here.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>

#include "engine/requests/audio_image/audio_request_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/ipc_request_sections.h"
#include "engine/requests/detect_alarm/ipc_schedule_list.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Any nonzero value becomes 1, so 5 and -1 both go to the device as 1.
DevFieldValue AudioFlag(int v) { return DevNumber(v != 0 ? 1 : 0); }

// A fixed row sent with the values given.
int AudioSend(QZWCOMMHLIPC* o, AudioRequestKind kind, const DevFieldValue* values, RecordQueue* q, DeviceRoute route) {
  // The values are matched to the row by position, so each caller's array must follow the field
  // order of its row in the audio table. Get requests without fields pass null.
  return o->SendTableRequest(AudioRequest(kind), values, q, route);
}

}  // namespace

// A greeter row sent in the section of the route's channel; the field spec
// names the fields given.
static int SendGreeter(QZWCOMMHLIPC* o, AudioRequestKind kind, const DevFieldValue* values, RecordQueue* q,
                       DeviceRoute route) {
  // The row is copied because the table is shared by every caller; only the copy gets the section
  // of this channel.
  DevRequestSpec spec = AudioRequest(kind);
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  if (QZWCOMMHLIPC::MakeChannelSectionName(section, spec.section, route.channel, route.nvrForward) != 0) {
    return QZWCOMMHLIPC_ERR;
  }
  // The spec now points at the local buffer, so it has to be sent before this function returns and
  // must not be kept.
  spec.section = section;
  return o->SendTableRequest(spec, values, q, route);
}

int QZWCOMMHLIPC::GetAudioConfig(RecordQueue* q, DeviceRoute route) {
  return AudioSend(this, AUDIO_REQ_GET_CONFIG, nullptr, q, route);
}

// When neither part is asked for, 0 is returned without sending anything, so a caller must not
// wait on the queue for a reply in that case. Otherwise one request covers the parts wanted:
// microphone 1 and speaker 0 ask for "device_microphone" alone.
int QZWCOMMHLIPC::GetAudioCapability(int microphone, int speaker, RecordQueue* q, DeviceRoute route) {
  const char* spec = microphone != 0 && speaker != 0 ? "device_microphone device_speaker"
                     : microphone != 0             ? "device_microphone"
                     : speaker != 0                ? "device_speaker"
                                                   : nullptr;
  if (spec == nullptr) return 0;
  // The -1 stands where a comm id would go, since this request stores no values beforehand.
  return SendDeviceRequest(QZWCOMM_METHOD_GET, spec, QZWCOMMHLIPC_LONG_TIMEOUT_MS, "audio_capability", q, -1, route);
}

// The index counts from 0 while the section names count from 1: index 0 asks for
// "chn1_device_microphone". The pattern is used as a format string, so it must hold exactly one
// %d.
static int GetChannelAudio(QZWCOMMHLIPC* o, const char* pattern, int channelIndex, RecordQueue* q,
                           DeviceRoute route) {
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  snprintf(section, sizeof(section), pattern, channelIndex + 1);
  return o->SendDeviceRequest(QZWCOMM_METHOD_GET, section, QZWCOMMHLIPC_TIMEOUT_MS, "audio_capability", q, -1, route);
}

int QZWCOMMHLIPC::GetAudioMicrophone(int channelIndex, RecordQueue* q, DeviceRoute route) {
  return GetChannelAudio(this, "chn%d_device_microphone", channelIndex, q, route);
}

int QZWCOMMHLIPC::GetAudioSpeaker(int channelIndex, RecordQueue* q, DeviceRoute route) {
  return GetChannelAudio(this, "chn%d_device_speaker", channelIndex, q, route);
}

// A device without an input choice is served by withInputDevice 0: the fourth slot then holds
// DevNone, which keeps the later values in their positions while inputDeviceType is left out.
int QZWCOMMHLIPC::SetMicAudioConfig(const AudioChannelConfig* c, int withInputDevice, RecordQueue* q,
                                    DeviceRoute route) {
  if (c == nullptr) return QZWCOMMHLIPC_ERR;
  DevFieldValue v[] = {DevNumber(c->encodeType),      AudioFlag(c->mute),
                       DevNumber(c->volume),          withInputDevice != 0 ? DevNumber(c->inputDeviceType) : DevNone(),
                       AudioFlag(c->noiseCancelling),      AudioFlag(c->echoCancelling)};
  return AudioSend(this, AUDIO_REQ_SET_MIC_CONFIG, v, q, route);
}

int QZWCOMMHLIPC::SetMicrophoneVolume(int volume, RecordQueue* q, DeviceRoute route) {
  DevFieldValue v[] = {DevNumber(volume)};
  return AudioSend(this, AUDIO_REQ_SET_MIC_VOLUME, v, q, route);
}

int QZWCOMMHLIPC::SetSpeakerAudioConfig(const AudioChannelConfig* c, RecordQueue* q, DeviceRoute route) {
  if (c == nullptr) return QZWCOMMHLIPC_ERR;
  DevFieldValue v[] = {AudioFlag(c->mute), DevNumber(c->volume)};
  return AudioSend(this, AUDIO_REQ_SET_SPEAKER_CONFIG, v, q, route);
}

int QZWCOMMHLIPC::SetSpeakerVolume(int volume, RecordQueue* q, DeviceRoute route) {
  DevFieldValue v[] = {DevNumber(volume)};
  return AudioSend(this, AUDIO_REQ_SET_SPEAKER_VOLUME, v, q, route);
}

int QZWCOMMHLIPC::GetAudioLibDevPre(RecordQueue* q, DeviceRoute route) {
  return AudioSend(this, AUDIO_REQ_GET_LIB_DEV_PRE, nullptr, q, route);
}

int QZWCOMMHLIPC::GetAudioLibUsrDef(RecordQueue* q, DeviceRoute route) {
  return AudioSend(this, AUDIO_REQ_GET_LIB_USR_DEF, nullptr, q, route);
}

int QZWCOMMHLIPC::GetGreeterUsrDef(RecordQueue* q, DeviceRoute route) {
  return AudioSend(this, AUDIO_REQ_GET_GREETER_USR_DEF, nullptr, q, route);
}

int QZWCOMMHLIPC::GetUserDefAudioList(RecordQueue* q, DeviceRoute route) {
  return AudioSend(this, AUDIO_REQ_GET_USER_DEF_LIST, nullptr, q, route);
}

// The id is text here, unlike in the other test plays, and it follows the type in the value order.
int QZWCOMMHLIPC::TestAudioLibAudio(const char* idText, int type, int force, RecordQueue* q, DeviceRoute route) {
  if (idText == nullptr) return QZWCOMMHLIPC_ERR;
  DevFieldValue v[] = {DevNumber(type), DevText(idText), AudioFlag(force)};
  return AudioSend(this, AUDIO_REQ_TEST_LIB, v, q, route);
}

// An id below 1 is left out of the request, so id 0 with force 1 gives only the force flag.
int QZWCOMMHLIPC::TestGreeterAudio(int id, int force, RecordQueue* q, DeviceRoute route) {
  DevFieldValue v[] = {id >= 1 ? DevNumber(id) : DevNone(), AudioFlag(force)};
  return AudioSend(this, AUDIO_REQ_TEST_GREETER, v, q, route);
}

// The id goes out whatever its value; there is no left-out case as in TestGreeterAudio.
int QZWCOMMHLIPC::TestUserDefAudio(int id, int force, RecordQueue* q, DeviceRoute route) {
  DevFieldValue v[] = {DevNumber(id), AudioFlag(force)};
  return AudioSend(this, AUDIO_REQ_TEST_USER_DEF, v, q, route);
}

int QZWCOMMHLIPC::TestRingtoneAudio(int id, int force, RecordQueue* q, DeviceRoute route) {
  DevFieldValue v[] = {DevNumber(id), AudioFlag(force)};
  return AudioSend(this, AUDIO_REQ_TEST_RINGTONE, v, q, route);
}

// The base name is written for channel 1 and is turned into the section of the route's channel.
// This get names its section directly instead of using a table row.
int QZWCOMMHLIPC::GetGreeterCtrl(RecordQueue* q, DeviceRoute route) {
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  if (MakeChannelSectionName(section, "chn1_greeter_ctrl", route.channel, route.nvrForward) != 0) {
    return QZWCOMMHLIPC_ERR;
  }
  return SendDeviceRequest(QZWCOMM_METHOD_GET, section, QZWCOMMHLIPC_LONG_TIMEOUT_MS, "greeter", q, -1, route);
}

int QZWCOMMHLIPC::SetGreeterCtrl(int enabled, RecordQueue* q, DeviceRoute route) {
  DevFieldValue v[] = {AudioFlag(enabled)};
  return SendGreeter(this, AUDIO_REQ_GREETER_CTRL, v, q, route);
}

// The seconds and trigger times are sent even when the mute is being switched off, so the record
// must hold the values that should remain.
int QZWCOMMHLIPC::SetGreeterMute(const GreeterMuteConfig* m, RecordQueue* q, DeviceRoute route) {
  if (m == nullptr) return QZWCOMMHLIPC_ERR;
  DevFieldValue v[] = {AudioFlag(m->enabled), DevNumber(m->seconds), DevNumber(m->triggerTimes)};
  return SendGreeter(this, AUDIO_REQ_GREETER_MUTE, v, q, route);
}

int QZWCOMMHLIPC::SetGreeterLine(const GreeterLine* l, RecordQueue* q, DeviceRoute route) {
  if (l == nullptr) return QZWCOMMHLIPC_ERR;
  DevFieldValue v[] = {DevNumber(l->startPointX), DevNumber(l->startPointY), DevNumber(l->endPointX),
                       DevNumber(l->endPointY)};
  return SendGreeter(this, AUDIO_REQ_GREETER_LINE, v, q, route);
}

// Both fields of the row get the same number, so this call cannot set them apart.
int QZWCOMMHLIPC::SetGreeterVolume(int volume, RecordQueue* q, DeviceRoute route) {
  DevFieldValue v[] = {DevNumber(volume), DevNumber(volume)};
  return SendGreeter(this, AUDIO_REQ_GREETER_VOLUME, v, q, route);
}

// The four slots are a library reference and a plain id for entering, then the same two for
// leaving, and at most one of each two is filled. With useLibrary 1, libraryId 2, enterId 7 and
// leaveId -1 only the first slot is set, to "2,7"; with useLibrary 0 the number 7 goes into the
// second slot instead. A negative id leaves that sound out.
int QZWCOMMHLIPC::SetGreeterAudio(int useLibrary, int libraryId, int enterId, int leaveId, RecordQueue* q,
                                  DeviceRoute route) {
  char enterRef[QZW_AUDIO_ID_TEXT_SIZE + 1];
  char leaveRef[QZW_AUDIO_ID_TEXT_SIZE + 1];
  // Both references are formatted up front, even for ids that will not be used; the conditions on
  // the slots below decide whether they are sent.
  snprintf(enterRef, sizeof(enterRef), "%d,%d", libraryId, enterId);
  snprintf(leaveRef, sizeof(leaveRef), "%d,%d", libraryId, leaveId);
  bool lib = useLibrary != 0;
  DevFieldValue v[] = {enterId >= 0 && lib ? DevText(enterRef) : DevNone(),
                       enterId >= 0 && !lib ? DevNumber(enterId) : DevNone(),
                       leaveId >= 0 && lib ? DevText(leaveRef) : DevNone(),
                       leaveId >= 0 && !lib ? DevNumber(leaveId) : DevNone()};
  if (enterId < 0 && leaveId < 0) {
    // Nothing to change: the section goes with an empty field list.
    char section[QZWCOMMHLIPC_SECTION_SIZE];
    // The suffix " ( )" adds four characters to the longest section name, so the eight extra bytes
    // are enough.
    char spec[QZWCOMMHLIPC_SECTION_SIZE + 8];
    if (MakeChannelSectionName(section, "chn1_greeter_audio", route.channel, route.nvrForward) != 0) {
      return QZWCOMMHLIPC_ERR;
    }
    snprintf(spec, sizeof(spec), "%s ( )", section);
    return SendDeviceRequest(QZWCOMM_METHOD_SET, spec, QZWCOMMHLIPC_LONG_TIMEOUT_MS, "greeter", q, -1, route);
  }
  return SendGreeter(this, AUDIO_REQ_GREETER_AUDIO, v, q, route);
}

// Only a value above 0 counts as on here, so -1 switches the plan off, while the other greeter
// setters treat any nonzero value as on.
int QZWCOMMHLIPC::SetGreeterPlan(const QZWPlan_s* plan, int enabled, RecordQueue* q, DeviceRoute route) {
  char item[IPC_SPEC_WORD_SIZE] = "";
  if (enabled > 0) {
    // The plan is needed only when switching on; a null plan is accepted when switching off. A
    // plan that cannot be formatted stops the request before anything is sent.
    if (plan == nullptr || FormatPlanItem(item, sizeof(item), plan) != 0) return QZWCOMMHLIPC_ERR;
  }
  // When switching off, the schedule slot is left out, so only the flag is given.
  DevFieldValue v[] = {AudioFlag(enabled > 0), enabled > 0 ? DevText(item) : DevNone()};
  return SendGreeter(this, AUDIO_REQ_GREETER_PLAN, v, q, route);
}

int QZWCOMMHLIPC::SetVideoMessage(int enabled, RecordQueue* q, DeviceRoute route) {
  DevFieldValue v[] = {AudioFlag(enabled)};
  return AudioSend(this, AUDIO_REQ_SET_VIDEO_MESSAGE, v, q, route);
}

int QZWCOMMHLIPC::SetVoiceControl(int enabled, RecordQueue* q, DeviceRoute route) {
  DevFieldValue v[] = {AudioFlag(enabled)};
  return AudioSend(this, AUDIO_REQ_SET_VOICE_CONTROL, v, q, route);
}

int QZWCOMMHLIPC::GetVoiceControl(RecordQueue* q, DeviceRoute route) {
  return AudioSend(this, AUDIO_REQ_GET_VOICE_CONTROL, nullptr, q, route);
}

int QZWCOMMHLIPC::GetRingtone(RecordQueue* q, DeviceRoute route) {
  return AudioSend(this, AUDIO_REQ_GET_RINGTONE, nullptr, q, route);
}

// The volume and the chosen tone travel together, so a caller changing one must also pass the
// current value of the other.
int QZWCOMMHLIPC::SetRingTone(int volume, int selected, RecordQueue* q, DeviceRoute route) {
  DevFieldValue v[] = {DevNumber(volume), DevNumber(selected)};
  return AudioSend(this, AUDIO_REQ_SET_RINGTONE, v, q, route);
}
