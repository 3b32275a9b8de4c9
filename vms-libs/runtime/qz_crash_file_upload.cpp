/*
 * Sends crash files with their event records to a server as multipart POST requests, on a detached
 * thread that belongs to one uploader object. Launch creates the object, the constructor starts
 * the thread, and the thread deletes the object when Run returns. Run is a state machine over the
 * copied records: connect and build the headers, build the body in memory, stream it through a
 * small ring while reading the answer, then delete the files. A failed step goes through Backoff,
 * which waits and decides whether to start over or give up. The uploaders share counters and a
 * locked set of record ids, through which other code can see what is still in progress.
 */
#include "vms-libs/runtime/qz_crash_file_upload.h"

#include <cjson/cJSON.h>
#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>

#include "platform/plat_paths.h"
#include "vms-libs/runtime/http_client.h"
#include "vms-libs/runtime/qz_data_statistics_cache.h"
#include "vms-libs/runtime/qz_data_statistics_module.h"
#include "vms-libs/util/byte_ring.h"
#include "vms-libs/util/md5.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// The request body reaches the client in pieces through a ring of this size: BuildAndSend writes
// the first piece, StreamStep the rest.
const int32_t kRingSize = 4096;
const int32_t kRecvTimeoutMs = 30000;

// Raised in the constructor. Lowered by ThreadMain when the thread ran, or by the destructor when
// it could not be started, so an object is counted out once.
std::atomic<int32_t> g_live{0};
std::atomic<int32_t> g_backoff{0};
// One variable for all uploaders: when several wait at once it does not tell whose deadline it
// holds.
std::atomic<uint64_t> g_backoffDeadline{0};
// Guards g_inFlight, which uploader threads and callers of IsInFlight use at the same time.
std::mutex g_flightLock;
std::set<std::string> g_inFlight;  // cache ids of records being uploaded

int HeaderIndex(const char* name) {
  for (int i = 0; i < QZ_HTTP_HEADER_COUNT; ++i) {
    if (strcasecmp(QZ_HTTP_HEADER_NAMES[i], name) == 0) return i;
  }
  return -1;
}

