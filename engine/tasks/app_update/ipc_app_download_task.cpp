// The installer download task: connect, stream the body into a temporary
// file, check the MD5, move the file into place, report.
#include "engine/tasks/app_update/ipc_app_download_task.h"

#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <string>

#include "engine/context/engine_messages.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_out_queues.h"
#include "engine/context/ipc_result.h"
#include "engine/context/qz_message.h"
#include "platform/plat_clock.h"
#include "platform/plat_file.h"
#include "platform/plat_socket.h"
#include "vms-libs/runtime/http_client.h"
#include "vms-libs/runtime/qz_executor_thread.h"
#include "vms-libs/util/md5.h"
#include "vms-libs/util/net_url.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_time.h"

namespace {

const char kLog[] = "IPCAppNewestVersionDownloadTask:: ";
const int kTempAttempts = 64;
const size_t kExtensionMax = 16;
// Bounds of one transfer pass.
const int64_t kTransferPassBytes = 1 << 20;
const int32_t kTransferPassMs = 4;

const char* StateName(DownloadState s) {
  switch (s) {
    case DOWNLOAD_DONE: return "done";
    case DOWNLOAD_START: return "start";
    case DOWNLOAD_TRANSFER: return "transfer";
    case DOWNLOAD_CHECK_MD5: return "check-md5";
    case DOWNLOAD_FINISH: return "finish";
  }
  return "invalid";
}

bool SafeChar(char c) {
  return isalnum((unsigned char)c) || c == '.' || c == '-' || c == '_' || c == '+' || c == '(' || c == ')';
}

bool IsMd5(const char* text) {
  if (text == nullptr || strlen(text) != 32) return false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (!isxdigit((unsigned char)*p)) return false;
  }
  return true;
}

// A folder with one trailing separator; false when it is empty or the
// result does not fit.
bool FolderWithSeparator(char* out, size_t size, const char* folder) {
  if (folder == nullptr || folder[0] == '\0') return false;
  size_t n = strlen(folder);
  bool has = folder[n - 1] == '/';
  if (n + (has ? 0 : 1) + 1 > size) return false;
  memcpy(out, folder, n);
  if (!has) out[n++] = '/';
  out[n] = '\0';
  return true;
}

}  // namespace

bool APPNEWESTVERSIONDOWNLOADTASK::SafeFileName(const char* url, char* out, size_t size) {
  if (url == nullptr || out == nullptr || size < 2) return false;
  size_t end = strcspn(url, "?#");
  // The path starts at the first '/' after the authority; a URL without
  // one, or ending in a separator, names no file.
  const char* scheme = strstr(url, "://");
  size_t from = scheme != nullptr && (size_t)(scheme - url) < end ? (size_t)(scheme - url) + 3 : 0;
  size_t pathStart = from + strcspn(url + from, "/?#");
  if (pathStart >= end || url[pathStart] != '/') return false;
  size_t start = end;
  while (start > pathStart && url[start - 1] != '/' && url[start - 1] != '\\') --start;
  std::string name;
  for (size_t i = start; i < end; ++i) {
    char c = SafeChar(url[i]) ? url[i] : '_';
    if (c == '.' && !name.empty() && name.back() == '.') continue;  // no ".."
    if (c == '.' && name.empty()) continue;                          // no hidden or dot-only names
    name += c;
  }
  while (!name.empty() && name.back() == '.') name.pop_back();
  if (name.empty()) return false;
  size_t limit = size - 1;
  if (name.size() > limit) {
    // Cut in the middle so the extension (what the file is) survives.
    size_t dot = name.rfind('.');
    std::string ext = dot != std::string::npos && name.size() - dot <= kExtensionMax ? name.substr(dot) : "";
    name = name.substr(0, limit - ext.size()) + ext;
  }
  memcpy(out, name.c_str(), name.size() + 1);
  return true;
}

int32_t APPNEWESTVERSIONDOWNLOADTASK::ResultText(int32_t result) {
  switch (result) {
    case DOWNLOAD_OK: return 551;
    case DOWNLOAD_ERR_NETWORK:
    case IPC_ERR_TIMEOUT: return 548;
    case DOWNLOAD_ERR_MD5: return 549;
    case DOWNLOAD_ERR_CANCELLED: return 550;
  }
  return 552;
}

