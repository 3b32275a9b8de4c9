// The text-to-speech task of the cloud's voice service: words2voice hands
// the text and its voice settings to the cloud, which answers with a file
// id at once and converts later; getTransResult is then asked about once a
// second until it gives the voice's address. The finished voice goes into
// the cloud-service context's voices with type "0" and the task's format.
//
// The wait is bounded by the task's executor lifetime (15 seconds on the
// engine clock): a conversion not done by then ends with result -2.
//
// Result on appout: kind 2 with the file id as its text (empty when the
// cloud gave none), texts 537, 538, 540.
//
// Threads: the executor thread; the context's setter takes its lock.
#pragma once
#include <stdint.h>

#include <string>

#include "engine/requests/cloud_services/cloud_service_records.h"
#include "engine/tasks/cloud_services/ipc_cloud_service_executor_task.h"

class IPCCloudReqConvertTextToVoiceTask : public IPCCloudServiceBaseExecutorTask {
 public:
  enum Step { kConvert = 10, kPoll = 11 };
  // The voice settings as words2voice sends them.
  struct Settings {
    const char* text = nullptr;
    const char* voiceType = nullptr;
    const char* tone = nullptr;
    int32_t speechRate = 0;
    QZWAudioFormat_s format{};
  };
  IPCCloudReqConvertTextToVoiceTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const Settings& settings);

  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  int32_t ReadPoll();

  std::string text;
  std::string voiceType;
  std::string tone;
  int32_t iSpeechRate = 0;
  QZWAudioFormat_s format{};
  char acFileId[QZW_VOICE_FILE_ID_BYTES] = {0};
  int32_t iRetryTimes = 1;  // the cloud counts the polls from one
  uint64_t ullLastPollMs = 0;
};