// Turns backslashes into slashes, so a recorded path like logs\a.dmp is looked up as logs/a.dmp.
std::string Native(const std::string& path) {
  std::string out = path;
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

// realpath resolves links and ".." and needs the path to exist, so two results can be compared as
// plain text. Returns an empty string on failure and puts errno in error when that is not null; on
// success error is left untouched.
std::string Canonical(const std::string& path, int* error) {
  char resolved[PATH_MAX];
  if (realpath(Native(path).c_str(), resolved) == nullptr) {
    if (error != nullptr) *error = errno;
    return std::string();
  }
  return resolved;
}

// Removes every regular file directly inside folder (links and folders
// stay). 0, or -1 when the folder cannot be listed or a file stays.
int32_t DeleteRegularFiles(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return -1;
  int32_t result = 0;
  while (struct dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    std::string full = folder + "/" + entry->d_name;
    struct stat info;
    // lstat looks at the entry itself. With stat, a link to a regular file would pass the test and
    // be removed.
    if (lstat(full.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // A failure is remembered, but the loop goes on, so one stubborn file does not keep the others
    // from being removed.
    if (unlink(full.c_str()) != 0) result = -1;
  }
  closedir(dir);
  return result;
}

}  // namespace

int32_t QZCrashFileUploadNetService::LiveCount() { return g_live.load(); }

int32_t QZCrashFileUploadNetService::BackoffCount() { return g_backoff.load(); }

uint64_t QZCrashFileUploadNetService::BackoffDeadlineMs() { return g_backoffDeadline.load(); }

// True from the constructor until the destructor. Run takes the records out of the cache before
// that, so a record does not look idle while it still waits there for removal.
bool QZCrashFileUploadNetService::IsInFlight(const QZDataEventRecord& record) {
  std::lock_guard<std::mutex> hold(g_flightLock);
  return g_inFlight.count(record.CacheId()) != 0;
}

QZCrashFileUploadNetService::QZCrashFileUploadNetService(
    const char* path, const char* serviceUrl, const QZDataEventRecord* crashRecords, int32_t count,
    int32_t servicePort, const char* access, const char* secret, const char* crashFolderSetting,
    bool* startedOut)
    : QZDataStatisticsNetService(), paramsJson(nullptr), file(nullptr), body(nullptr),
      bodyLength(0), sendRing(nullptr), sent(0), recordCount(0), recordIndex(0), retries(0),
      state(QZ_CRASH_PREPARE), fileCount(0), lastResult(0), started(false) {
  UtilCopyText(basePath, sizeof(basePath), path);
  UtilCopyText(host, sizeof(host), serviceUrl);
  port = servicePort;
  SetCredentials(access, secret);
  // allowedFolder stays empty when the setting is missing, cannot be resolved or is not a folder.
  // Confined then refuses every path, so nothing is uploaded or deleted.
  if (crashFolderSetting != nullptr && crashFolderSetting[0] != '\0') {
    allowedFolder = Canonical(crashFolderSetting, nullptr);
    if (!allowedFolder.empty() && !PlatPathIsDirectory(allowedFolder.c_str())) allowedFolder.clear();
  }
  if (crashRecords != nullptr && count > 0) {
    // Records beyond the batch size are neither copied nor marked as in flight; this uploader does
    // not touch them.
    recordCount = count < QZDS_BATCH_SIZE ? count : QZDS_BATCH_SIZE;
    for (int32_t i = 0; i < recordCount; ++i) records[i] = crashRecords[i];
  }
  body = static_cast<char*>(malloc(QZ_CRASH_BODY_SIZE));
  // Without a body buffer nothing can be sent. With no records the loop in Run ends at once, and
  // the thread just cleans up after itself.
  if (body == nullptr) recordCount = 0;
  {
    // Must come before the thread starts: a quick thread could otherwise erase the ids in the
    // destructor before they were inserted, and they would stay in the set for good.
    std::lock_guard<std::mutex> hold(g_flightLock);
    for (int32_t i = 0; i < recordCount; ++i) g_inFlight.insert(records[i].CacheId());
  }
  ++g_live;
  // A detached thread frees its own record: it must come from malloc.
  auto* record = static_cast<UtilThread*>(calloc(1, sizeof(UtilThread)));
  started = true;  // before the thread exists: its destructor reads it
  bool ok = record != nullptr &&
            UtilThreadStart(&QZCrashFileUploadNetService::ThreadMain, this, 1, record) == 0;
  // From here on a started object may already be gone.
  if (startedOut != nullptr) *startedOut = ok;
  // No thread took over the object or the thread record. Clearing started makes the destructor
  // lower g_live, and Launch does the deletion.
  if (!ok) {
    started = false;
    free(record);
    QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_INFO, "QZDataStatisticsModule:: QZDataStatistics Anonymous Thread create failed\n");
  }
}

int32_t QZCrashFileUploadNetService::Launch(const char* path, const char* serviceUrl,
                                            const QZDataEventRecord* crashRecords, int32_t count,
                                            int32_t servicePort, const char* access,
                                            const char* secret, const char* crashFolderSetting) {
  // The result lives on this stack, not in the object, because a started uploader may have deleted
  // itself before the constructor returns here. After success the pointer must not be used.
  bool ok = false;
  auto* uploader = new QZCrashFileUploadNetService(path, serviceUrl, crashRecords, count,
                                                   servicePort, access, secret,
                                                   crashFolderSetting, &ok);
  if (!ok) {
    delete uploader;
    return -1;
  }
  return 0;
}

QZCrashFileUploadNetService::~QZCrashFileUploadNetService() {
  free(body);
  cJSON_free(paramsJson);
  if (file != nullptr) fclose(file);
  if (sendRing != nullptr) {
    ByteRingReset(1, sendRing);
    delete sendRing;
  }
  {
    std::lock_guard<std::mutex> hold(g_flightLock);
    for (int32_t i = 0; i < recordCount; ++i) g_inFlight.erase(records[i].CacheId());
  }
  // An uploader whose thread never ran is counted out here; a running one
  // counts itself out after its deletion.
  if (!started) --g_live;
}

// Describes the first record only; count is just checked to be at least 1. The caller owns the
// returned text and frees it with cJSON_free. Null means bad input or no memory, which Prepare
// treats as a failed attempt.
char* QZCrashFileUploadNetService::BuildBody(const QZDataEventRecord* recordsIn, int32_t count) {
  if (recordsIn == nullptr || count < 1) return nullptr;
  const QZDataEventRecord& record = recordsIn[0];
  QZDataStatisticsModule* module = QZDataStatisticsModule::Instance();
  QZDataCommonParams params = module->GetCommonParams();
  cJSON* object = cJSON_CreateObject();
  if (object == nullptr) return nullptr;
  // cJSON keeps numbers as double, so whole numbers are exact up to 2^53.
  cJSON_AddNumberToObject(object, "ct", static_cast<double>(record.ct));
  cJSON_AddStringToObject(object, "uvi", module->GetUvi().c_str());
  cJSON_AddStringToObject(object, "usi", record.usi.c_str());
  cJSON_AddStringToObject(object, "sr", params.sr.c_str());
  cJSON_AddItemToObject(object, "srp", QZDataStatisticsModule::BuildPlatformObject(params));
  if (!record.ep.empty()) {
    // ep holds JSON text. It is parsed so that it nests as a value instead of a quoted string;
    // text that does not parse is left out.
    cJSON* ep = cJSON_Parse(record.ep.c_str());
    if (ep != nullptr) cJSON_AddItemToObject(object, "ep", ep);
  }
  char* text = cJSON_PrintUnformatted(object);
  // Also frees the srp and ep items, which belong to the object once added.
  cJSON_Delete(object);
  return text;
}

// ---------------------------------------------------------------------------
// Thread

int64_t QZCrashFileUploadNetService::ThreadMain(void* argument) {
  auto* self = static_cast<QZCrashFileUploadNetService*>(argument);
  self->Run();
  delete self;
  // Comes after the deletion, so this thread is still counted while the destructor runs.
  --g_live;
  return 0;
}

void QZCrashFileUploadNetService::Run() {
  UtilThreadSetName("crash File upload");
  // Each pass does one step, and the step itself sets the next state. NextRecord alone advances
  // recordIndex, so every path must reach it for the loop to end.
  while (recordIndex < recordCount) {
    switch (state) {
      case QZ_CRASH_PREPARE: Prepare(); break;
      case QZ_CRASH_SEND: BuildAndSend(); break;
      case QZ_CRASH_STREAM: StreamStep(); break;
      case QZ_CRASH_DELETE: DeleteFiles(); break;
      default: NextRecord(); break;
    }
  }
  client->Close();
  QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_INFO, "QZDataStatisticsModule:: crash log delete event record and files\n");
  // Empty unless Prepare confirmed the folder. Removes regular files there even if no record names
  // them.
  if (!crashFolder.empty()) DeleteRegularFiles(crashFolder);
  std::shared_ptr<QZDataStatisticsCache> cache = QZDataStatisticsModule::Instance()->CacheRef();
  // Takes the whole batch out of the cache, including records that were skipped or given up. The
  // shared pointer keeps the cache alive during the call.
  if (cache) cache->Remove(records, recordCount, 1);
}

