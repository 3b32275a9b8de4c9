/*
 * Sends cached event records to the statistics server from a single background thread that steps
 * through idle, fetch, send and await. ScheduleUpload turns the cache's count into a number of
 * batches and wakes the thread, which then posts batch after batch and removes a batch from the
 * cache only once the server has answered. Other threads reach the upload thread through
 * pendingBatches under workLock, the settings under settingsLock, and atomics. The HTTPS client
 * has no lock, so only the upload thread may use it until the destructor has joined that thread.
 */
#include "vms-libs/runtime/qz_data_statistics_net_service.h"

#include <cjson/cJSON.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <memory>
#include <vector>

#include "vms-libs/runtime/http_client.h"
#include "vms-libs/runtime/qz_crash_file_upload.h"
#include "vms-libs/runtime/qz_data_clock_wait.h"
#include "vms-libs/runtime/qz_data_statistics_cache.h"
#include "vms-libs/runtime/qz_data_statistics_module.h"
#include "vms-libs/util/base64.h"
#include "vms-libs/util/md5.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_mutex.h"
#include "vms-libs/util/sha1_hmac.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

const int32_t kStatisticsRecvTimeoutMs = 30000;

// Finds the slot number SetHeader takes by a case-insensitive search of the client's header name
// table. A name missing from the table gives -1, so a header used in this service has to be listed
// there.
int StatisticsHeaderIndex(const char* name) {
  for (int i = 0; i < QZ_HTTP_HEADER_COUNT; ++i) {
    if (strcasecmp(QZ_HTTP_HEADER_NAMES[i], name) == 0) return i;
  }
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

void QZDataStatisticsNetService::Init() {
  client = new QZ_HTTPSCLIENT();
  client->SetRecvTimeout(kStatisticsRecvTimeoutMs);
  UtilMutexCreate(&workLock);
  WaitEventCreate(&workEvent);
  UtilMutexCreate(&resumeLock);
  WaitEventCreate(&resumeEvent);
  UtilMutexCreate(&sleepLock);
  WaitEventCreate(&sleepEvent);
}

// Starts idle with no pending batches and an empty host. The other constructor delegates here, so
// the locks, events and client exist before its thread can touch them.
QZDataStatisticsNetService::QZDataStatisticsNetService()
    : paused(0), running(1), workLock{}, workEvent{}, pendingBatches(0), resumeLock{},
      resumeEvent{}, client(nullptr), accessKey{}, secretKey{}, host{}, basePath{}, ids(6),
      port(QZDS_DEFAULT_PORT), uploadState(QZDS_UPLOAD_IDLE), stopFlag(0), sleepLock{},
      sleepEvent{}, thread{}, threadStarted(false), passSleepMs(500), retryWaiting(0),
      lastRetryDelay(0), retryDeadline(0) {
  Init();
}

QZDataStatisticsNetService::QZDataStatisticsNetService(const char* path, const char* hostUrl,
                                                       int32_t servicePort)
    : QZDataStatisticsNetService() {
  // Written without settingsLock because the upload thread does not exist yet.
  UtilCopyText(host, sizeof(host), hostUrl);
  UtilCopyText(basePath, sizeof(basePath), path);
  port = servicePort;
  if (UtilThreadStart(&QZDataStatisticsNetService::ThreadMain, this, 0, &thread) == 0) {
    threadStarted = true;
  } else {
    QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_ERROR, "QZDataStatisticsModule:: QZDataStatistics Anonymous Thread create failed\n");
  }
}

