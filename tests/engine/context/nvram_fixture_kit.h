// Store files of earlier layouts for the NVRAM and app config tests, built
// here from SQL: the key-value table as earlier versions made it (no blob
// column), old device rows, preview windows and a stored layout version.
#pragma once
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>

#include "engine/device/ipc_device.h"
#include "engine/device/ipc_device_list.h"
#include "engine/device/ipc_sqlite.h"
#include "tests/engine/device/ipc_sqlite_kit.h"

namespace nvkit {

// The key-value table of a file written by an earlier version.
class OldStore {
 public:
  explicit OldStore(const std::string& path) : db_(path) {
    db_.Exec("CREATE TABLE IF NOT EXISTS QZNVRAM (QZKEY TEXT PRIMARY KEY, IntValue INTEGER, StringValue TEXT)");
  }
  void Int(const std::string& key, int64_t value) {
    db_.Exec("INSERT OR REPLACE INTO QZNVRAM (QZKEY, IntValue) VALUES ('" + key + "', " + std::to_string(value) + ")");
  }
  void Text(const std::string& key, const std::string& value) {
    db_.Exec("INSERT OR REPLACE INTO QZNVRAM (QZKEY, StringValue) VALUES ('" + key + "', '" + value + "')");
  }
  // One old device row: every part a row of that version had.
  void DeviceRow(const std::string& list, int row, int64_t id, int active, int type, bool withMac = true) {
    std::string p = list + "/Dev" + std::to_string(row) + "/";
    Int(p + "Active", active);
    Int(p + "ID", id);
    Int(p + "Type", type);
    Int(p + "HttpPort", 8000 + row);
    Int(p + "VideoPort", 9000 + row);
    Int(p + "VoiceCallMode", 1);
    Text(p + "IP", "192.0.2." + std::to_string(row + 1));
    Text(p + "Alias", list + " camera " + std::to_string(row));
    Text(p + "Username", "admin");
    Text(p + "Password", "secret-" + std::to_string(row));
    if (withMac) Text(p + "Mac", "00:11:22:33:44:" + std::to_string(10 + row));
  }
  // Keys starting with prefix.
  int Count(const std::string& prefix) {
    return std::stoi(db_.One("SELECT COUNT(*) FROM QZNVRAM WHERE substr(QZKEY, 1, " + std::to_string(prefix.size()) +
                             ") = '" + prefix + "'"));
  }
  int Total() { return std::stoi(db_.One("SELECT COUNT(*) FROM QZNVRAM")); }
  std::string TextOf(const std::string& key) {
    return db_.One("SELECT StringValue FROM QZNVRAM WHERE QZKEY = '" + key + "'");
  }
  std::string IntOf(const std::string& key) { return db_.One("SELECT IntValue FROM QZNVRAM WHERE QZKEY = '" + key + "'"); }
  dbkit::RawDb& Raw() { return db_; }

 private:
  dbkit::RawDb db_;
};

// A device record in one list, for dev.db fixtures.
inline IPCDEVICE* NewDevice(int64_t id, int32_t kind, int32_t listType) {
  IPCDEVICE* d = new IPCDEVICE();
  d->SetDeviceID(id);
  d->SetDeviceType(kind);
  d->SetListOnline(0, listType);
  return d;
}

}  // namespace nvkit
