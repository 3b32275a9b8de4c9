// Statistics upload service: a thread that posts the cached records in
// batches of 50 as JSON over HTTPS to basePath + "/uploadBasicData" with an
// HMAC-SHA1 signed "X-Authorization" header, resending a failed batch after
// 5 to 30 seconds.
//
// The thread is the only user of the HTTPS client. Settings (server, port,
// keys) are guarded by their own lock; keys and signatures never reach the
// log. Long waits run on the monotonic clock (qz_data_clock_wait.h).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <mutex>
#include <string>

#include "vms-libs/runtime/qz_data_event.h"
#include "vms-libs/util/sequence_id.h"
#include "vms-libs/util/util_mutex.h"
#include "vms-libs/util/util_thread.h"

class QZ_HTTPSCLIENT;

#define QZDS_BATCH_SIZE 50
#define QZDS_TEXT_SIZE 128
#define QZDS_UPLOAD_NAME "uploadBasicData"
#define QZDS_CRASH_UPLOAD_NAME "uploadCrashLog"

enum QZDataUploadState {
  QZDS_UPLOAD_FETCH = 0,
  QZDS_UPLOAD_SEND = 1,
  QZDS_UPLOAD_AWAIT = 2,
  QZDS_UPLOAD_IDLE = 3,
};

class QZDataStatisticsNetService {
 public:
  // Copies host and path (127 characters at most) and starts the upload
  // thread "datastatistics".
  QZDataStatisticsNetService(const char* path, const char* hostUrl, int32_t servicePort);
  // The client, the id generator, the locks and events only: no thread.
  QZDataStatisticsNetService();
  QZDataStatisticsNetService(const QZDataStatisticsNetService&) = delete;
  QZDataStatisticsNetService& operator=(const QZDataStatisticsNetService&) = delete;

  // The upload body of the records; unformatted JSON, freed with cJSON_free
  // (null when it cannot be made).
  virtual char* BuildBody(const QZDataEventRecord* records, int32_t count);
  // Stops and joins the upload thread, then closes the client.
  virtual ~QZDataStatisticsNetService();

  int32_t SetCredentials(const char* access, const char* secret);
  // The statistics server (a URL such as "https://host") and its port; -1
  // for a null or too long URL or a port outside 1..65535.
  int32_t SetServer(const char* hostUrl, int32_t servicePort);
  int32_t Resume();
  int32_t Pause();
  // While idle: pendingBatches = the cache's count / 50 rounded up, then
  // wakes the thread.
  int32_t ScheduleUpload();
  // The X-Authorization value "Id=%u, AccessKey=%s, Signature=%s": the
  // signature is the HMAC-SHA1 hex of "<Base64 MD5 of body>\n<id>\n<path>"
  // keyed with the secret key. 0, or -1 when out is too small.
  int32_t BuildAuthorization(char* out, size_t outSize, uint32_t id, const char* body,
                             const char* requestPath);
  // The response's "error_code" (-1 when missing or unparsable) and, for a
  // non-zero code, its "msg" (127 characters at most). 0.
  static int32_t ParseUploadResponse(const char* text, int32_t* outCode, char* outMessage,
                                     size_t messageSize);
  int32_t IsIdle() const { return uploadState.load() == QZDS_UPLOAD_IDLE ? 1 : 0; }

  // Test seams: the sleep after each pass of the upload thread (500 ms),
  // and what the thread is doing.
  void SetPassSleepMs(int32_t ms) { passSleepMs = ms; }
  uint64_t GetPassCount() const { return passes.load(); }  // passes of the upload thread
  int32_t IsParked() const { return parked.load(); }       // waiting in a pause for resume
  int32_t PendingBatches();
  int32_t IsWaitingRetry() const { return retryWaiting.load(); }
  // The monotonic deadline of the retry wait in progress, 0 when none.
  uint64_t RetryDeadlineMs() const { return retryDeadline.load(); }
  int32_t LastRetryDelaySeconds() const { return lastRetryDelay.load(); }

  std::atomic<int32_t> paused;
  std::atomic<int32_t> running;

 protected:
  // Copies of the settings taken under their lock.
  void Settings(std::string* hostOut, int32_t* portOut, std::string* pathOut,
                std::string* accessOut, std::string* secretOut);
  // Sleeps seconds on the monotonic clock; ends early when the service
  // stops. deadlineOut: see QZDataClockWait.
  void WaitSeconds(int32_t seconds, std::atomic<uint64_t>* deadlineOut);

  UtilMutex workLock;
  WaitEvent workEvent;
  int32_t pendingBatches;
  UtilMutex resumeLock;
  WaitEvent resumeEvent;
  QZ_HTTPSCLIENT* client;
  char accessKey[QZDS_TEXT_SIZE];
  char secretKey[QZDS_TEXT_SIZE];
  char host[QZDS_TEXT_SIZE];
  char basePath[QZDS_TEXT_SIZE];
  SequenceIdGenerator ids;
  int32_t port;
  std::atomic<int32_t> uploadState;
  std::mutex settingsLock;  // accessKey, secretKey, host, basePath, port
  std::atomic<int32_t> stopFlag;  // the inverse of running, for clock waits
  UtilMutex sleepLock;
  WaitEvent sleepEvent;

 private:
  void Init();
  static int64_t ThreadMain(void* argument);
  void Run();
  uint32_t SendUploadRequest(const QZDataEventRecord* records, int32_t count);
  void AwaitStep(QZDataEventRecord* batch, int32_t count, int32_t* attempts);
  void StartCrashUpload(const QZDataEventRecord* batch, int32_t count);

  UtilThread thread;
  bool threadStarted;
  std::atomic<int32_t> passSleepMs;
  std::atomic<uint64_t> passes{0};
  std::atomic<int32_t> parked{0};
  std::atomic<int32_t> retryWaiting;
  std::atomic<int32_t> lastRetryDelay;
  std::atomic<uint64_t> retryDeadline;
};