QZDataStatisticsNetService::~QZDataStatisticsNetService() {
  // The flags are set before the signals so that the woken thread sees them. Each signal is sent
  // under the lock its waiter holds while checking the flag, so it cannot fall between that check
  // and the wait. stopFlag is there for the retry wait.
  running = 0;
  stopFlag = 1;
  {
    UtilMutexHold hold(&workLock);
    WaitEventSignal(&workEvent);
  }
  {
    UtilMutexHold hold(&resumeLock);
    WaitEventSignal(&resumeEvent);
  }
  // The join must come before the client, events and locks are released, since Run uses them until
  // it returns.
  if (threadStarted) UtilThreadJoin(&thread);
  client->Close();
  delete client;
  WaitEventDestroy(&sleepEvent);
  UtilMutexDestroy(&sleepLock);
  WaitEventDestroy(&resumeEvent);
  UtilMutexDestroy(&resumeLock);
  WaitEventDestroy(&workEvent);
  UtilMutexDestroy(&workLock);
}

// ---------------------------------------------------------------------------
// Settings

int32_t QZDataStatisticsNetService::SetCredentials(const char* access, const char* secret) {
  // BuildAuthorization copies the keys for each request, so new keys take effect with the next
  // send, including a resend of the same batch.
  std::lock_guard<std::mutex> hold(settingsLock);
  UtilCopyText(accessKey, sizeof(accessKey), access);
  UtilCopyText(secretKey, sizeof(secretKey), secret);
  return 0;
}

int32_t QZDataStatisticsNetService::SetServer(const char* hostUrl, int32_t servicePort) {
  // A URL that is too long is refused rather than cut: 127 characters fit with the terminator, 128
  // do not. An empty URL is accepted and keeps the thread from fetching.
  if (hostUrl == nullptr || strlen(hostUrl) >= sizeof(host) || servicePort < 1 ||
      servicePort > 65535) {
    return -1;
  }
  std::lock_guard<std::mutex> hold(settingsLock);
  UtilCopyText(host, sizeof(host), hostUrl);
  port = servicePort;
  return 0;
}

void QZDataStatisticsNetService::Settings(std::string* hostOut, int32_t* portOut,
                                          std::string* pathOut, std::string* accessOut,
                                          std::string* secretOut) {
  // One lock covers all the copies, so host and port come from the same SetServer call. Callers
  // pass null for values they do not need.
  std::lock_guard<std::mutex> hold(settingsLock);
  if (hostOut != nullptr) *hostOut = host;
  if (portOut != nullptr) *portOut = port;
  if (pathOut != nullptr) *pathOut = basePath;
  if (accessOut != nullptr) *accessOut = accessKey;
  if (secretOut != nullptr) *secretOut = secretKey;
}

int32_t QZDataStatisticsNetService::Resume() {
  {
    // paused is cleared before the signal because the parked thread checks it again when it wakes.
    // The two locks are taken one after the other, never nested.
    UtilMutexHold hold(&workLock);
    paused = 0;
  }
  UtilMutexHold hold(&resumeLock);
  WaitEventSignal(&resumeEvent);
  return 0;
}

int32_t QZDataStatisticsNetService::Pause() {
  UtilMutexHold hold(&workLock);
  // Only raises the flag: the thread looks at it at the end of a pass and parks on the fifth pass
  // that ends paused, so an upload in progress moves on for a few steps.
  paused = 1;
  return 0;
}

int32_t QZDataStatisticsNetService::ScheduleUpload() {
  // A call during a running upload changes nothing; the batch count is not worked out again until
  // the thread is idle.
  if (uploadState.load() != QZDS_UPLOAD_IDLE) return 0;
  std::shared_ptr<QZDataStatisticsCache> cache = QZDataStatisticsModule::Instance()->CacheRef();
  int32_t count = cache ? cache->GetCount() : 0;
  UtilMutexHold hold(&workLock);
  // Rounds up so that a partial batch is counted: 120 records give 169 / 50 = 3, 50 give 99 / 50 =
  // 1, and 0 give 49 / 50 = 0, which leaves the woken thread idle.
  pendingBatches = (count + QZDS_BATCH_SIZE - 1) / QZDS_BATCH_SIZE;
  WaitEventSignal(&workEvent);
  return 0;
}

int32_t QZDataStatisticsNetService::PendingBatches() {
  UtilMutexHold hold(&workLock);
  return pendingBatches;
}

