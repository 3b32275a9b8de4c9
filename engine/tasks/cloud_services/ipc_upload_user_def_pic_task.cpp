/*
 * Uploads one JPEG as a state machine: each Run pass carries out a single step for uploadState,
 * and that step moves the state on, stays for another pass, backs off or finishes. The picture,
 * upload address and request path are obtained once and survive a reconnect. The client, body,
 * ring and bytesQueued belong to one connection, so PrepareConnection must reset them before
 * AppendPicturePartAndSend completes the body and StreamAndRead feeds it out. Errors travel
 * through iErrorCode, which is set before BackOff because the last failure ends the task with it.
 * OnStop posts the result with whatever visitorId the answer gave.
 */
#include "engine/tasks/cloud_services/ipc_upload_user_def_pic_task.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <cjson/cJSON.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "engine/tasks/cloud_services/ipc_cloud_biz_task_util.h"
#include "platform/plat_clock.h"
#include "vms-libs/runtime/http_client.h"
#include "vms-libs/util/net_url.h"
#include "vms-libs/util/percent_codec.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text.h"

namespace {

int32_t HeaderIndex(const char* name) {
  for (int32_t i = 0; i < QZ_HTTP_HEADER_COUNT; i++) {
    // Null table entries are skipped because strcasecmp cannot take them.
    if (QZ_HTTP_HEADER_NAMES[i] != nullptr && strcasecmp(QZ_HTTP_HEADER_NAMES[i], name) == 0) return i;
  }
  return -1;
}

// Whole or not at all.
bool CopyWhole(char* out, size_t size, const char* text, size_t length) {
  // The length must stay below the size to leave room for the terminator: a 65-byte visitorId
  // takes at most 64 characters. On refusal the output is left untouched.
  if (text == nullptr || length >= size) return false;
  memcpy(out, text, length);
  out[length] = '\0';
  return true;
}

}  // namespace

IPCAppUploadUserDefPicByMultiPartTask::IPCAppUploadUserDefPicByMultiPartTask(uint32_t* outRequestId,
                                                                             IPCAPPCONTEXT* context)
    : IPCBaseExecutorTask(outRequestId, context, nullptr, -1), ringBuffer(kRingBytes) {
  info.watch = 1;
  // Four pauses of 30 s and five answers of 30 s make 270 s, which leaves 60 s of the 330 for the
  // token.
  SetTimeout(kLifetimeSeconds);
}

IPCAppUploadUserDefPicByMultiPartTask::~IPCAppUploadUserDefPicByMultiPartTask() {
  CloseClient();
  // The path carries the business token.
  explicit_bzero(bizToken, sizeof(bizToken));
  explicit_bzero(info.requestPath, sizeof(info.requestPath));
}

void IPCAppUploadUserDefPicByMultiPartTask::SetUploadInfo(const IPCAppUploadUserDefPicInfo& given) {
  // Replaces the whole record, including uploadUrl and requestPath, so it has to be called before
  // WaitToken fills those two.
  info = given;
  if (info.channelId < 0) info.channelId = 0;
}

void IPCAppUploadUserDefPicByMultiPartTask::SetUploadState(UploadPicState next) {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_DEBUG, "uploadPicByUser state %d -> %d\n", uploadState, next);
  uploadState = next;
  // The executor state follows the upload state here, and Run tests the executor state to reach
  // FinishPass.
  if (next == UPLOAD_PIC_FINISH) SetState(EXECUTOR_TASK_FINISH);
}

void IPCAppUploadUserDefPicByMultiPartTask::CloseClient() {
  // Being a no-op on null lets BackOff, PrepareConnection, OnStop and the destructor all call this
  // in any order.
  if (client == nullptr) return;
  client->Close();
  delete client;
  client = nullptr;
}

void IPCAppUploadUserDefPicByMultiPartTask::BackOff() {
  CloseClient();
  // Counted across connections: a failure that comes back after every
  // successful connection must still end the task.
  failures++;
  if (failures >= kMaxFailures) {
    SetUploadState(UPLOAD_PIC_FINISH);
    return;
  }
  // The remainder is 0 to 25, so the pause is 5 s at the least and 30 s at the most.
  const int32_t seconds = kBackOffMinSeconds + rand() % kBackOffSpanSeconds;
  // Nothing sleeps here: Run returns 0 at once until the clock reaches this time.
  resumeAtMs = PlatClockMonotonicMs() + static_cast<uint64_t>(seconds) * 1000u;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "uploadPicByUser attempt %d failed (%d), again in %d s\n", failures,
         iErrorCode, seconds);
  // From the connection on, the token is kept and only the connection is made anew. A failed token
  // request leaves the state at UPLOAD_PIC_REQUEST_TOKEN, so the next pass asks again.
  if (uploadState > UPLOAD_PIC_WAIT_TOKEN) SetUploadState(UPLOAD_PIC_CONNECT);
}

