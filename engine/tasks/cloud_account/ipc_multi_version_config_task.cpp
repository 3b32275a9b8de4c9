// The multi-version config task: ask (10), fetch each newer file (11),
// record the versions.
#include "engine/tasks/cloud_account/ipc_multi_version_config_task.h"

#include <cjson/cJSON.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "platform/plat_clock.h"
#include "platform/plat_file.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

const char kMultiConfigLog[] = "IPCAppExecutorCloud:: ";
const char kMultiConfigAppType[] = "CustoviaSystem";
const char kVersionsFile[] = "multiVersionConfig.json";
const char kVersionsTemp[] = "multiVersionConfig_temp";
const char kMultiConfigFileSuffix[] = ".json";
const char kMultiConfigTempSuffix[] = "_temp";
// The recorded versions are a few short members; a larger file is no record.
const long kVersionsFileMaxBytes = 64 * 1024;
const uint64_t kMultiConfigRetryPauseMs = 1000;
const int kVersionsFileMode = 0644;

// The configuration types the application keeps a file of. A type the
// cloud names becomes part of a file name only when it is one of these.
const char* const kConfigTypes[] = {"routerConfig"};
// Derived from the array, so adding a type above extends IsKnownConfigType by itself. Send,
// however, asks about the first type only.
const int32_t kConfigTypeCount = (int32_t)(sizeof(kConfigTypes) / sizeof(kConfigTypes[0]));

QZWCOMMHLCLOUD* ConfigCloud(IPCAPPCONTEXT* context) {
  return context != nullptr ? static_cast<QZWCOMMHLCLOUD*>(context->GetDefaultCloudComm()) : nullptr;
}

// "<data>/<name><suffix>"; false when it does not fit (a cut path names
// another file).
bool ConfigDataFile(IPCAPPCONTEXT* context, const char* name, const char* suffix, char* out, size_t size) {
  char folder[IPC_CONTEXT_PATH_BYTES] = {};
  if (context->CopyDataPath(folder, sizeof(folder)) != IPC_OK || folder[0] == '\0') return false;
  // With type "routerConfig" the suffix ".json" gives "<data>/routerConfig.json" and "_temp" gives
  // "<data>/routerConfig_temp", both in one folder, so the temporary file can be renamed over the
  // real one.
  int n = snprintf(out, size, "%s/%s%s", folder, name, suffix);
  // snprintf returns the length it wanted without the terminator, so a result equal to size
  // already means a cut path: 512 characters do not fit 512 bytes.
  if (n < 0 || (size_t)n >= size) {
    out[0] = '\0';
    return false;
  }
  return true;
}

// The object the versions file holds, or null (none, unreadable, too large
// or not an object).
cJSON* ReadConfigVersions(IPCAPPCONTEXT* context) {
  char path[IPC_CONTEXT_PATH_BYTES] = {};
  if (!ConfigDataFile(context, kVersionsFile, "", path, sizeof(path))) return nullptr;
  FILE* f = fopen(path, "rb");
  if (f == nullptr) return nullptr;
  std::string text;
  char chunk[4096];
  size_t n = 0;
  while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0 && (long)(text.size() + n) <= kVersionsFileMaxBytes) {
    text.append(chunk, n);
  }
  // fread returns 0 for an error as well as at the end, so both flags are asked, and before
  // fclose, after which the stream may not be used.
  bool whole = feof(f) != 0 && ferror(f) == 0;
  fclose(f);
  if (!whole) return nullptr;
  cJSON* root = cJSON_Parse(text.c_str());
  // Valid JSON of another kind, such as an array, is freed and treated as no record. Otherwise the
  // caller owns the returned tree and must delete it.
  if (root != nullptr && !cJSON_IsObject(root)) {
    cJSON_Delete(root);
    root = nullptr;
  }
  return root;
}

// The name and version recorded for type in root (empty and 0 when none).
void RecordedConfigVersion(const cJSON* root, const char* type, char* name, size_t size, int32_t* version) {
  // Both outputs get their defaults first, so a missing entry or a member of the wrong type leaves
  // a usable answer. The cJSON lookups and type tests accept null, which is why entry is not
  // tested.
  name[0] = '\0';
  *version = 0;
  const cJSON* entry = root != nullptr ? cJSON_GetObjectItemCaseSensitive(root, type) : nullptr;
  const cJSON* n = cJSON_GetObjectItemCaseSensitive(entry, "name");
  const cJSON* v = cJSON_GetObjectItemCaseSensitive(entry, "version");
  if (cJSON_IsString(n) && n->valuestring != nullptr) UtilCopyText(name, size, n->valuestring);
  if (cJSON_IsNumber(v)) *version = (int32_t)v->valuedouble;
}

// An entry the task may act on: a known type, and an MD5 beside any URL.
bool AcceptConfigEntry(const QZWVersionConfig_s& e) {
  // Checked first because the type later becomes part of a file name. The log prints at most 64
  // characters of the refused text.
  if (!IPCCloudGetMultiVersionConfigTask::IsKnownConfigType(e.type)) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "%sconfig type \"%.64s\" is not one this application keeps, dropped\n",
           kMultiConfigLog, e.type);
    return false;
  }
  // An entry without a URL passes even without an MD5: it has no file to fetch, but its version is
  // still recorded.
  if (e.url[0] != '\0' && !IPCConfigFileFetch::IsMd5Text(e.md5)) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "%sconfig %s has no MD5 to check its file by, dropped\n", kMultiConfigLog, e.type);
    return false;
  }
  return true;
}

}  // namespace

