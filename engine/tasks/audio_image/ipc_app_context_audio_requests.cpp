// Request functions of the audio family: one handler task each, posted for
// the device of the id (the task finds the device when it runs).
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/audio_image/ipc_audio_display_tasks.h"
#include "engine/tasks/audio_image/ipc_audio_greeter_tasks.h"
#include "engine/tasks/audio_image/ipc_audio_info_task.h"
#include "engine/tasks/audio_image/ipc_audio_sound_list_tasks.h"
#include "engine/tasks/audio_image/ipc_audio_tasks.h"

namespace {

// Turns each audio, greeter, screen and weather request into a heap-allocated task and hands it to
// PostTask, whose result is what the caller gets back. Nearly all go through one template, which
// refuses a null id and builds the task from outId, the context, the id and the extra arguments in
// constructor order. Those extras are taken by value: a dereferenced struct is copied into the
// helper, a pointer is copied only as a pointer. Structs are therefore tested for null before the
// helper is called. DevReqGetAudioInfo stands apart, as it finds the device itself before posting.
template <class Task, class... Args>
int32_t PostAudioTask(IPCAPPCONTEXT* context, uint32_t* outId, const IPCDeviceId* id, Args... args) {
  if (id == nullptr) return IPC_ERR_ARGUMENT;
  // The constructor runs here, on the calling thread, before PostTask sees the task. The 0 applies
  // to each request made through this helper; DevReqGetAudioInfo passes 1.
  return context->PostTask(new Task(outId, context, *id, args...), 0);
}

}  // namespace

int32_t IPCAPPCONTEXT::DevReqGetAudioConfigInfo(uint32_t* outId, const IPCDeviceId* id) {
  return PostAudioTask<IPCAppGetAudioConfigInfoTask>(this, outId, id);
}

int32_t IPCAPPCONTEXT::DevReqGetAudioConfigVolume(uint32_t* outId, const IPCDeviceId* id) {
  return PostAudioTask<IPCAPPDEVGETAUDIOCONFIGVOLUMETASK>(this, outId, id);
}

int32_t IPCAPPCONTEXT::DevReqSetMicAudioConfigInfo(uint32_t* outId, const IPCDeviceId* id,
                                                   const AudioChannelConfig* config) {
  // Has to come before the call below: *config is read while the arguments are built, earlier than
  // the helper's own test of id.
  if (config == nullptr) return IPC_ERR_ARGUMENT;
  return PostAudioTask<IPCAppSetMicAudioConfigInfoTask>(this, outId, id, *config);
}

int32_t IPCAPPCONTEXT::DevReqSetSpeakerAudioConfigInfo(uint32_t* outId, const IPCDeviceId* id,
                                                       const AudioChannelConfig* config) {
  // Takes the same arguments as the microphone request, so the task class alone tells the two
  // apart.
  if (config == nullptr) return IPC_ERR_ARGUMENT;
  return PostAudioTask<IPCAppSetSpeakerAudioConfigInfoTask>(this, outId, id, *config);
}

// The volume is handed to the task as given; no range is applied at this level.
int32_t IPCAPPCONTEXT::DevReqSetMicrophoneVolume(uint32_t* outId, const IPCDeviceId* id, int32_t volume) {
  return PostAudioTask<IPCAPPDEVSETMICROPHONEVOLUMETASK>(this, outId, id, volume);
}

int32_t IPCAPPCONTEXT::DevReqSetSpeakerVolume(uint32_t* outId, const IPCDeviceId* id, int32_t volume) {
  return PostAudioTask<IPCAPPDEVSETSPEAKERVOLUMETASK>(this, outId, id, volume);
}

