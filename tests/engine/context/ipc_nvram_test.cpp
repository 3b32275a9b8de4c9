// The engine's store files on real SQLite files: protected keys, strict
// reads of values that do not decrypt, the key pair, and the climb to
// layout version 4 from files of earlier layouts.
#include <gtest/gtest.h>

#include "engine/context/ipc_nvram.h"

#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/engine/context/nvram_fixture_kit.h"
#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"
#include "vms-libs/runtime/nvram_key_pair.h"

namespace {

struct KeyPair {
  char pub[NVRAM_PUBLIC_KEY_SIZE];
  char priv[NVRAM_PRIVATE_KEY_SIZE];
};

const KeyPair& OtherKeys() {
  static KeyPair keys = [] {
    KeyPair k;
    EXPECT_EQ(NvramKeyPairGenerate(k.pub, sizeof(k.pub), k.priv, sizeof(k.priv)), 0);
    return k;
  }();
  return keys;
}

class Nvram : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(IPCNVRAM::SetKeyPair("", ""), 0); }
  void TearDown() override { IPCNVRAM::SetKeyPair("", ""); }
  std::string File(const char* name) { return tmp.Path() + "/" + name; }
  kit::TempDir tmp{"orvex-nvram-"};
};

TEST_F(Nvram, NewAppConfigFileClimbsToFourAndHoldsNothingElse) {
  dbkit::OpenDb dev;  // an empty app database
  IPCNVRAM store;
  ASSERT_EQ(store.OpenWithDatabase(File("appconfig.db").c_str(), &dev.sql), 0);
  EXPECT_EQ(store.GetLayoutVersion(), 4);
  store.Close();
  nvkit::OldStore raw(File("appconfig.db"));
  EXPECT_EQ(raw.Total(), 1);
  EXPECT_EQ(raw.IntOf("APPNVRAMVersion"), "4");
}

