// Folders, stored paths, settings and small lists of the engine context.
#include "engine/context/ipc_app_context.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "engine/context/ipc_result.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_file.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Language segments of the privacy-policy page by language index.
const char* PrivacySegment(int32_t index) {
  // The position is the language index, so the order must stay as it is: 3 gives "de" and 14 gives
  // "vn". A new language needs the bound below raised too.
  static const char* const kSegments[] = {"en", "br", "fr", "de", "it", "jp", "kr", "mx",
                                          "pt", "ru", "es", "th", "hk", "tr", "vn"};
  // SetLanguageIndex accepts up to 22, so 15 to 22 are valid settings that have no page of their
  // own and get the English one.
  if (index < 1 || index > 14) return "en";
  return kSegments[index];
}

// "%s/<name>" of the data folder into a 512-byte buffer; -1 when it does
// not fit (a cut path would name another file).
int32_t DataFile(const char* folder, const char* name, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return IPC_ERR;
  int n = snprintf(buffer, size, "%s/%s", folder, name);
  // snprintf returns the length the whole text needs, without its terminator. With a size of 512,
  // a result of 511 just fits and 512 has already lost a character, hence >= and not >. The buffer
  // is emptied so a caller that ignores the result does not open a cut path.
  if (n < 0 || static_cast<size_t>(n) >= size) {
    buffer[0] = '\0';
    return IPC_ERR;
  }
  return IPC_OK;
}

}  // namespace