int32_t IPCAPPCONTEXT::DevReqTestAudio(uint32_t* outId, const IPCDeviceId* id, int32_t audioId, int32_t force) {
  // RING_TONE is fixed here because this task class takes the kind of sound as an argument. The
  // user-defined alarm and greeter tests have task classes of their own and pass only audioId and
  // force.
  return PostAudioTask<IPCAppDevTestAudioTask>(this, outId, id, audioId, force, IPCAppDevTestAudioTask::RING_TONE);
}

int32_t IPCAPPCONTEXT::DevReqSetRingTone(uint32_t* outId, const IPCDeviceId* id, int32_t selected, int32_t volume) {
  return PostAudioTask<IPCAppDevSetRingToneTask>(this, outId, id, selected, volume);
}

int32_t IPCAPPCONTEXT::DevReqSetVoiceControl(uint32_t* outId, const IPCDeviceId* id, int32_t enabled) {
  return PostAudioTask<IPCAppDevSetVoiceControlTask>(this, outId, id, enabled);
}

int32_t IPCAPPCONTEXT::DevReqGetAudioAlarmClockCapability(uint32_t* outId, const IPCDeviceId* id) {
  return PostAudioTask<IPCAPPDevGetAudioAlarmClockCapabilityTask>(this, outId, id);
}

int32_t IPCAPPCONTEXT::DevReqGetAudioAlarmClockPlanList(uint32_t* outId, const IPCDeviceId* id) {
  return PostAudioTask<IPCAPPDevGetAudioAlarmClockPlanListTask>(this, outId, id);
}

int32_t IPCAPPCONTEXT::DevReqAddAudioAlarmClockPlan(uint32_t* outId, const IPCDeviceId* id,
                                                    const QZWAudioAlarmClockPlan_s* plan) {
  if (plan == nullptr) return IPC_ERR_ARGUMENT;
  // The constructor takes one more argument than the modify task's, filled with a fixed 0 here.
  return PostAudioTask<IPCAPPDevAddAudioAlarmClockPlanTask>(this, outId, id, *plan, 0);
}

int32_t IPCAPPCONTEXT::DevReqModifyAudioAlarmClockPlan(uint32_t* outId, const IPCDeviceId* id,
                                                       const QZWAudioAlarmClockPlan_s* plan) {
  // Null is refused for the same reason as in the add request: the plan is copied by value on the
  // next line.
  if (plan == nullptr) return IPC_ERR_ARGUMENT;
  return PostAudioTask<IPCAPPDevModifyAudioAlarmClockPlanTask>(this, outId, id, *plan);
}

int32_t IPCAPPCONTEXT::DevReqDeleteAudioAlarmClockPlans(uint32_t* outId, const IPCDeviceId* id,
                                                        const int32_t* planNumbers, int32_t count) {
  // Only the pointer is copied by the helper, not the numbers, so the array must stay valid at
  // least until the constructor has run within this call.
  return PostAudioTask<IPCAPPDevDeleteAudioAlarmClockPlansTask>(this, outId, id, planNumbers, count);
}

int32_t IPCAPPCONTEXT::DevReqTestUserDefAudioAlarm(uint32_t* outId, const IPCDeviceId* id, int32_t audioId,
                                                   int32_t force) {
  return PostAudioTask<IPCAPPDevTestUserDefAudioAlarmTask>(this, outId, id, audioId, force);
}

int32_t IPCAPPCONTEXT::DevReqLoadGreeterConfig(uint32_t* outId, const IPCDeviceId* id) {
  return PostAudioTask<IPCAPPDevLoadGreeterConfigTask>(this, outId, id);
}

int32_t IPCAPPCONTEXT::DevReqSetGreeterCtrl(uint32_t* outId, const IPCDeviceId* id, int32_t enabled) {
  return PostAudioTask<IPCAPPDevSetGreeterCtrlTask>(this, outId, id, enabled);
}

