// IPCCloudReqUploadCloudVoiceTask puts a recorded voice file (a doorbell's
// greeting, say) into the account's custom voices on the cloud's voice
// service:
//
//   10 getUploadToken with the engine's terminal id as the client id; its
//      answer's upload token is kept by the task;
//   11 uploadVoice: the file's bytes posted as an octet stream to the
//      voice service's upload address, whose query carries the business
//      token the cloud-service request object holds, the upload token, the
//      voice's name and format and the client id, every value
//      percent-encoded. The address is sent as built (one path): the core
//      adds no token of its own to a file post.
//
// The file is read whole, at most IPC_VOICE_UPLOAD_MAX_BYTES, before the
// first request: a file that cannot be opened, is empty or is larger than
// that ends the task with IPC_ERR and nothing is sent. The bytes are kept
// in the task's ring until it is gone, so a resend after a business-token
// renewal posts the same file with the renewed token.
//
// The uploaded voice goes into the cloud-service context's voices with type
// "0" and the task's format. Result on appout: kind 2 with the cloud's file
// id as its text (empty when the upload gave none), texts 537, 538, 540.
//
// No lifetime limit; each request has 60 s to be answered. Neither token
// reaches a log line.
//
// Threads: the executor thread; the comm executor reads the ring while the
// upload is sent; the context's setter takes its lock.
#pragma once
#include <stdint.h>

#include <string>

#include "engine/requests/cloud_services/cloud_service_records.h"
#include "engine/tasks/cloud_services/ipc_cloud_service_executor_task.h"
#include "vms-libs/util/byte_ring.h"

// The largest voice file an upload reads and posts.
#define IPC_VOICE_UPLOAD_MAX_BYTES (2 * 1024 * 1024)
// A voice file's path, with its terminating zero.
#define IPC_VOICE_UPLOAD_PATH_BYTES 512

class IPCCloudReqUploadCloudVoiceTask : public IPCCloudServiceBaseExecutorTask {
 public:
  enum Step { kUploadToken = 10, kUpload = 11 };
  static constexpr int32_t kCommandTimeoutSeconds = 60;

  // text: the voice's name (below QZW_VOICE_TEXT_BYTES); filePath below
  // IPC_VOICE_UPLOAD_PATH_BYTES; the caller checks both.
  IPCCloudReqUploadCloudVoiceTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* text,
                                  const char* filePath, const QZWAudioFormat_s& format);
  ~IPCCloudReqUploadCloudVoiceTask() override;

  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

  const char* GetFileId() const { return acFileId; }

 private:
  // The whole file into the ring; IPC_ERR (logged) when it cannot be read,
  // is empty or is too large.
  int32_t ReadVoiceFile();
  int32_t SendUpload();
  int32_t ReadUpload();

  std::string text;
  std::string filePath;
  QZWAudioFormat_s format{};
  char acUploadToken[QZW_VOICE_UPLOAD_TOKEN_BYTES] = {};
  ByteRing fileData{};
  bool fileRead = false;
  char acFileId[QZW_VOICE_FILE_ID_BYTES] = {};
};