TEST_F(Nvram, ProtectedKeysAreCipherOnDiskAndClearWhenRead) {
  IPCNVRAM store;
  ASSERT_EQ(store.OpenWithDatabase(File("appconfig.db").c_str(), nullptr), 0);
  struct Case {
    const char* key;
    const char* stored;  // key as the table holds it
    bool protectedValue;
  } cases[] = {
      {"/Online/Dev0/Username", "Online/Dev0/Username", true},
      {"/Offline/Dev3/Password", "Offline/Dev3/Password", true},
      {"/login/password", "login/password", true},
      {"/bssid0a:1b:2c:3d:4e:5f/password", "bssid0a:1b:2c:3d:4e:5f/password", true},
      {"/korvatIDjo@example.com/bizToken", "korvatIDjo@example.com/bizToken", true},
      {"/korvatIDjo@example.com/findPwdPhoneNum", "korvatIDjo@example.com/findPwdPhoneNum", false},
      {"/externalDataPath", "externalDataPath", false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(store.SetString("value-1", c.key), 0) << c.key;
    char out[128] = "";
    EXPECT_EQ(store.GetString(out, sizeof(out), c.key), 0) << c.key;
    EXPECT_STREQ(out, "value-1") << c.key;
  }
  store.Close();
  nvkit::OldStore raw(File("appconfig.db"));
  for (const Case& c : cases) {
    std::string onDisk = raw.TextOf(c.stored);
    if (c.protectedValue) {
      EXPECT_EQ(onDisk.size(), 172u) << c.key;
    } else {
      EXPECT_EQ(onDisk, "value-1") << c.key;
    }
  }
  // The key file is the installation's, private to the user.
  EXPECT_TRUE(std::filesystem::exists(File(NVRAM_KEY_FILE_NAME)));
}

TEST_F(Nvram, ProtectedValueThatDoesNotDecryptIsRefused) {
  {
    IPCNVRAM store;
    ASSERT_EQ(store.OpenWithDatabase(File("appconfig.db").c_str(), nullptr), 0);
    ASSERT_EQ(store.SetString("under-this-pair", "/login/password"), 0);
  }
  nvkit::OldStore(File("appconfig.db")).Text("login/username", "kept-in-clear");
  char out[64];
  {
    IPCNVRAM store;
    ASSERT_EQ(store.OpenWithDatabase(File("appconfig.db").c_str(), nullptr), 0);
    strcpy(out, "untouched");
    EXPECT_EQ(store.GetString(out, sizeof(out), "/login/username"), -1);
    EXPECT_STREQ(out, "untouched");
    EXPECT_EQ(store.GetString(out, sizeof(out), "/login/password"), 0);
    EXPECT_STREQ(out, "under-this-pair");
  }
  // The same file read with another deployment pair: the cipher text is
  // not handed out as if it were the value.
  ASSERT_EQ(IPCNVRAM::SetKeyPair(OtherKeys().pub, OtherKeys().priv), 0);
  IPCNVRAM store;
  ASSERT_EQ(store.OpenWithDatabase(File("appconfig.db").c_str(), nullptr), 0);
  strcpy(out, "untouched");
  EXPECT_EQ(store.GetString(out, sizeof(out), "/login/password"), -1);
  EXPECT_STREQ(out, "untouched");
}

TEST_F(Nvram, ConfiguredPairIsUsedAndNoKeyFileMade) {
  ASSERT_EQ(IPCNVRAM::SetKeyPair(OtherKeys().pub, OtherKeys().priv), 0);
  IPCNVRAM store;
  ASSERT_EQ(store.OpenWithDatabase(File("appconfig.db").c_str(), nullptr), 0);
  ASSERT_EQ(store.SetString("pw", "/bssidAA/password"), 0);
  char out[16] = "";
  EXPECT_EQ(store.GetString(out, sizeof(out), "/bssidAA/password"), 0);
  EXPECT_STREQ(out, "pw");
  EXPECT_FALSE(std::filesystem::exists(File(NVRAM_KEY_FILE_NAME)));
  std::string tooLong(NVRAM_PUBLIC_KEY_SIZE, 'k');
  EXPECT_EQ(IPCNVRAM::SetKeyPair(tooLong.c_str(), OtherKeys().priv), -1);
}

TEST_F(Nvram, WithoutAUsableKeyPairProtectedKeysFailAndTheClimbWaits) {
  std::ofstream(File(NVRAM_KEY_FILE_NAME)) << "not a key pair\n";
  {
    nvkit::OldStore old(File("appconfig.db"));
    old.DeviceRow("Online", 0, 1000, 1, 0);
  }
  IPCNVRAM store;
  ASSERT_EQ(store.OpenWithDatabase(File("appconfig.db").c_str(), nullptr), 0);
  EXPECT_EQ(store.GetLayoutVersion(), 0);  // step 0 needs the pair
  EXPECT_EQ(store.SetInt(2, "/ExitMode"), 0);
  EXPECT_EQ(store.SetString("pw", "/bssidAA/password"), -1);
  char out[16];
  EXPECT_EQ(store.GetString(out, sizeof(out), "/Online/Dev0/Username"), -1);
  store.Close();
  EXPECT_EQ(kit::ReadFile(File(NVRAM_KEY_FILE_NAME)), "not a key pair\n");  // left for repair
}

TEST_F(Nvram, StoreAtVersionTwoRunsOnlyTheLaterSteps) {
  dbkit::OpenDb dev;
  IPCDEVICELIST list;
  list.Append(nvkit::NewDevice(77, 1, IPC_LIST_LOCAL));
  ASSERT_EQ(dev.sql.SaveDeviceList(&list), 0);
  {
    nvkit::OldStore old(File("appconfig.db"));
    old.Int("APPNVRAMVersion", 2);
    old.Text("Online/Dev0/Username", "clear-from-before");
    old.Int("offline/previewwindow0/deviceId", 77);
    old.Int("offline/previewwindow0/channelId", -1);
  }
  IPCNVRAM store;
  ASSERT_EQ(store.OpenWithDatabase(File("appconfig.db").c_str(), &dev.sql), 0);
  EXPECT_EQ(store.GetLayoutVersion(), 4);
  store.Close();
  nvkit::OldStore raw(File("appconfig.db"));
  EXPECT_EQ(raw.TextOf("Online/Dev0/Username"), "clear-from-before");  // step 0 did not run
  EXPECT_EQ(raw.Count("offline/previewwindow0"), 0);                   // step 2 did
}

TEST_F(Nvram, RecorderWindowsWithoutChannelGoCamerasStay) {
  dbkit::OpenDb dev;
  IPCDEVICELIST list;
  list.Append(nvkit::NewDevice(77, 1, IPC_LIST_LOCAL));  // recorder
  list.Append(nvkit::NewDevice(88, 0, IPC_LIST_LOCAL));  // camera
  list.Append(nvkit::NewDevice(99, 1, IPC_LIST_CLOUD));  // recorder of the cloud list
  ASSERT_EQ(dev.sql.SaveDeviceList(&list), 0);
  struct Window {
    const char* prefix;
    int64_t device;
    int channel;  // -2: no channel key
    bool stays;
  } windows[] = {
      {"offline/previewwindow1", 77, -1, false},  // recorder, channel -1
      {"offline/previewwindow10", 77, 3, true},   // recorder with a channel; not taken by window 1
      {"offline/previewwindow11", 77, -2, false}, // recorder, no channel key
      {"offline/previewwindow2", 88, -1, true},   // camera
      {"offline/previewwindow3", 99, -1, true},   // a recorder, but of another list
      {"online/previewwindow4", 99, -1, false},   // that recorder in its own list
      {"direct/previewwindow5", -1, -1, true},    // unused window
      {"offline/previewwindow63", 77, -1, false}, // the last window
  };
  {
    nvkit::OldStore old(File("appconfig.db"));
    for (const Window& w : windows) {
      old.Int(std::string(w.prefix) + "/deviceId", w.device);
      if (w.channel != -2) old.Int(std::string(w.prefix) + "/channelId", w.channel);
      old.Int(std::string(w.prefix) + "/layout", 1);
    }
  }
  IPCNVRAM store;
  ASSERT_EQ(store.OpenWithDatabase(File("appconfig.db").c_str(), &dev.sql), 0);
  store.Close();
  nvkit::OldStore raw(File("appconfig.db"));
  for (const Window& w : windows) {
    EXPECT_EQ(raw.Count(std::string(w.prefix) + "/") > 0, w.stays) << w.prefix;
  }
}

TEST_F(Nvram, WindowStepWaitsForTheAppDatabase) {
  {
    nvkit::OldStore old(File("appconfig.db"));
    old.Int("offline/previewwindow0/deviceId", 77);
  }
  {
    IPCNVRAM store;
    ASSERT_EQ(store.OpenWithDatabase(File("appconfig.db").c_str(), nullptr), 0);
    EXPECT_EQ(store.GetLayoutVersion(), 2);  // steps 0 and 1 (not this file's) done
  }
  dbkit::OpenDb dev;
  IPCNVRAM store;
  ASSERT_EQ(store.OpenWithDatabase(File("appconfig.db").c_str(), &dev.sql), 0);
  EXPECT_EQ(store.GetLayoutVersion(), 4);
}

// Old device rows kept in dev.db: thirteen cloud-list rows Dev0..Dev12
// (Dev5 inactive, Dev10 missing its MAC), three local-list rows, one of them
// the same device as cloud row Dev3.
class OldDeviceRows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(IPCNVRAM::SetKeyPair("", ""), 0);
    {
      nvkit::OldStore old(path);
      for (int row = 0; row <= 12; row++) {
        old.DeviceRow("Online", row, 1000 + row, row == 5 ? 0 : 1, row == 7 ? 1 : 0, row != 10);
      }
      old.DeviceRow("Offline", 0, 2000, 1, 0);
      old.DeviceRow("Offline", 1, 1003, 1, 0);
      old.DeviceRow("Offline", 2, 2002, 1, 1);
      old.Int("Online/Dev1x/ID", 5);  // not a row: its name only starts like one
    }
    ASSERT_EQ(sql.Open(path.c_str()), 0);
  }
  void TearDown() override { sql.Close(); }

  int64_t LoadDevices(IPCDEVICELIST* list) {
    EXPECT_EQ(sql.LoadDeviceList(list), 0);
    return list->Count();
  }

  kit::TempDir tmp{"orvex-devrows-"};
  std::string path = tmp.Path() + "/dev.db";
  IPCSqlite sql;
};