// ---------------------------------------------------------------------------
// Requests

char* QZDataStatisticsNetService::BuildBody(const QZDataEventRecord* records, int32_t count) {
  QZDataStatisticsModule* module = QZDataStatisticsModule::Instance();
  QZDataCommonParams params = module->GetCommonParams();
  QZDataOptionMap extras = module->GetExtraParams();
  std::string lg = module->GetLg();
  cJSON* body = cJSON_CreateObject();
  if (body == nullptr) return nullptr;
  cJSON_AddStringToObject(body, "uvi", module->GetUvi().c_str());
  cJSON_AddStringToObject(body, "sr", params.sr.c_str());
  // The body takes ownership of the platform object, as it does of each ToJson item below, so the
  // one cJSON_Delete frees them all.
  cJSON_AddItemToObject(body, "srp", QZDataStatisticsModule::BuildPlatformObject(params));
  // The extras, time zone and language are left out when unset instead of being sent empty.
  if (!extras.empty()) {
    cJSON* ex = cJSON_AddObjectToObject(body, "ex");
    for (const auto& pair : extras) cJSON_AddStringToObject(ex, pair.first.c_str(), pair.second.c_str());
  }
  if (module->HasTz()) cJSON_AddNumberToObject(body, "tz", module->GetTz());
  if (!lg.empty()) cJSON_AddStringToObject(body, "lg", lg.c_str());
  cJSON* el = cJSON_AddArrayToObject(body, "el");
  for (int32_t i = 0; i < count; ++i) cJSON_AddItemToArray(el, records[i].ToJson());
  char* text = cJSON_PrintUnformatted(body);
  cJSON_Delete(body);
  return text;
}

int32_t QZDataStatisticsNetService::BuildAuthorization(char* out, size_t outSize, uint32_t id,
                                                       const char* body, const char* requestPath) {
  if (out == nullptr || outSize == 0) return -1;
  // A null body is signed as an empty one. The digest covers the exact text, so the body must not
  // change between signing and sending.
  const char* text = body != nullptr ? body : "";
  unsigned char digest[16];
  Md5Digest(text, static_cast<int32_t>(strlen(text)), digest);
  // Base64 of 16 bytes takes 24 characters plus the terminator, so 32 is enough; the 40 hex digits
  // of an HMAC-SHA1 likewise fit the 48 of signature.
  char contentMd5[32];
  Base64Encode(digest, 16, contentMd5);
  QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_INFO, "QZDataStatisticsModule:: Auth:Content-MD5 is %s\n", contentMd5);
  std::string access;
  std::string secret;
  Settings(nullptr, nullptr, nullptr, &access, &secret);
  // The id is part of the signed text and is also sent as Id, so both must come from the same
  // request.
  std::string toSign = std::string(contentMd5) + "\n" + std::to_string(id) + "\n" +
                       (requestPath != nullptr ? requestPath : "");
  char signature[48];
  int32_t length = HmacSha1Hex(signature, secret.c_str(), toSign.c_str());
  // The signature and the keys stay out of the log.
  QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_INFO, "QZDataStatisticsModule:: Auth:hmac-sha1 signature made(%d)\n", length);
  int n = snprintf(out, outSize, "Id=%u, AccessKey=%s, Signature=%s", id, access.c_str(), signature);
  // snprintf returns the length it needed, so a value of outSize or more means the header was cut
  // and must not be sent.
  if (n < 0 || static_cast<size_t>(n) >= outSize) return -1;
  QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_INFO, "QZDataStatisticsModule:: X-Authorization: Id=%u, AccessKey=***, Signature=***\n",
         id);
  return 0;
}

