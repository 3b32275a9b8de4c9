// The one-time steps of the store files that need the app database: the
// old device rows move into dev.db, and recorder preview windows saved
// without a channel leave appconfig.db. Open runs them under the store's
// lock, before the store is shared.
#include "engine/device/ipc_device.h"

#include <stdio.h>
#include <string.h>

#include "engine/context/ipc_nvram.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device_list.h"
#include "engine/device/ipc_sqlite.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// "/Online/Dev%d" or "/Offline/Dev%d": the absolute prefix of one row, so
// the reads never depend on the store's prefix state.
void RowPrefix(char* out, size_t size, int32_t online, int32_t row) {
  // The longest prefix, "/Offline/Dev" with a ten-digit row, is 22 characters, well inside the
  // callers' 48 bytes. With "/VoiceCallMode", the longest part, it comes to 36 of the 80 bytes
  // kept for keys.
  snprintf(out, size, "/%s/Dev%d", online ? "Online" : "Offline", row);
}

void RowKey(char* out, size_t size, const char* rowPrefix, const char* part) {
  snprintf(out, size, "%s/%s", rowPrefix, part);
}

// Ties the key prefix of a group of preview windows to the list type in which their devices are
// looked up.
struct PreviewScope {
  const char* prefix;
  int32_t listType;
};
const PreviewScope kPreviewScopes[] = {{"/online", IPC_LIST_CLOUD}, {"/offline", IPC_LIST_LOCAL}, {"/direct", IPC_LIST_DIRECT}};

// Compared with GetDeviceType in CleanPreviewWindows; windows of devices of other types are left
// alone.
const int32_t kNvramRecorderKind = 1;

}  // namespace

// A field that cannot be read does not end the row: the rest is still read, so the caller gets
// what the row holds together with -1. Needs lock_ held, because GetStringLocked relies on it.
int32_t IPCNVRAM::ReadDeviceRow(IPCDEVICE* device, int32_t online, int32_t row) {
  if (device == nullptr) return IPC_ERR;
  char prefix[48];
  char key[80];
  RowPrefix(prefix, sizeof(prefix), online, row);
  const int32_t listType = online ? IPC_LIST_CLOUD : IPC_LIST_LOCAL;

  int32_t failed = 0;
  // Only negative results fail the row. A text cut to its field's width returns 1 and is accepted.
  auto note = [&failed](int32_t result) {
    if (result < 0) failed = IPC_ERR;
    return result >= 0;
  };
  int32_t active = 0;
  RowKey(key, sizeof(key), prefix, "Active");
  note(NvramStore::GetInt(&active, key));
  // An Active value of 0 becomes -1, which means "not in this list". The remaining fields are then
  // skipped and the row still counts as read whole.
  device->SetListOnline(active != 0 ? 0 : -1, listType);

  if (device->IsInList(listType)) {
    int64_t id = 0;
    RowKey(key, sizeof(key), prefix, "ID");
    if (note(NvramStore::GetInt64(&id, key))) device->SetDeviceID(id);
    struct IntField {
      const char* part;
      void (IPCDEVICE::*set)(int32_t);
    };
    const IntField ints[] = {{"Type", &IPCDEVICE::SetDeviceType},
                             {"HttpPort", &IPCDEVICE::SetHttpPort},
                             {"VideoPort", &IPCDEVICE::SetVideoPort}};
    for (const IntField& f : ints) {
      int32_t value = 0;
      RowKey(key, sizeof(key), prefix, f.part);
      if (note(NvramStore::GetInt(&value, key))) (device->*f.set)(value);
    }
    struct TextField {
      const char* part;
      int32_t width;
      void (IPCDEVICE::*set)(const char*);
    };
    // Widths include the terminator, so 65 keeps 64 characters. None may exceed the 128 bytes of
    // value below; a wider field needs a bigger buffer.
    const TextField texts[] = {{"IP", 128, &IPCDEVICE::SetIP},
                               {"Alias", 65, &IPCDEVICE::SetAlias},
                               {"Username", 65, &IPCDEVICE::SetUsername},
                               {"Password", 65, &IPCDEVICE::SetPassword},
                               {"Mac", 33, &IPCDEVICE::SetMac}};
    for (const TextField& f : texts) {
      char value[128];
      RowKey(key, sizeof(key), prefix, f.part);
      // The locked variant, because Open already holds lock_ and GetString would deadlock. It also
      // decrypts Username and Password, provided the protection table is in force.
      if (note(GetStringLocked(value, f.width, key))) (device->*f.set)(value);
      // The password passes through this buffer, so it is wiped after each field, whether or not
      // the read worked.
      explicit_bzero(value, sizeof(value));
    }
    int32_t voiceCallMode = 0;
    RowKey(key, sizeof(key), prefix, "VoiceCallMode");
    // Kept out of note on purpose: a row without this key is still complete and the device keeps
    // its default.
    if (NvramStore::GetInt(&voiceCallMode, key) == 0) device->SetVoiceCallMode(voiceCallMode);
  }
  // The log line leaves out the user name and password; keep it that way when adding fields.
  if (device->IsInList(IPC_LIST_ALL)) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCNVRAM::  DevInfo<%lld, %s, %d, %s, %s>\n",
           static_cast<long long>(device->GetDeviceID()), device->GetAlias(), device->GetListState(), device->GetIP(),
           device->GetMac());
  }
  if (failed != 0) QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCNVRAM::  Failed to read device row: %d\n", row);
  return failed;
}

