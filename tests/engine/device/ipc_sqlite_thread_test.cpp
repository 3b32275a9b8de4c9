// orvex-test-label: tsan
// Several threads use one IPCSqlite at once, as the device-list, share and
// download contexts do: the mutex keeps every transaction whole, so no
// "begin" meets another one and every write and read succeeds.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/device/field_codec.h"
#include "engine/device/ipc_device_list.h"
#include "engine/device/ipc_device_secret.h"
#include "engine/device/ipc_sqlite.h"
#include "tests/engine/device/ipc_sqlite_kit.h"
#include "tests/kit/temp_dir.h"

namespace {

// Three threads share db.sql, and each one writes and reads back rows that the other two leave
// alone, so whatever a thread reads depends on its own saves only. The final row counts are taken
// after all three have finished.
TEST(IPCSqliteThreadTest, ConcurrentTransactionsStayWhole) {
  dbkit::OpenDb db;
  const int kRounds = 15;
  // The threads only count failures, and the test judges the sum after the joins. It is atomic
  // because all three may add to it at once.
  std::atomic<int> failures{0};
  std::thread devices([&] {
    for (int r = 0; r < kRounds; r++) {
      IPCDEVICELIST list;
      for (int i = 0; i < 5; i++) {
        IPCDEVICE* d = new IPCDEVICE();
        // The ids are 100 to 104 in every round, so a save has to replace the earlier rows: 5
        // remain at the end, not 15 * 5 = 75.
        d->SetDeviceID(100 + i);
        d->SetListOnline(1, IPC_LIST_LOCAL);
        d->SetDataLoaded(1);
        list.Append(d);
      }
      if (db.sql.SaveDeviceList(&list) != 0 || db.sql.SaveDeviceCapability(&list) != 0) failures++;
      IPCDEVICELIST loaded;
      if (db.sql.LoadDeviceList(&loaded) != 0 || db.sql.LoadDeviceCapability(&loaded) != 0) failures++;
    }
  });
  std::thread accounts([&] {
    for (int r = 0; r < kRounds; r++) {
      UserAccountRecord a = {};
      DEVICE_COPY_TEXT(a.account, ("user" + std::to_string(r)).c_str());
      if (db.sql.AddUserAccount(&a) != 0) failures++;
      int32_t count = 0;
      // No other thread adds accounts, so round r must find exactly r + 1 of them.
      if (db.sql.CountUserAccounts(&count) != 0 || count != r + 1) failures++;
    }
  });
  std::thread presets([&] {
    for (int r = 0; r < kRounds; r++) {
      QZArrayList<IPCPRESET_s> list;
      for (int i = 1; i <= 4; i++) {
        IPCPRESET_s* p = new IPCPRESET_s();
        p->id = i;
        list.Append(p);
      }
      // The last argument cycles through 0, 1 and 2, so each of the three lists is saved five
      // times and replaced, which leaves 3 * 4 = 12 rows.
      if (db.sql.SavePresetOrder(&list, 7, r % 3) != 0) failures++;
      QZArrayList<IPCPRESET_s> loaded;
      if (db.sql.LoadPresetOrder(&loaded, 7, r % 3) != 0 || loaded.Count() != 4) failures++;
    }
  });
  // The lambdas hold references to db and failures, so the threads must end before either is read
  // or destroyed.
  devices.join();
  accounts.join();
  presets.join();
  EXPECT_EQ(0, failures.load());
  dbkit::RawDb raw(db.path);
  EXPECT_EQ("5", raw.One("SELECT COUNT(*) FROM IPCDEVICE"));
  EXPECT_EQ(std::to_string(kRounds), raw.One("SELECT COUNT(*) FROM IPCUSERACCOUNT"));
  EXPECT_EQ("12", raw.One("SELECT COUNT(*) FROM IPCPRESETORDER"));
}

// Two tools starting at once seal their first passwords at the same
// moment: one key file is made, and what either sealed the other opens.
TEST(IPCSqliteThreadTest, TwoFirstSealsMakeOneKey) {
  for (int round = 0; round < 20; round++) {
    // A new folder in each round means neither side finds a key file.
    kit::TempDir dir("orvex-devkey-");
    const std::string key = dir.Path() + "/" IPC_SECRET_KEY_FILE;
    // Each thread has its own object, so the key path is all that the two share.
    IPCDeviceSecrets first, second;
    first.SetKeyPath(key);
    second.SetKeyPath(key);
    std::string sealedA, sealedB;
    std::atomic<int> failures{0};
    // The comparison binds before +=, so this adds 0 or 1.
    std::thread a([&] { failures += first.Seal("pw-a", "row", &sealedA) != 0; });
    std::thread b([&] { failures += second.Seal("pw-b", "row", &sealedB) != 0; });
    a.join();
    b.join();
    ASSERT_EQ(0, failures.load()) << round;
    char out[16];
    // Opening crosswise is the proof: had each side kept a key of its own, neither could open the
    // other's text.
    EXPECT_EQ(IPC_SECRET_OPENED, first.Open(sealedB.data(), sealedB.size(), "row", out, sizeof(out))) << round;
    EXPECT_STREQ("pw-b", out);
    EXPECT_EQ(IPC_SECRET_OPENED, second.Open(sealedA.data(), sealedA.size(), "row", out, sizeof(out))) << round;
    EXPECT_STREQ("pw-a", out);
  }
}

}  // namespace