int32_t IPCAppUploadUserDefPicByMultiPartTask::ReadPicture() {
  FILE* file = info.picturePath[0] != '\0' ? fopen(info.picturePath, "rb") : nullptr;
  if (file == nullptr) {
    QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_ERROR, "QZDataStatisticsModule:: Failed to Open File: %s, error number = %d\n",
           info.picturePath, errno);
    return IPC_ERR;
  }
  // One byte above the limit is read on purpose: a file that is too large then shows as n greater
  // than the limit, without asking for its size.
  picture.resize(static_cast<size_t>(kUploadPicMaxPictureBytes) + 1);
  const size_t n = fread(picture.data(), 1, picture.size(), file);
  // A short count from fread does not tell an error from the end of the file, and the flag must be
  // read before fclose.
  const bool failed = ferror(file) != 0;
  fclose(file);
  picture.resize(n);
  // Refused before anything is sent: empty, too large for the body, or no
  // JPEG at all.
  if (failed || n == 0 || n > static_cast<size_t>(kUploadPicMaxPictureBytes) ||
      UploadPicLooksLikeJpeg(picture.data(), static_cast<int64_t>(n)) == 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "uploadPicByUser picture refused (%zu bytes)\n", n);
    // Run takes a non-empty picture as one already read and accepted, so refused bytes must not
    // stay.
    picture.clear();
    return IPC_ERR;
  }
  return IPC_OK;
}

int32_t IPCAppUploadUserDefPicByMultiPartTask::RequestToken() {
  QZWCommHLCloudService* service = CloudBizService(pContext);
  const int32_t id = service != nullptr ? service->GetBizToken(kMediaService, CommAnswerQueue()) : IPC_ERR;
  // Valid request ids start at 1; anything lower means that no request is under way.
  if (id < 1) return IPC_ERR;
  iCommRequestId = id;
  StampSendTime();
  return IPC_OK;
}

void IPCAppUploadUserDefPicByMultiPartTask::WaitToken() {
  // No answer yet: the state stays, and the next pass looks again.
  if (PeekResponse(1) == 0) return;
  if (iErrorCode != IPC_OK) {
    SetUploadState(UPLOAD_PIC_FINISH);
    return;
  }
  QZWCommHLCloudService* service = CloudBizService(pContext);
  char token[QZW_BIZ_TOKEN_SIZE] = {};
  char url[QZW_BIZ_URL_SIZE] = {};
  int expireIn = 0;
  int32_t read = service != nullptr ? service->OnGetBizToken(token, &expireIn, url, iCommRequestId) : IPC_ERR;
  // Percent encoding turns a byte into at most three characters ("/" becomes "%2F"), so three
  // times the token size plus the terminator holds any token.
  char encoded[3 * QZW_BIZ_TOKEN_SIZE + 1] = {};
  if (read == 0 && (token[0] == '\0' || url[0] == '\0' || UrlEncode(token, encoded) != 0)) read = IPC_ERR;
  if (read == 0) {
    // snprintf returns the length it needed, so a value at or above the buffer size means a cut
    // path. That fails the answer instead of sending part of a token.
    const int n = snprintf(info.requestPath, sizeof(info.requestPath), "%s%s", kUploadPath, encoded);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(info.requestPath) ||
        !CopyWhole(info.uploadUrl, sizeof(info.uploadUrl), url, strlen(url)) ||
        !CopyWhole(bizToken, sizeof(bizToken), token, strlen(token)))
      read = IPC_ERR;
  }
  // Wiped before the result is looked at, so that the failing exit leaves no token on the stack
  // either.
  explicit_bzero(token, sizeof(token));
  explicit_bzero(encoded, sizeof(encoded));
  iCommRequestId = kNoRequest;
  if (read != 0) {
    iErrorCode = read;
    SetUploadState(UPLOAD_PIC_FINISH);
    return;
  }
  SetUploadState(UPLOAD_PIC_CONNECT);
}