void QZCrashFileUploadNetService::NextRecord() {
  ++recordIndex;
  state = QZ_CRASH_PREPARE;
  retries = 0;
}

// Every failed attempt of a record counts, whatever step failed: a failed
// send or answer starts the record over on a new connection; after three
// the files are deleted unuploaded (or, when deleting failed, the record
// is left).
void QZCrashFileUploadNetService::Backoff() {
  // Gives 5 to 30 seconds: a rand() of 30 leaves 4 after the modulo, so the wait is 9 seconds.
  int32_t seconds = 5 + rand() % 26;
  ++g_backoff;
  WaitSeconds(seconds, &g_backoffDeadline);
  --g_backoff;
  ++retries;
  // The third failure ends the attempts. An upload given up here enters the delete state with
  // retries at 3, so a single failed deletion then moves on to the next record. After a successful
  // upload StreamStep sets retries to 0, which leaves three attempts for deleting.
  if (retries > 2) {
    if (state == QZ_CRASH_DELETE) {
      NextRecord();
    } else {
      state = QZ_CRASH_DELETE;
    }
  } else if (state == QZ_CRASH_SEND || state == QZ_CRASH_STREAM) {
    state = QZ_CRASH_PREPARE;
  }
}

// Returns the resolved path if it lies below allowedFolder at any depth, else an empty string.
// error tells the cases apart: EACCES for a refused path, the errno of realpath for one that
// cannot be resolved. DeleteFiles depends on that difference.
std::string QZCrashFileUploadNetService::Confined(const std::string& path, int* error) {
  *error = 0;
  if (allowedFolder.empty()) {
    *error = EACCES;
    return std::string();
  }
  std::string canonical = Canonical(path, error);
  if (canonical.empty()) return std::string();
  // The slash test keeps sibling folders out. With allowedFolder "/var/crash" (10 characters),
  // "/var/crash2/a" matches the prefix but has "2" at index 10 and is refused; "/var/crash/a" has
  // "/" there and passes.
  if (canonical.size() <= allowedFolder.size() + 1 ||
      canonical.compare(0, allowedFolder.size(), allowedFolder) != 0 ||
      canonical[allowedFolder.size()] != '/') {
    *error = EACCES;
    return std::string();
  }
  return canonical;
}