int32_t QZDataStatisticsNetService::ParseUploadResponse(const char* text, int32_t* outCode,
                                                        char* outMessage, size_t messageSize) {
  // Stays -1 for null text, invalid JSON or an error_code that is missing or not a number, so
  // AwaitStep treats such an answer as a failure.
  int32_t code = -1;
  if (outMessage != nullptr && messageSize > 0) outMessage[0] = '\0';
  cJSON* root = text != nullptr ? cJSON_Parse(text) : nullptr;
  if (root != nullptr) {
    cJSON* item = cJSON_GetObjectItemCaseSensitive(root, "error_code");
    if (cJSON_IsNumber(item)) {
      code = item->valueint;
    } else {
      QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_INFO, "QZDataStatisticsModule:: %s not contain error_code\n", text);
    }
    cJSON* msg = cJSON_GetObjectItemCaseSensitive(root, "msg");
    if (code != 0 && cJSON_IsString(msg) && outMessage != nullptr && messageSize > 0) {
      UtilCopyText(outMessage, messageSize < QZDS_TEXT_SIZE ? messageSize : QZDS_TEXT_SIZE, msg->valuestring);
    }
    cJSON_Delete(root);
  }
  if (outCode != nullptr) *outCode = code;
  return 0;
}

uint32_t QZDataStatisticsNetService::SendUploadRequest(const QZDataEventRecord* records,
                                                       int32_t count) {
  std::string hostNow;
  std::string pathNow;
  int32_t portNow = 0;
  // Read anew for each attempt, so a retry goes to a server set in the meantime. The id is new as
  // well, which gives each attempt its own signature.
  Settings(&hostNow, &portNow, &pathNow, nullptr, nullptr);
  std::string path = pathNow + "/" + QZDS_UPLOAD_NAME;
  uint32_t id = ids.Next();
  int opened = client->Open(hostNow.c_str(), portNow, nullptr);
  char* body = BuildBody(records, count);
  QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_INFO, "QZDataStatisticsModule:: Send upload request(id: %u): %s\n", id,
         body != nullptr ? body : "");
  // Ample for the longest value: 27 fixed characters, 10 for the id, 127 for the access key and 40
  // for the signature make 204.
  char authorization[512];
  if (opened != NET_OK || body == nullptr || BuildAuthorization(authorization, sizeof(authorization), id, body,
                                            path.c_str()) != 0) {
    // Nothing can go out: Process then reports the failure like any other.
    cJSON_free(body);
    client->Close();
    return id;
  }
  client->ClearHeaders(0);
  client->SetHeader(StatisticsHeaderIndex("X-Authorization"), authorization);
  client->SetHeader(StatisticsHeaderIndex("Content-Type"), "application/json; charset=UTF-8");
  // A failed send is not reported here. The closed client makes the next Process call fail, and
  // AwaitStep handles retries in one place.
  if (client->SendRequest(QZ_HTTP_POST, path.c_str(), body, static_cast<int>(strlen(body))) != NET_OK) {
    client->Close();
  }
  cJSON_free(body);
  return id;
}

void QZDataStatisticsNetService::WaitSeconds(int32_t seconds, std::atomic<uint64_t>* deadlineOut) {
  QZDataClockWait(static_cast<uint64_t>(seconds) * 1000, &sleepEvent, &sleepLock, &stopFlag,
                  deadlineOut);
}

// Runs only after the server accepted the batch with code 0, and before the batch is removed from
// the cache.
void QZDataStatisticsNetService::StartCrashUpload(const QZDataEventRecord* batch, int32_t count) {
  std::shared_ptr<QZDataStatisticsCache> cache = QZDataStatisticsModule::Instance()->CacheRef();
  if (!cache) return;
  std::vector<QZDataEventRecord> found(QZDS_BATCH_SIZE);
  int32_t n = 0;
  cache->CollectExceptions(found.data(), &n, QZDS_BATCH_SIZE, batch, count);
  // A crash record already in a running crash upload is not sent twice.
  std::vector<QZDataEventRecord> fresh;
  for (int32_t i = 0; i < n; ++i) {
    if (!QZCrashFileUploadNetService::IsInFlight(found[i])) fresh.push_back(found[i]);
  }
  if (fresh.empty()) return;
  std::string hostNow;
  std::string pathNow;
  std::string access;
  std::string secret;
  int32_t portNow = 0;
  Settings(&hostNow, &portNow, &pathNow, &access, &secret);
  std::string crashPath = pathNow + "/" + QZDS_CRASH_UPLOAD_NAME;
  // The uploader runs alone and deletes itself.
  QZCrashFileUploadNetService::Launch(crashPath.c_str(), hostNow.c_str(), fresh.data(),
                                      static_cast<int32_t>(fresh.size()), portNow, access.c_str(),
                                      secret.c_str(),
                                      QZDataStatisticsModule::Instance()->GetCrashFolder().c_str());
}