int32_t IPCAPPCONTEXT::SetDataPath(const char* path) {
  // The >= leaves room for the terminator, so the copy below cannot cut the path.
  if (path == nullptr || strlen(path) >= sizeof(acDataPath)) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: FATAL: app data path too long!\n");
    return IPC_ERR;
  }
  // An empty folder would put the stores in the working folder.
  if (path[0] == '\0') {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: FATAL: app data path empty!\n");
    return IPC_ERR;
  }
  // The stores are opened under this folder by Start, so a change while they are open would split
  // the data between two folders.
  if (!IsStopped()) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: the data path cannot change while the engine runs\n");
    return IPC_ERR_BUSY;
  }
  std::lock_guard<std::mutex> hold(pathMutex);
  UtilCopyText(acDataPath, sizeof(acDataPath), path);
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: datapath: data_path:%s\n", acDataPath);
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::CopyDataPath(char* buffer, size_t size) {
  // Asks for the full path size, so the stored path is never cut. On refusal the buffer is left
  // untouched.
  if (buffer == nullptr || size < IPC_CONTEXT_PATH_BYTES) return IPC_ERR_ARGUMENT;
  std::lock_guard<std::mutex> hold(pathMutex);
  UtilCopyText(buffer, size, acDataPath);
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::SetNewestVersionFilePath(const char* name) {
  std::lock_guard<std::mutex> hold(pathMutex);
  UtilCopyText(acNewestVersionFile, sizeof(acNewestVersionFile), name);
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::GetRouterConfigPath(char* buffer, size_t size) {
  char folder[IPC_CONTEXT_PATH_BYTES];
  // Works on a private copy, so pathMutex is not held while the path is put together.
  CopyDataPath(folder, sizeof(folder));
  return DataFile(folder, "routerConfig.json", buffer, size);
}

int32_t IPCAPPCONTEXT::GetMultiVersionConfigPath(char* buffer, size_t size) {
  char folder[IPC_CONTEXT_PATH_BYTES];
  CopyDataPath(folder, sizeof(folder));
  return DataFile(folder, "multiVersionConfig.json", buffer, size);
}

// Builds the path in two steps inside the caller's buffer: first the folder, which is created,
// then the file in it. Device 42, channel 1 gives "<data folder>/cover/42_1.temp". The picture
// itself is not created or checked.
int32_t IPCAPPCONTEXT::GetTempCoverPath(int64_t deviceId, int32_t channel, int32_t size, char* path) {
  if (path == nullptr || size <= 0) return IPC_ERR;
  char folder[IPC_CONTEXT_PATH_BYTES];
  CopyDataPath(folder, sizeof(folder));
  if (DataFile(folder, "cover", path, (size_t)size) != IPC_OK) return IPC_ERR;
  // A failure is only logged: the path is still returned, and the caller finds out when it writes
  // the file.
  if (MakeDirs(path) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: the cover folder cannot be made\n");
  }
  // The picture's name is the device and channel it shows; a cut name
  // would be another device's picture.
  char cover[IPC_CONTEXT_PATH_BYTES];
  // The folder is copied out first because snprintf must not read from the buffer it is writing
  // to.
  UtilCopyText(cover, sizeof(cover), path);
  int n = snprintf(path, (size_t)size, "%s/%lld_%d.%s", cover, (long long)deviceId, (int)channel, "temp");
  if (n < 0 || n >= size) {
    path[0] = '\0';
    return IPC_ERR;
  }
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::DeleteCloudConfigFiles() {
  char path[IPC_CONTEXT_PATH_BYTES];
  // The result of unlink is ignored, so a file that is already absent counts as deleted and the
  // call can be repeated.
  if (GetRouterConfigPath(path, sizeof(path)) == 0) unlink(path);
  if (GetMultiVersionConfigPath(path, sizeof(path)) == 0) unlink(path);
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::SetPrivacyPolicyBaseUrl(const char* url) {
  UtilCopyText(acPrivacyBaseUrl, sizeof(acPrivacyBaseUrl), url);
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::GetPrivacyPolicyUrl(char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return IPC_ERR;
  // A cut address would open another page: whole or nothing.
  int n = snprintf(buffer, size, "%s/%s/about-us/privacy/", acPrivacyBaseUrl, PrivacySegment(GetLanguageIndex()));
  if (n < 0 || static_cast<size_t>(n) >= size) {
    buffer[0] = '\0';
    return IPC_ERR;
  }
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::SetLanguageIndex(int32_t index) {
  // Anything outside 0 to 22 is refused and the previous language stays.
  if (index < 0 || index > 22) return IPC_ERR;
  languageIndex.store(index, std::memory_order_release);
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::SetDefaultCloudUrl(const char* url) {
  if (url == nullptr || strlen(url) >= sizeof(acDefaultCloudUrl)) return IPC_ERR;
  UtilCopyText(acDefaultCloudUrl, sizeof(acDefaultCloudUrl), url);
  return IPC_OK;
}

ServiceUrlTable* IPCAPPCONTEXT::GetServiceUrlTable(int32_t region) {
  // Refused here because the region is used directly as an array index. The pointer leads into the
  // context's own table, so the caller must not free it.
  if (region < 0 || region >= IPC_REGION_COUNT) return nullptr;
  return &serviceUrls[region];
}

int32_t IPCAPPCONTEXT::AddAuxValue(int64_t value) {
  std::lock_guard<std::mutex> hold(auxMutex);
  auxValues.push_back(value);
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::GetAuxValueList(std::vector<int64_t>* out) {
  if (out == nullptr) return IPC_ERR;
  std::lock_guard<std::mutex> hold(auxMutex);
  // Appends to what the caller's vector already holds: passing the same vector twice gives every
  // value twice.
  out->insert(out->end(), auxValues.begin(), auxValues.end());
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::AddAuxRecord(const void* record) {
  if (record == nullptr) return IPC_ERR;
  const unsigned char* bytes = static_cast<const unsigned char*>(record);
  std::lock_guard<std::mutex> hold(auxMutex);
  // Copies exactly IPC_AUX_RECORD_BYTES, whatever the record is, so the caller must pass at least
  // that many readable bytes. It may free them after the call.
  auxRecords.emplace_back(bytes, bytes + IPC_AUX_RECORD_BYTES);
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::GetAuxRecordList(std::vector<std::vector<unsigned char>>* out) {
  if (out == nullptr) return IPC_ERR;
  std::lock_guard<std::mutex> hold(auxMutex);
  // Copies the records themselves, so the caller's list stays valid when more are added later.
  out->insert(out->end(), auxRecords.begin(), auxRecords.end());
  return IPC_OK;
}
