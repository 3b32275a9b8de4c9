// The settings load of one device, or of one channel of a recorder: every
// item the device model keeps for it (storage, access point, message push
// and its plan, alarm, WAN status, linkage, motion and smart detections,
// record plan, counting, heat map, video message, greeter, media
// encryption, face comparison and gallery, tamper, the display settings,
// multi-sensor linkage, people gallery and weather forecast) in one task.
//
// Step 10 asks for most of them in one combined get; when that fails the
// task walks steps 11 to 55, one request an item, skipping every item the
// device's capabilities rule out. Status character i (0-based) belongs to
// step 10 + i: '0' when the item was read into the model, '1' when it was
// not (skipped, not sent or failed); characters 46 to 62 stay '1'.
//
// The result carries the status string as its text. A walk that reached
// its end reports 0 (what came in is in the string); a task that never got
// there (its device login failed, its 30 s ran out, it was cancelled, its
// device left the list, a request could not be built) reports that code,
// so a caller never takes a half-done load for a finished one.
//
// Threads: the executor thread only; the model is read under the
// device-list lock, and the readers take that lock themselves.
#pragma once
#include <stdint.h>

#include "engine/tasks/ipc_base_executor_task.h"

// 63 status characters and the NUL: the result text's room on the appout
// queue.
#define IPC_LOAD_STATUS_SIZE 64
#define IPC_LOAD_STATUS_CHARS (IPC_LOAD_STATUS_SIZE - 1)
#define IPC_LOAD_FIRST_STEP 10
#define IPC_LOAD_SMART_STEP 11
#define IPC_LOAD_LAST_STEP 55

class IPCLoadSettingsTask : public IPCSimpleBaseExecutorTask {
 public:
  static constexpr int32_t kTimeoutSeconds = 30;

  // channel: the 0-based channel index, negative for the device itself.
  IPCLoadSettingsTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                      int32_t channel);
  ~IPCLoadSettingsTask() override;

  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStart() override;
  int32_t OnStop() override;

  // '0' into the step's character when flag is 1, else '1'; a step
  // outside 10..55 has no character.
  void SetStatusChar(int32_t flag, int32_t step);
  const char* GetStatus() const { return status; }
  int32_t GetChannel() const { return channel; }

 private:
  // The step after step, as the answer (code) of step chooses it; -1 ends.
  int32_t NextStep(int32_t step, int32_t code);
  // Ends the walk: the result then reports what the walk loaded.
  void FinishWalk();

  int32_t channel;
  char status[IPC_LOAD_STATUS_SIZE];
  int32_t nvrCloud = 0;
  int32_t combinedLoaded = 0;
  int32_t walkEnded = 0;
};
