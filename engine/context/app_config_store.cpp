/*
 * Holds the app's settings and window assignments in memory and persists them in a key-value
 * store. Open or OpenWithDatabase sets the defaults; Load then reads two cached settings and
 * enters the offline scope. SetAccount followed by SetScope chooses the key prefix, and a changed
 * prefix resets the window sets. SaveWindowSets and DeleteEmptyWindowKeys walk the same sets under
 * that prefix, one writing the used entries and the other removing the keys of unused ones.
 * scopeMutex guards account, scope and prefix.
 */
#include "engine/context/app_config_store.h"

#include <stdio.h>
#include <string.h>

#include "engine/context/ipc_result.h"
#include "vms-libs/util/qzwlog.h"

namespace {

const char* const kScopeWidePlaybackKeys[] = {"/online/playbackwindow", "/offline/playbackwindow",
                                              "/direct/playbackwindow"};

}  // namespace

AppConfigStore::AppConfigStore() {
  account[0] = '\0';
  scope = -1;
  // While the prefix is empty FormatScopeKey fails, so no window key can be formed before the
  // first successful SetScope.
  scopePrefix[0] = '\0';
  SetDefaults();
}

void AppConfigStore::SetDefaults() {
  // With this default, saving and clean-up skip the playback set until SetPlaybackWindowsFlag
  // turns it on; the preview and vip sets take part from the start.
  playbackWindowsFlag = 0;
  previewWindowsFlag = 1;
  reservedFlag = 0;
  vipWindowsFlag = 1;
  ResetAllWindowSets();
  reservedValue = 0;
  cachedValue.store(0, std::memory_order_release);
  downloadMode.store(0, std::memory_order_release);
  firstTrackTipShown.store(0, std::memory_order_release);
}

void AppConfigStore::ResetAllWindowSets() {
  playbackWindows.Reset(1);
  previewWindows.Reset(1);
  vipPreviewWindows.Reset(1);
  extraWindowsA.Reset(1);
  extraWindowsB.Reset(1);
}

int32_t AppConfigStore::Open(const char* path, IPCAPPCONTEXT* context) {
  SetDefaults();
  return nvram.Open(path, context) == 0 ? 0 : IPC_ERR;
}

int32_t AppConfigStore::OpenWithDatabase(const char* path, IPCSqlite* database) {
  SetDefaults();
  return nvram.OpenWithDatabase(path, database) == 0 ? 0 : IPC_ERR;
}

int32_t AppConfigStore::Load() {
  int32_t value = 0;
  // A failed read counts as 0, whatever GetInt may have left in value.
  if (GetInt(&value, "/downloadMode") != 0) value = 0;
  downloadMode.store(value, std::memory_order_release);
  value = 0;
  if (GetInt(&value, "/firstTrackTipShown") != 0) value = 0;
  firstTrackTipShown.store(value, std::memory_order_release);
  SetAccount(nullptr);
  return SetScope(APP_CONFIG_SCOPE_OFFLINE);
}

int32_t AppConfigStore::Close() { return nvram.Close() == 0 ? 0 : -1; }

int32_t AppConfigStore::SetDownloadMode(int32_t mode) {
  // The store is written first, so a failed write leaves the cached mode as it was.
  if (SetInt(mode, "/downloadMode") != 0) return IPC_ERR;
  downloadMode.store(mode, std::memory_order_release);
  return 0;
}

int32_t AppConfigStore::WriteInt(int32_t value, int32_t* out) {
  if (out == nullptr) return IPC_ERR;
  *out = value;
  return 0;
}