// ---------------------------------------------------------------------------
// Upload thread

int64_t QZDataStatisticsNetService::ThreadMain(void* argument) {
  static_cast<QZDataStatisticsNetService*>(argument)->Run();
  return 0;
}

// Polls the request once and, when it has ended, picks one of three ways on: wait and resend the
// same batch, give up the run with the batch still cached, or remove the batch and fetch the next.
void QZDataStatisticsNetService::AwaitStep(QZDataEventRecord* batch, int32_t count,
                                           int32_t* attempts) {
  int32_t r = client->Process(nullptr, 0, nullptr);
  // Still in progress: the state stays at await, so Run polls again after its pass sleep.
  if (r == NET_AGAIN || r > 0) return;
  int32_t code = -1;
  char message[QZDS_TEXT_SIZE] = {0};
  bool answered = false;
  // A reply asking for authentication is an answer too, so its body is searched for an error_code.
  if (r == NET_OK || r == NET_HTTP_AUTH_REQUIRED) {
    answered = true;
    int length = client->GetResponseLength(0);
    // A negative length becomes 0, since converting it to size_t would ask for a huge string. The
    // text is copied before Close.
    std::string text(client->GetResponseData(0), static_cast<size_t>(length > 0 ? length : 0));
    QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_INFO, "QZDataStatisticsModule:: Upload response is: %s\n", text.c_str());
    ParseUploadResponse(text.c_str(), &code, message, sizeof(message));
  } else {
    QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_ERROR, "QZDataStatisticsModule:: Upload socket execute status = [%d]\n", r);
    code = r == NET_TIMEOUT ? -2 : -4;
    UtilCopyText(message, sizeof(message), "network error or timeout");
  }
  client->Close();
  ++*attempts;
  if (code != 0) {
    QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_ERROR, "QZDataStatisticsModule:: Upload failed(%d): %s\n", code, message);
    // attempts already includes this send, so the limit counts sends, not resends: with 3, the
    // first two failures lead to a wait and the third falls through.
    if (*attempts < QZDataStatisticsModule::Instance()->GetMaxRetries()) {
      // rand() % 26 is 0 to 25, which gives 5 to 30 seconds.
      int32_t seconds = 5 + rand() % 26;
      QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_INFO, "QZDataStatisticsModule:: retry upload after %d seconds\n", seconds);
      lastRetryDelay = seconds;
      retryWaiting = 1;
      // Blocks the whole upload thread. When a stop ends the wait early, the state is still set to
      // send, but Run leaves its loop before acting on it.
      WaitSeconds(seconds, &retryDeadline);
      retryWaiting = 0;
      uploadState = QZDS_UPLOAD_SEND;
      return;
    }
  }
  std::shared_ptr<QZDataStatisticsCache> cache = QZDataStatisticsModule::Instance()->CacheRef();
  *attempts = 0;
  if (!answered) {
    // The server never saw the batch: it stays cached for a later upload,
    // and this run ends here.
    UtilMutexHold hold(&workLock);
    pendingBatches = 0;
    uploadState = QZDS_UPLOAD_IDLE;
    return;
  }
  if (code == 0) StartCrashUpload(batch, count);
  // Also reached when the server answered every last attempt with an error: the batch is dropped,
  // because otherwise the next fetch could return it again and hold up later records.
  if (cache) cache->Remove(batch, count, 0);
  uploadState = QZDS_UPLOAD_FETCH;
}

