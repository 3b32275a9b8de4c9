// User-defined alarm sounds and greeting files: list, delete, rename.
#include "engine/tasks/audio_image/ipc_audio_sound_list_tasks.h"

#include <string.h>

#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/util_text_copy.h"

// OnResponse copies the entries with one memcpy of the whole array, so both types must agree in
// size. The check on the name field catches a change that moves bytes between fields while the
// total stays equal.
static_assert(sizeof(UserDefAudioEntry) == sizeof(IPCDEVICE::UserDefAudio) &&
                  sizeof(UserDefAudioEntry::name) == sizeof(IPCDEVICE::UserDefAudio::name),
              "the model keeps the alarm sound entries as read");

IPCAPPDevGetUserDefAudioAlarmListTask::IPCAPPDevGetUserDefAudioAlarmListTask(uint32_t* outId, IPCAPPCONTEXT* context,
                                                                             const DeviceRef& ref, int32_t greeter)
    : IPCAudioDeviceTask(outId, context, ref), greeterList(greeter) {}

// Three requests share this task. Alarm sounds have one of their own; greeting files are asked
// from the audio library or from the greeter, as UsesAudioLibrary says. OnResponse must branch the
// same way, because each answer is read by its own reader or group name.
int32_t IPCAPPDevGetUserDefAudioAlarmListTask::Send() {
  QZWCOMMHLIPC* ipc = Ipc();
  if (ipc == nullptr) return IPC_ERR;
  if (greeterList == 0) return ipc->GetUserDefAudioList(ReplyQueue(), DeviceRouteOfTask());
  return UsesAudioLibrary() != 0 ? ipc->GetAudioLibUsrDef(ReplyQueue(), DeviceRouteOfTask())
                                 : ipc->GetGreeterUsrDef(ReplyQueue(), DeviceRouteOfTask());
}

int32_t IPCAPPDevGetUserDefAudioAlarmListTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  QZWCOMMHLIPC* ipc = Ipc();
  if (ipc == nullptr) return iErrorCode = IPC_ERR;
  if (greeterList == 0) {
    UserDefAudioEntry entries[IPCDEVICE::IPC_USER_DEF_AUDIOS];
    // Zeroed first, because the whole array is copied into kept below, including the entries past
    // n that the reader did not fill.
    memset(entries, 0, sizeof(entries));
    int n = 0;
    // The array size goes in as the limit and n comes back as the number read. A failed read
    // returns before the store, so the record keeps its former list.
    if (ipc->OnGetUserDefAudioList(iCommRequestId, entries, IPCDEVICE::IPC_USER_DEF_AUDIOS, &n) != 0) {
      return iErrorCode = IPC_ERR;
    }
    IPCDEVICE::UserDefAudio kept[IPCDEVICE::IPC_USER_DEF_AUDIOS];
    memcpy(kept, entries, sizeof(kept));
    Locked([&] { device->SetUserDefAudios(kept, n); });
    return IPC_OK;
  }
  const int32_t library = UsesAudioLibrary();
  // The files are counted by their id values in the answer before anything is allocated. The group
  // and module names have to match the request Send chose: audio_lib_usr_def in audio_lib, or
  // greeter_usr_def in greeter.
  const int n = library != 0 ? ipc->GetGroupValueCount("id", "audio_lib_usr_def", iCommRequestId, "audio_lib")
                             : ipc->GetGroupValueCount("id", "greeter_usr_def", iCommRequestId, "greeter");
  // With no file counted the task still succeeds, and SetAudioFiles is not called, so the record's
  // list stays as it is.
  if (n <= 0) return IPC_OK;
  std::vector<QZWGreeterFile_s> files((size_t)n);
  // The records start as zeros, so a field the reader does not fill holds zero and not leftover
  // memory.
  memset(files.data(), 0, files.size() * sizeof(QZWGreeterFile_s));
  ipc->OnGetAudioFiles(library, 0, files.data(), n, iCommRequestId);
  // Only user files are handed over here; the second list is passed as null with a count of 0.
  Locked([&] { device->SetAudioFiles(files.data(), n, 0, nullptr, 0); });
  return IPC_OK;
}

