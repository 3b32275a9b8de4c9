// The audio settings of a recorder's channel: an executor task of two steps,
// the channel's microphone (11) and then its speaker (12), each answer read
// into the channel record of the index whatever its result (a reply that
// cannot be read writes nothing). A device that is no recorder has no
// per-channel audio: the task ends at once with nothing sent.
//
// The recorder answers for its channels itself, under the channel's id
// (index + 1) in its own audio capability module, so both requests go to
// the recorder on its route; nothing is forwarded.
//
// One result, 537 / 538 / 540; a step whose answer could not be read makes
// the result a failure. Threads: the executor thread only.
#pragma once
#include <stdint.h>

#include "engine/tasks/ipc_base_executor_task.h"

class IPCAppDeviceGetAudioInfoTask : public IPCSimpleBaseExecutorTask {
 public:
  static constexpr int32_t kMicrophoneStep = 11;
  static constexpr int32_t kSpeakerStep = 12;

  IPCAppDeviceGetAudioInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                               int32_t channelIndex);
  int32_t OnStart() override { return 0; }
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  int32_t iChannelIndex;
  int32_t iUnread = 0;  // 1 once an answer could not be read
};