bool IPCCloudGetMultiVersionConfigTask::IsKnownConfigType(const char* type) {
  if (type == nullptr || type[0] == '\0') return false;
  // Never a path, whatever the table holds.
  if (strchr(type, '/') != nullptr || strchr(type, '\\') != nullptr || strstr(type, "..") != nullptr) return false;
  // The comparison is exact and case-sensitive, so "routerconfig" is not known.
  for (int32_t i = 0; i < kConfigTypeCount; ++i) {
    if (strcmp(type, kConfigTypes[i]) == 0) return true;
  }
  return false;
}

IPCCloudGetMultiVersionConfigTask::IPCCloudGetMultiVersionConfigTask(uint32_t* outRequestId, IPCAPPCONTEXT* context)
    : IPCSimpleBaseExecutorTask(outRequestId, context, nullptr, -1) {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "%s##### get multi version config start\n", kMultiConfigLog);
}

int32_t IPCCloudGetMultiVersionConfigTask::OnStart() {
  if (ConfigCloud(pContext) == nullptr) {
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  return SetStep(10);
}

int32_t IPCCloudGetMultiVersionConfigTask::Send(int32_t step) {
  // Step 11 sends no cloud request; it uses this call to move the file transfer on by one pass.
  if (step == 11) return FetchPass();
  if (step != 10) {
    iErrorCode = IPC_ERR;
    SetStep(-1);
    return kNoRequest;
  }
  QZWVersionConfig_s current = {};
  UtilCopyText(current.type, sizeof(current.type), kConfigTypes[0]);
  // With no usable record the name stays empty and the version 0, which is then what the cloud is
  // told this application has.
  cJSON* recorded = ReadConfigVersions(pContext);
  RecordedConfigVersion(recorded, current.type, current.name, sizeof(current.name), &current.version);
  // Safe to call with null, which is what a missing or unreadable versions file gives.
  cJSON_Delete(recorded);
  char os[64] = {};
  UtilCopyText(os, sizeof(os), pContext->GetClientType());
  char user[QZWCOMM_TEXT_SIZE] = {};
  pContext->GetCloudUserName(user, sizeof(user));
  return ConfigCloud(pContext)->GetMultiVersionConfig(kMultiConfigAppType, os, pContext->GetGlobalConfigValue(),
                                                      user[0] != '\0' ? user : nullptr, &current, 1,
                                                      CommAnswerQueue());
}

int32_t IPCCloudGetMultiVersionConfigTask::OnResponse(int32_t step) {
  if (step != 10) return SetStep(-1);
  // Reset before the error test, so that after a failed request NextFile sees an empty list and
  // goes straight to the closing steps.
  iEntryCount = 0;
  iEntryIndex = 0;
  if (iErrorCode == IPC_OK) {
    QZWVersionConfig_s read[IPC_MULTI_CONFIG_ENTRY_CAPACITY] = {};
    int32_t count = 0;
    // A nonzero result is only logged. Entries counted in spite of it are still used, and each
    // must pass AcceptConfigEntry on its own.
    if (ConfigCloud(pContext)->OnGetMultiVersionConfig(iCommRequestId, &count, read, IPC_MULTI_CONFIG_ENTRY_CAPACITY) !=
        0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "%smulti version config answer incomplete\n", kMultiConfigLog);
    }
    // Bounded by the capacity as well as by count, so a count larger than the array cannot lead
    // past its end. Accepted entries are packed together, leaving no gaps in aEntries.
    for (int32_t i = 0; i < count && i < IPC_MULTI_CONFIG_ENTRY_CAPACITY; ++i) {
      if (AcceptConfigEntry(read[i])) aEntries[iEntryCount++] = read[i];
    }
  }
  NextFile();
  return 0;
}

// Moves on to the next entry that has a file, or closes the task when there is none. With three
// entries of which only the middle one has a URL, the first call stops at index 1 and sets step
// 11; the call after that fetch skips index 2, reaches 3 and finishes.
void IPCCloudGetMultiVersionConfigTask::NextFile() {
  while (iEntryIndex < iEntryCount && aEntries[iEntryIndex].url[0] == '\0') ++iEntryIndex;
  if (iEntryIndex < iEntryCount) {
    SetStep(11);
    return;
  }
  // Written only once every entry with a URL has its file in place. A task that ends earlier
  // leaves the old versions recorded, so the record does not run ahead of the files.
  WriteVersions();
  SetStep(-1);
  pContext->PostBroadcast(17, 0, 1, 0);
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "%s##### download multi version configs finished\n", kMultiConfigLog);
}

