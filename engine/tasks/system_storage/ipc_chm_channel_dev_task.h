// The camera behind one channel of a recorder made a device of its own: its
// basic information is read through the recorder (the channel route), its
// kind kept in the channel record, and its QR code text handed to the
// add-by-QR-code handler task, whose result becomes this task's result.
//
// The add text is the camera's password: it stays in this task only (wiped
// when the task goes), is never written into the channel record and never
// logged.
#pragma once
#include <stdint.h>

#include "engine/requests/qzwcommhlipc_records.h"
#include "engine/tasks/system_storage/ipc_chm_tasks.h"

// The add text as the request function takes it (64 characters and its end).
#define IPC_CHM_ADD_TEXT_BYTES 65

class IPCAppAddChannelDevTask : public IPCChmTaskBase {
 public:
  // channelIndex 0-based; addText may be null or empty (then the text the
  // last camera add kept for that channel is used).
  IPCAppAddChannelDevTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                          int32_t channelIndex, const char* addText);
  ~IPCAppAddChannelDevTask() override;
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;

 private:
  int32_t channelIndex;
  char addText[IPC_CHM_ADD_TEXT_BYTES] = {};
  char qrCode[QZW_BASIC_BARCODE_SIZE] = {};
};