int32_t IPCAppUploadUserDefPicByMultiPartTask::PrepareConnection() {
  CloseClient();
  // The address's own scheme and port: https verified, http plain.
  int schemePort = -1;
  SkipUrlScheme(info.uploadUrl, &schemePort);
  const bool https = strncasecmp(info.uploadUrl, "https://", 8) == 0;
  // An address that leaves schemePort at its initial -1 is refused before a client is created.
  if (schemePort < 0) return IPC_ERR_NETWORK;
  char host[NET_URL_HOST_MAX] = {};
  int port = schemePort;
  if (ParseHttpUrl(host, &port, nullptr, info.uploadUrl) != 0 || port < 1 || port > 65535) return IPC_ERR_NETWORK;
  client = https ? new QZ_HTTPSCLIENT() : new QZ_HTTPCLIENT();
  // Set before Open so that it already applies when the connection is made.
  if (https) client->SetVerifiedPeerOnly(1);
  const char* serverName = SkipUrlScheme(host, nullptr);
  // The client is left in place on this and the later failures; BackOff, which Run calls next,
  // closes and deletes it.
  if (client->Open(host, port, serverName) < 0) return IPC_ERR_NETWORK;

  if (bodyBuffer.empty()) bodyBuffer.resize(static_cast<size_t>(kUploadPicBodyBytes));
  memset(bodyBuffer.data(), 0, bodyBuffer.size());
  // Body, bytesQueued and ring start over together, because a new connection must get the whole
  // body from its first byte.
  body = UploadPicBody{bodyBuffer.data(), kUploadPicBodyBytes, 0};
  bytesQueued = 0;
  if (ByteRingInit(ringBuffer.data(), 0, 0, kRingWindowBytes, &ring) != 0) return IPC_ERR;
  if (UploadPicAppendJsonPart(info, &body) != UPLOAD_PIC_BODY_OK) return IPC_ERR;
  client->ClearHeaders(0);
  client->SetHeader(HeaderIndex("Accept"), "multipart/mixed");
  client->SetHeader(HeaderIndex("Content-Type"), UploadPicContentType());
  client->SetRecvTimeout(kRecvTimeoutMs);
  return IPC_OK;
}

int32_t IPCAppUploadUserDefPicByMultiPartTask::AppendPicturePartAndSend() {
  if (UploadPicAppendPicturePart(picture.data(), static_cast<int64_t>(picture.size()), &body) != UPLOAD_PIC_BODY_OK)
    return IPC_ERR;
  // The length is known only now that both parts are in the body, and the header must be set
  // before the request starts.
  client->SetHeaderInt64(QZ_HTTP_HDR_CONTENT_LENGTH, body.length);
  const int32_t first = ByteRingContiguousSpace(&ring) < body.length ? ByteRingContiguousSpace(&ring) : body.length;
  if (first > 0 && ByteRingWrite(body.data, first, &ring) != 0) return IPC_ERR;
  bytesQueued = first;
  // Process is later called without the ring, so the client works from the pointer given here; the
  // ring must stay in place until the client is closed.
  return client->SendStreamRequest(QZ_HTTP_POST, info.requestPath, &ring, 0);
}

void IPCAppUploadUserDefPicByMultiPartTask::StreamAndRead() {
  const int32_t room = ByteRingContiguousSpace(&ring);
  const int32_t left = body.length - bytesQueued;
  // Queues what fits or what is left, whichever is smaller: with 1800 of 2000 bytes queued and 512
  // free, n is 200. Once everything is queued n is 0, and the passes only drive the client until
  // the answer is in.
  const int32_t n = room < left ? room : left;
  if (n > 0 && ByteRingWrite(body.data + bytesQueued, n, &ring) == 0) bytesQueued += n;
  const int rc = client->Process(nullptr, 0, nullptr);
  if (rc == NET_AGAIN || rc > 0) return;
  if (rc != 0) {
    iErrorCode = rc;
    BackOff();
    return;
  }
  // The whole answer is in: read it (an answer without the object is one
  // more failed attempt, as one that cannot be parsed).
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "uploadPicByUser upload complete \n");
  const int length = client->GetResponseLength(0);
  const char* answer = client->GetResponseData(0);
  if (ParseUploadPicResponse(answer, length > 0 ? length : 0) != 0) {
    iErrorCode = IPC_ERR;
    BackOff();
    return;
  }
  // Closed only after parsing, since the answer points into the client's response data.
  CloseClient();
  SetUploadState(UPLOAD_PIC_FINISH);
}