// Does one pass of work on the current entry: either moves a running transfer on or starts one. It
// answers kNoRequest on every path, because the fetch has its own connection and no cloud reply is
// to be awaited.
int32_t IPCCloudGetMultiVersionConfigTask::FetchPass() {
  int32_t result = CONFIG_FETCH_RUNNING;
  if (fetch.GetFetchState() == CONFIG_FETCH_TRANSFER) {
    result = fetch.Pass();
  } else {
    // A failed fetch is asked again, but not at once: a server that keeps
    // refusing is not hammered for the whole lifetime.
    if (ullRetryAtMs != 0 && PlatClockMonotonicMs() < ullRetryAtMs) return kNoRequest;
    // Zero means no pause is pending, so the first attempt for an entry starts at once.
    ullRetryAtMs = 0;
    const QZWVersionConfig_s& e = aEntries[iEntryIndex];
    char temp[IPC_CONFIG_FILE_PATH_BYTES] = {};
    char final[IPC_CONFIG_FILE_PATH_BYTES] = {};
    if (!ConfigDataFile(pContext, e.type, kMultiConfigTempSuffix, temp, sizeof(temp)) ||
        !ConfigDataFile(pContext, e.type, kMultiConfigFileSuffix, final, sizeof(final))) {
      // Treated like a failed transfer, so it is tried again after the same pause.
      result = CONFIG_FETCH_FAILED;
    } else {
      // Start copies both paths and the MD5, so the local buffers may go when this call returns.
      result = fetch.Start(ConfigFetchTarget{e.url, e.md5, temp, final});
    }
  }
  if (result == CONFIG_FETCH_COMPLETE) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "%sconfig %s version %d fetched\n", kMultiConfigLog, aEntries[iEntryIndex].type,
           (int)aEntries[iEntryIndex].version);
    // Advanced before NextFile, which looks from the current index on and would otherwise pick the
    // finished entry again.
    ++iEntryIndex;
    NextFile();
  } else if (result == CONFIG_FETCH_FAILED) {
    // The same entry again (step 11 stays).
    ullRetryAtMs = PlatClockMonotonicMs() + kMultiConfigRetryPauseMs;
  }
  return kNoRequest;
}

// Merges the answer into the recorded versions instead of writing a new file from it, so types the
// cloud did not mention keep their entries. Without a readable record it begins with an empty
// object.
void IPCCloudGetMultiVersionConfigTask::WriteVersions() {
  cJSON* root = ReadConfigVersions(pContext);
  if (root == nullptr) root = cJSON_CreateObject();
  if (root == nullptr) return;
  for (int32_t i = 0; i < iEntryCount; ++i) {
    const QZWVersionConfig_s& e = aEntries[i];
    char before[QZW_VERSION_TEXT_SIZE] = {};
    int32_t unused = 0;
    RecordedConfigVersion(root, e.type, before, sizeof(before), &unused);
    cJSON* entry = cJSON_CreateObject();
    if (entry == nullptr) continue;
    // A nameless entry keeps the name recorded earlier, while the version is always taken from the
    // answer. Recorded "a" version 3 and answered with no name and version 4 becomes "a" version
    // 4.
    cJSON_AddStringToObject(entry, "name", e.name[0] != '\0' ? e.name : before);
    cJSON_AddNumberToObject(entry, "version", e.version);
    // Adding under an existing key would leave two members of that name, and lookups would go on
    // finding the older one. Either call hands entry over to root, so it is not deleted here.
    if (cJSON_GetObjectItemCaseSensitive(root, e.type) != nullptr) {
      cJSON_ReplaceItemInObjectCaseSensitive(root, e.type, entry);
    } else {
      cJSON_AddItemToObject(root, e.type, entry);
    }
  }
  // The printed text is an allocation of its own, so the tree can go now; the text is freed at the
  // end with cJSON_free.
  char* text = cJSON_Print(root);
  cJSON_Delete(root);
  char path[IPC_CONTEXT_PATH_BYTES] = {};
  char temp[IPC_CONTEXT_PATH_BYTES] = {};
  // The order matters: text is tested for null before strlen reads it, and both paths are built
  // before the replace uses them.
  if (text == nullptr || !ConfigDataFile(pContext, kVersionsFile, "", path, sizeof(path)) ||
      !ConfigDataFile(pContext, kVersionsTemp, "", temp, sizeof(temp)) ||
      PlatFileReplace(path, temp, text, strlen(text), kVersionsFileMode) != 0) {
    // A failed write is logged but leaves iErrorCode alone, so it does not turn the task's result
    // into a failure.
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "%scannot write %s\n", kMultiConfigLog, kVersionsFile);
  }
  cJSON_free(text);
}

int32_t IPCCloudGetMultiVersionConfigTask::OnStop() {
  // Drops a transfer still under way when the task ends during step 11, together with its
  // temporary file. After a completed fetch there is no client left to free.
  fetch.Stop();
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "%s##### get multi version config end\n", kMultiConfigLog);
  return PostResultFormatted(537, 538, 540, -1, -1, -1, nullptr);
}

int32_t IPCAPPCONTEXT::CloudReqGetMultiVersionConfig(uint32_t* outId) {
  return PostTask(new IPCCloudGetMultiVersionConfigTask(outId, this), 1);
}
