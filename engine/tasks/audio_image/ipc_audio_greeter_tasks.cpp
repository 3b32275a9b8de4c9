// The greeter tasks of a device's channel.
#include "engine/tasks/audio_image/ipc_audio_greeter_tasks.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "engine/comm/qzwcommhl.h"
#include "engine/context/engine_messages.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"

namespace {

// The app's own greetings: texts "name_dir_id" of the engine's table.
const int32_t kFirstBuiltInGreetingText = 618;
// The texts must have consecutive ids, because the load adds 0 to 8 to the first one and so reads
// 618 to 626.
const int32_t kBuiltInGreetings = 9;

// Returns a copy of the stored bytes, so a caller can change a field or two and hand the whole
// record back through SetGreeterAudio without losing the rest. Call it with the device-list lock
// held, as the callers here do. The stored block must be laid out as GreeterAudioInfo.
GreeterAudioInfo StoredAudio(const IPCDEVICE* d) {
  GreeterAudioInfo a;
  memcpy(&a, d->GetSettings()->greeter.greeterAudio, sizeof(a));
  return a;
}

// These three name where a reply's file lists are found. Count and read must use the same library
// flag as the request, or the lookup goes to the other module's tables.
const char* PresetTable(int32_t library) { return library != 0 ? "audio_lib_dev_pre" : "greeter_dev_pre"; }
const char* UserTable(int32_t library) { return library != 0 ? "audio_lib_usr_def" : "greeter_usr_def"; }
const char* FileModule(int32_t library) { return library != 0 ? "audio_lib" : "greeter"; }

}  // namespace

int32_t IPCAPPDevLoadGreeterConfigTask::Send() {
  QZWCOMMHLIPC* ipc = Ipc();
  // The load takes a list of channel indexes, here a list of one. This is the index and not the
  // channel id, which OnResponse derives when it reads the sections.
  int32_t index = deviceRef.iChannel;
  return ipc != nullptr ? ipc->LoadGreeterConfig(UsesAudioLibrary(), &index, 1, ReplyQueue(), DeviceRouteOfTask())
                        : IPC_ERR;
}

// Runs in three stages: count the presets, read everything into locals and store it under one
// lock, then fetch the user's files with a second request once the lock is free.
int32_t IPCAPPDevLoadGreeterConfigTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  QZWCOMMHLIPC* ipc = Ipc();
  if (ipc == nullptr) return iErrorCode = IPC_ERR;
  int32_t library = UsesAudioLibrary();
  // The sections were named for the task's channel when the load was
  // built; they are read under the same names.
  DeviceRoute asked = DeviceRouteOf(0, deviceRef.iChannel >= 0 ? ChannelIndexToId(deviceRef.iChannel) : -1, 0);
  int32_t n = ipc->GetGroupValueCount("id", PresetTable(library), iCommRequestId, FileModule(library));
  // With no presets counted, the file list is emptied and the method ends: the other greeter
  // settings keep their values and the user's files are not asked for.
  if (n <= 0) {
    Locked([&] { device->GetGreeterFileList()->Clear(); });
    return iErrorCode;
  }
  // Sized from the count and cleared before the lock is taken, so the lock covers only the reading
  // and storing.
  std::vector<QZWGreeterFile_s> files((size_t)n);
  memset(files.data(), 0, files.size() * sizeof(QZWGreeterFile_s));
  const char* builtIn[kBuiltInGreetings];
  int32_t language = GetEngineMessageLanguage();
  for (int32_t i = 0; i < kBuiltInGreetings; ++i) builtIn[i] = EngineMessageText(language, kFirstBuiltInGreetingText + i);
  Locked([&] {
    int32_t enabled = 0, planEnabled = 0;
    // The locals start from what the device record holds, so a field the reader leaves untouched
    // is written back with its old value. The two switches have no such start and begin at 0.
    GreeterAudioInfo audio = StoredAudio(device);
    GreeterMuteInfo mute;
    GreeterLineInfo line;
    GreeterPlanInfo plan;
    memcpy(&mute, device->GetSettings()->greeter.greeterMute, sizeof(mute));
    memcpy(&line, device->GetSettings()->greeter.greeterLine, sizeof(line));
    memcpy(&plan, device->GetSettings()->greeter.greeterPlan, sizeof(plan));
    iSubCode = ipc->OnLoadGreeterConfig(library, &enabled, &audio, &mute, &line, &plan, &planEnabled, files.data(), n,
                                        iCommRequestId, asked);
    if (iSubCode != 0) {
      iErrorCode = IPC_ERR;  // a reply that cannot be read changes nothing
      return;
    }
    QZWPlan_s window;
    // GreeterPlanInfo and QZWPlan_s are copied as raw bytes here and in the plan task, so their
    // layouts have to stay the same.
    memcpy(&window, &plan, sizeof(window));
    device->SetGreeterEnabled(enabled);
    device->SetGreeterAudio(&audio);
    device->SetGreeterMute(&mute);
    device->SetGreeterLine(&line);
    device->SetGreeterPlan(&window, planEnabled);
    // Presets are passed with 1 and the built-in greeting texts; the user's files are stored later
    // with 0 and no texts.
    device->SetAudioFiles(files.data(), n, 1, builtIn, kBuiltInGreetings);
  });
  // Must stay outside Locked: LoadUserFiles waits for a reply and takes the lock itself.
  if (iErrorCode == IPC_OK) LoadUserFiles();
  return iErrorCode;
}

