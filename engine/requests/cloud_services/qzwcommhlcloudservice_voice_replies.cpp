// The custom-voice replies of the cloud-service request class: the
// conversion job and its result, the upload token and upload, the voice
// pages, download locations and refused deletions.
#include "engine/comm/qzwcomm.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice_biz_reader.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Reads the replies of the custom-voice requests. Single texts go through BizReadText with a fixed
// size per kind of value, single numbers through CloudGetReplyInt, and lists through a field table
// or the id list reader. The text outputs come as plain pointers without a length, so a caller
// must provide buffers of the matching QZW_VOICE constants. Methods that read several values go on
// after a failed one and return -1 at the end, so some outputs may be filled on failure.
const BizReplyField kBizVoiceEntryFields[] = {
    BIZ_FIELD("fileId", BIZ_VALUE_WHOLE_TEXT, QZWCloudVoiceEntry_s, fileId),
    BIZ_FIELD("text", BIZ_VALUE_CUT_TEXT, QZWCloudVoiceEntry_s, text),
};

// The audio settings are flat keys in the reply but land in the nested format member, as with
// sampleRate in format.sampleRate. A BIZ_VALUE kind has to match the type of the member it fills.
const BizReplyField kBizVoiceFields[] = {
    BIZ_FIELD("fileId", BIZ_VALUE_WHOLE_TEXT, QZWCloudVoice_s, fileId),
    BIZ_FIELD("voiceUrl", BIZ_VALUE_WHOLE_TEXT, QZWCloudVoice_s, voiceUrl),
    BIZ_FIELD("expireTime", BIZ_VALUE_INT, QZWCloudVoice_s, expireTime),
    BIZ_FIELD("type", BIZ_VALUE_WHOLE_TEXT, QZWCloudVoice_s, type),
    BIZ_FIELD("format", BIZ_VALUE_WHOLE_TEXT, QZWCloudVoice_s, format.format),
    BIZ_FIELD("sampleRate", BIZ_VALUE_INT, QZWCloudVoice_s, format.sampleRate),
    BIZ_FIELD("bitWidth", BIZ_VALUE_INT, QZWCloudVoice_s, format.bitWidth),
    BIZ_FIELD("channel", BIZ_VALUE_INT, QZWCloudVoice_s, format.channel),
};

}  // namespace

// ---- custom voices ----

int QZWCommHLCloudService::OnWords2Voice(int commId, char* fileId) {
  // The id written here is what GetTransResult takes to ask for the outcome of the conversion.
  if (pComm == nullptr || fileId == nullptr) return -1;
  return BizReadText(BizReplyPlace{pComm, commId, "words2voice", nullptr, -1}, "fileId", true, fileId,
                     QZW_VOICE_FILE_ID_BYTES);
}

// Each output is optional and a null pointer skips its value. A skipped value cannot cause a
// failure, so a call with four null pointers returns 0 without reading anything.
int QZWCommHLCloudService::OnGetTransResult(int commId, char* voiceUrl, int* expireTime, char* fileId,
                                            int* retryTimes) {
  if (pComm == nullptr) return -1;
  const BizReplyPlace p{pComm, commId, "getTransResult", nullptr, -1};
  // Failures gather in r through OR: once a reader returns a nonzero value, a later 0 cannot clear
  // it.
  int r = 0;
  if (voiceUrl != nullptr) r |= BizReadText(p, "voiceUrl", true, voiceUrl, QZW_VOICE_URL_BYTES);
  if (fileId != nullptr) r |= BizReadText(p, "fileId", true, fileId, QZW_VOICE_FILE_ID_BYTES);
  if (expireTime != nullptr) r |= CloudGetReplyInt(pComm, commId, p.comm, nullptr, -1, "expireTime", expireTime);
  if (retryTimes != nullptr) r |= CloudGetReplyInt(pComm, commId, p.comm, nullptr, -1, "retryTimes", retryTimes);
  // The readers' codes are folded into one, so the caller sees -1 for any failure and cannot tell
  // which value was missing.
  return r != 0 ? -1 : 0;
}

// Unlike in OnGetTransResult both outputs are required, and a null one is refused before anything
// is read. The token is the uploadToken argument of UploadVoice.
int QZWCommHLCloudService::OnGetUploadToken(int commId, char* uploadToken, int* expireTime) {
  if (pComm == nullptr || uploadToken == nullptr || expireTime == nullptr) return -1;
  const BizReplyPlace p{pComm, commId, "getUploadToken", nullptr, -1};
  int r = BizReadText(p, "uploadToken", true, uploadToken, QZW_VOICE_UPLOAD_TOKEN_BYTES);
  r |= CloudGetReplyInt(pComm, commId, p.comm, nullptr, -1, "expireTime", expireTime);
  return r != 0 ? -1 : 0;
}

int QZWCommHLCloudService::OnUploadVoice(int commId, char* fileId, char* voiceUrl, int* expireTime) {
  if (pComm == nullptr || fileId == nullptr || voiceUrl == nullptr || expireTime == nullptr) return -1;
  const BizReplyPlace p{pComm, commId, "uploadVoice", nullptr, -1};
  int r = BizReadText(p, "fileId", true, fileId, QZW_VOICE_FILE_ID_BYTES);
  r |= BizReadText(p, "voiceUrl", true, voiceUrl, QZW_VOICE_URL_BYTES);
  // Read even if the id or the address failed, so a filled expireTime does not prove that the
  // upload reply was complete.
  r |= CloudGetReplyInt(pComm, commId, p.comm, nullptr, -1, "expireTime", expireTime);
  return r != 0 ? -1 : 0;
}

// The two numbers differ: total is the figure the reply states under its own key, count is the
// number of entries read into this page.
int QZWCommHLCloudService::OnGetVoiceListByPage(int commId, int* total, int* count, QZWCloudVoiceEntry_s* entries,
                                                int capacity) {
  if (pComm == nullptr || total == nullptr || !BizListArgsOk(entries, capacity, count)) return -1;
  const char comm[] = "getVoiceListByPage";
  // Folded to 0 or -1 before the OR, so a missing total makes the whole call fail while the
  // entries are still read.
  int r = CloudGetReplyInt(pComm, commId, comm, nullptr, -1, "total", total) == 0 ? 0 : -1;
  return r | BizReadRows(pComm, commId, comm, "voiceFileList", kBizVoiceEntryFields, BizCountOf(kBizVoiceEntryFields),
                         entries, capacity, count);
}

// Uses the same voiceFileList group as the voice page but the longer field table, because the rows
// here carry the address, expiry and audio format.
int QZWCommHLCloudService::OnGetVoiceLocations(int commId, QZWCloudVoice_s* voices, int capacity, int* count) {
  if (pComm == nullptr || !BizListArgsOk(voices, capacity, count)) return -1;
  return BizReadRows(pComm, commId, "getVoiceLocations", "voiceFileList", kBizVoiceFields, BizCountOf(kBizVoiceFields),
                     voices, capacity, count);
}

// Returns the ids from failedFileIdList, one per row of QZW_VOICE_FILE_ID_BYTES; capacity counts
// rows.
int QZWCommHLCloudService::OnDeleteVoices(int commId, char (*fileIds)[QZW_VOICE_FILE_ID_BYTES], int capacity,
                                          int* count) {
  if (pComm == nullptr || !BizListArgsOk(fileIds, capacity, count)) return -1;
  return BizReadIdList(pComm, commId, "deleteVoices", "failedFileIdList", fileIds, capacity, count);
}