int32_t IPCNVRAM::ReadDeviceRows(IPCDEVICELIST* list, int32_t online, std::vector<int32_t>* moved) {
  if (list == nullptr) return IPC_ERR;
  const char* base = online ? "/Online/Dev" : "/Offline/Dev";
  const int32_t count = NvramStore::CountKeysMatching(base, "/ID");
  int32_t failed = 0;
  // Rows are numbered from 0, but an old file may have gaps: look for each
  // row's "ID" key until every counted row was met.
  int32_t seen = 0;
  // With IDs in rows 0 and 2 the count is 2: row 1 is passed over without being counted, and the
  // loop ends after row 2. The scan limit ends the search when a counted key turns up under no row
  // number.
  for (int32_t row = 0; seen < count && row < NVRAM_LIST_SCAN_MAX; row++) {
    char prefix[48];
    char key[80];
    int64_t id = 0;
    RowPrefix(prefix, sizeof(prefix), online, row);
    RowKey(key, sizeof(key), prefix, "ID");
    if (NvramStore::GetInt64(&id, key) != 0) continue;
    seen++;
    // The list owns the device once Append succeeds; in every other case it is released at the end
    // of this pass.
    IPCDEVICE* device = new IPCDEVICE();
    if (ReadDeviceRow(device, online, row) == 0) {
      // MigrateDeviceRows deletes exactly the rows noted here, so a row that was only partly read
      // must not be added.
      if (moved != nullptr) moved->push_back(row);
    } else {
      failed = IPC_ERR;
    }
    // A row that failed in part still gives what it holds; the row itself
    // stays in the store.
    if (!device->IsInList(IPC_LIST_ALL) || list->Append(device) != 0) IPCDEVICE::Release(device);
  }
  return failed;
}

