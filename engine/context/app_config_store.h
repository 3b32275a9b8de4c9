// AppConfigStore: the engine's small persistent settings in appconfig.db of
// the data folder (exit behaviour, the external folder, tray-on-close, the
// remembered software update, reminders per device and channel, preferences
// per account, the viewer's window layouts and their scope).
//
// A member of the app context. Start opens it (after dev.db, which the
// store's one-time steps read), reads "/externalDataPath" and loads it;
// Stop closes it:
//
//   Start:  char path[512]; snprintf(path, ..., "%s/%s", dataFolder, "appconfig.db");
//           if (store.Open(path, context) != 0) -> "Failed to init app config", -1
//           store.GetString(folder, 260, "/externalDataPath") == 0 -> external folder
//           if (store.Load() != 0)              -> "Failed to load app config", -1
//   Stop:   if (store.Close() != 0)             -> "Failed to DeInit app config", -1
//
// Between Close and the next Open every getter and setter fails with -1.
// Results of the key operations go through MapResult: the NVRAM store's 0
// (done) and 1 (read, cut to fit) give 0, anything else -1. Getters leave
// their output as it was when the key is not stored.
//
// Threads: the key operations may run on any thread (the NVRAM store holds
// its own lock); the scope and the cached values are guarded here; the
// window sets are meant for one thread at a time.
#pragma once
#include <stdint.h>

#include <atomic>
#include <mutex>

#include "engine/context/app_config_keys.h"
#include "engine/context/app_config_window_set.h"
#include "engine/context/ipc_nvram.h"
#include "engine/context/ipc_result.h"

class IPCAPPCONTEXT;
class IPCSqlite;

#define APP_CONFIG_FILE_NAME "appconfig.db"
#define APP_CONFIG_SCOPE_BYTES 128
#define APP_CONFIG_EXTERNAL_PATH_LIMIT 260
// The kind of window set whose "%s/vipWindow" key the context reads and writes.
#define IPC_VIP_PREVIEW_KIND 4

enum AppConfigScope { APP_CONFIG_SCOPE_ONLINE = 0, APP_CONFIG_SCOPE_OFFLINE = 1, APP_CONFIG_SCOPE_DIRECT = 2 };

class AppConfigStore {
 public:
  AppConfigStore();
  ~AppConfigStore() {}
  AppConfigStore(const AppConfigStore&) = delete;
  AppConfigStore& operator=(const AppConfigStore&) = delete;

  // ---- Life ----
  // Sets the defaults (window-set counts 64, preview and VIP flags on, the
  // rest 0), then opens the file through the NVRAM store, whose steps read
  // the context's app database. 0, or -1 when the file cannot be opened.
  [[nodiscard]] int32_t Open(const char* path, IPCAPPCONTEXT* context);
  [[nodiscard]] int32_t OpenWithDatabase(const char* path, IPCSqlite* database);
  // Caches "/downloadMode" and "/firstTrackTipShown" (0 when absent),
  // forgets the account and enters the offline scope. 0.
  int32_t Load();
  int32_t Close();
  bool IsOpen() { return nvram.IsOpen(); }
  IPCNVRAM* GetNvram() { return &nvram; }

  // ---- Keys ----
  static int32_t MapResult(int32_t result) { return result == 0 || result == 1 ? 0 : -1; }
  int32_t GetInt(int32_t* out, const char* key) { return MapResult(nvram.GetInt(out, key)); }
  int32_t GetInt64(int64_t* out, const char* key) { return MapResult(nvram.GetInt64(out, key)); }
  int32_t GetString(char* buffer, int32_t size, const char* key) {
    return MapResult(nvram.GetString(buffer, size, key));
  }
  // The same for a text that is of no use cut (a file name): -1 and an
  // empty buffer when the stored text does not fit.
  int32_t GetWholeString(char* buffer, int32_t size, const char* key) {
    int32_t r = nvram.GetString(buffer, size, key);
    if (r == 1) buffer[0] = '\0';
    return r == 0 ? 0 : IPC_ERR;
  }
  int32_t SetInt(int32_t value, const char* key) { return MapResult(nvram.SetInt(value, key)); }
  int32_t SetInt64(int64_t value, const char* key) { return MapResult(nvram.SetInt64(value, key)); }
  int32_t SetString(const char* value, const char* key) { return MapResult(nvram.SetString(value, key)); }
  int32_t DeleteByPrefix(const char* key) { return MapResult(nvram.DeleteByPrefix(key)); }

