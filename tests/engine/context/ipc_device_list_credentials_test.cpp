// A restarted tool logs in to its devices again: the credentials a device
// list saved come back when a fresh list loads the same dev.db, and only
// there (another data folder's key does not open them).
#include <gtest/gtest.h>
#include "engine/context/ipc_device_list_context.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "engine/device/ipc_device_secret.h"
#include "engine/device/ipc_sqlite.h"
#include "tests/engine/context/device_list_kit.h"
#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"

// A namespace of its own: the folder's tests compile in shared batches.
namespace device_list_credentials_test {

using dlkit::NewDevice;

// The credentials of device id after a fresh list loaded dbPath.
void Reload(const std::string& dbPath, int64_t id, std::string* user, std::string* password) {
  IPCSqlite sql;
  ASSERT_EQ(0, sql.Open(dbPath.c_str()));
  {
    IPCDeviceListContext fresh;
    fresh.SetDatabase(&sql);
    ASSERT_EQ(0, fresh.LoadFromDatabase());
    IPCDeviceId any = dlkit::Id(id, IPC_LIST_ALL);
    IPCDEVICE* d = fresh.FindDevice(nullptr, &any, 1);
    ASSERT_NE(nullptr, d);
    *user = d->GetUsername();
    *password = d->GetPassword();
  }
  ASSERT_EQ(0, sql.Close());
}

TEST(DeviceListCredentials, ComeBackAfterARestartFromTheDataFolderOnly) {
  kit::TempDir data("orvex-data-");
  const std::string db = data.Path() + "/dev.db";
  {
    IPCSqlite sql;
    ASSERT_EQ(0, sql.Open(db.c_str()));
    {
      IPCDeviceListContext list;
      list.SetDatabase(&sql);
      IPCDEVICE* d = NewDevice(42, IPC_LIST_LOCAL, 1);
      d->SetUsername("admin");
      d->SetPassword("K33p-Me-Sealed");
      ASSERT_EQ(0, list.GetDeviceList()->Append(d));
      ASSERT_EQ(0, list.SaveDeviceList());
    }
    ASSERT_EQ(0, sql.Close());
  }
  struct stat st;
  ASSERT_EQ(0, stat((data.Path() + "/" IPC_SECRET_KEY_FILE).c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  EXPECT_EQ(std::string::npos, kit::ReadFile(db).find("K33p-Me-Sealed"));

  std::string user, password;
  Reload(db, 42, &user, &password);
  EXPECT_EQ("admin", user);
  EXPECT_EQ("K33p-Me-Sealed", password);

  // The same file in another data folder: its key is not there.
  kit::TempDir other("orvex-data-");
  const std::string copy = other.Path() + "/dev.db";
  {
    std::ofstream out(copy, std::ios::binary);
    out << kit::ReadFile(db);
  }
  Reload(copy, 42, &user, &password);
  EXPECT_EQ("", user);
  EXPECT_EQ("", password);
}

}  // namespace device_list_credentials_test