TEST_F(OldDeviceRows, MoveIntoTheAppDatabaseAndLeaveTheStore) {
  IPCNVRAM store;
  ASSERT_EQ(store.OpenWithDatabase(path.c_str(), &sql), 0);
  EXPECT_EQ(store.GetLayoutVersion(), 4);
  store.Close();

  IPCDEVICELIST list;
  // 12 active cloud rows (Dev10 with what it holds) and 3 local rows, one
  // of them the same device as cloud row Dev3.
  EXPECT_EQ(LoadDevices(&list), 14);
  IPCDEVICE* both = list.FindByKey(nullptr, DeviceKey{1003, IPC_LIST_ALL, -1}, true);
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(both->GetListOnline(IPC_LIST_CLOUD), 0);
  EXPECT_EQ(both->GetListOnline(IPC_LIST_LOCAL), 0);
  IPCDEVICE* cam = list.FindByKey(nullptr, DeviceKey{1004, IPC_LIST_CLOUD, -1}, false);
  ASSERT_NE(cam, nullptr);
  EXPECT_STREQ(cam->GetIP(), "192.0.2.5");
  EXPECT_STREQ(cam->GetAlias(), "Online camera 4");
  EXPECT_STREQ(cam->GetMac(), "00:11:22:33:44:14");
  EXPECT_EQ(cam->GetHttpPort(), 8004);
  EXPECT_EQ(cam->GetVideoPort(), 9004);
  IPCDEVICE* recorder = list.FindByKey(nullptr, DeviceKey{1007, IPC_LIST_CLOUD, -1}, false);
  ASSERT_NE(recorder, nullptr);
  EXPECT_EQ(recorder->GetDeviceType(), 1);
  EXPECT_EQ(list.FindByKey(nullptr, DeviceKey{1005, IPC_LIST_ALL, -1}, true), nullptr);  // inactive
  EXPECT_NE(list.FindByKey(nullptr, DeviceKey{1010, IPC_LIST_CLOUD, -1}, false), nullptr);

  nvkit::OldStore raw(path);
  // Every row read whole is gone, Dev1's removal took neither Dev10 nor
  // the key that only starts like a row.
  EXPECT_EQ(raw.Count("Offline/Dev"), 0);
  EXPECT_EQ(raw.Count("Online/Dev1/"), 0);
  EXPECT_EQ(raw.Count("Online/Dev10/"), 10);
  EXPECT_EQ(raw.Count("Online/Dev1x/"), 1);
  EXPECT_EQ(raw.Count("Online/Dev"), 11);
  // The row left behind keeps its credentials encrypted (step 0).
  EXPECT_EQ(raw.TextOf("Online/Dev10/Password").size(), 172u);
}