  // ---- Cached values ----
  int32_t GetDownloadMode() const { return downloadMode.load(std::memory_order_acquire); }
  int32_t GetFirstTrackTipShown() const { return firstTrackTipShown.load(std::memory_order_acquire); }
  int32_t GetCachedValue() const { return cachedValue.load(std::memory_order_acquire); }
  // Writes "/downloadMode"; the cache follows only a write that succeeded.
  int32_t SetDownloadMode(int32_t mode);
  static int32_t WriteInt(int32_t value, int32_t* out);

  // ---- Scope of the window keys ----
  // 0 online ("/online/" and the escaped account), 1 offline ("/offline"),
  // 2 direct ("/direct"). A new prefix resets all five window sets. -1 for
  // another scope, or when the account does not fit a key (window keys
  // then fail until a scope that fits is chosen).
  int32_t SetScope(int32_t scope);
  int32_t GetScope();
  // The prefix into out (APP_CONFIG_SCOPE_BYTES); empty while none fits.
  int32_t GetScopePrefix(char* out);
  // The account of the online scope; applies at the next SetScope(0).
  int32_t SetAccount(const char* name);
  // "%s/<name>" under the scope prefix (name a literal with any "%d"
  // formatted from index). -1 without a prefix or when it does not fit.
  int32_t FormatScopeKey(char* out, size_t outSize, const char* name, int32_t index);

  // ---- Window sets ----
  int32_t SetPlaybackWindowsFlag(int32_t flag);
  // Deletes the scope-wide playback keys of all three scopes when the
  // playback flag is on or force is set. 0.
  int32_t ClearScopePlaybackWindows(int32_t force);
  // Deletes the keys of the unused windows of the sets whose flag is on. 0,
  // or -1 when a delete failed.
  int32_t DeleteEmptyWindowKeys();
  // The layout numbers and the selected window of the preview set.
  int32_t SetWindowLayout(int32_t first, int32_t second);
  int32_t SetSelectedWindow(int32_t index);
  // Writes "deviceId" and "channelId" of every window in use of the sets
  // whose flag is on, under the same keys DeleteEmptyWindowKeys clears.
  int32_t SaveWindowSets();
  int32_t SaveWindowSet(WindowSet* set, const char* name, int32_t byUsedFlag);

  WindowSet* GetPlaybackWindows() { return &playbackWindows; }
  WindowSet* GetPreviewWindows() { return &previewWindows; }
  WindowSet* GetVipPreviewWindows() { return &vipPreviewWindows; }
  WindowSet* GetExtraWindows(int32_t which) { return which == 0 ? &extraWindowsA : &extraWindowsB; }
  int32_t GetPlaybackWindowsFlag() const { return playbackWindowsFlag; }
  int32_t GetPreviewWindowsFlag() const { return previewWindowsFlag; }
  int32_t GetVipWindowsFlag() const { return vipWindowsFlag; }

 private:
  void SetDefaults();
  void ResetAllWindowSets();
  int32_t DeleteUnusedWindows(WindowSet* set, const char* name, int32_t byUsedFlag);

  IPCNVRAM nvram;
  int32_t playbackWindowsFlag;
  WindowSet playbackWindows;
  int32_t previewWindowsFlag;
  int32_t reservedFlag;
  int32_t vipWindowsFlag;
  WindowSet previewWindows;
  WindowSet vipPreviewWindows;
  WindowSet extraWindowsA;
  WindowSet extraWindowsB;
  int32_t reservedValue;
  std::mutex scopeMutex;  // the account, the scope and its prefix
  char account[APP_CONFIG_ACCOUNT_MAX + 1];
  int32_t scope;
  char scopePrefix[APP_CONFIG_SCOPE_BYTES];
  std::atomic<int32_t> cachedValue{0};
  std::atomic<int32_t> downloadMode{0};
  std::atomic<int32_t> firstTrackTipShown{0};
};
