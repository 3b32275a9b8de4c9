// IPCAppUploadUserDefPicByMultiPartTask puts a face picture of the user's
// own (a JPEG file) into a camera's cloud face album, on the watch list or
// a comparison list, in one executor task:
//
//   0 read the picture and ask the cloud for a business token of the media
//     service; 1 look for the token and the upload address that comes with
//     it; 2 connect to that address; 3 build the multipart body and start
//     the POST; 4 stream the body through a 512-byte window and read the
//     answer; 5 post the one result (537 / 538 / 540, type 2, the visitor id
//     the cloud gave as text).
//
// The picture is checked before anything is sent: missing, empty, not a
// JPEG or too large for the body is -1 at once. The connection goes to the
// upload address's own scheme and port (verified TLS for https, the plain
// client for http), and the token travels only in the request path, which
// is never logged.
//
// A failed connection, send or unreadable answer is tried again on a new
// connection after a pause of 5 to 30 s on the monotonic clock (the task
// stays queued meanwhile and the executor runs other tasks); the fifth
// failure in a row, counted across connections, ends the task with its
// result. A refused token request is asked again the same way; an
// unreadable token answer, and an answer with a non-zero error_code (-10,
// the code as sub-code), end it at once.
//
// Threads: the executor thread only.
#pragma once
#include <stdint.h>

#include <vector>

#include "engine/tasks/cloud_services/ipc_upload_pic_body.h"
#include "engine/tasks/ipc_base_executor_task.h"
#include "vms-libs/util/byte_ring.h"

class QZ_HTTPCLIENT;

enum UploadPicState : int32_t {
  UPLOAD_PIC_REQUEST_TOKEN = 0,
  UPLOAD_PIC_WAIT_TOKEN = 1,
  UPLOAD_PIC_CONNECT = 2,
  UPLOAD_PIC_SEND = 3,
  UPLOAD_PIC_STREAM = 4,
  UPLOAD_PIC_FINISH = 5,
};

class IPCAppUploadUserDefPicByMultiPartTask : public IPCBaseExecutorTask {
 public:
  static constexpr int32_t kRingWindowBytes = 512;
  static constexpr int32_t kRingBytes = 32768;
  static constexpr int32_t kMaxFailures = 5;
  static constexpr int32_t kRecvTimeoutMs = 30000;
  static constexpr int32_t kVisitorIdBytes = 65;
  static constexpr int32_t kBizTokenBytes = 128;
  // The pause before another attempt: 5 to 30 s.
  static constexpr int32_t kBackOffMinSeconds = 5;
  static constexpr int32_t kBackOffSpanSeconds = 26;
  // Long enough for every attempt: the token's wait, four pauses of at most
  // 30 s and five answers of at most the receive time-out each.
  static constexpr int32_t kLifetimeSeconds = 330;
  static constexpr const char kMediaService[] = "ipc.media";
  static constexpr const char kUploadPath[] = "/qcss/face/v1/uploadFacePicByUser?bizToken=";

  IPCAppUploadUserDefPicByMultiPartTask(uint32_t* outRequestId, IPCAPPCONTEXT* context);
  ~IPCAppUploadUserDefPicByMultiPartTask() override;

  void SetUploadInfo(const IPCAppUploadUserDefPicInfo& info);
  int32_t Run() override;
  int32_t OnStop() override;

  UploadPicState GetUploadState() const { return uploadState; }
  int32_t GetFailureCount() const { return failures; }
  const char* GetVisitorId() const { return visitorId; }

  // Reads the cloud's answer: the JSON object between the first "{" and
  // the last "}", its error_code (non-zero: result -10 with it as sub-code)
  // and, on success, result.visitorId (whole or not at all). 0 when read,
  // -1 when there is no object, it does not parse or has no error_code.
  int32_t ParseUploadPicResponse(const char* answer, int32_t length);

 private:
  void SetUploadState(UploadPicState next);
  // Counts a failure: finish at the limit, else pause, then reconnect
  // (from the connection on) or ask for the token again.
  void BackOff();
  int32_t ReadPicture();
  int32_t RequestToken();
  void WaitToken();
  int32_t PrepareConnection();
  int32_t AppendPicturePartAndSend();
  void StreamAndRead();
  void CloseClient();

  IPCAppUploadUserDefPicInfo info{};
  UploadPicState uploadState = UPLOAD_PIC_REQUEST_TOKEN;
  QZ_HTTPCLIENT* client = nullptr;
  std::vector<uint8_t> picture;
  std::vector<char> bodyBuffer;
  UploadPicBody body{nullptr, 0, 0};
  std::vector<uint8_t> ringBuffer;
  ByteRing ring{};
  int32_t bytesQueued = 0;
  int32_t failures = 0;
  uint64_t resumeAtMs = 0;  // monotonic; 0: no pause
  char bizToken[kBizTokenBytes] = {};
  char visitorId[kVisitorIdBytes] = {};
};