int32_t AppConfigStore::SetScope(int32_t newScope) {
  if (newScope < APP_CONFIG_SCOPE_ONLINE || newScope > APP_CONFIG_SCOPE_DIRECT) return IPC_ERR;
  std::lock_guard<std::mutex> hold(scopeMutex);
  // The online scope never returns here, because its prefix also depends on the account, which may
  // have changed since the last call.
  if (newScope == scope && newScope != APP_CONFIG_SCOPE_ONLINE && scopePrefix[0] != '\0') return 0;
  scope = newScope;
  char prefix[APP_CONFIG_SCOPE_BYTES];
  int32_t rc = 0;
  if (newScope == APP_CONFIG_SCOPE_ONLINE) {
    rc = AppConfigFormatPartKey(prefix, sizeof(prefix), "/online/%s", account);
  } else {
    strcpy(prefix, newScope == APP_CONFIG_SCOPE_OFFLINE ? "/offline" : "/direct");
  }
  if (rc != 0) {
    // Keys under a shortened prefix would belong to another account.
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "AppConfigStore:: account name too long for the window keys\n");
    // scope already holds the new value here. The empty prefix makes FormatScopeKey refuse, and it
    // also defeats the early return above, so a later SetScope builds the prefix afresh.
    scopePrefix[0] = '\0';
    ResetAllWindowSets();
    return IPC_ERR;
  }
  // An unchanged prefix keeps the window sets, so choosing the online scope again for the same
  // account loses nothing.
  if (strcmp(prefix, scopePrefix) == 0) return 0;
  strcpy(scopePrefix, prefix);
  // Entries gathered under the old prefix must not be saved under the new one.
  ResetAllWindowSets();
  return 0;
}

int32_t AppConfigStore::GetScope() {
  std::lock_guard<std::mutex> hold(scopeMutex);
  return scope;
}

// out must hold APP_CONFIG_SCOPE_BYTES, as no size is passed. The text is copied under the lock so
// that the caller can format keys without holding it.
int32_t AppConfigStore::GetScopePrefix(char* out) {
  if (out == nullptr) return IPC_ERR;
  std::lock_guard<std::mutex> hold(scopeMutex);
  strcpy(out, scopePrefix);
  return scopePrefix[0] != '\0' ? 0 : IPC_ERR;
}

// Only the name changes here. After "/online/a", SetAccount("b") leaves that prefix in use until
// SetScope is called for the online scope. A name that is too long leaves the old account in
// place.
int32_t AppConfigStore::SetAccount(const char* name) {
  std::lock_guard<std::mutex> hold(scopeMutex);
  if (name == nullptr || name[0] == '\0') {
    account[0] = '\0';
    return 0;
  }
  // A cut name would share its windows with another account.
  if (strlen(name) > APP_CONFIG_ACCOUNT_MAX) return IPC_ERR;
  strcpy(account, name);
  return 0;
}

// With the prefix "/offline", the name "previewwindow%d" and index 2 the key is
// "/offline/previewwindow2". The caller must not hold scopeMutex, since GetScopePrefix locks it.
int32_t AppConfigStore::FormatScopeKey(char* out, size_t outSize, const char* name, int32_t index) {
  if (out == nullptr || outSize == 0 || name == nullptr) return IPC_ERR;
  out[0] = '\0';
  char prefix[APP_CONFIG_SCOPE_BYTES];
  if (GetScopePrefix(prefix) != 0) return IPC_ERR;
  char tail[APP_CONFIG_KEY_BYTES];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = snprintf(tail, sizeof(tail), name, index);  // name: one of this library's literals
#pragma GCC diagnostic pop
  if (n < 0 || static_cast<size_t>(n) >= sizeof(tail)) return IPC_ERR;
  return AppConfigFormatKey(out, outSize, "%s/%s", prefix, tail);
}

int32_t AppConfigStore::SetPlaybackWindowsFlag(int32_t flag) {
  playbackWindowsFlag = flag;
  return 0;
}

int32_t AppConfigStore::ClearScopePlaybackWindows(int32_t force) {
  // A non-zero force runs the deletes even while the playback flag is off.
  if (playbackWindowsFlag == 0 && force == 0) return 0;
  for (const char* key : kScopeWidePlaybackKeys) DeleteByPrefix(key);
  return 0;
}