// Sends a second request from inside the first one's response and waits for it here. The lock is
// taken once to queue the request and again to store the files, but is free during the wait. A
// failure on the way leaves iErrorCode alone, so the settings already loaded still count as a
// success.
void IPCAPPDevLoadGreeterConfigTask::LoadUserFiles() {
  int32_t library = UsesAudioLibrary();
  int32_t commId = IPC_ERR;
  QZWCOMMHLIPC* ipc = nullptr;
  Locked([&] {
    ipc = Ipc();
    if (ipc != nullptr) {
      commId = library != 0 ? ipc->GetAudioLibUsrDef(ReplyQueue(), DeviceRouteOfTask())
                            : ipc->GetGreeterUsrDef(ReplyQueue(), DeviceRouteOfTask());
    }
  });
  // commId starts as IPC_ERR, so this also covers a lock that could not be taken. Without a valid
  // id there is no reply to wait for.
  if (commId < 1 || ipc == nullptr) return;
  QZMESSAGE message;
  QZMessageClear(&message);
  int32_t value = 0;
  // Waits on the same queue the request was given, for this request's id, not for iCommRequestId,
  // which belongs to the load already answered.
  int32_t waited = IPCUtils::WaitForTaskResult(&value, (uint32_t)commId, IPC_HANDLER_WAIT_MS, &message, ReplyQueue());
  iSubCode = value;
  if (waited != IPC_OK) return;  // the load stands; the user's files are not known
  int32_t m = ipc->GetGroupValueCount("id", UserTable(library), commId, FileModule(library));
  if (m <= 0) return;
  std::vector<QZWGreeterFile_s> files((size_t)m);
  memset(files.data(), 0, files.size() * sizeof(QZWGreeterFile_s));
  Locked([&] {
    // The files are stored only when the whole read succeeded; otherwise the list stays as the
    // presets left it.
    if (ipc->OnGetAudioFiles(library, 0, files.data(), m, commId) == 0) device->SetAudioFiles(files.data(), m, 0, nullptr, 0);
  });
}

IPCAPPDevSetGreeterCtrlTask::IPCAPPDevSetGreeterCtrlTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                                         int32_t e)
    : IPCAudioDeviceTask(outId, context, ref), enabled(e) {}

int32_t IPCAPPDevSetGreeterCtrlTask::Send() {
  QZWCOMMHLIPC* ipc = Ipc();
  // The switch belongs to a channel, so it takes the channel route: for index 2 that is channel id
  // 3.
  return ipc != nullptr ? ipc->SetGreeterCtrl(enabled, ReplyQueue(), ChannelRouteOfTask()) : IPC_ERR;
}

int32_t IPCAPPDevSetGreeterCtrlTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  // Stored as 0 or 1, whatever non-zero value was sent.
  Locked([&] { device->SetGreeterEnabled(enabled != 0 ? 1 : 0); });
  return IPC_OK;
}

IPCAPPDevSetGreeterLineTask::IPCAPPDevSetGreeterLineTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                                         const GreeterLineInfo& l)
    : IPCAudioDeviceTask(outId, context, ref), line(l) {}

int32_t IPCAPPDevSetGreeterLineTask::Send() {
  QZWCOMMHLIPC* ipc = Ipc();
  return ipc != nullptr ? ipc->SetGreeterLine(&line, ReplyQueue(), ChannelRouteOfTask()) : IPC_ERR;
}

int32_t IPCAPPDevSetGreeterLineTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  // line is the task's own copy from the constructor, so request and record get the same values.
  // The mute task works the same way.
  Locked([&] { device->SetGreeterLine(&line); });
  return IPC_OK;
}

IPCAPPDevSetGreeterMuteTask::IPCAPPDevSetGreeterMuteTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                                         const GreeterMuteInfo& m)
    : IPCAudioDeviceTask(outId, context, ref), mute(m) {}

