// Fuzz target: the rows of dev.db as the engine reads them back, as an
// older tool, a crash in a save or a user's editor may have left them: a
// device row, its capability row and one of its channels, stored in a real
// SQLite file of the current layout (every value bound as text, as a file
// of any history may hold it in any column) and loaded as at a start, then
// each loaded channel named as a reader names it. Blocks of the wrong
// length or digits are refused, never copied in part.
//
// Input: the three rows separated by 0x1e, each row's values (in the
// tables' column order, missing ones NULL) separated by 0x1f.
// orvex-fuzz-libs: orvex_device
// orvex-fuzz-options: -max_len=8192
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/device/ipc_channel.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/device/ipc_device_list.h"
#include "engine/device/ipc_sqlite.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

const char kDeviceInsert[] =
    "INSERT INTO IPCDEVICE (DeviceID, Type, HttpPort, VideoPort, VoiceCallMode, IP, Alias, Username, Password, Mac, "
    "State, SSID, QRCode, HideInactive, ChannelsHidden, DevModel, AddMode, SubType, CloudDeviceID, HttpsSupport) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20)";
const char kCapabilityInsert[] =
    "INSERT INTO IPCDeviceCapability (DeviceID, FirmwareVersion, ModuleSpec, AudioCapability, MotorCapability, "
    "PTZCapability, ImageCapability, SmartDetection, ScaleCapability, FishEyeCapability, CommonModuleSpec, "
    "LinkageSupportType) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)";
const char kChannelInsert[] =
    "INSERT INTO IPCChannelInfo (DeviceID, ChannelID, ChannelBaseInfo, ModuleSpec, MotorCapability, PTZCapability, "
    "ImageSwitchConfig, AICapability, FishEyeCapability, ImageCapability, SmartDetection) VALUES (?1, ?2, ?3, ?4, "
    "?5, ?6, ?7, ?8, ?9, ?10, ?11)";

std::string g_folder;
IPCSqlite* g_db = nullptr;

void Remove() {
  if (g_db != nullptr) g_db->Close();
  for (const char* tail : {"/dev.db", "/dev.db-journal", "/dev.db-wal", "/dev.db-shm"}) unlink((g_folder + tail).c_str());
  rmdir(g_folder.c_str());
}

// The row's values as bound arguments: text where given, NULL after.
int32_t Insert(const char* sql, const std::vector<std::string>& values, size_t columns) {
  std::vector<IPCSqliteArg> args;
  for (size_t i = 0; i < columns; ++i) {
    args.push_back(i < values.size() ? IPCSqliteArg::Text(values[i]) : IPCSqliteArg::Null());
  }
  // The statement helper takes a fixed list; the widest table has 20.
  args.resize(20, IPCSqliteArg::Null());
  const IPCSqliteArg* a = args.data();
  if (columns == 20) {
    return g_db->Exec(sql, {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13],
                            a[14], a[15], a[16], a[17], a[18], a[19]});
  }
  if (columns == 12) return g_db->Exec(sql, {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11]});
  return g_db->Exec(sql, {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10]});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  g_folder = fuzz::MakeRunFolder("devdb");
  // One file for the run: opening brings a new file through every layout
  // step, which would cost more than the reads themselves.
  g_db = new IPCSqlite();
  if (g_db->Open((g_folder + "/dev.db").c_str()) != 0) abort();
  atexit(Remove);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 32768) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> rows = fuzz::Split(input, '\x1e', 3);
  for (const char* table : {"IPCDEVICE", "IPCDeviceCapability", "IPCChannelInfo"}) {
    g_db->Exec((std::string("DELETE FROM ") + table).c_str());
  }
  if (rows.size() > 0) Insert(kDeviceInsert, fuzz::Split(rows[0], '\x1f', 20), 20);
  if (rows.size() > 1) Insert(kCapabilityInsert, fuzz::Split(rows[1], '\x1f', 12), 12);
  if (rows.size() > 2) Insert(kChannelInsert, fuzz::Split(rows[2], '\x1f', 11), 11);

  IPCDEVICELIST list;
  g_db->LoadDeviceList(&list);
  g_db->LoadDeviceCapability(&list);
  g_db->LoadChannelInfo(&list);
  for (int32_t i = 0; i < list.Count(); ++i) {
    IPCDEVICE* d = list.Get(i);
    if (d == nullptr) continue;
    if (strnlen(d->GetIP(), 4096) == 4096 || strnlen(d->GetAlias(), 4096) == 4096) abort();
    IPCChannelList* channels = d->GetChannelList();
    for (int32_t c = 0; c < channels->Count(); ++c) {
      IPCChannel* ch = channels->Get(c);
      if (ch != nullptr) ChannelIndexToId(ch->GetChannelId());
    }
  }
  return 0;
}
