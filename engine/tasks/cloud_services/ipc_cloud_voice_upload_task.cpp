// The recorded-voice upload of the cloud-service family and the request
// function that posts it.
#include "engine/tasks/cloud_services/ipc_cloud_voice_upload_task.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "engine/comm/comm_request_value.h"
#include "engine/comm/qzwcomm.h"
#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "engine/tasks/cloud_services/ipc_cloud_biz_task_util.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// The type an uploaded voice is stored with.
constexpr char kUploadedVoiceType[] = "0";

}  // namespace

IPCCloudReqUploadCloudVoiceTask::IPCCloudReqUploadCloudVoiceTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                                 const char* voiceText, const char* path,
                                                                 const QZWAudioFormat_s& voiceFormat)
    : IPCCloudServiceBaseExecutorTask(outRequestId, context, nullptr, 0),
      text(voiceText != nullptr ? voiceText : ""),
      filePath(path != nullptr ? path : ""),
      format(voiceFormat) {
  // The caller's format text need not end inside its room.
  format.format[sizeof(format.format) - 1] = '\0';
}

IPCCloudReqUploadCloudVoiceTask::~IPCCloudReqUploadCloudVoiceTask() {
  // A post still queued must not read the ring once it is freed.
  QZWCommHLCloudService* s = CloudBizService(pContext);
  if (s != nullptr && iStep == kUpload && iCommRequestId > 0) s->CancelMethod(iCommRequestId);
  ByteRingReset(1, &fileData);
  explicit_bzero(acUploadToken, sizeof(acUploadToken));
}

int32_t IPCCloudReqUploadCloudVoiceTask::OnStart() {
  // An upload may take long: each request has its own 60 s instead.
  SetRunOnExecutor(0);
  SetCommandTimeout(kCommandTimeoutSeconds);
  return SetStep(kUploadToken);
}

int32_t IPCCloudReqUploadCloudVoiceTask::ReadVoiceFile() {
  FILE* file = filePath.empty() ? nullptr : fopen(filePath.c_str(), "rb");
  if (file == nullptr) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorCloud:: voice file cannot be opened\n");
    return IPC_ERR;
  }
  // One byte more than the most that is posted tells a file that is too
  // large without reading all of it.
  std::vector<uint8_t> bytes(static_cast<size_t>(IPC_VOICE_UPLOAD_MAX_BYTES) + 1);
  const size_t n = fread(bytes.data(), 1, bytes.size(), file);
  const bool failed = ferror(file) != 0;
  fclose(file);
  if (failed || n == 0 || n > static_cast<size_t>(IPC_VOICE_UPLOAD_MAX_BYTES)) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorCloud:: voice file refused (%zu bytes)\n", n);
    return IPC_ERR;
  }
  ByteRingReset(1, &fileData);
  if (ByteRingInit(nullptr, 0, 0, static_cast<int32_t>(n) + 1, &fileData) != 0 ||
      ByteRingWrite(bytes.data(), static_cast<int32_t>(n), &fileData) != 0) {
    ByteRingReset(1, &fileData);
    return IPC_ERR;
  }
  fileRead = true;
  return IPC_OK;
}

int32_t IPCCloudReqUploadCloudVoiceTask::SendUpload() {
  QZWCommHLCloudService* s = CloudBizService(pContext);
  if (s == nullptr || s->GetComm() == nullptr) return IPC_ERR;
  // The token the request object holds now: after a renewal, the new one.
  char bizToken[QZWCOMM_TOKEN_SIZE] = {};
  s->GetComm()->GetBizToken(bizToken, sizeof(bizToken));
  const int32_t id =
      s->UploadVoice(pContext->GetTerminalId(), bizToken, acUploadToken, text.c_str(), &format, &fileData,
                     CommAnswerQueue());
  explicit_bzero(bizToken, sizeof(bizToken));
  return id;
}

int32_t IPCCloudReqUploadCloudVoiceTask::Send(int32_t step) {
  QZWCommHLCloudService* s = CloudBizService(pContext);
  if (s == nullptr) return IPC_ERR;
  if (step == kUpload) return SendUpload();
  // Read before anything is sent: a file that cannot go is refused whole.
  if (!fileRead && ReadVoiceFile() != IPC_OK) return IPC_ERR;
  return s->GetUploadToken(pContext->GetTerminalId(), CommAnswerQueue());
}

int32_t IPCCloudReqUploadCloudVoiceTask::ReadUpload() {
  QZWCloudVoice_s voice{};
  if (CloudBizService(pContext)->OnUploadVoice(iCommRequestId, voice.fileId, voice.voiceUrl, &voice.expireTime) !=
      0) {
    return IPC_ERR;
  }
  snprintf(acFileId, sizeof(acFileId), "%s", voice.fileId);
  snprintf(voice.type, sizeof(voice.type), "%s", kUploadedVoiceType);
  voice.format = format;
  pContext->GetCloudServiceContext()->SetCloudVoices(&voice, 1, 0);
  return IPC_OK;
}

int32_t IPCCloudReqUploadCloudVoiceTask::OnResponse(int32_t step) {
  if (iErrorCode != IPC_OK) return SetStep(-1);
  QZWCommHLCloudService* s = nullptr;
  CloudServiceContext* store = nullptr;
  if (!CloudBizReaders(pContext, &s, &store, &iErrorCode)) return SetStep(-1);
  if (step == kUpload) {
    if (ReadUpload() != IPC_OK) return CloudBizAnswerRead(this, IPC_ERR, "voice upload", step);
    return SetStep(-1);
  }
  int expireTime = 0;
  // Without a token the upload could only be refused.
  if (s->OnGetUploadToken(iCommRequestId, acUploadToken, &expireTime) != 0 || acUploadToken[0] == '\0') {
    return CloudBizAnswerRead(this, IPC_ERR, "voice upload", step);
  }
  return SetStep(kUpload);
}

int32_t IPCCloudReqUploadCloudVoiceTask::OnStop() {
  return PostResultFormatted(537, 538, 540, 2, -1, -1, acFileId);
}

int32_t IPCAPPCONTEXT::CloudReqUploadCloudVoice(uint32_t* outId, const char* text, const char* filePath,
                                                const QZWAudioFormat_s* format) {
  // The name travels percent-encoded in the upload's address: one whose
  // encoding does not fit there is refused now, before the upload token is
  // asked for.
  if (text == nullptr || filePath == nullptr || format == nullptr ||
      CommPercentEncode(text).size() >= QZW_VOICE_TEXT_BYTES || filePath[0] == '\0' ||
      strlen(filePath) >= IPC_VOICE_UPLOAD_PATH_BYTES) {
    return IPC_ERR_ARGUMENT;
  }
  return PostTask(new IPCCloudReqUploadCloudVoiceTask(outId, this, text, filePath, *format), 1);
}
