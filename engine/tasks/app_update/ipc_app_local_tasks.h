// The app tasks that leave the cloud and keep things on this computer:
//
// IPCAPPLOCALMODETASK switches the engine to local mode: it signs the
// default cloud object out when it holds a session, then (only when that
// went well, or nobody was signed in) loads and connects the local device
// list. Its one result carries the text the sign-out or the load wrote,
// type -1.
//
// IPCAPPSAVEMESSAGEIMAGETASK copies a message picture into a folder under
// a free name (the name taken, "(n)" before the extension), tells the shell
// by an at-once broadcast of kind 2, and reports 470 / 471 / 540; a saved
// copy's result is type 2 with the new file's name (after its last "/") as
// its text. Nothing in the engine makes
// it: its owner gives the picture and where it goes.
//
// IPCAPPRECORDTEMPLATESAVETASK reports 409 / 410 / 540 and keeps nothing:
// nothing in the engine makes it and no record says what it would save.
//
// Threads: the handler thread.
#pragma once
#include <stdint.h>

#include "engine/tasks/ipc_base_device_task.h"
#include "engine/tasks/ipc_base_handler_task.h"

class IPCAPPLOCALMODETASK : public IPCBaseHandlerTask {
 public:
  using IPCBaseHandlerTask::IPCBaseHandlerTask;
  int32_t Run() override;
};

class IPCAPPSAVEMESSAGEIMAGETASK : public IPCBaseDeviceTask {
 public:
  static constexpr int32_t kPathBytes = 260;
  static constexpr int32_t kTextSaved = 470;
  static constexpr int32_t kTextSaveFailed = 471;
  static constexpr int32_t kSavedBroadcastKind = 2;

  // A path that does not fit its field is kept unusable (empty), so the
  // copy fails rather than reads or writes another file.
  IPCAPPSAVEMESSAGEIMAGETASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                             const char* imagePath, const char* destinationPath);
  int32_t Run() override;

  char imagePath[kPathBytes] = {};
  char destinationPath[kPathBytes] = {};
  char savedName[kPathBytes] = {};
};

class IPCAPPRECORDTEMPLATESAVETASK : public IPCBaseHandlerTask {
 public:
  static constexpr int32_t kTemplateBytes = 1104;
  static constexpr int32_t kTextSaved = 409;
  static constexpr int32_t kTextSaveFailed = 410;

  using IPCBaseHandlerTask::IPCBaseHandlerTask;
  int32_t Run() override;

  int32_t templateKind = 0;
  unsigned char templateRecord[kTemplateBytes] = {};
};
