// The channel-manager executor tasks of a network video recorder: add
// cameras to it and read its channel report back, drop channels, and let
// it search the LAN for cameras.
//
// All request the recorder itself (the whole-device route) and write the
// recorder's channel records under the device-list lock only; the preview
// orders are rebuilt after that lock is released. Each posts one result
// with texts 537 / 538 / 540 and keeps the default 15 s lifetime, which
// also bounds the report's pages and the search's polls.
#pragma once
#include <stdint.h>

#include "engine/device/ipc_device_records.h"
#include "engine/requests/system_storage/qzwcommhlipc_storage_records.h"
#include "engine/tasks/ipc_base_executor_task.h"

class QZWCOMMHLIPC;
struct DeviceRoute;

// Cameras one add may name, and channels one report or one delete.
#define IPC_CHM_ADD_CAMERAS 64
#define IPC_CHM_REPORT_CHANNELS 256
#define IPC_CHM_PAGE_CHANNELS 32
#define IPC_CHM_CIPHER_BYTES 288

class IPCChmTaskBase : public IPCSimpleBaseExecutorTask {
 public:
  using IPCSimpleBaseExecutorTask::IPCSimpleBaseExecutorTask;
  int32_t OnStop() override;

 protected:
  QZWCOMMHLIPC* RequestObject() const;
  DeviceRoute WholeDevice() const;
  // Display names of every channel composed again (index, name, added).
  void ComposeDisplayNames();
};

// Adds cameras (none with refreshOnly: the report is only read again), then
// reads the channel report, by pages of 32 where the recorder pages, and
// the added camera's kind. The result's value is the added channel's index
// (-2 when none was added) and its text the address the recorder gave.
class IPCAppDevChmAddDeviceTask : public IPCChmTaskBase {
 public:
  // cameras: count entries (0..IPC_CHM_ADD_CAMERAS), copied.
  IPCAppDevChmAddDeviceTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                            const QZWChmAddCamera_s* cameras, int32_t count, int32_t refreshOnly);
  ~IPCAppDevChmAddDeviceTask() override;
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  // Reads one report (page) into the channel records; true when the whole
  // report has been read.
  bool ReadReport(int32_t* failed);
  int32_t Paged() const;

  QZWChmAddCamera_s cameras[IPC_CHM_ADD_CAMERAS];
  char cipherTexts[IPC_CHM_ADD_CAMERAS][IPC_CHM_CIPHER_BYTES];
  int32_t cameraCount;
  uint8_t refreshOnly;
  int32_t pageStart = 1;
  int32_t addedChannelId = -1;
  char replyAddress[QZW_CHM_ADD_IP_SIZE] = {};
};

// Drops channels (0-based indexes, sent as ids index + 1).
class IPCAppDevChmDeleteDeviceTask : public IPCChmTaskBase {
 public:
  static constexpr int32_t kChannelsBroadcast = 18;
  IPCAppDevChmDeleteDeviceTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                               const int32_t* indexes, int32_t count);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;

 private:
  int32_t indexes[QZW_CHM_DELETE_IDS];
  int32_t indexCount;
};

// Starts the recorder's search, then asks for its state at most once a
// second until it has finished, and merges the cameras it found.
class IPCAppDevChmDiscoverDeviceTask : public IPCChmTaskBase {
 public:
  static constexpr uint64_t kPollMs = 1000;
  using IPCChmTaskBase::IPCChmTaskBase;
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;

 private:
  uint64_t lastPollMs = 0;
};