// Reads both lists, merges them by device id, saves the result and only then deletes the old rows.
// If the process ends between the save and the deletes, the rows are still there and the next run
// saves them again.
int32_t IPCNVRAM::MigrateDeviceRows(IPCSqlite* database) {
  if (database == nullptr || !database->IsOpen()) return IPC_ERR;
  // User names and passwords decrypt as they are read.
  NvramStore::SetCryptPatterns(IPCNVRAM::ProtectionTable());
  // Starts with the offline rows; the online ones are folded in below.
  IPCDEVICELIST merged;
  IPCDEVICELIST online;
  std::vector<int32_t> movedOffline;
  std::vector<int32_t> movedOnline;
  ReadDeviceRows(&merged, 0, &movedOffline);
  ReadDeviceRows(&online, 1, &movedOnline);
  // The moved lists are checked too, because an inactive row gives no device but still has to be
  // deleted.
  if (merged.Count() + online.Count() == 0 && movedOffline.empty() && movedOnline.empty()) return 0;

  for (int32_t i = 0; i < online.Count(); i++) {
    IPCDEVICE* device = online.Get(i);
    DeviceKey key{device->GetDeviceID(), IPC_LIST_ALL, -1};
    IPCDEVICE* listed = merged.FindByKey(nullptr, key, true);
    // A device in both lists becomes one record: with id 7 in Offline/Dev0 and Online/Dev3, the
    // offline row's fields stay and the record is marked as a member of the cloud list as well.
    if (listed != nullptr) {
      listed->SetListOnline(0, IPC_LIST_CLOUD);
      continue;
    }
    // online keeps its own record, so merged gets a separate copy that it can own.
    IPCDEVICE* copy = new IPCDEVICE();
    IPCDEVICE::CopyFrom(device, copy);
    if (merged.Append(copy) != 0) {
      IPCDEVICE::Release(copy);
      return IPC_ERR;
    }
  }
  // With only inactive rows there is nothing to save, and the code goes straight on to the
  // deletes.
  if (merged.Count() > 0 && database->SaveDeviceList(&merged) != 0) {
    // The rows stay where they are until the database takes them.
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCNVRAM:: Failed to write the old device rows to the app database\n");
    return IPC_ERR;
  }
  int32_t rc = 0;
  // The order must match RowPrefix's online argument: index 0 is "/Offline", index 1 "/Online".
  // Swapped, the deletes would hit rows that were never moved.
  const std::vector<int32_t>* moved[2] = {&movedOffline, &movedOnline};
  for (int32_t online = 0; online < 2; online++) {
    for (int32_t row : *moved[online]) {
      char prefix[48];
      RowPrefix(prefix, sizeof(prefix), online, row);
      // The row and its parts; "Dev1" never takes "Dev10" with it.
      if (NvramStore::DeleteByPrefix(prefix) != 0) rc = IPC_ERR;
    }
  }
  // One failed delete does not stop the others. The -1 keeps the layout version at 1, so the step
  // runs again at the next open.
  if (rc != 0) QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCNVRAM:: Failed to remove moved device rows\n");
  return rc;
}

int32_t IPCNVRAM::CleanPreviewWindows(int32_t step, IPCSqlite* database) {
  if (step != 2) return 0;
  if (database == nullptr || !database->IsOpen()) return IPC_ERR;
  IPCDEVICELIST devices;
  // Without the device list no window could be judged, and returning 0 would let Upgrade record
  // the step as done.
  if (database->LoadDeviceList(&devices) != 0) return IPC_ERR;
  int32_t rc = 0;
  for (const PreviewScope& scope : kPreviewScopes) {
    for (int32_t window = 0; window < IPCNVRAM_PREVIEW_WINDOWS; window++) {
      char key[96];
      int64_t deviceId = -1;
      snprintf(key, sizeof(key), "%s/previewwindow%d/deviceId", scope.prefix, window);
      // A window with no stored device, or with -1 for it, has nothing to check.
      if (NvramStore::GetInt64(&deviceId, key) != 0 || deviceId == -1) continue;
      // Looked up in the scope's own list, so a device that is only in the local list does not
      // match a window under "/online".
      IPCDEVICE* device = devices.FindByKey(nullptr, DeviceKey{deviceId, scope.listType, -1}, false);
      // A window whose device is not found is kept, since its type cannot be known.
      if (device == nullptr || device->GetDeviceType() != kNvramRecorderKind) continue;
      int32_t channel = -1;
      snprintf(key, sizeof(key), "%s/previewwindow%d/channelId", scope.prefix, window);
      // Channel 0 is valid and keeps the window. A missing, unreadable or negative channel lets it
      // fall through to the delete.
      if (NvramStore::GetInt(&channel, key) == 0 && channel >= 0) continue;
      snprintf(key, sizeof(key), "%s/previewwindow%d", scope.prefix, window);
      // Removes the whole window, for example "/online/previewwindow5" with its deviceId and
      // channelId. A failure is remembered while the other windows are still handled, and the -1
      // makes the step run again later.
      if (NvramStore::DeleteByPrefix(key) != 0) rc = IPC_ERR;
    }
  }
  return rc;
}
