// The upgrade steps that move rows: preset migration and renames, the
// ChannelsHidden re-layouts, the device-order merge and the group-table
// rebuild. Each takes the mutex for its reads and writes.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/device/field_codec.h"
#include "engine/device/ipc_group_tree.h"
#include "engine/device/ipc_sqlite.h"
#include "engine/device/ipc_sqlite_schema_sql.h"
#include "vms-libs/util/qzwlog.h"

namespace {

const int32_t kPageRows = 8;
const char kGroupOrderId[] = "Default_ID_For_Group_Order";

struct OldPresetRow {
  int64_t deviceId = 0;
  int32_t channelId = -1;
  int32_t presetId = 0;
  int32_t order = 0;
  std::string fileUrl;
};

int32_t ReadOldPresetRow(void* ctx, const IPCSqliteRow& row) {
  OldPresetRow r;
  r.deviceId = row.Number("DeviceID");
  r.channelId = static_cast<int32_t>(row.Number("ChannelID"));
  r.presetId = static_cast<int32_t>(row.Number("PresetID"));
  r.order = static_cast<int32_t>(row.Number("IDOrder"));
  const char* url = row.Get("FileUrl");
  r.fileUrl = url != nullptr ? url : "";
  static_cast<std::vector<OldPresetRow>*>(ctx)->push_back(r);
  return 0;
}

// The lexical form of a path: repeated separators collapsed and "."
// segments dropped, so "<data>//preset/" and "<data>/./preset/a.jpg" name
// the folder they mean. ".." stays: a name holding it is refused below.
std::string NormalPath(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  size_t i = 0;
  while (i < path.size()) {
    if (path[i] == '/') {
      if (out.empty() || out.back() != '/') out += '/';
      i++;
      continue;
    }
    size_t end = path.find('/', i);
    if (end == std::string::npos) end = path.size();
    std::string segment = path.substr(i, end - i);
    // A "." segment is dropped with the separator after it.
    if (segment != ".") out += segment;
    i = end;
    if (segment == "." && i < path.size()) i++;
  }
  return out;
}

// A preset picture may only be moved inside the preset folder: the stored
// name is taken relative to the folder (both compared in their normal
// form) and must be a plain file name.
bool PresetFileName(const std::string& folder, const std::string& url, std::string* name) {
  std::string n = NormalPath(url);
  const std::string base = NormalPath(folder);
  if (!base.empty() && n.compare(0, base.size(), base) == 0) n = n.substr(base.size());
  if (n.empty() || n.find('/') != std::string::npos || n.find('\\') != std::string::npos ||
      n.find("..") != std::string::npos)
    return false;
  *name = n;
  return true;
}

struct DeviceText {
  int64_t deviceId;
  std::string text;
};

int32_t ReadChannelsHidden(void* ctx, const IPCSqliteRow& row) {
  const char* text = row.Get("ChannelsHidden");
  static_cast<std::vector<DeviceText>*>(ctx)->push_back({row.Number("DeviceID"), text != nullptr ? text : ""});
  return 0;
}

// Old rows of the ordering table: the group rows carry the marker id.
int32_t ReadDeviceOrderRow(void* ctx, const IPCSqliteRow& row) {
  IPCGroupTreeNode* parent = static_cast<IPCGroupTreeNode*>(ctx);
  const char* deviceId = row.Get("DeviceID");
  const char* groupId = row.Get("GroupID");
  IPCGroupTreeNode* node;
  if (deviceId != nullptr && strcmp(deviceId, kGroupOrderId) == 0) {
    IPCGroupInfo* info = new IPCGroupInfo();
    info->Set(groupId, "", 0, 0, 0);
    node = IPCGroupTreeNode::InitGroupNode(info);
  } else {
    IPCGroupDeviceInfo* info = new IPCGroupDeviceInfo();
    DEVICE_COPY_TEXT(info->deviceId, deviceId);
    info->channel = -2;  // every channel of the device
    node = IPCGroupTreeNode::InitDeviceNode(info);
  }
  if (parent->AppendChild(node) != 0) delete node;
  return 0;
}

}  // namespace

int32_t IPCSqlite::MigratePresets() {
  Exec(IPCSQL_CREATE_IPCPRESETORDER);
  int32_t total = 0;
  Lock();
  Query("SELECT COUNT(*) FROM IPCPRESET", {}, ReadCount, &total);
  Unlock();
  int32_t handled = 0;
  bool lost = false;
  while (handled < total) {
    std::vector<OldPresetRow> page;
    Lock();
    Query("SELECT DeviceID, ChannelID, PresetID, IDOrder, FileUrl FROM IPCPRESET LIMIT ?1 OFFSET ?2",
          {IPCSqliteArg::Int(kPageRows), IPCSqliteArg::Int(handled)}, ReadOldPresetRow, &page);
    Unlock();
    if (page.empty()) break;
    int32_t rc = Transaction([&] {
      IPCSqliteStatement insert(this,
                                "INSERT OR REPLACE INTO IPCPRESETORDER (DeviceID, ChannelID, PresetID, IDOrder, FileUrl) "
                                "VALUES (?1, ?2, ?3, ?4, ?5)");
      int32_t failed = 0;
      for (const OldPresetRow& r : page)
        failed |= insert.Run({IPCSqliteArg::Int(r.deviceId), IPCSqliteArg::Int(r.channelId),
                              IPCSqliteArg::Int(r.presetId), IPCSqliteArg::Int(r.order),
                              IPCSqliteArg::Text(r.fileUrl)});
      return failed;
    });
    if (rc != 0) lost = true;
    handled += static_cast<int32_t>(page.size());
  }
  // The old table goes only when every page arrived.
  if (lost) return -1;
  Lock();
  int32_t rc = Exec("DROP TABLE IPCPRESET");
  Unlock();
  return rc;
}

