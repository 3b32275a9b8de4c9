// The preset tasks of a device channel: on the device (read all, set, go
// to) and the presets the engine keeps itself for a device that has none of
// its own (read back, set, remove), with their picture files and the order
// stored in dev.db.
//
// A temporary picture a caller names (the snapshot of a new preset) is
// moved into the preset folder, or removed when the task fails, only when
// its real path lies inside the engine's own cache folder; any other path
// refuses the task (-1) before anything is sent or changed, so a caller can
// never have the engine move or delete a file of its choosing.
//
// Threads: the handler thread. List, picture and dev.db changes are made
// under the device-list lock.
#pragma once
#include <stdint.h>

#include "engine/device/ipc_device_records.h"
#include "engine/requests/ptz_gallery/qzwcommhlipc_ptz_records.h"
#include "engine/tasks/ptz_gallery/ipc_ptz_task_base.h"

#define IPC_PRESET_TEMP_PATH_SIZE 256
// The device's code for "no room for another preset".
#define IPC_PRESET_LIST_FULL (-64306)

class IPCAPPDEVGETPRESETTASK : public IPCPtzRemoteTask {
 public:
  IPCAPPDEVGETPRESETTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t channelIndex);
  int32_t Send() override;
  int32_t OnResponse() override;
};

// modify 1: an edit of presetId (its texts 325..327); 0: a new preset
// (texts 322..324). A new preset with presetId -1 takes the lowest number
// the device's list, read just before, leaves free (the device numbers it
// itself when that read fails); after the add the list is read again. A
// device that answers only its yes took the number and name sent.
class IPCAPPDEVSETPRESETTASK : public IPCPtzRemoteTask {
 public:
  IPCAPPDEVSETPRESETTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t channelIndex,
                         int32_t presetId, int32_t savePtz, int32_t modify, const char* name, const char* picture);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t ReportResult() override;
  int32_t presetId, savePtz, modify;
  char name[QZW_PTZ_NAME_SIZE];
  char picture[IPC_PRESET_TEMP_PATH_SIZE];

 private:
  // How long the list read around an add waits for the device.
  static constexpr int32_t kPresetListWaitMs = 15000;
  // The device's presets of the channel into the model (a get and its
  // answer, no lock held across the wait): 0 or the failure.
  int32_t ReadDevicePresets();
};

class IPCAPPDEVGOTOPRESETTASK : public IPCPtzRemoteTask {
 public:
  IPCAPPDEVGOTOPRESETTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t channelIndex,
                          int32_t presetId);
  int32_t Send() override;
  int32_t presetId;
};

// The engine's own presets of a channel, read back from dev.db.
class IPCAPPLOCALGETPRESETTASK : public IPCBaseDeviceTask {
 public:
  IPCAPPLOCALGETPRESETTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t channelIndex);
  int32_t Run() override;
  int32_t channelIndex;
};

// presetId -1: a new preset under the lowest free number 1..8 (-10 with
// IPC_PRESET_LIST_FULL when all eight are taken); else a new name for it.
class IPCAPPLOCALSETPRESETTASK : public IPCBaseDeviceTask {
 public:
  IPCAPPLOCALSETPRESETTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t channelIndex,
                           int32_t presetId, const char* name, const char* picture, int32_t displayMode,
                           const uint8_t* params, int32_t paramsSize);
  int32_t Run() override;
  int32_t channelIndex, presetId, displayMode, paramsSize;
  char name[QZW_PTZ_NAME_SIZE];
  char picture[IPC_PRESET_TEMP_PATH_SIZE];
  uint8_t params[IPC_PRESET_PARAMS_SIZE];
};

// The presets of ids (at most QZW_PRESET_REMOVE_MAX) out of the list, their
// pictures deleted; the others keep their order.
class IPCAPPLOCALREMOVEPRESETTASK : public IPCBaseDeviceTask {
 public:
  IPCAPPLOCALREMOVEPRESETTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                              int32_t channelIndex, const int32_t* ids, int32_t count);
  int32_t Run() override;
  int32_t channelIndex, count;
  int32_t ids[QZW_PRESET_REMOVE_MAX];
};

// What the preset tasks share: a caller's temporary picture checked,
// moved into the preset folder and removed.
namespace ptzpicture {
// True for no picture, or one inside the engine's cache folder.
bool Acceptable(IPCAPPCONTEXT* context, const char* picture);
// Moves an acceptable picture to the preset's file; 0, or -1.
int32_t MoveToPreset(IPCAPPCONTEXT* context, const char* picture, int64_t deviceId, int32_t channel,
                     int32_t presetId);
// Removes an acceptable picture (none: nothing).
void Discard(IPCAPPCONTEXT* context, const char* picture);
}  // namespace ptzpicture
