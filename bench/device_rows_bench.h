// The device rows the dev.db benchmarks write through the engine and, as
// their floor, straight through SQLite: one recorder with its channels, and
// the binding of a device row in the column order of the IPCDEVICE table.
#pragma once

#include <sqlite3.h>
#include <stdint.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/device/ipc_channel.h"
#include "engine/device/ipc_device.h"
#include "engine/device/ipc_device_list.h"
#include "engine/device/ipc_sqlite.h"

// A temporary folder (from a mkdtemp template) with the engine's dev.db
// open, and the floor's file of its own with the same tables, open in plain
// SQLite. Both closed and the folder removed with the object.
struct BenchDbFiles {
  std::string dir;
  IPCSqlite sql;
  sqlite3* floor = nullptr;
  explicit BenchDbFiles(std::string folderTemplate) {
    if (mkdtemp(&folderTemplate[0]) == nullptr) abort();
    dir = folderTemplate;
    if (sql.Open((dir + "/dev.db").c_str()) != 0) abort();
    IPCSqlite maker;
    if (maker.Open((dir + "/floor.db").c_str()) != 0 || maker.Close() != 0) abort();
    if (sqlite3_open((dir + "/floor.db").c_str(), &floor) != SQLITE_OK) abort();
  }
  ~BenchDbFiles() {
    sql.Close();
    sqlite3_close(floor);
    std::filesystem::remove_all(dir);
  }
};

// The floor's statement for BenchBindDeviceRow.
#define BENCH_DEVICE_ROW_INSERT                                                                  \
  "INSERT OR REPLACE INTO IPCDEVICE (DeviceID, Type, HttpPort, VideoPort, VoiceCallMode, IP, Alias, " \
  "Username, Password, Mac, State, SSID, QRCode, HideInactive, ChannelsHidden, DevModel, AddMode, "   \
  "SubType, CloudDeviceID, HttpsSupport) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, '', '', ?8, ?9, ?10, "    \
  "?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)"

// Recorder number i with `channels` named channels, listed online in `list`.
inline IPCDEVICE* BenchMakeRecorder(int i, int channels, int list) {
  IPCDEVICE* d = new IPCDEVICE();
  d->SetDeviceID(0x001122000000LL + i);
  d->SetDeviceType(IPC_KIND_RECORDER);
  d->SetAlias("recorder");
  d->SetIP("192.0.2.1");
  d->SetListOnline(1, list);
  d->SetDataLoaded(1);
  d->GetOwnModuleSpec()->max_channels = channels;
  for (int c = 0; c < channels; c++) {
    IPCChannel* ch = new IPCChannel();
    ch->SetChannelId(c);
    ch->SetName("channel");
    d->GetChannelList()->Append(ch);
  }
  return d;
}

// Binds d's row to a statement made from BENCH_DEVICE_ROW_INSERT; the texts
// are bound in place, so d must outlive the step.
inline void BenchBindDeviceRow(sqlite3_stmt* dev, IPCDEVICE* d) {
  sqlite3_reset(dev);
  sqlite3_bind_int64(dev, 1, d->GetDeviceID());
  sqlite3_bind_int(dev, 2, d->GetDeviceType());
  sqlite3_bind_int(dev, 3, d->GetHttpPort());
  sqlite3_bind_int(dev, 4, d->GetVideoPort());
  sqlite3_bind_int(dev, 5, d->GetVoiceCallMode());
  sqlite3_bind_text(dev, 6, d->GetIP(), -1, SQLITE_STATIC);
  sqlite3_bind_text(dev, 7, d->GetAlias(), -1, SQLITE_STATIC);
  sqlite3_bind_text(dev, 8, d->GetMac(), -1, SQLITE_STATIC);
  sqlite3_bind_int(dev, 9, d->GetListState());
  sqlite3_bind_text(dev, 10, d->GetSSID(), -1, SQLITE_STATIC);
  sqlite3_bind_text(dev, 11, d->GetQRCode(), -1, SQLITE_STATIC);
  sqlite3_bind_int(dev, 12, d->GetHideInactive());
  sqlite3_bind_text(dev, 13, d->GetChannelsHidden(), IPC_DEVICE_CHANNELS_HIDDEN, SQLITE_STATIC);
  sqlite3_bind_text(dev, 14, d->GetDevModel(), -1, SQLITE_STATIC);
  sqlite3_bind_int(dev, 15, d->GetAddMode());
  sqlite3_bind_int(dev, 16, d->GetSubType());
  sqlite3_bind_text(dev, 17, d->GetCloudDeviceID(), -1, SQLITE_STATIC);
  sqlite3_bind_int(dev, 18, d->GetHttpsSupport());
}