int32_t IPCSqlite::RenamePresetFiles() {
  if (presetFolder.empty()) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCSqlite:: no preset folder, preset pictures keep their names\n");
    return 0;
  }
  std::string folder = presetFolder;
  if (folder.back() != '/') folder += '/';
  int32_t total = 0;
  Lock();
  Query("SELECT COUNT(*) FROM IPCPRESETORDER", {}, ReadCount, &total);
  Unlock();
  for (int32_t handled = 0; handled < total;) {
    std::vector<OldPresetRow> page;
    Lock();
    Query("SELECT DeviceID, ChannelID, PresetID, FileUrl FROM IPCPRESETORDER LIMIT ?1 OFFSET ?2",
          {IPCSqliteArg::Int(kPageRows), IPCSqliteArg::Int(handled)}, ReadOldPresetRow, &page);
    Unlock();
    if (page.empty()) break;
    for (const OldPresetRow& r : page) {
      if (r.presetId == 0 || r.fileUrl.empty()) continue;
      std::string name;
      if (!PresetFileName(folder, r.fileUrl, &name)) {
        QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCSqlite:: preset picture outside the preset folder left as it is\n");
        continue;
      }
      char target[64];
      snprintf(target, sizeof(target), "%lld_%d_%d.jpg", static_cast<long long>(r.deviceId), r.channelId, r.presetId);
      rename((folder + name).c_str(), (folder + target).c_str());
    }
    handled += static_cast<int32_t>(page.size());
  }
  return 0;
}

// Halves of `half` characters of the old text go to positions 0 and 256 of
// a 512-character text. A text longer than two halves is already in a wider
// layout and stays as it is, so the two re-layouts compose.
int32_t IPCSqlite::RelayChannelsHidden(int32_t half) {
  std::vector<DeviceText> rows;
  Lock();
  int32_t rc = Query("SELECT DeviceID, ChannelsHidden FROM IPCDEVICE", {}, ReadChannelsHidden, &rows);
  Unlock();
  if (rc != 0) return -1;
  return Transaction([&] {
    IPCSqliteStatement update(this, "UPDATE IPCDEVICE SET ChannelsHidden = ?1 WHERE DeviceID = ?2");
    int32_t failed = 0;
    for (const DeviceText& r : rows) {
      size_t len = r.text.size(), h = static_cast<size_t>(half);
      if (len <= h || len > 2 * h) continue;
      // A bounded copy of each half: a short second half ends the text.
      std::string text = r.text.substr(0, h) + std::string(256 - h, '0') + r.text.substr(h, h);
      if (len == 2 * h) text += std::string(256 - h, '0');
      failed |= update.Run({IPCSqliteArg::Text(text), IPCSqliteArg::Int(r.deviceId)});
    }
    return failed;
  });
}

int32_t IPCSqlite::MergeDeviceOrder() {
  IPCGroupTreeNode* root = IPCGroupTreeNode::CreateRoot(nullptr);
  Lock();
  int32_t rc = Query("SELECT * FROM IPCDEVICEORDER WHERE DeviceID = ?1 ORDER BY IDOrder ASC",
                     {IPCSqliteArg::Text(kGroupOrderId)}, ReadDeviceOrderRow, root);
  for (int32_t i = 0; rc == 0 && i < root->ChildCount(); i++) {
    IPCGroupTreeNode* group = root->ChildAt(i);
    rc |= Query("SELECT * FROM IPCDEVICEORDER WHERE GroupID = ?1 AND DeviceID <> ?2 ORDER BY IDOrder ASC",
                {IPCSqliteArg::Text(group->GroupId()), IPCSqliteArg::Text(kGroupOrderId)}, ReadDeviceOrderRow, group);
  }
  Unlock();
  // Without a readable old table there is nothing to merge, and the stored
  // list-0 tree is left as it is rather than replaced by an empty one.
  if (rc == 0) {
    bool withUser = GroupTableHasUser();
    rc = Transaction([&] {
      int32_t failed = DeleteGroupRows(root->GroupId(), 0, withUser);
      return failed | InsertGroupRows(root, 0, withUser);
    });
    // The old table goes only once its tree is stored.
    if (rc == 0) {
      Lock();
      Exec("DROP TABLE IPCDEVICEORDER;");
      Unlock();
    }
  }
  delete root;
  return rc;
}

int32_t IPCSqlite::RebuildDeviceGroup() {
  // All five or none: a half-done rebuild would drop the stored groups.
  return Transaction([&] {
    int32_t failed = Exec(IPCSQL_STEP12_BACKUP_CREATE);
    failed |= Exec(IPCSQL_STEP12_BACKUP_FILL);
    failed |= Exec(IPCSQL_STEP12_GROUP_REPLACE);
    failed |= Exec(IPCSQL_STEP12_GROUP_RESTORE);
    failed |= Exec(IPCSQL_STEP12_BACKUP_DROP);
    return failed;
  });
}