TEST_F(OldDeviceRows, FailedDatabaseWriteKeepsRowsAndVersion) {
  // The app database refuses the rows until the trigger goes.
  dbkit::RawDb(path).Exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON IPCDEVICE BEGIN SELECT RAISE(ABORT, 'refused'); END");
  {
    IPCNVRAM store;
    ASSERT_EQ(store.OpenWithDatabase(path.c_str(), &sql), 0);
    EXPECT_EQ(store.GetLayoutVersion(), 1);  // step 0 done, the move not
    char out[32] = "";
    EXPECT_EQ(store.GetString(out, sizeof(out), "/Online/Dev1/Password"), 0);
    EXPECT_STREQ(out, "secret-1");
  }
  EXPECT_EQ(nvkit::OldStore(path).Count("Online/Dev1/"), 11);
  dbkit::RawDb(path).Exec("DROP TRIGGER refuse");
  IPCNVRAM store;
  ASSERT_EQ(store.OpenWithDatabase(path.c_str(), &sql), 0);
  EXPECT_EQ(store.GetLayoutVersion(), 4);
  IPCDEVICELIST list;
  EXPECT_EQ(LoadDevices(&list), 14);
}

TEST_F(OldDeviceRows, WithoutTheAppDatabaseNothingMoves) {
  {
    IPCNVRAM store;
    ASSERT_EQ(store.OpenWithDatabase(path.c_str(), nullptr), 0);
    EXPECT_EQ(store.GetLayoutVersion(), 1);
  }
  EXPECT_EQ(nvkit::OldStore(path).Count("Online/Dev"), 12 * 11 + 10 + 1);
  IPCDEVICELIST list;
  EXPECT_EQ(LoadDevices(&list), 0);
}

TEST_F(OldDeviceRows, RowsWithGapsAreAllFound) {
  dbkit::RawDb(path).Exec("DELETE FROM QZNVRAM WHERE QZKEY LIKE 'Online/Dev0/%' OR QZKEY LIKE 'Online/Dev2/%'");
  IPCNVRAM store;
  ASSERT_EQ(store.OpenWithDatabase(path.c_str(), &sql), 0);
  store.Close();
  IPCDEVICELIST list;
  EXPECT_EQ(LoadDevices(&list), 12);
  EXPECT_NE(list.FindByKey(nullptr, DeviceKey{1012, IPC_LIST_CLOUD, -1}, false), nullptr);
}

}  // namespace