APPNEWESTVERSIONDOWNLOADTASK::APPNEWESTVERSIONDOWNLOADTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                           const char* url, const char* tempFolder,
                                                           const char* targetFolder, const char* md5)
    : IPCBaseExecutorTask(outRequestId, context, nullptr, 0) {
  (void)tempFolder;
  iListType = 0;
  if (url == nullptr || strlen(url) >= sizeof(acUrl) || !SafeFileName(url, acFileName, sizeof(acFileName)) ||
      !FolderWithSeparator(acTargetFolder, sizeof(acTargetFolder), targetFolder) ||
      snprintf(acFinalPath, sizeof(acFinalPath), "%s%s", acTargetFolder, acFileName) >= (int)sizeof(acFinalPath)) {
    Fail(DOWNLOAD_ERR_FILE);
    return;
  }
  memcpy(acUrl, url, strlen(url) + 1);
  if (!IsMd5(md5)) {
    // Nothing could vouch for the file: it is never fetched, so it can
    // never be reported as done.
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "%sno usable MD5 for the installer, not downloading\n", kLog);
    Fail(DOWNLOAD_ERR_MD5);
    return;
  }
  memcpy(acExpectedMd5, md5, 33);
  if (ByteRingInit(nullptr, 0, 0, IPC_DOWNLOAD_BUFFER_BYTES, &ring) != 0) {
    Fail(DOWNLOAD_ERR_FILE);
    return;
  }
  iRingMade = 1;
  iErrorCode = DOWNLOAD_OK;
}

APPNEWESTVERSIONDOWNLOADTASK::~APPNEWESTVERSIONDOWNLOADTASK() {
  delete pClient;
  CloseFile();
  if (iTempMade != 0) unlink(acTempPath);
  if (iRingMade != 0) ByteRingReset(1, &ring);
}

void APPNEWESTVERSIONDOWNLOADTASK::SetDownloadState(DownloadState next) {
  if (next == eDownload) return;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_DEBUG, "%stask 0x%08x state %s -> %s\n", kLog, (unsigned)uiRequestID,
         StateName(eDownload), StateName(next));
  eDownload = next;
  // The first transfer pass sends the request and the MD5 check reads the
  // file: neither waits for anything, so neither waits for the pause.
  if (next == DOWNLOAD_TRANSFER || next == DOWNLOAD_CHECK_MD5) QZEXECUTORTHREAD::ContinueWithoutPause();
}

void APPNEWESTVERSIONDOWNLOADTASK::Fail(int32_t result) {
  iErrorCode = result;
  SetDownloadState(DOWNLOAD_FINISH);
}

void APPNEWESTVERSIONDOWNLOADTASK::CloseFile() {
  if (pFile != nullptr) fclose(pFile);
  pFile = nullptr;
}

bool APPNEWESTVERSIONDOWNLOADTASK::OpenTempFile() {
  long long now = (long long)GetTimeSeconds();
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    int n = snprintf(acTempPath, sizeof(acTempPath), "%s.%s.%08x.%lld.%d.tmp", acTargetFolder, acFileName,
                     (unsigned)uiRequestID, now, attempt);
    if (n < 0 || n >= (int)sizeof(acTempPath)) return false;
    int fd = PlatFileOpenPrivate(acTempPath, PLAT_PRIVATE_EXCLUSIVE);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    iTempMade = 1;
    // Write-only: the MD5 check reads the file back by its path.
    pFile = fdopen(fd, "wb");
    if (pFile == nullptr) {
      close(fd);
      return false;
    }
    return true;
  }
  return false;
}

