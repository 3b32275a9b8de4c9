// Picture files of the devices under the engine's data folder: where the
// cover, panorama, heat-map, settings, preset and snapshot pictures go, and
// removing them.
//
// Every folder and extension comes from the fixed tables here; callers
// give only device ids and channels. RemoveFile takes a path from outside
// (ultimately the web page), so it removes only a plain file lying directly
// in one of the engine's own picture folders, found through that folder's
// descriptor without following a link.
#include "engine/context/ipc_app_context.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "engine/context/ipc_result.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_file.h"
#include "vms-libs/util/util_time.h"

namespace {

struct PictureKind {
  const char* folder;
  const char* extension;
};

// By IPCAPPCONTEXT::DevicePictureKind.
const PictureKind kPictureKinds[] = {{"heatMap", "jpg"}, {"panorama", "temp"}, {"setting", "jpg"}};

// The data folder's sub-folders whose files the engine made and may remove.
const char* const kPictureFolders[] = {"cover", "panorama", "preset", "heatMap", "setting", "cache"};

// A channel below -1 names no channel: such pictures are the device's.
int32_t NameChannel(int32_t channel) { return channel < -1 ? -1 : channel; }

// snprintf into a buffer, whole or nothing: a cut path names another file.
template <typename... Args>
int32_t FormatWhole(char* out, size_t size, const char* format, Args... args) {
  int n = snprintf(out, size, format, args...);
  if (n < 0 || static_cast<size_t>(n) >= size) {
    out[0] = '\0';
    return IPC_ERR;
  }
  return IPC_OK;
}

bool IsFolder(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsPlainFile(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0 && S_ISREG(st.st_mode);
}

void MakeFolder(const char* folder) {
  if (!IsFolder(folder) && MakeDirs(folder) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: a picture folder cannot be made\n");
  }
}

// The plain file name inside the folder open as dir (no link followed)
// removed; IPC_ERR for anything else.
int32_t RemovePlainFileAt(int dir, const char* name) {
  struct stat st;
  if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return IPC_ERR;
  return unlinkat(dir, name, 0) == 0 ? IPC_OK : IPC_ERR;
}

// The folder itself must not be a link: its descriptor is what the name
// is resolved in.
int OpenOwnFolder(const char* folder) { return open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }

// "<data>/<folder>/<id>_<channel>.jpg" when that file is there.
int32_t ExistingPicture(IPCAPPCONTEXT* context, char* path, size_t size, const char* folder, int64_t deviceId,
                        int32_t channel) {
  if (path == nullptr || size == 0) return IPC_ERR_ARGUMENT;
  path[0] = '\0';
  if (deviceId < 0) return IPC_ERR_ARGUMENT;
  char data[IPC_CONTEXT_PATH_BYTES];
  context->CopyDataPath(data, sizeof(data));
  if (FormatWhole(path, size, "%s/%s/%lld_%d.jpg", data, folder, static_cast<long long>(deviceId),
                  static_cast<int>(NameChannel(channel))) != IPC_OK) {
    return IPC_ERR;
  }
  if (!IsPlainFile(path)) {
    path[0] = '\0';
    return IPC_ERR;
  }
  return IPC_OK;
}

}  // namespace

int32_t IPCAPPCONTEXT::MakeDevicePicturePath(int64_t deviceId, int32_t channel, int32_t size, char* path,
                                             int32_t kind) {
  if (path == nullptr || size <= 0) return IPC_ERR;
  path[0] = '\0';
  if (kind < IPC_PICTURE_HEAT_MAP || kind > IPC_PICTURE_SETTING) return IPC_ERR;
  const PictureKind& k = kPictureKinds[kind];
  char data[IPC_CONTEXT_PATH_BYTES];
  CopyDataPath(data, sizeof(data));
  char folder[IPC_CONTEXT_PATH_BYTES];
  if (FormatWhole(folder, sizeof(folder), "%s/%s", data, k.folder) != IPC_OK) return IPC_ERR;
  MakeFolder(folder);
  return FormatWhole(path, static_cast<size_t>(size), "%s/%lld_%d.%s", folder, static_cast<long long>(deviceId),
                     static_cast<int>(NameChannel(channel)), k.extension);
}

int32_t IPCAPPCONTEXT::GetHeatMapPicturePath(int64_t deviceId, int32_t channel, int32_t size, char* path) {
  return MakeDevicePicturePath(deviceId, channel, size, path, IPC_PICTURE_HEAT_MAP);
}

int32_t IPCAPPCONTEXT::GetTempPanoramaPath(int64_t deviceId, int32_t channel, int32_t size, char* path) {
  return MakeDevicePicturePath(deviceId, channel, size, path, IPC_PICTURE_TEMP_PANORAMA);
}

int32_t IPCAPPCONTEXT::GetSettingPicturePath(int64_t deviceId, int32_t channel, int32_t size, char* path) {
  return MakeDevicePicturePath(deviceId, channel, size, path, IPC_PICTURE_SETTING);
}

int32_t IPCAPPCONTEXT::GetCoverPicturePath(char* path, size_t size, int64_t deviceId, int32_t channel) {
  return ExistingPicture(this, path, size, "cover", deviceId, channel);
}

int32_t IPCAPPCONTEXT::GetPanoramaPicturePath(char* path, size_t size, int64_t deviceId, int32_t channel) {
  return ExistingPicture(this, path, size, "panorama", deviceId, channel);
}

int32_t IPCAPPCONTEXT::MakeSnapshotPath(char* path, size_t size) {
  if (path == nullptr || size == 0) return IPC_ERR;
  path[0] = '\0';
  char folder[IPC_CONTEXT_PATH_BYTES];
  if (GetPresetFolder(folder, sizeof(folder)) != IPC_OK) return IPC_ERR;
  MakeFolder(folder);
  time_t now = time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local) == nullptr) return IPC_ERR;
  return FormatWhole(path, size, "%s%04d%02d%02d_%02d.%02d.%02d.%03lld.jpg", folder, local.tm_year + 1900,
                     local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                     static_cast<long long>(GetTickMs()));
}

