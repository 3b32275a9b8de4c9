// The installer download of the self-update road: one executor task that
// fetches the installer over HTTP or HTTPS into a temporary file, reports
// its progress, checks its MD5, moves it into its folder and reports done
// or failed. It never blocks: a transfer pass takes client steps of at most
// the receive buffer's free space (8192 bytes), each written to disk at
// once, while the client has bytes, up to 1 MiB or 4 ms a pass; between
// passes the executor waits on its socket. It has no lifetime limit (the
// transport's 20 s idle limit ends a stalled transfer).
//
// Its messages go to appout whatever the out queue: iID the task's request
// id, iParam0 183 (progress; iParam1 the percentage 1..100, posted only
// when the whole percentage changes, so at most 100 of them), 181 (done;
// iParam1 0) or 182 (failed; iParam1 the download result), llParam the
// stash number of the result text (0 for progress).
//
// What reaches the disk is kept to what the caller asked for: the file name
// is the URL's last path element reduced to a safe base name (no separators,
// no "..", no control or shell-special characters, at most 128 bytes); the
// temporary file is made exclusively, readable by the user only, inside the
// target folder (so the final move is a rename on one file system) under a
// name unique to this download; an installer without a well-formed expected
// MD5, or whose MD5 differs, is never reported as done, and nothing but the
// final file of a successful download survives the task.
//
// Threads: the executor thread only.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "engine/context/ipc_app_context_types.h"
#include "engine/tasks/ipc_base_executor_task.h"
#include "vms-libs/util/byte_ring.h"

class QZ_HTTPCLIENT;

#define IPC_DOWNLOAD_URL_BYTES 512
#define IPC_DOWNLOAD_PATH_BYTES 512
#define IPC_DOWNLOAD_BUFFER_BYTES 8192

// Where a download stands; changed only through SetDownloadState.
enum DownloadState : int32_t {
  DOWNLOAD_DONE = -1,       // the message is out; the executor drops the task
  DOWNLOAD_START = 0,       // connect, make the file, send the request
  DOWNLOAD_TRANSFER = 11,   // body bytes to the file
  DOWNLOAD_CHECK_MD5 = 12,  // compare the file's MD5
  DOWNLOAD_FINISH = 13,     // move or remove, post the message
};

// Download results (iParam1 of a failed message) besides the client's own
// negative codes.
enum DownloadResult : int32_t {
  DOWNLOAD_OK = 0,
  DOWNLOAD_ERR_NETWORK = 192,    // connection, HTTP status or network failure
  DOWNLOAD_ERR_MD5 = 193,        // no usable expected MD5, or it differs
  DOWNLOAD_ERR_CANCELLED = 194,
  DOWNLOAD_ERR_FILE = 195,       // no file name in the URL, or the file could not be made, written or moved
  DOWNLOAD_ERR_UNKNOWN_STATE = 191,
};

enum DownloadMessageCode : int32_t {
  DOWNLOAD_MSG_DONE = 181,
  DOWNLOAD_MSG_FAILED = 182,
  DOWNLOAD_MSG_PROGRESS = 183,
};

class APPNEWESTVERSIONDOWNLOADTASK : public IPCBaseExecutorTask {
 public:
  // tempFolder is kept for the callers' sake; the temporary file goes into
  // targetFolder (see above). md5 may be null (the download then fails).
  APPNEWESTVERSIONDOWNLOADTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* url,
                               const char* tempFolder, const char* targetFolder, const char* md5);
  ~APPNEWESTVERSIONDOWNLOADTASK() override;

  // One pass; -1 once the message is out.
  int32_t Run() override;
  // Ends the download with 194 in one pass (temporary file removed).
  int32_t Cancel() override;

  // The engine text number of a download result: 0 551, 192 and -2 548,
  // 193 549, 194 550, any other 552.
  static int32_t ResultText(int32_t result);
  // The safe base name of the URL's last path element into out (size
  // bytes); false when none is left.
  static bool SafeFileName(const char* url, char* out, size_t size);

  DownloadState GetDownloadState() const { return eDownload; }
  const char* GetFileName() const { return acFileName; }
  const char* GetFinalPath() const { return acFinalPath; }
  const char* GetTempPath() const { return acTempPath; }
  // Body bytes written to the file so far.
  int64_t GetReceived() const { return llReceived; }

 private:
  void SetDownloadState(DownloadState next);
  void Fail(int32_t result);
  void StartPass();
  void TransferPass();
  // One client step into the buffer and on to the file; *got the body
  // bytes it took. 1 when more may be there at once, 0 when the client has
  // nothing now, -1 when the transfer ended (state changed).
  int32_t TransferStep(int32_t* got);
  void CheckMd5Pass();
  void FinishPass();
  // Creates the temporary file; false when no unique name could be made.
  bool OpenTempFile();
  void CloseFile();
  void PostProgress();
  int32_t PostMessage(int32_t code, int32_t value, int64_t payload);

  QZ_HTTPCLIENT* pClient = nullptr;
  char acUrl[IPC_DOWNLOAD_URL_BYTES] = {};
  char acTargetFolder[IPC_DOWNLOAD_PATH_BYTES] = {};
  char acTempPath[IPC_DOWNLOAD_PATH_BYTES] = {};
  char acFinalPath[IPC_DOWNLOAD_PATH_BYTES] = {};
  char acFileName[IPC_INSTALLER_NAME_BYTES] = {};
  char acExpectedMd5[IPC_MD5_TEXT_BYTES] = {};
  int32_t iHeadSeen = 0;
  int64_t llReceived = 0;
  int64_t llTotal = 0;
  int32_t iLastPercent = 0;
  ByteRing ring{};
  int32_t iRingMade = 0;
  FILE* pFile = nullptr;
  int32_t iTempMade = 0;  // 1 while the temporary file exists
  DownloadState eDownload = DOWNLOAD_START;
};