int32_t IPCAPPDevSetGreeterMuteTask::Send() {
  QZWCOMMHLIPC* ipc = Ipc();
  return ipc != nullptr ? ipc->SetGreeterMute(&mute, ReplyQueue(), ChannelRouteOfTask()) : IPC_ERR;
}

int32_t IPCAPPDevSetGreeterMuteTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  Locked([&] { device->SetGreeterMute(&mute); });
  return IPC_OK;
}

IPCAPPDevSetGreeterPlanTask::IPCAPPDevSetGreeterPlanTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                                         int32_t e, const GreeterPlanInfo& p)
    : IPCAudioDeviceTask(outId, context, ref), enabled(e), plan(p) {}

int32_t IPCAPPDevSetGreeterPlanTask::Send() {
  QZWCOMMHLIPC* ipc = Ipc();
  QZWPlan_s window;
  // The request wants a QZWPlan_s, so the plan is copied over first; OnResponse repeats this for
  // the record.
  memcpy(&window, &plan, sizeof(window));
  return ipc != nullptr ? ipc->SetGreeterPlan(&window, enabled, ReplyQueue(), DeviceRouteOfTask()) : IPC_ERR;
}

int32_t IPCAPPDevSetGreeterPlanTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  QZWPlan_s window;
  memcpy(&window, &plan, sizeof(window));
  Locked([&] { device->SetGreeterPlan(&window, enabled); });
  return IPC_OK;
}

IPCAPPDevSetGreeterVolumeTask::IPCAPPDevSetGreeterVolumeTask(uint32_t* outId, IPCAPPCONTEXT* context,
                                                             const DeviceRef& ref, int32_t v)
    : IPCAudioDeviceTask(outId, context, ref), volume(v) {}

int32_t IPCAPPDevSetGreeterVolumeTask::Send() {
  QZWCOMMHLIPC* ipc = Ipc();
  return ipc != nullptr ? ipc->SetGreeterVolume(volume, ReplyQueue(), ChannelRouteOfTask()) : IPC_ERR;
}

// Stores the one volume for both entering and leaving, then queues a test play so that it can be
// heard. All of it runs under the lock, because the file list is searched for the sound to play.
int32_t IPCAPPDevSetGreeterVolumeTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  Locked([&] {
    // Starts from the stored record so that the two greeting ids survive the write.
    GreeterAudioInfo a = StoredAudio(device);
    a.enterVolume = volume;
    a.leaveVolume = volume;
    device->SetGreeterAudio(&a);
    // The new volume is heard on the device's first preset (the greeter's
    // own choice without a library). Queuing does not block.
    QZWCOMMHLIPC* ipc = Ipc();
    // Ends only the lambda; the volume is already stored and the lock is still released.
    if (ipc == nullptr) return;
    if (UsesAudioLibrary() == 0) {
      // An id of -1 asks for the current greeting, and the null reply queue means no task waits
      // for the answer.
      ipc->TestGreeterAudio(-1, 1, nullptr, DeviceRouteOfTask());
      return;
    }
    char text[QZW_AUDIO_ID_TEXT_SIZE] = "";
    QZArrayList<QZWGreeterFile_s>* files = device->GetGreeterFileList();
    for (int32_t i = 0; i < files->Count(); ++i) {
      const QZWGreeterFile_s* f = files->Get(i);
      // The first entry of kind 3 wins: with kinds 2, 3, 3 in the list, the second entry is
      // played.
      if (f != nullptr && f->kind == 3) {
        snprintf(text, sizeof(text), "%d", f->id);
        break;
      }
    }
    ipc->TestAudioLibAudio(text, 1, 1, nullptr, DeviceRouteOfTask());
  });
  return IPC_OK;
}

IPCAPPDevSetGreeterAudioTask::IPCAPPDevSetGreeterAudioTask(uint32_t* outId, IPCAPPCONTEXT* context,
                                                           const DeviceRef& ref, int32_t type, int32_t enter,
                                                           int32_t leave)
    : IPCAudioDeviceTask(outId, context, ref), libraryType(type), enterAudioId(enter), leaveAudioId(leave) {}

int32_t IPCAPPDevSetGreeterAudioTask::Send() {
  QZWCOMMHLIPC* ipc = Ipc();
  return ipc != nullptr ? ipc->SetGreeterAudio(UsesAudioLibrary(), libraryType, enterAudioId, leaveAudioId,
                                               ReplyQueue(), ChannelRouteOfTask())
                        : IPC_ERR;
}