int32_t IPCAppUploadUserDefPicByMultiPartTask::ParseUploadPicResponse(const char* answer, int32_t length) {
  if (answer == nullptr || length <= 0) return IPC_ERR;
  // The search is bounded by length, as the answer need not end in a null byte. Text around the
  // object is dropped: x{"error_code":0}y is parsed as {"error_code":0}.
  const char* open = static_cast<const char*>(memchr(answer, '{', static_cast<size_t>(length)));
  const char* close = nullptr;
  for (int32_t i = length - 1; i >= 0; i--) {
    if (answer[i] == '}') {
      close = answer + i;
      break;
    }
  }
  if (open == nullptr || close == nullptr || open >= close) return IPC_ERR;
  cJSON* root = cJSON_ParseWithLength(open, static_cast<size_t>(close - open + 1));
  if (root == nullptr) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "uploadPicByUser can not parse response json\n");
    return IPC_ERR;
  }
  const cJSON* code = cJSON_GetObjectItemCaseSensitive(root, "error_code");
  if (!cJSON_IsNumber(code)) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "uploadPicByUser do not contain error_code field\n");
    cJSON_Delete(root);
    return IPC_ERR;
  }
  const int32_t errorCode = static_cast<int32_t>(code->valuedouble);
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "uploadPicByUser error_code = [%d]\n", errorCode);
  // An answer with an error code still counts as read, so the method returns IPC_OK and
  // StreamAndRead finishes instead of retrying. On success this also clears the error left by
  // earlier failed attempts.
  iErrorCode = errorCode != 0 ? IPC_ERR_SERVER : IPC_OK;
  iSubCode = errorCode;
  const cJSON* result = cJSON_GetObjectItemCaseSensitive(root, "result");
  const cJSON* id = cJSON_IsObject(result) ? cJSON_GetObjectItemCaseSensitive(result, "visitorId") : nullptr;
  // A missing or overlong id does not turn success into failure; visitorId just stays empty.
  if (errorCode == 0 && cJSON_IsString(id) &&
      CopyWhole(visitorId, sizeof(visitorId), id->valuestring, strlen(id->valuestring))) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "uploadPicByUser visitorId = [%s]\n", visitorId);
  }
  // Deleted after the copy, because id->valuestring belongs to this tree.
  cJSON_Delete(root);
  return IPC_OK;
}

int32_t IPCAppUploadUserDefPicByMultiPartTask::Run() {
  if (GetState() == EXECUTOR_TASK_FINISH) return FinishPass();
  if (resumeAtMs != 0) {
    if (PlatClockMonotonicMs() < resumeAtMs) return 0;
    resumeAtMs = 0;
  }
  switch (uploadState) {
    case UPLOAD_PIC_REQUEST_TOKEN:
      // The picture is read on the first pass only; a repeated token request finds it in memory.
      if (picture.empty() && ReadPicture() != IPC_OK) {
        iErrorCode = IPC_ERR;
        SetUploadState(UPLOAD_PIC_FINISH);
      } else if (RequestToken() != IPC_OK) {
        iErrorCode = IPC_ERR;
        BackOff();
      } else {
        SetUploadState(UPLOAD_PIC_WAIT_TOKEN);
      }
      break;
    case UPLOAD_PIC_WAIT_TOKEN:
      WaitToken();
      break;
    case UPLOAD_PIC_CONNECT: {
      const int32_t r = PrepareConnection();
      if (r == IPC_OK) {
        SetUploadState(UPLOAD_PIC_SEND);
      } else {
        iErrorCode = r;
        BackOff();
      }
      break;
    }
    case UPLOAD_PIC_SEND: {
      const int32_t r = AppendPicturePartAndSend();
      if (r == 0) {
        SetUploadState(UPLOAD_PIC_STREAM);
      } else {
        iErrorCode = r;
        BackOff();
      }
      break;
    }
    case UPLOAD_PIC_STREAM:
      StreamAndRead();
      break;
    case UPLOAD_PIC_FINISH:
      SetState(EXECUTOR_TASK_FINISH);
      break;
  }
  // A step that ends the task gets its FinishPass in the same pass.
  return GetState() == EXECUTOR_TASK_FINISH ? FinishPass() : 0;
}

int32_t IPCAppUploadUserDefPicByMultiPartTask::OnStop() {
  CloseClient();
  return PostResultFormatted(537, 538, 540, 2, -1, -1, visitorId);
}