void APPNEWESTVERSIONDOWNLOADTASK::StartPass() {
  bool https = strncasecmp(acUrl, "https://", 8) == 0;
  char host[NET_URL_HOST_MAX] = {};
  char path[NET_URL_PATH_MAX] = "/";
  int port = https ? 443 : 80;
  if (!https && strncasecmp(acUrl, "http://", 7) != 0) return Fail(DOWNLOAD_ERR_NETWORK);
  if (ParseHttpUrl(host, &port, path, acUrl) != 0 || host[0] == '\0') return Fail(DOWNLOAD_ERR_NETWORK);
  pClient = https ? new QZ_HTTPSCLIENT() : new QZ_HTTPCLIENT();
  if (pClient->Open(host, port, nullptr) < 0) return Fail(DOWNLOAD_ERR_NETWORK);
  if (!OpenTempFile()) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "%scannot create the temporary file in the target folder\n", kLog);
    return Fail(DOWNLOAD_ERR_FILE);
  }
  pClient->ClearHeaders(0);
  // No limit on the whole transfer (a large file on a slow line takes as
  // long as it keeps coming); the transport's idle limit stays.
  pClient->SetRecvTimeout(-1);
  pClient->SetResponseTimeLimit(QZ_HTTP_DEADLINE_NONE);
  if (pClient->SendRequest(QZ_HTTP_GET, path, nullptr, 0) != 0) return Fail(DOWNLOAD_ERR_NETWORK);
  SetDownloadState(DOWNLOAD_TRANSFER);
}

int32_t APPNEWESTVERSIONDOWNLOADTASK::TransferStep(int32_t* got) {
  *got = 0;
  int32_t space = ByteRingContiguousSpace(&ring);
  if (space <= 0) return 0;
  int received = 0;
  int headBefore = iHeadSeen;
  int r = pClient->Process(reinterpret_cast<char*>(ByteRingWritePointer(&ring)), space, &received);
  if (iHeadSeen == 0 && pClient->HasResponseHead() != 0) {
    iHeadSeen = 1;
    int code = 0;
    if (pClient->GetStatusCode(&code, nullptr) != 0 || code < 200 || code > 299) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "%sserver answered status %d\n", kLog, code);
      Fail(DOWNLOAD_ERR_NETWORK);
      return IPC_ERR;
    }
    int64_t start = 0, end = 0, total = 0;
    char length[QZ_HTTP_VALUE_SIZE] = {};
    llTotal = 0;
    if (pClient->GetContentRange(&start, &end, &total) == 0) {
      llTotal = total;
    } else if (pClient->GetResponseHeader(QZ_HTTP_HDR_CONTENT_LENGTH, length) == 0) {
      llTotal = strtoll(length, nullptr, 10);
    }
  }
  if (received > 0) {
    if (ByteRingCommitWrite(received, &ring) != 0 ||
        ByteRingDrainToFile(pFile, ByteRingUsed(&ring), &ring) != received) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "%scannot write the installer file\n", kLog);
      Fail(DOWNLOAD_ERR_FILE);
      return IPC_ERR;
    }
    llReceived += received;
    *got = received;
    // Drained whole: back to the start, so the next step has the whole
    // buffer in one piece instead of the tail before the wrap.
    ByteRingReset(0, &ring);
    PostProgress();
  }
  if (r == NET_AGAIN || r > 0) {
    // Bytes came, or the head was just completed (its step may leave body
    // bytes with the client): there may be more at once.
    return received > 0 || iHeadSeen != headBefore ? 1 : 0;
  }
  if (r != 0) {
    Fail(r);
    return IPC_ERR;
  }
  SetDownloadState(DOWNLOAD_CHECK_MD5);
  return IPC_ERR;
}

void APPNEWESTVERSIONDOWNLOADTASK::TransferPass() {
  // One pass takes what the connection holds, in client steps of at most
  // the buffer, up to a bound in bytes and in time, so a fast peer is not
  // held to one step per executor pass and a slow disk or a flood of data
  // cannot hold the executor thread from the other tasks.
  const uint64_t started = PlatClockMonotonicMs();
  int64_t taken = 0;
  for (;;) {
    int32_t got = 0;
    int32_t step = TransferStep(&got);
    if (step < 0) return;  // ended: what follows needs no wait
    if (step == 0) break;  // nothing more for now
    taken += got;
    if (taken >= kTransferPassBytes || PlatClockMonotonicMs() - started >= (uint64_t)kTransferPassMs) {
      // Stopped by the bound, not for want of data.
      QZEXECUTORTHREAD::ContinueWithoutPause();
      break;
    }
  }
  // The pause after this pass ends when the connection has more.
  PlatSocketSet *readSet = nullptr, *writeSet = nullptr, *errorSet = nullptr;
  if (QZEXECUTORTHREAD::GetPassWaitSets(&readSet, &writeSet, &errorSet) == 0 &&
      pClient->FillFdSets(readSet, writeSet, errorSet) < 0) {
    QZEXECUTORTHREAD::ContinueWithoutPause();  // no socket yet: nothing to wait on
  }
}