int32_t IPCAPPCONTEXT::DevReqSetGreeterAudio(uint32_t* outId, int32_t libraryType, int32_t enterAudioId,
                                             int32_t leaveAudioId, const IPCDeviceId* id) {
  // The id comes last in the public signature but first for the helper. The three numbers after it
  // are all int32_t, so a changed order would still compile and mix up the enter and leave sounds.
  return PostAudioTask<IPCAPPDevSetGreeterAudioTask>(this, outId, id, libraryType, enterAudioId, leaveAudioId);
}

int32_t IPCAPPCONTEXT::DevReqSetGreeterVolume(uint32_t* outId, const IPCDeviceId* id, int32_t volume) {
  return PostAudioTask<IPCAPPDevSetGreeterVolumeTask>(this, outId, id, volume);
}

int32_t IPCAPPCONTEXT::DevReqSetGreeterLine(uint32_t* outId, const IPCDeviceId* id, const GreeterLineInfo* line) {
  // Guards the *line copy below, which happens before the id is looked at.
  if (line == nullptr) return IPC_ERR_ARGUMENT;
  return PostAudioTask<IPCAPPDevSetGreeterLineTask>(this, outId, id, *line);
}

int32_t IPCAPPCONTEXT::DevReqSetGreeterMute(uint32_t* outId, const IPCDeviceId* id, const GreeterMuteInfo* mute) {
  if (mute == nullptr) return IPC_ERR_ARGUMENT;
  return PostAudioTask<IPCAPPDevSetGreeterMuteTask>(this, outId, id, *mute);
}

int32_t IPCAPPCONTEXT::DevReqSetGreeterPlan(uint32_t* outId, const IPCDeviceId* id, const GreeterPlanInfo* plan,
                                            int32_t enabled) {
  if (plan == nullptr) return IPC_ERR_ARGUMENT;
  // The order flips here: callers give plan and then enabled, the constructor takes enabled and
  // then the plan.
  return PostAudioTask<IPCAPPDevSetGreeterPlanTask>(this, outId, id, enabled, *plan);
}

int32_t IPCAPPCONTEXT::DevReqDeleteGreeterFile(uint32_t* outId, const IPCDeviceId* id, int32_t fileId) {
  return PostAudioTask<IPCAPPDevDeleteGreeterFileTask>(this, outId, id, fileId);
}

int32_t IPCAPPCONTEXT::DevReqTestGreeterAudio(uint32_t* outId, int32_t audioId, int32_t force, const IPCDeviceId* id) {
  // As with DevReqSetGreeterAudio, the id moves from last place to the front.
  return PostAudioTask<IPCAPPDevTestGreeterAudioTask>(this, outId, id, audioId, force);
}

int32_t IPCAPPCONTEXT::DevReqSetScreenParam(uint32_t* outId, const IPCDeviceId* id, int32_t brightness,
                                            int32_t stretchMode) {
  // Brightness goes before stretch mode, the same order in which PeekScreen reads them back.
  return PostAudioTask<IPCAppDevSetScreenParamTask>(this, outId, id, brightness, stretchMode);
}

int32_t IPCAPPCONTEXT::DevReqSetScreenSaver(uint32_t* outId, const IPCDeviceId* id, int32_t mode, int32_t enabled) {
  // Mode goes before the enable flag, matching the first two words of PeekScreenSaver; both are
  // int32_t, so a swap would go unnoticed by the compiler.
  return PostAudioTask<IPCAppDevSetScreenSaverTask>(this, outId, id, mode, enabled);
}

int32_t IPCAPPCONTEXT::DevReqGetUserDefAudioAlarmList(uint32_t* outId, const IPCDeviceId* id, int32_t greeterFiles) {
  return PostAudioTask<IPCAPPDevGetUserDefAudioAlarmListTask>(this, outId, id, greeterFiles);
}

int32_t IPCAPPCONTEXT::DevReqDeleteUserDefAudios(uint32_t* outId, const IPCDeviceId* id, const int32_t* audioIds,
                                                 int32_t count) {
  // As with the plan numbers, the helper passes on the bare pointer, so the caller's array is
  // needed until this call has built the task.
  return PostAudioTask<IPCAPPDevDeleteUserDefAudiosTask>(this, outId, id, audioIds, count);
}

