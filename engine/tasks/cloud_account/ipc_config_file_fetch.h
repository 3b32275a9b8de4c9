// The fetch of one configuration file the cloud publishes, for the
// multi-version config task: a GET of the entry's URL that never blocks the
// executor, stepped once per pass from the task's send step.
//
// What it lets reach the disk is kept to what the cloud vouched for: the
// body is held in memory (at most IPC_CONFIG_FILE_MAX_BYTES), its MD5 must
// equal the entry's (32 hex digits; an entry without one is never fetched),
// and only then is it written to the type's temporary file and renamed over
// the type's file in one step, so a reader sees the old file or the whole
// new one and a failed fetch leaves no temporary file behind. HTTPS peers
// must present a certificate that verifies.
//
// Threads: the executor thread only (one task drives it).
#pragma once
#include <stdint.h>

class QZ_HTTPCLIENT;

#define IPC_CONFIG_FILE_MAX_BYTES (256 * 1024)
#define IPC_CONFIG_FILE_URL_BYTES 256
#define IPC_CONFIG_FILE_PATH_BYTES 512
#define IPC_CONFIG_FILE_MD5_BYTES 33

// The step answers of the fetch, as the task's step reads them.
enum ConfigFetchResult : int32_t {
  CONFIG_FETCH_RUNNING = 0,   // call Pass again in a later pass
  CONFIG_FETCH_COMPLETE = 5,  // the type's file holds the whole, checked file
  CONFIG_FETCH_FAILED = 6,    // nothing changed on disk
};

// Where a fetch stands; changed only through SetFetchState.
enum ConfigFetchState : int32_t {
  CONFIG_FETCH_IDLE = 0,
  CONFIG_FETCH_TRANSFER = 1,
};

struct ConfigFetchTarget {
  const char* url;
  const char* md5;
  const char* tempPath;   // the type's temporary file
  const char* finalPath;  // the type's file
};

class IPCConfigFileFetch {
 public:
  IPCConfigFileFetch() = default;
  ~IPCConfigFileFetch();
  IPCConfigFileFetch(const IPCConfigFileFetch&) = delete;
  IPCConfigFileFetch& operator=(const IPCConfigFileFetch&) = delete;

  // Starts a fetch (any earlier one is dropped, its temporary file removed).
  // CONFIG_FETCH_RUNNING, or CONFIG_FETCH_FAILED when it cannot start.
  int32_t Start(const ConfigFetchTarget& target);
  // One step; while running the pass's wait is set on the connection.
  int32_t Pass();
  // Drops a running fetch; nothing of it stays on disk.
  void Stop();
  ConfigFetchState GetFetchState() const { return eState; }

  // True for 32 hexadecimal digits.
  static bool IsMd5Text(const char* text);

 private:
  void SetFetchState(ConfigFetchState next);
  int32_t Fail(const char* why);
  int32_t Finish();

  QZ_HTTPCLIENT* pClient = nullptr;
  ConfigFetchState eState = CONFIG_FETCH_IDLE;
  char acMd5[IPC_CONFIG_FILE_MD5_BYTES] = {};
  char acTempPath[IPC_CONFIG_FILE_PATH_BYTES] = {};
  char acFinalPath[IPC_CONFIG_FILE_PATH_BYTES] = {};
};