void APPNEWESTVERSIONDOWNLOADTASK::CheckMd5Pass() {
  bool flushed = pFile != nullptr && fflush(pFile) == 0;
  CloseFile();
  char hex[33] = {};
  if (!flushed || Md5FileHex(acTempPath, hex) != 0) hex[0] = '\0';
  iErrorCode = strcasecmp(hex, acExpectedMd5) == 0 ? DOWNLOAD_OK : DOWNLOAD_ERR_MD5;
  if (iErrorCode != DOWNLOAD_OK) QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "%sinstaller MD5 differs\n", kLog);
  SetDownloadState(DOWNLOAD_FINISH);
}

void APPNEWESTVERSIONDOWNLOADTASK::FinishPass() {
  delete pClient;
  pClient = nullptr;
  CloseFile();
  if (iErrorCode == DOWNLOAD_OK) {
    // rename replaces a file at the final path in one step.
    if (rename(acTempPath, acFinalPath) != 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "%snewversion download success, move failed\n", kLog);
      iErrorCode = DOWNLOAD_ERR_FILE;
    } else {
      iTempMade = 0;
    }
  }
  if (iTempMade != 0) unlink(acTempPath);
  iTempMade = 0;
  PostProgress();
  SetDownloadState(DOWNLOAD_DONE);
}

int32_t APPNEWESTVERSIONDOWNLOADTASK::Run() {
  switch (eDownload) {
    case DOWNLOAD_START:
      StartPass();
      break;
    case DOWNLOAD_TRANSFER:
      TransferPass();
      break;
    case DOWNLOAD_CHECK_MD5:
      CheckMd5Pass();
      break;
    case DOWNLOAD_FINISH:
      break;
    case DOWNLOAD_DONE:
      return IPC_ERR;
  }
  // A pass that ends the download finishes in the same pass.
  if (eDownload != DOWNLOAD_FINISH) return 0;
  FinishPass();
  return IPC_ERR;
}

int32_t APPNEWESTVERSIONDOWNLOADTASK::Cancel() {
  if (eDownload == DOWNLOAD_DONE) return 0;
  Fail(DOWNLOAD_ERR_CANCELLED);
  Run();
  return 0;
}

int32_t APPNEWESTVERSIONDOWNLOADTASK::PostMessage(int32_t code, int32_t value, int64_t payload) {
  IPCAPPCONTEXT* context = GetContext();
  if (context == nullptr) return IPC_ERR;
  QZMESSAGE m;
  QZMessageClear(&m);
  m.iID = (int32_t)uiRequestID;
  m.iParam0 = code;
  m.iParam1 = value;
  m.llParam = payload;
  // Always appout: the shell's update window follows these.
  if (RecordQueueTableSend(&m, IPC_OUTQ_APPOUT, context->GetQueueTable()) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "%sFailed to send newest version download message\n", kLog);
    return IPC_ERR;
  }
  return 0;
}

void APPNEWESTVERSIONDOWNLOADTASK::PostProgress() {
  int32_t percent = 0;
  if (llTotal >= 1) {
    int64_t p = llReceived * 100 / llTotal;
    percent = (int32_t)(p > 100 ? 100 : p);
  }
  if (eDownload == DOWNLOAD_TRANSFER) {
    if (percent == iLastPercent) return;
    iLastPercent = percent;
    PostMessage(DOWNLOAD_MSG_PROGRESS, percent, 0);
    return;
  }
  IPCAPPCONTEXT* context = GetContext();
  int32_t result = eDownload == DOWNLOAD_FINISH ? iErrorCode : DOWNLOAD_ERR_UNKNOWN_STATE;
  char text[ENGINE_TEXT_BYTES] = {};
  GetEngineMessageUnchecked(text, eDownload == DOWNLOAD_FINISH ? ResultText(result) : 552);
  int32_t number = context != nullptr ? context->GetErrorMessageStash()->Stash(result, 0, text) : -1;
  if (result == DOWNLOAD_OK && context != nullptr) context->SetNewestVersionFilePath(acFileName);
  PostMessage(result == DOWNLOAD_OK ? DOWNLOAD_MSG_DONE : DOWNLOAD_MSG_FAILED, result, number);
}