// Starts an attempt from scratch: closes the old connection, reads the settings again and renews
// the ring, the request id and the headers. Any failure here leaves the state at prepare, so the
// next attempt comes back to this method.
void QZCrashFileUploadNetService::Prepare() {
  client->Close();
  std::string hostNow;
  std::string pathNow;
  int32_t portNow = 0;
  Settings(&hostNow, &portNow, &pathNow, nullptr, nullptr);
  if (client->Open(hostNow.c_str(), portNow, nullptr) < 0) {
    Backoff();
    return;
  }
  bodyLength = 0;
  if (sendRing == nullptr) {
    sendRing = new ByteRing{};
    if (ByteRingInit(nullptr, 0, 0, kRingSize, sendRing) != 0) {
      delete sendRing;
      sendRing = nullptr;
      Backoff();
      return;
    }
  } else {
    // The ring is kept between attempts. Bytes left from a broken one would otherwise go out ahead
    // of the new body.
    ByteRingReset(0, sendRing);
  }
  uint32_t id = ids.Next();
  const QZDataEventRecord& record = records[recordIndex];
  cJSON_free(paramsJson);
  // Kept as a member because the same text is used twice: BuildAuthorization gets it below, and
  // BuildMultipart later puts it into the body.
  paramsJson = BuildBody(&record, 1);
  if (paramsJson == nullptr) {
    Backoff();
    return;
  }
  QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_INFO, "QZDataStatisticsModule:: Send upload request(id: %u): %s\n", id, paramsJson);
  char authorization[512];
  BuildAuthorization(authorization, sizeof(authorization), id, paramsJson, pathNow.c_str());
  client->ClearHeaders(0);
  client->SetHeader(HeaderIndex("X-Authorization"), authorization);
  client->SetHeader(HeaderIndex("User-Agent"), "");
  // Must name the same boundary that BuildMultipart writes between the parts, or the receiver
  // cannot split the body.
  client->SetHeader(HeaderIndex("Content-Type"),
                    "multipart/form-data; boundary=" QZ_CRASH_BOUNDARY);
  client->SetHeader(HeaderIndex("Connection"), "keep-alive");
  client->SetHeader(HeaderIndex("Accept"), "*/*");
  client->SetHeader(HeaderIndex("Accept-Encoding"), "gzip, deflate");
  client->SetRecvTimeout(kRecvTimeoutMs);
  // One crash file, or two separated by ";".
  filePaths[0].clear();
  filePaths[1].clear();
  fileCount = 0;
  const std::string& paths = record.path;
  // Splits at the first ";" only: "a;b;c" gives "a" and "b;c". Without one, find returns npos and
  // the first part is the whole text. Empty parts are dropped, so ";b" puts "b" in filePaths[0].
  size_t split = paths.find(';');
  std::string parts[2] = {paths.substr(0, split),
                          split == std::string::npos ? std::string() : paths.substr(split + 1)};
  for (const std::string& part : parts) {
    if (!part.empty()) filePaths[fileCount++] = part;
  }
  // The clean-up folder is the configured one, and only once a crash file
  // was found directly inside it.
  if (crashFolder.empty() && fileCount > 0 && !allowedFolder.empty()) {
    std::string native = Native(filePaths[0]);
    size_t last = native.find_last_of('/');
    if (last != std::string::npos) {
      int error = 0;
      // Only the parent is resolved, so the file itself need not exist. A file in a subfolder
      // passes Confined but does not enable the clean-up, as its parent differs from
      // allowedFolder.
      std::string parent = Canonical(native.substr(0, last), &error);
      if (parent == allowedFolder) crashFolder = allowedFolder;
    }
  }
  state = QZ_CRASH_SEND;
}

// All or nothing: a block that does not fit leaves the body unchanged. Filling the buffer to its
// last byte is allowed, since no terminator is stored.
bool QZCrashFileUploadNetService::AppendBody(const void* data, int64_t length) {
  if (length < 0 || bodyLength + length > QZ_CRASH_BODY_SIZE) return false;
  memcpy(body + bodyLength, data, static_cast<size_t>(length));
  bodyLength += length;
  return true;
}

