// The executor task that keeps the configuration files the cloud publishes
// for this application up to date in the data folder: it sends the version
// of each known type recorded in "multiVersionConfig.json"
// ("getMultiVersionConfig" on the default cloud object), fetches the file of
// every entry the cloud answers with a URL into "<type>.json", and records
// the entries' names and versions in "multiVersionConfig.json". No device;
// one result on appout (texts 537, 538, 540), then broadcast 17 once the
// versions are written.
//
// Only a known configuration type ("routerConfig") ever names a file: an
// entry of any other type, or one whose type holds '/', '\' or "..", is
// dropped as it is read, and so is an entry with a URL but without an MD5
// to check the file by (its version stays unrecorded, so the next run asks
// again). A fetched file replaces the type's file only whole and with the
// entry's MD5. A failed query rewrites "multiVersionConfig.json" from its
// own content; a fetch that fails is tried again (a second apart on the
// engine clock) until the task's lifetime (15 s) ends it with -2, the
// versions then left as they were.
//
// Threads: the executor thread.
#pragma once
#include <stdint.h>

#include "engine/requests/app_update/cloud_version_records.h"
#include "engine/tasks/cloud_account/ipc_config_file_fetch.h"
#include "engine/tasks/ipc_base_executor_task.h"

// The task asks about one type, so the reply's reader keeps one entry.
#define IPC_MULTI_CONFIG_ENTRY_CAPACITY 1

class IPCCloudGetMultiVersionConfigTask : public IPCSimpleBaseExecutorTask {
 public:
  IPCCloudGetMultiVersionConfigTask(uint32_t* outRequestId, IPCAPPCONTEXT* context);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

  // True when type is one the task keeps a file of (and so a safe file
  // name).
  static bool IsKnownConfigType(const char* type);

 private:
  // From the current entry on: the next one with a URL is fetched (step
  // 11), or the versions are written and the task ends.
  void NextFile();
  // Step 11 in one pass: starts, steps or retries the current entry's fetch.
  int32_t FetchPass();
  void WriteVersions();

  QZWVersionConfig_s aEntries[IPC_MULTI_CONFIG_ENTRY_CAPACITY] = {};
  int32_t iEntryCount = 0;
  int32_t iEntryIndex = 0;
  IPCConfigFileFetch fetch;
  uint64_t ullRetryAtMs = 0;  // monotonic; 0 when no retry is waited for
};