IPCAPPDevDeleteUserDefAudiosTask::IPCAPPDevDeleteUserDefAudiosTask(uint32_t* outId, IPCAPPCONTEXT* context,
                                                                   const DeviceRef& ref, const int32_t* list,
                                                                   int32_t n)
    : IPCAudioDeviceTask(outId, context, ref) {
  // The caller's array need only live until the constructor returns. With a null list or a count
  // below 1, ids stays null and count 0, which Send takes as nothing to delete.
  if (list != nullptr && n >= 1) {
    ids = new int32_t[(size_t)n];
    memcpy(ids, list, sizeof(int32_t) * (size_t)n);
    count = n;
  }
}

// ids may still be null here, which delete[] accepts. The task owns the array through a raw
// pointer, so a copied task would free it twice.
IPCAPPDevDeleteUserDefAudiosTask::~IPCAPPDevDeleteUserDefAudiosTask() { delete[] ids; }

int32_t IPCAPPDevDeleteUserDefAudiosTask::Send() {
  QZWCOMMHLIPC* ipc = Ipc();
  // No ids: nothing to delete, and no request that would answer.
  if (ipc == nullptr || ids == nullptr) return IPC_ERR;
  return ipc->DeleteUserDefAudio(ids, count, ReplyQueue(), DeviceRouteOfTask());
}

int32_t IPCAPPDevDeleteUserDefAudiosTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  // Runs only after the device accepted the delete. The same ids and count that were sent are
  // used, so the record drops what the device was asked to drop.
  Locked([&] { device->KeepUserDefAudiosExcept(ids, count); });
  return IPC_OK;
}

IPCAPPDevModifyUserDefAudioNameTask::IPCAPPDevModifyUserDefAudioNameTask(uint32_t* outId, IPCAPPCONTEXT* context,
                                                                         const DeviceRef& ref, int32_t greeter,
                                                                         int32_t fileId, const char* text)
    : IPCAudioDeviceTask(outId, context, ref), greeterList(greeter), id(fileId) {
  // With a null text the name stays empty, and the bytes after a short name are zeros.
  memset(name, 0, sizeof(name));
  if (text != nullptr) UtilCopyText(name, sizeof(name), text);
}

int32_t IPCAPPDevModifyUserDefAudioNameTask::Send() {
  QZWCOMMHLIPC* ipc = Ipc();
  if (ipc == nullptr) return IPC_ERR;
  // The request takes parallel arrays of ids and names, so the single rename goes out as two
  // arrays of one element. ids and names are locals that end with this call, while the text they
  // point to belongs to the task.
  const int ids[] = {id};
  const char* const names[] = {name};
  // The library request serves only greeting files on a device with an audio library. Alarm
  // sounds, and greetings without a library, share the other request, which is told by greeterList
  // which of the two is meant.
  if (greeterList != 0 && UsesAudioLibrary() != 0) {
    return ipc->ModifyAudioLibName(ids, names, 1, ReplyQueue(), DeviceRouteOfTask());
  }
  return ipc->ModifyUserDefAudioName(greeterList, ids, names, 1, ReplyQueue(), DeviceRouteOfTask());
}

int32_t IPCAPPDevModifyUserDefAudioNameTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  Locked([&] {
    if (greeterList == 0) {
      device->RenameUserDefAudio(id, name);
      return;
    }
    // The user's own greeting file of that id (kind 2).
    QZArrayList<QZWGreeterFile_s>* files = device->GetGreeterFileList();
    // The list may be null, and the loop then does not run. A file missing from the list is no
    // error: the device has already taken the name, so the task still succeeds.
    for (int32_t i = 0; files != nullptr && i < files->Count(); ++i) {
      QZWGreeterFile_s* f = files->Get(i);
      // The kind is tested along with the id, so a file of another kind that carries the same id
      // keeps its name. Null entries are passed over.
      if (f == nullptr || f->kind != 2 || f->id != id) continue;
      // The text is cut again to the record's own field, whose size need not equal the task's. The
      // search stops at the first match.
      UtilCopyText(f->name, sizeof(f->name), name);
      break;
    }
  });
  return IPC_OK;
}