// Writes one part for each file, then the JSON description and the closing boundary. Returns 0
// when complete, QZ_CRASH_SKIP when another try would not help, or -1 when it might. One unusable
// file skips the whole record.
int32_t QZCrashFileUploadNetService::BuildMultipart() {
  QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_INFO, "QZDataStatisticsModule:: crash log file init\n");
  if (fileCount < 1) return QZ_CRASH_SKIP;
  for (int32_t i = 0; i < fileCount; ++i) {
    int error = 0;
    std::string canonical = Confined(filePaths[i], &error);
    if (canonical.empty()) {
      QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_ERROR, "QZDataStatisticsModule:: Failed to Open File: %s, error number = %d\n",
             filePaths[i].c_str(), error);
      return QZ_CRASH_SKIP;  // missing, or not a file of the crash folder
    }
    file = fopen(canonical.c_str(), "rb");
    if (file == nullptr) {
      error = errno;
      QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_ERROR, "QZDataStatisticsModule:: Failed to Open File: %s, error number = %d\n",
             filePaths[i].c_str(), error);
      // The file may vanish between Confined and fopen; that is final. Other errors, such as too
      // many open files, may pass and are retried.
      return error == ENOENT ? QZ_CRASH_SKIP : -1;
    }
    struct stat info;
    // Asks the open handle, not the path, so type and size belong to the file that is read below.
    // A folder is caught here, since opening one for reading can succeed.
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
      fclose(file);
      file = nullptr;
      return QZ_CRASH_SKIP;
    }
    long long size = static_cast<long long>(info.st_size);
    char digest[33] = {0};
    if (Md5FileHex(canonical.c_str(), digest) != 0) {
      fclose(file);
      file = nullptr;
      return -1;
    }
    char head[1024];
    int n = snprintf(head, sizeof(head),
                     "--%s\r\nContent-Length: %lld\r\nContent-Type: %s\r\n"
                     "Content-Disposition: form-data; name=\"crashLog\"; filename=\"%s\"\r\n\r\n",
                     QZ_CRASH_BOUNDARY, size, "application/octet-stream", digest);
    // The order matters: AppendBody has already added the head when bodyLength is read in the last
    // test. The 2 reserves the line break after the file, which is why the later AppendBody needs
    // no check. With 1000 bytes left, a file of 998 fits and one of 999 does not.
    bool fits = n > 0 && n < static_cast<int>(sizeof(head)) && AppendBody(head, n) &&
                bodyLength + size + 2 <= QZ_CRASH_BODY_SIZE;
    if (!fits) {
      fclose(file);
      file = nullptr;
      QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_ERROR, "QZDataStatisticsModule:: crash files of record too large: %s\n",
             filePaths[i].c_str());
      return QZ_CRASH_SKIP;
    }
    size_t got = size > 0 ? fread(body + bodyLength, 1, static_cast<size_t>(size), file) : 0;
    fclose(file);
    file = nullptr;
    if (static_cast<long long>(got) != size) return -1;  // changed while read: try again later
    bodyLength += size;
    AppendBody("\r\n", 2);
  }
  // The description is never cut: a cut one would lose the closing line.
  std::string block = std::string("--") + QZ_CRASH_BOUNDARY +
                      "\r\nContent-Type: application/json\r\n"
                      "Content-Disposition: form-data; name=\"crashParams\"; \r\n\r\n" +
                      (paramsJson != nullptr ? paramsJson : "") + "\r\n--" + QZ_CRASH_BOUNDARY +
                      "--\r\n";
  if (!AppendBody(block.data(), static_cast<int64_t>(block.size()))) {
    QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_ERROR, "QZDataStatisticsModule:: crash files of record too large: %s\n",
           filePaths[0].c_str());
    return QZ_CRASH_SKIP;
  }
  return 0;
}

void QZCrashFileUploadNetService::BuildAndSend() {
  // A retry builds the body again from the start, over whatever the last attempt left.
  bodyLength = 0;
  lastResult = BuildMultipart();
  // A skipped record is passed over without a wait and without deleting its files.
  if (lastResult == QZ_CRASH_SKIP) {
    NextRecord();
    return;
  }
  if (lastResult != 0) {
    Backoff();
    return;
  }
  // The head goes out before the body, so the full length must be known now, not just the piece in
  // the ring.
  client->SetHeaderInt64(QZ_HTTP_HDR_CONTENT_LENGTH, static_cast<long long>(bodyLength));
  ByteRingReset(0, sendRing);
  int64_t room = ByteRingContiguousSpace(sendRing);
  int64_t first = room < bodyLength ? room : bodyLength;
  sent = 0;
  // If the write fails, sent stays 0 and StreamStep begins with the first byte.
  if (first > 0 && ByteRingWrite(body, static_cast<int32_t>(first), sendRing) == 0) sent = first;
  std::string pathNow;
  Settings(nullptr, nullptr, &pathNow, nullptr, nullptr);
  lastResult = client->SendStreamRequest(QZ_HTTP_POST, pathNow.c_str(), sendRing, 0);
  if (lastResult == 0) {
    state = QZ_CRASH_STREAM;
  } else {
    Backoff();
  }
}