// Updates the stored greeting ids, adding a user's file the list lacks, and plays the result once
// the lock is released. A negative id means that direction is not changed.
int32_t IPCAPPDevSetGreeterAudioTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  Locked([&] {
    GreeterAudioInfo a = StoredAudio(device);
    // Round 0 handles entering and round 1 leaving. With enter 5 and leave -1, the first round
    // stores 5 and the second is skipped, so the stored leaving id stays.
    for (int32_t which = 0; which < 2; ++which) {
      int32_t id = which == 0 ? enterAudioId : leaveAudioId;
      if (id < 0) continue;
      // A file of the user the list does not know yet joins it.
      if (id != 0 && device->IsGreeterFileIdFree(id) != 0 && id >= QZW_USER_AUDIO_FIRST_ID &&
          id <= QZW_USER_AUDIO_LAST_ID) {
        // Only kind, dir and id are known at this point, so the rest of the entry is zero. A dir
        // of 3 has both bits 1 and 2 set, which the delete task tests for entering and leaving.
        QZWGreeterFile_s file;
        memset(&file, 0, sizeof(file));
        file.kind = 2;
        file.dir = 3;
        file.id = id;
        device->SetAudioFiles(&file, 1, 0, nullptr, 0);
      }
      (which == 0 ? a.enterAudioId : a.leaveAudioId) = id;
    }
    device->SetGreeterAudio(&a);
  });
  // One sound is played even when both ids change, and entering comes first: enter -1 with leave 7
  // plays 7, enter 5 with leave 7 plays 5. An id of 0 plays nothing.
  int32_t played = enterAudioId >= 0 ? enterAudioId : leaveAudioId;
  if (played > 0) TestPlayGreeting(played);
  return IPC_OK;
}

IPCAPPDevDeleteGreeterFileTask::IPCAPPDevDeleteGreeterFileTask(uint32_t* outId, IPCAPPCONTEXT* context,
                                                               const DeviceRef& ref, int32_t i)
    : IPCAudioDeviceTask(outId, context, ref), id(i) {}

int32_t IPCAPPDevDeleteGreeterFileTask::Send() {
  QZWCOMMHLIPC* ipc = Ipc();
  if (ipc == nullptr) return IPC_ERR;
  if (UsesAudioLibrary() != 0) {
    // types and ids are parallel arrays, one entry per file to delete, and the 1 in the call is
    // their common length. They live on this stack frame.
    int types[] = {1};
    char text[QZW_AUDIO_ID_TEXT_SIZE];
    snprintf(text, sizeof(text), "%d", id);
    const char* ids[] = {text};
    return ipc->DeleteAudioLibAudio(types, ids, 1, ReplyQueue(), DeviceRouteOfTask());
  }
  int ids[] = {id};
  return ipc->DeleteGreeterAudio(ids, 1, ReplyQueue(), DeviceRouteOfTask());
}

// Removes the file from the list, then gives each direction that used it the first preset fitting
// that direction. The order matters: with the file gone first, the search cannot pick it again.
int32_t IPCAPPDevDeleteGreeterFileTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  Locked([&] {
    QZArrayList<QZWGreeterFile_s>* files = device->GetGreeterFileList();
    for (int32_t i = 0; i < files->Count(); ++i) {
      const QZWGreeterFile_s* f = files->Get(i);
      if (f != nullptr && f->id == id) {
        // The loop must end here, because removing the entry changes the list being walked and f
        // should not be used afterwards.
        files->RemoveAt(i);
        break;
      }
    }
    GreeterAudioInfo a = StoredAudio(device);
    // Noted before any change, since both directions may have used the same file and each needs
    // its own replacement.
    bool enterLost = a.enterAudioId == id;
    bool leaveLost = a.leaveAudioId == id;
    // Stops as soon as nothing is left to replace. A direction for which no preset fits keeps its
    // stored id.
    for (int32_t i = 0; i < files->Count() && (enterLost || leaveLost); ++i) {
      const QZWGreeterFile_s* f = files->Get(i);
      if (f == nullptr || f->kind != 3) continue;
      // Bit 1 of dir marks a file for entering, bit 2 one for leaving. If both were lost and the
      // presets are id 10 with dir 1 and id 11 with dir 2, entering gets 10 and leaving 11; a
      // first preset with dir 3 would serve both.
      if (enterLost && (f->dir & 1) != 0) {
        a.enterAudioId = f->id;
        enterLost = false;
      }
      if (leaveLost && (f->dir & 2) != 0) {
        a.leaveAudioId = f->id;
        leaveLost = false;
      }
    }
    device->SetGreeterAudio(&a);
  });
  return IPC_OK;
}
