// Device credentials in dev.db: sealed under the key file beside the
// database, back after a restart, and read as empty (logged without the
// value) when the seal does not open; never in clear in any file.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "engine/device/ipc_device_list.h"
#include "engine/device/ipc_device_secret.h"
#include "engine/device/ipc_sqlite.h"
#include "tests/engine/device/ipc_sqlite_kit.h"
#include "tests/kit/log_capture.h"
#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"
#include "vms-libs/util/qzwlog.h"

// A namespace of its own: the folder's tests compile in shared batches.
namespace sqlite_secret_test {

using dbkit::RawDb;
using dbkit::WithDb;

const char kUser[] = "installer-7";
const char kPassword[] = "Tr0ub4dor&3-long";
const int64_t kId = 0x0A1B2C3D4E5FLL;

IPCDEVICE* MakeDevice(int64_t id, const char* user, const char* password) {
  IPCDEVICE* d = new IPCDEVICE();
  d->SetDeviceID(id);
  d->SetIP("192.0.2.10");
  d->SetUsername(user);
  d->SetPassword(password);
  d->SetListOnline(1, IPC_LIST_LOCAL);
  return d;
}

void SaveOne(const std::string& path, const char* user, const char* password) {
  WithDb(path, [&](IPCSqlite& sql) {
    IPCDEVICELIST list;
    list.Append(MakeDevice(kId, user, password));
    ASSERT_EQ(0, sql.SaveDeviceList(&list));
  });
}

// The credentials of the one device a fresh connection loads.
void LoadOne(const std::string& path, std::string* user, std::string* password) {
  WithDb(path, [&](IPCSqlite& sql) {
    IPCDEVICELIST list;
    ASSERT_EQ(0, sql.LoadDeviceList(&list));
    ASSERT_EQ(1, list.Count());
    *user = list.Get(0)->GetUsername();
    *password = list.Get(0)->GetPassword();
  });
}

struct Folder {
  kit::TempDir dir{"orvex-secret-"};
  std::string db = dir.Path() + "/dev.db";
  std::string key = dir.Path() + "/" IPC_SECRET_KEY_FILE;
};

void WriteText(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(nullptr, f) << path;
  fputs(text.c_str(), f);
  fclose(f);
}

std::string Column(const std::string& db, const char* column) {
  RawDb raw(db);
  return raw.One(std::string("SELECT ") + column + " FROM IPCDEVICE WHERE DeviceID = " + std::to_string(kId));
}

void SetColumn(const std::string& db, const char* column, const std::string& value) {
  RawDb raw(db);
  raw.Exec(std::string("UPDATE IPCDEVICE SET ") + column + " = '" + value + "' WHERE DeviceID = " +
           std::to_string(kId));
}

TEST(IPCSqliteSecretTest, CredentialsComeBackAfterARestartAndNeverInClear) {
  Folder f;
  SaveOne(f.db, kUser, kPassword);
  std::string user, password;
  LoadOne(f.db, &user, &password);
  EXPECT_EQ(kUser, user);
  EXPECT_EQ(kPassword, password);

  // The stored texts are seals, the key lives in its own file.
  EXPECT_EQ(0u, Column(f.db, "Password").rfind(IPC_SECRET_PREFIX, 0));
  EXPECT_EQ(0u, Column(f.db, "Username").rfind(IPC_SECRET_PREFIX, 0));
  struct stat st;
  ASSERT_EQ(0, stat(f.key.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // Neither the database nor the key file holds a clear credential, and
  // the key's digits are not in the database.
  const std::string dbBytes = kit::ReadFile(f.db);
  const std::string keyBytes = kit::ReadFile(f.key);
  for (const std::string& bytes : {dbBytes, keyBytes}) {
    EXPECT_EQ(std::string::npos, bytes.find(kPassword));
    EXPECT_EQ(std::string::npos, bytes.find(kUser));
  }
  ASSERT_EQ(65u, keyBytes.size());
  EXPECT_EQ(std::string::npos, dbBytes.find(keyBytes.substr(0, 64)));

  // Two saves of one password differ (a fresh nonce each time).
  const std::string first = Column(f.db, "Password");
  SaveOne(f.db, kUser, kPassword);
  EXPECT_NE(first, Column(f.db, "Password"));
  LoadOne(f.db, &user, &password);
  EXPECT_EQ(kPassword, password);
}

TEST(IPCSqliteSecretTest, EmptyCredentialsNeedNoKey) {
  Folder f;
  SaveOne(f.db, "", "");
  EXPECT_EQ("", Column(f.db, "Password"));
  EXPECT_NE(0, access(f.key.c_str(), F_OK));  // made on the first seal only
  std::string user = "x", password = "x";
  LoadOne(f.db, &user, &password);
  EXPECT_EQ("", user);
  EXPECT_EQ("", password);
}

// Rows whose stored password does not open read as empty, the reason logged
// without the value; the other credential still opens.
TEST(IPCSqliteSecretTest, UnreadableStoredPasswordsReadEmpty) {
  const struct Case {
    const char* name;
    std::function<void(const Folder&)> change;
    bool logged;
  } cases[] = {
      {"old empty row", [](const Folder& f) { SetColumn(f.db, "Password", ""); }, false},
      {"old NULL row", [](const Folder& f) { RawDb(f.db).Exec("UPDATE IPCDEVICE SET Password = NULL"); }, false},
      {"clear text of an old file", [](const Folder& f) { SetColumn(f.db, "Password", "plain-old"); }, true},
      {"damaged digit",
       [](const Folder& f) {
         std::string v = Column(f.db, "Password");
         v[v.size() - 3] = v[v.size() - 3] == '0' ? '1' : '0';
         SetColumn(f.db, "Password", v);
       },
       true},
      {"cut short",
       [](const Folder& f) {
         std::string v = Column(f.db, "Password");
         SetColumn(f.db, "Password", v.substr(0, v.size() - 2));
       },
       true},
      {"not hex", [](const Folder& f) { SetColumn(f.db, "Password", IPC_SECRET_PREFIX "zz"); }, true},
      {"another column's seal",
       [](const Folder& f) { SetColumn(f.db, "Password", Column(f.db, "Username")); }, true},
      {"another key",
       [](const Folder& f) {
         unlink(f.key.c_str());
         IPCDeviceSecrets other;
         other.SetKeyPath(f.key);
         std::string sealed;
         ASSERT_EQ(0, other.Seal("unused", "IPCDEVICE.Password.0", &sealed));
       },
       true},
      {"key file gone", [](const Folder& f) { unlink(f.key.c_str()); }, true},
      {"key file damaged",
       [](const Folder& f) {
         FILE* key = fopen(f.key.c_str(), "w");
         ASSERT_NE(nullptr, key);
         fputs("not a key\n", key);
         fclose(key);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder f;
    SaveOne(f.db, kUser, kPassword);
    const std::string key = kit::ReadFile(f.key);
    c.change(f);
    kit::LogCapture log("orvex-secret-log-", QZWLOG_MOD_ENGINE);
    ASSERT_TRUE(log.Opened());
    std::string user, password = "x";
    LoadOne(f.db, &user, &password);
    EXPECT_EQ("", password);
    const bool sameKey = kit::ReadFile(f.key) == key;
    EXPECT_EQ(sameKey ? std::string(kUser) : std::string(), user);
    const std::string text = log.Text();
    EXPECT_EQ(c.logged, text.find("stored Password of device " + std::to_string(kId)) != std::string::npos)
        << text;
    EXPECT_EQ(std::string::npos, text.find(kPassword));
    EXPECT_EQ(std::string::npos, text.find(IPC_SECRET_PREFIX));
  }
}

// What a tool killed while it made the key leaves beside it (its temporary
// file, holding the whole key) goes when the key is next made or read; only
// regular files of our own under exactly that pattern, never a symlink's
// target.
TEST(IPCSqliteSecretTest, StaleTemporaryKeyFilesGoWhenTheKeyIsMadeOrRead) {
  struct Entry {
    const char* name;
    char kind;  // 'f' file, 'l' symlink to a file outside, 'd' folder, 'o' another user's file
    bool stays;
  } entries[] = {
      {IPC_SECRET_KEY_FILE ".Ab12Cd", 'f', false}, {IPC_SECRET_KEY_FILE ".zz9999", 'f', false},
      {IPC_SECRET_KEY_FILE ".Ab12C", 'f', true},   {IPC_SECRET_KEY_FILE ".Ab12Cde", 'f', true},
      {IPC_SECRET_KEY_FILE ".Ab_2Cd", 'f', true},  {IPC_SECRET_KEY_FILE "xAb12Cd", 'f', true},
      {"dev.db.Ab12Cd", 'f', true},                {IPC_SECRET_KEY_FILE ".Sym123", 'l', true},
      {IPC_SECRET_KEY_FILE ".Dir123", 'd', true},  {IPC_SECRET_KEY_FILE ".Oth123", 'o', true},
  };
  const char* const phases[] = {"made", "read"};
  for (const char* phase : phases) {
    SCOPED_TRACE(phase);
    Folder f;
    kit::TempDir outside("orvex-secret-outside-");
    const std::string target = outside.Path() + "/kept";
    WriteText(target, "not ours to remove");
    if (strcmp(phase, "read") == 0) SaveOne(f.db, kUser, kPassword);  // the key exists
    bool otherUser = geteuid() == 0;
    for (const Entry& e : entries) {
      const std::string path = f.dir.Path() + "/" + e.name;
      if (e.kind == 'f' || e.kind == 'o') WriteText(path, "0123456789abcdef\n");
      if (e.kind == 'l') {
        ASSERT_EQ(0, symlink(target.c_str(), path.c_str()));
      }
      if (e.kind == 'd') {
        ASSERT_EQ(0, mkdir(path.c_str(), 0700));
      }
      if (e.kind == 'o' && otherUser) otherUser = chown(path.c_str(), 65534, 65534) == 0;
    }
    std::string user, password;
    if (strcmp(phase, "made") == 0) SaveOne(f.db, kUser, kPassword);
    LoadOne(f.db, &user, &password);
    EXPECT_EQ(kPassword, password);
    for (const Entry& e : entries) {
      if (e.kind == 'o' && !otherUser) continue;  // ours after all: no other user to hand it to
      struct stat st;
      const std::string path = f.dir.Path() + "/" + e.name;
      EXPECT_EQ(e.stays, lstat(path.c_str(), &st) == 0) << e.name;
    }
    EXPECT_EQ("not ours to remove", kit::ReadFile(target));
    struct stat st;
    EXPECT_EQ(0, stat(f.key.c_str(), &st));
  }
}

TEST(IPCSqliteSecretTest, AKeyFileReadableByOthersIsNarrowedAndStillOpens) {
  Folder f;
  SaveOne(f.db, kUser, kPassword);
  ASSERT_EQ(0, chmod(f.key.c_str(), 0644));
  std::string user, password;
  LoadOne(f.db, &user, &password);
  EXPECT_EQ(kPassword, password);
  struct stat st;
  ASSERT_EQ(0, stat(f.key.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
}

TEST(IPCSqliteSecretTest, SealsAreBoundAndBounded) {
  kit::TempDir dir("orvex-secret-box-");
  IPCDeviceSecrets box;
  box.SetKeyPath(dir.Path() + "/" IPC_SECRET_KEY_FILE);
  std::string sealed;
  ASSERT_EQ(0, box.Seal("pw", "IPCDEVICE.Password.1", &sealed));
  char out[8];
  EXPECT_EQ(IPC_SECRET_OPENED, box.Open(sealed.data(), sealed.size(), "IPCDEVICE.Password.1", out, sizeof(out)));
  EXPECT_STREQ("pw", out);
  // Another row's context does not open it.
  EXPECT_EQ(IPC_SECRET_UNREADABLE, box.Open(sealed.data(), sealed.size(), "IPCDEVICE.Password.2", out, sizeof(out)));
  EXPECT_STREQ("", out);
  // A clear text that does not fit whole is refused, not cut.
  ASSERT_EQ(0, box.Seal("12345678", "c", &sealed));
  EXPECT_EQ(IPC_SECRET_UNREADABLE, box.Open(sealed.data(), sealed.size(), "c", out, sizeof(out)));
  EXPECT_STREQ("", out);
  // Too long to seal: nothing, not the clear text.
  std::string longText(IPC_SECRET_MAX_CLEAR + 1, 'a');
  EXPECT_EQ(-1, box.Seal(longText.c_str(), "c", &sealed));
  EXPECT_EQ("", sealed);
  // No key path: no seal.
  IPCDeviceSecrets none;
  EXPECT_EQ(-1, none.Seal("pw", "c", &sealed));
  EXPECT_EQ("", sealed);
  EXPECT_EQ(IPC_SECRET_NONE, none.Open("", 0, "c", out, sizeof(out)));
}

}  // namespace sqlite_secret_test