// One pass refills the ring and lets the client work once. If the ring offers 4096 bytes each
// time, a body of 10000 goes in as 4096 from BuildAndSend, then 4096 and 1808 here.
void QZCrashFileUploadNetService::StreamStep() {
  int64_t left = bodyLength - sent;
  bool moved = false;
  if (left > 0) {
    int64_t room = ByteRingContiguousSpace(sendRing);
    int64_t n = room < left ? room : left;
    if (n > 0 && ByteRingWrite(body + sent, static_cast<int32_t>(n), sendRing) == 0) {
      sent += n;
      moved = true;
    }
  }
  lastResult = client->Process(nullptr, 0, nullptr);
  bool judge = false;
  if (lastResult == NET_AGAIN || lastResult > 0) {
    // Sleeps only when neither side made progress, so that waiting for the network does not spin
    // the processor.
    if (!moved && lastResult == NET_AGAIN) SleepMs(1);
    return;
  }
  if (lastResult == 0) {
    judge = true;
  } else if (lastResult == NET_PEER_CLOSED && client->HasResponseHead()) {
    // A body that ends with the connection is complete too.
    char value[QZ_HTTP_VALUE_SIZE];
    // Without a length or transfer encoding, the end of the connection marks the end of the body.
    // If either header is present, the close came before the announced end and counts as a
    // failure.
    judge = client->GetResponseHeader(QZ_HTTP_HDR_CONTENT_LENGTH, value) != 0 &&
            client->GetResponseHeader(QZ_HTTP_HDR_TRANSFER_ENCODING, value) != 0;
  }
  if (judge) {
    int length = client->GetResponseLength(0);
    std::string text(client->GetResponseData(0), static_cast<size_t>(length > 0 ? length : 0));
    // Preset to a failure, so an answer from which no code is read does not pass as success.
    int32_t code = -1;
    char message[QZDS_TEXT_SIZE];
    ParseUploadResponse(text.c_str(), &code, message, sizeof(message));
    if (code == 0) {
      client->Close();
      retries = 0;
      state = QZ_CRASH_DELETE;
      return;
    }
    QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_ERROR, "QZDataStatisticsModule:: Upload failed(%d): %s\n", code, message);
  }
  client->Close();
  // Still in the stream state, so Backoff returns to Prepare with a new connection or, on the
  // third failure, goes on to deleting.
  Backoff();
}

void QZCrashFileUploadNetService::DeleteFiles() {
  QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_INFO, "QZDataStatisticsModule:: start del file\n");
  if (file != nullptr) {
    fclose(file);
    file = nullptr;
  }
  int32_t result = 0;
  for (int32_t i = 0; i < fileCount; ++i) {
    int error = 0;
    std::string canonical = Confined(filePaths[i], &error);
    if (canonical.empty()) {
      // A missing file needs no further work and counts as done. A path refused for another reason
      // is logged and kept; it does not cause a retry.
      if (error == ENOENT) {
        QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_ERROR, "QZDataStatisticsModule:: del file %s fail for err no %d\n",
               filePaths[i].c_str(), error);
        result = QZ_CRASH_SKIP;
      } else {
        QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_ERROR, "QZDataStatisticsModule:: del file %s kept: not in the crash folder\n",
               filePaths[i].c_str());
      }
      continue;
    }
    if (remove(canonical.c_str()) != 0) {
      error = errno;
      QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_ERROR, "QZDataStatisticsModule:: del file %s fail for err no %d\n",
             filePaths[i].c_str(), error);
      if (error == ENOENT) {
        // Does not replace an earlier -1, so a file that could not be removed still leads to a
        // retry.
        if (result == 0) result = QZ_CRASH_SKIP;
      } else {
        result = -1;
      }
    }
  }
  lastResult = result;
  if (result == 0 || result == QZ_CRASH_SKIP) {
    NextRecord();
  } else {
    // The state stays at delete, so the next try handles the same files again. One already removed
    // then reports ENOENT and does not hold up the record.
    Backoff();
  }
}