int32_t IPCAPPCONTEXT::DevReqModifyUserDefAudioName(uint32_t* outId, const IPCDeviceId* id, int32_t greeterFiles,
                                                    int32_t audioId, const char* name) {
  // Only null is refused; an empty name passes. The test has to be here because the helper checks
  // nothing but the id.
  if (name == nullptr) return IPC_ERR_ARGUMENT;
  return PostAudioTask<IPCAPPDevModifyUserDefAudioNameTask>(this, outId, id, greeterFiles, audioId, name);
}

int32_t IPCAPPCONTEXT::DevReqSetSmartAwake(uint32_t* outId, const IPCDeviceId* id, int32_t enabled) {
  return PostAudioTask<IPCAppDevSetSmartAwakeTask>(this, outId, id, enabled);
}

int32_t IPCAPPCONTEXT::DevReqGetWeatherForecastCapability(uint32_t* outId, const IPCDeviceId* id) {
  return PostAudioTask<IPCAPPDevGetWeatherForecastCapabilityTask>(this, outId, id);
}

int32_t IPCAPPCONTEXT::DevReqGetAudioInfo(uint32_t* outId, const IPCDeviceId* id, int32_t channelIndex) {
  // Index 0 is the lowest accepted. The id is tested here because this request does not use the
  // helper that would do it.
  if (id == nullptr || channelIndex < 0) return IPC_ERR_ARGUMENT;
  IPCDEVICE* device = nullptr;
  // The lookup happens during the call, so an unlisted device is reported at once as
  // IPC_ERR_NO_DEVICE and no task is created.
  if (HoldListedDevice(id, &device) != IPC_OK) return IPC_ERR_NO_DEVICE;
  // This task is given the device and not the id, so the list type has to be passed separately.
  IPCThreadTask* task = new IPCAppDeviceGetAudioInfoTask(outId, this, device, id->iListType, channelIndex);
  // Balances the successful HoldListedDevice. It must follow the constructor, which is given the
  // pointer, and this function must not use device afterwards.
  IPCDEVICE::Release(device);
  return PostTask(task, 1);
}

int32_t IPCAPPCONTEXT::DevReqGetWeatherForecastInfo(uint32_t* outId, const IPCDeviceId* id) {
  return PostAudioTask<IPCAPPDevGetWeatherForecastInfoTask>(this, outId, id, 0);
}

int32_t IPCAPPCONTEXT::DevReqGetWeatherForecastPlan(uint32_t* outId, const IPCDeviceId* id) {
  return PostAudioTask<IPCAPPDevGetWeatherForecastPlanTask>(this, outId, id);
}

int32_t IPCAPPCONTEXT::DevReqSetWeatherForecastInfo(uint32_t* outId, const IPCDeviceId* id, int32_t enabled,
                                                    const char* cityId) {
  return PostAudioTask<IPCAPPDevSetWeatherForecastInfoTask>(this, outId, id, enabled, cityId);
}

int32_t IPCAPPCONTEXT::DevReqSetWeatherForecastPlan(uint32_t* outId, const IPCDeviceId* id,
                                                    const WeatherForecastPlanInfo* plans, int32_t count) {
  // Too many plans are refused, not cut to the limit. A null array is accepted only when there is
  // nothing to read from it: with null plans, count 0 posts the task and count 1 gives
  // IPC_ERR_ARGUMENT.
  if (count > IPC_WEATHER_TASK_PLANS || (count > 0 && plans == nullptr)) return IPC_ERR_ARGUMENT;
  // The limit was checked above, but plans still travels as a pointer: the helper does not copy
  // the entries.
  return PostAudioTask<IPCAPPDevSetWeatherForecastPlanTask>(this, outId, id, plans, count);
}
