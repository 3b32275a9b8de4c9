// The text-to-speech task of the cloud-service family and the request
// function that posts it.
#include "engine/tasks/cloud_services/ipc_cloud_text_voice_task.h"

#include <string.h>

#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "engine/tasks/cloud_services/ipc_cloud_biz_task_util.h"
#include "platform/plat_clock.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// The cloud is asked about a conversion at most once in this time.
constexpr uint64_t kPollIntervalMs = 1000;

// The type a converted text's voice is stored with.
constexpr char kConvertedVoiceType[] = "0";

}  // namespace

IPCCloudReqConvertTextToVoiceTask::IPCCloudReqConvertTextToVoiceTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                                     const Settings& s)
    : IPCCloudServiceBaseExecutorTask(outRequestId, context, nullptr, 0),
      text(s.text != nullptr ? s.text : ""),
      voiceType(s.voiceType != nullptr ? s.voiceType : ""),
      tone(s.tone != nullptr ? s.tone : ""),
      iSpeechRate(s.speechRate),
      format(s.format) {
  // The caller's format text need not end inside its room.
  format.format[sizeof(format.format) - 1] = '\0';
}

int32_t IPCCloudReqConvertTextToVoiceTask::OnStart() { return SetStep(kConvert); }

int32_t IPCCloudReqConvertTextToVoiceTask::Send(int32_t step) {
  QZWCommHLCloudService* s = CloudBizService(pContext);
  if (s == nullptr) return IPC_ERR;
  RecordQueue* q = CommAnswerQueue();
  if (step == kConvert) {
    return s->Words2Voice(pContext->GetTerminalId(), text.c_str(), voiceType.c_str(), tone.c_str(), iSpeechRate,
                          &format, q);
  }
  // Whole seconds since the last poll, so the cloud is not asked again at
  // once after an unfinished answer; the machine calls Send next pass.
  if ((PlatClockMonotonicMs() - ullLastPollMs) < kPollIntervalMs) return kNoRequest;
  return s->GetTransResult(acFileId, iRetryTimes, q);
}

int32_t IPCCloudReqConvertTextToVoiceTask::ReadPoll() {
  QZWCloudVoice_s voice{};
  int32_t expireTime = 0;
  if (CloudBizService(pContext)->OnGetTransResult(iCommRequestId, voice.voiceUrl, &expireTime, nullptr,
                                                  &iRetryTimes) != 0) {
    // An answer that cannot be read will not turn readable by waiting.
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorCloud:: conversion answer unreadable\n");
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  if (voice.voiceUrl[0] == '\0') {
    ullLastPollMs = PlatClockMonotonicMs();
    return SetStep(kPoll);
  }
  snprintf(voice.fileId, sizeof(voice.fileId), "%s", acFileId);
  snprintf(voice.type, sizeof(voice.type), "%s", kConvertedVoiceType);
  voice.expireTime = expireTime;
  voice.format = format;
  pContext->GetCloudServiceContext()->SetCloudVoices(&voice, 1, 0);
  return SetStep(-1);
}

int32_t IPCCloudReqConvertTextToVoiceTask::OnResponse(int32_t step) {
  if (iErrorCode != IPC_OK) return SetStep(-1);
  QZWCommHLCloudService* s = CloudBizService(pContext);
  if (s == nullptr || pContext->GetCloudServiceContext() == nullptr) {
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  if (step == kPoll) return ReadPoll();
  if (s->OnWords2Voice(iCommRequestId, acFileId) != 0) {
    // No file id: nothing to poll for; the result stays the cloud's 0 with
    // an empty text.
    acFileId[0] = '\0';
    return SetStep(-1);
  }
  ullLastPollMs = PlatClockMonotonicMs();
  return SetStep(kPoll);
}

int32_t IPCCloudReqConvertTextToVoiceTask::OnStop() {
  return PostResultFormatted(537, 538, 540, 2, -1, -1, acFileId);
}

int32_t IPCAPPCONTEXT::CloudReqConvertTextToVoice(uint32_t* outId, const char* text, const char* voiceType,
                                                  const char* tone, int32_t speechRate,
                                                  const QZWAudioFormat_s* format) {
  if (text == nullptr || voiceType == nullptr || tone == nullptr || format == nullptr) return IPC_ERR_ARGUMENT;
  IPCCloudReqConvertTextToVoiceTask::Settings s;
  s.text = text;
  s.voiceType = voiceType;
  s.tone = tone;
  s.speechRate = speechRate;
  s.format = *format;
  return PostTask(new IPCCloudReqConvertTextToVoiceTask(outId, this, s), 1);
}