int32_t IPCAPPCONTEXT::ClearCoverFolder() {
  char data[IPC_CONTEXT_PATH_BYTES];
  CopyDataPath(data, sizeof(data));
  char folder[IPC_CONTEXT_PATH_BYTES];
  if (FormatWhole(folder, sizeof(folder), "%s/cover", data) != IPC_OK) return IPC_ERR;
  int dir = OpenOwnFolder(folder);
  if (dir < 0) return IPC_ERR;
  DIR* listing = fdopendir(dir);
  if (listing == nullptr) {
    close(dir);
    return IPC_ERR;
  }
  // Folders and links stay; only the pictures go.
  while (struct dirent* entry = readdir(listing)) RemovePlainFileAt(dirfd(listing), entry->d_name);
  closedir(listing);
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::RemoveFile(const char* path) {
  if (path == nullptr || path[0] == '\0') return IPC_ERR;
  char data[IPC_CONTEXT_PATH_BYTES];
  CopyDataPath(data, sizeof(data));
  if (data[0] == '\0') return IPC_ERR;
  for (const char* name : kPictureFolders) {
    char folder[IPC_CONTEXT_PATH_BYTES];
    if (FormatWhole(folder, sizeof(folder), "%s/%s", data, name) != IPC_OK) continue;
    const size_t n = strlen(folder);
    if (strncmp(path, folder, n) != 0 || path[n] != '/') continue;
    const char* file = path + n + 1;
    // Directly inside the folder: no separator, no dot names.
    if (file[0] == '\0' || strchr(file, '/') != nullptr || strchr(file, '\\') != nullptr || strcmp(file, ".") == 0 ||
        strcmp(file, "..") == 0) {
      break;
    }
    int dir = OpenOwnFolder(folder);
    if (dir < 0) return IPC_ERR;
    int32_t rc = RemovePlainFileAt(dir, file);
    close(dir);
    return rc;
  }
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_NOTICE, "IPCAppContext:: RemoveFile refused a path outside the picture folders\n");
  return IPC_ERR;
}