// Takes one state step per pass. batch, count and attempts live outside the loop because they
// carry from fetch to send, await and resend.
void QZDataStatisticsNetService::Run() {
  UtilThreadSetName("datastatistics");
  std::vector<QZDataEventRecord> batch(QZDS_BATCH_SIZE);
  int32_t count = 0;
  int32_t attempts = 0;
  int32_t pausedPasses = 0;
  while (running.load() != 0) {
    switch (uploadState.load()) {
      case QZDS_UPLOAD_IDLE: {
        UtilMutexHold hold(&workLock);
        if (pendingBatches < 1) {
          // The check and the wait share workLock with ScheduleUpload and the destructor, so their
          // signals are not lost in between.
          if (running.load() != 0) WaitEventTimedWait(&workEvent, &workLock, 1000);
        } else {
          uploadState = QZDS_UPLOAD_FETCH;
        }
        break;
      }
      case QZDS_UPLOAD_FETCH: {
        QZDataStatisticsModule* module = QZDataStatisticsModule::Instance();
        std::shared_ptr<QZDataStatisticsCache> cache = module->CacheRef();
        std::string server;
        Settings(&server, nullptr, nullptr, nullptr, nullptr);
        // Without a server there is nowhere to send to: the records wait.
        if (module->GetUploadEnabled() == 0 || PendingBatches() < 1 || !cache || server.empty()) {
          // pendingBatches keeps its value, so the thread moves between idle and fetch pass by
          // pass and goes ahead by itself once uploading is enabled or a server is set.
          uploadState = QZDS_UPLOAD_IDLE;
          break;
        }
        count = cache->Fetch(QZDS_BATCH_SIZE, batch.data());
        // Crash records whose crash upload still runs were sent already:
        // they stay in the file only until that upload removes them.
        int32_t kept = 0;
        // Closes the gaps in place: for A, X, B with X in flight, B moves to index 1 and kept ends
        // at 2.
        for (int32_t i = 0; i < count; ++i) {
          if (QZCrashFileUploadNetService::IsInFlight(batch[i])) continue;
          if (kept != i) batch[kept] = batch[i];
          ++kept;
        }
        count = kept;
        if (count > 0) {
          uploadState = QZDS_UPLOAD_SEND;
          UtilMutexHold hold(&workLock);
          // Counted down when fetched, not when delivered: three batches go 3, 2, 1, 0, and the
          // fetch after the last one returns to idle.
          --pendingBatches;
          attempts = 0;
        } else {
          // Drained: this run is over.
          UtilMutexHold hold(&workLock);
          pendingBatches = 0;
          uploadState = QZDS_UPLOAD_IDLE;
        }
        break;
      }
      case QZDS_UPLOAD_SEND:
        SendUploadRequest(batch.data(), count);
        uploadState = QZDS_UPLOAD_AWAIT;
        break;
      case QZDS_UPLOAD_AWAIT:
        AwaitStep(batch.data(), count, &attempts);
        break;
      default:
        uploadState = QZDS_UPLOAD_IDLE;
        break;
    }
    int32_t sleepMs = passSleepMs.load();
    // Also sets the polling interval of the await state, as each poll is one pass.
    if (sleepMs > 0) SleepMs(static_cast<uint32_t>(sleepMs));
    if (paused.load() != 0) {
      if (++pausedPasses > 4) {
        UtilMutexHold hold(&resumeLock);
        parked = 1;
        // The loop checks again after each wakeup, whether from Resume, the destructor or the
        // one-second timeout.
        while (paused.load() != 0 && running.load() != 0) {
          WaitEventTimedWait(&resumeEvent, &resumeLock, 1000);
        }
        parked = 0;
        pausedPasses = 0;
      }
    }
    passes.fetch_add(1);
  }
}