int32_t AppConfigStore::DeleteUnusedWindows(WindowSet* set, const char* name, int32_t byUsedFlag) {
  int32_t rc = 0;
  int32_t count = set->GetCount();
  if (count > WINDOW_SET_ENTRIES) count = WINDOW_SET_ENTRIES;
  for (int32_t i = 0; i < count; i++) {
    const WindowEntry& entry = set->lists[0][i];
    // byUsedFlag selects the test for an unused entry. It must match the one SaveWindowSet gets
    // for the same set, or keys just saved could be deleted.
    bool unused = byUsedFlag ? entry.used != 1 : entry.IsUnused();
    if (!unused) continue;
    char key[APP_CONFIG_KEY_BYTES];
    // A failure is remembered but does not stop the loop, so the remaining entries are still
    // handled.
    if (FormatScopeKey(key, sizeof(key), name, i) != 0 || DeleteByPrefix(key) != 0) rc = IPC_ERR;
  }
  return rc;
}

int32_t AppConfigStore::DeleteEmptyWindowKeys() {
  int32_t rc = 0;
  if (playbackWindowsFlag) rc |= DeleteUnusedWindows(&playbackWindows, "playbackwindow%d", 0);
  if (previewWindowsFlag) rc |= DeleteUnusedWindows(&previewWindows, "previewwindow%d", 0);
  if (vipWindowsFlag) rc |= DeleteUnusedWindows(&vipPreviewWindows, "vippreviewwindow%d", 1);
  return rc != 0 ? IPC_ERR : 0;
}

int32_t AppConfigStore::SetWindowLayout(int32_t first, int32_t second) {
  previewWindows.layoutFirst = first;
  previewWindows.layoutSecond = second;
  return 0;
}

int32_t AppConfigStore::SetSelectedWindow(int32_t index) {
  // Valid values run from -1 to WINDOW_SET_ENTRIES - 1; others leave the selection unchanged.
  if (index < -1 || index >= WINDOW_SET_ENTRIES) return IPC_ERR;
  previewWindows.selected = index;
  return 0;
}

int32_t AppConfigStore::SaveWindowSet(WindowSet* set, const char* name, int32_t byUsedFlag) {
  if (set == nullptr || name == nullptr) return IPC_ERR;
  int32_t rc = 0;
  int32_t count = set->GetCount();
  if (count > WINDOW_SET_ENTRIES) count = WINDOW_SET_ENTRIES;
  for (int32_t i = 0; i < count; i++) {
    const WindowEntry& entry = set->lists[0][i];
    bool unused = byUsedFlag ? entry.used != 1 : entry.IsUnused();
    // Skipping leaves keys stored earlier for this window in place; DeleteUnusedWindows is what
    // removes them.
    if (unused) continue;
    char window[APP_CONFIG_KEY_BYTES];
    char key[APP_CONFIG_KEY_BYTES];
    // Without a window key the whole set is given up, whereas a failed write below only marks the
    // result and the next value is still tried.
    if (FormatScopeKey(window, sizeof(window), name, i) != 0) return IPC_ERR;
    // For window 2 offline this writes "/offline/previewwindow2/deviceId".
    if (AppConfigFormatKey(key, sizeof(key), "%s/deviceId", window) != 0 || SetInt64(entry.deviceId, key) != 0) rc = IPC_ERR;
    if (AppConfigFormatKey(key, sizeof(key), "%s/channelId", window) != 0 || SetInt(entry.channel, key) != 0) rc = IPC_ERR;
  }
  return rc;
}

int32_t AppConfigStore::SaveWindowSets() {
  // The results are joined with |= so that one failing set does not keep the others from being
  // saved; the return turns any non-zero mix back into IPC_ERR.
  int32_t rc = 0;
  if (playbackWindowsFlag) rc |= SaveWindowSet(&playbackWindows, "playbackwindow%d", 0);
  if (previewWindowsFlag) rc |= SaveWindowSet(&previewWindows, "previewwindow%d", 0);
  if (vipWindowsFlag) rc |= SaveWindowSet(&vipPreviewWindows, "vippreviewwindow%d", 1);
  return rc != 0 ? IPC_ERR : 0;
}
