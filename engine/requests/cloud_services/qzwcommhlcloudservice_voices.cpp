// The custom-voice requests of the cloud-service request class: text to
// speech and its polling, the upload token and notice, the voice pages, the
// download locations, renaming and deleting. Each is a form of
// qzwcommhlcloudservice_biz_forms.cpp; the replies are read in
// qzwcommhlcloudservice_biz_replies.cpp.
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice_biz_forms.h"

namespace {

QZWBizCallArgs WithFileIds(const char* const* fileIds, int count) {
  QZWBizCallArgs a;
  a.texts = fileIds;
  a.listCount = count;
  return a;
}

}  // namespace

int QZWCommHLCloudService::Words2Voice(const char* clientId, const char* text, const char* voiceType,
                                       const char* tone, int speechRate, const QZWAudioFormat_s* format,
                                       RecordQueue* outQueue) {
  if (format == nullptr) return -1;
  QZWBizCallArgs a;
  a.clientId = clientId;
  a.text = text;
  a.voiceType = voiceType;
  a.tone = tone;
  a.speechRate = speechRate;
  a.formatName = format->format;
  a.sampleRate = format->sampleRate;
  a.bitWidth = format->bitWidth;
  a.channel = format->channel;
  return QueueBizForm(BIZ_FORM_WORDS_TO_VOICE, a, outQueue);
}

int QZWCommHLCloudService::GetTransResult(const char* fileId, int retryTimes, RecordQueue* outQueue) {
  QZWBizCallArgs a;
  a.fileId = fileId;
  a.retryTimes = retryTimes;
  return QueueBizForm(BIZ_FORM_TRANS_RESULT, a, outQueue);
}

int QZWCommHLCloudService::UploadNotify(const char* fileId, int state, RecordQueue* outQueue) {
  QZWBizCallArgs a;
  a.fileId = fileId;
  a.state = state;
  return QueueBizForm(BIZ_FORM_UPLOAD_NOTIFY, a, outQueue);
}

int QZWCommHLCloudService::GetUploadToken(const char* clientId, RecordQueue* outQueue) {
  QZWBizCallArgs a;
  a.clientId = clientId;
  return QueueBizForm(BIZ_FORM_UPLOAD_TOKEN, a, outQueue);
}

int QZWCommHLCloudService::GetVoiceListByPage(int start, int limit, int type, RecordQueue* outQueue) {
  QZWBizCallArgs a;
  a.start = start;
  a.limit = limit;
  a.type = type;
  return QueueBizForm(BIZ_FORM_VOICE_PAGE, a, outQueue);
}

int QZWCommHLCloudService::GetVoiceLocations(const char* const* fileIds, int count, RecordQueue* outQueue) {
  return QueueBizForm(BIZ_FORM_VOICE_LOCATIONS, WithFileIds(fileIds, count), outQueue);
}

int QZWCommHLCloudService::ModifyVoiceText(const char* fileId, const char* text, RecordQueue* outQueue) {
  QZWBizCallArgs a;
  a.fileId = fileId;
  a.text = text;
  return QueueBizForm(BIZ_FORM_VOICE_TEXT, a, outQueue);
}

int QZWCommHLCloudService::DeleteVoices(const char* const* fileIds, int count, RecordQueue* outQueue) {
  return QueueBizForm(BIZ_FORM_DELETE_VOICES, WithFileIds(fileIds, count), outQueue);
}
