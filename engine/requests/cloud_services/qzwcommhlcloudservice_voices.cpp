// The custom-voice requests of the cloud-service request class: text to
// speech and its polling, the upload token and notice, the upload of a
// recorded voice, the voice pages, the download locations, renaming and
// deleting. Each is a form of
// qzwcommhlcloudservice_biz_forms.cpp; the replies are read in
// qzwcommhlcloudservice_biz_replies.cpp.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>

#include <string>

#include "engine/comm/comm_request_value.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice_biz_forms.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Queues the custom-voice requests. All but one fill a QZWBizCallArgs and hand it with a form id
// to QueueBizForm; UploadVoice builds its own address and posts the audio through pComm. Results
// feed later calls: the fileId from OnWords2Voice goes into GetTransResult, and the token from
// OnGetUploadToken into UploadVoice. This path has no leading slash because the format string in
// UploadVoice adds it.
const char kBizVoiceUploadPath[] = "biz/customVoice/v1";

// Stores the caller's array pointer without copying the ids, so the array must outlive the
// QueueBizForm call.
QZWBizCallArgs BizWithFileIds(const char* const* fileIds, int count) {
  QZWBizCallArgs a;
  a.texts = fileIds;
  a.listCount = count;
  return a;
}

}  // namespace

int QZWCommHLCloudService::Words2Voice(const char* clientId, const char* text, const char* voiceType, const char* tone,
                                       int speechRate, const QZWAudioFormat_s* format, RecordQueue* outQueue) {
  // Only format is checked, because its members are read right here; the other pointers go on to
  // the form as they are.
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

// OnGetTransResult hands out a retryTimes of its own, so a caller that polls can carry the count
// from one reply into the next request.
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

// Voice pages are addressed by start and limit, not by a sequence id as the visitor pages are, so
// no cursor has to be kept between calls.
int QZWCommHLCloudService::GetVoiceListByPage(int start, int limit, int type, RecordQueue* outQueue) {
  QZWBizCallArgs a;
  a.start = start;
  a.limit = limit;
  a.type = type;
  return QueueBizForm(BIZ_FORM_VOICE_PAGE, a, outQueue);
}

int QZWCommHLCloudService::GetVoiceLocations(const char* const* fileIds, int count, RecordQueue* outQueue) {
  return QueueBizForm(BIZ_FORM_VOICE_LOCATIONS, BizWithFileIds(fileIds, count), outQueue);
}

int QZWCommHLCloudService::ModifyVoiceText(const char* fileId, const char* text, RecordQueue* outQueue) {
  QZWBizCallArgs a;
  a.fileId = fileId;
  a.text = text;
  return QueueBizForm(BIZ_FORM_VOICE_TEXT, a, outQueue);
}

int QZWCommHLCloudService::DeleteVoices(const char* const* fileIds, int count, RecordQueue* outQueue) {
  return QueueBizForm(BIZ_FORM_DELETE_VOICES, BizWithFileIds(fileIds, count), outQueue);
}

int QZWCommHLCloudService::UploadVoice(const char* clientId, const char* bizToken, const char* uploadToken,
                                       const char* text, const QZWAudioFormat_s* format, ByteRing* voiceData,
                                       RecordQueue* outQueue) {
  // bizToken must also be non-empty, while the other texts are only checked for null. The test
  // comes first because each pointer is used below.
  if (pComm == nullptr || clientId == nullptr || bizToken == nullptr || bizToken[0] == '\0' || uploadToken == nullptr ||
      text == nullptr || format == nullptr || voiceData == nullptr) {
    return -1;
  }
  // Every value is encoded: a name or id with '&' or '=' would otherwise
  // change the query.
  const std::string name = CommPercentEncode(text);
  // The limit applies to the encoded name, which can be longer than the text: an '&' turned into
  // %26 counts as three. The >= keeps one byte for the terminator, so the longest accepted name is
  // QZW_VOICE_TEXT_BYTES - 1.
  if (name.size() >= QZW_VOICE_TEXT_BYTES) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "uploadVoice refused: the voice name does not fit\n");
    return -1;
  }
  char url[QZW_VOICE_UPLOAD_URL_BYTES];
  // The encoded strings are temporaries that live until this whole statement ends, so their
  // c_str() pointers are valid inside the call. Moving one into a pointer variable beforehand
  // would leave it dangling. snprintf returns the length the full address needs, so a result equal
  // to the buffer size already means it was cut.
  const int n =
      snprintf(url, sizeof(url),
               "/%s/uploadVoice?bizToken=%s&uploadToken=%s&text=%s&format=%s&sampleRate=%d&bitWidth=%d"
               "&channel=%d&volume=100&clientId=%s",
               kBizVoiceUploadPath, CommPercentEncode(bizToken).c_str(), CommPercentEncode(uploadToken).c_str(),
               name.c_str(), CommPercentEncode(format->format).c_str(), format->sampleRate, format->bitWidth,
               format->channel, CommPercentEncode(clientId).c_str());
  // A cut address would name another upload: refused whole.
  if (n < 0 || (size_t)n >= sizeof(url)) {
    // The message leaves out the address, which contains both tokens; keep it that way when adding
    // detail.
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "uploadVoice refused: the address does not fit\n");
    return -1;
  }
  return pComm->CallMethodPostFile(QZWCOMM_METHOD_TYPE_POST_FILE, url, voiceData, outQueue, "uploadVoice", -1);
}
