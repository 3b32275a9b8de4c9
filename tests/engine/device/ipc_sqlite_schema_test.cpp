// Opening and closing dev.db: the tables of layout 15, the version rules,
// long and unusable paths, and a close that SQLite refuses.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sqlite3.h>
#include <stdio.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/device/ipc_device_list.h"
#include "engine/device/ipc_sqlite_schema_sql.h"

#include "engine/device/ipc_sqlite.h"
#include "vms-libs/util/qzwlog.h"
#include "tests/engine/device/ipc_sqlite_kit.h"
#include "tests/kit/other_user.h"

namespace {

using dbkit::RawDb;

const std::vector<std::pair<std::string, std::string>> kLayout15 = {
    {"IPCSERVICEMESSAGE", "ID MessageID UserName DeviceID ChannelNum Type SubTypes Time DevTime State Resources "
                          "ImagePath Content Title WebPageUrl IconUrl ActionType"},
    {"IPCMESSAGE", "ID MessageID DeviceID UserName Type SubTypes Time DevTime ChannelName ChannelNum State Resources "
                   "ImagePath CloudStorageStatus FaceCategory FaceComment VisitorCategory VisitorComment"},
    {"IPCMESSAGEOPERATE", "ID MessageID DeviceID ChannelID UserName OpType"},
    {"IPCSHAREDID", "OwnerKorvatID SharerKorvatID NickName Type TimeStamp"},
    {"IPCDEVICE", "DeviceID Type HttpPort VideoPort VoiceCallMode IP Alias Username Password Mac State SSID QRCode "
                  "HideInactive ChannelsHidden DevModel AddMode SubType CloudDeviceID HttpsSupport"},
    {"IPCDEVICEGROUP", "ListType DeviceID ChannelID GroupID ParentGroupID GroupName IDOrder User"},
    {"IPCLOCALALBUM", "Name DisplayMode InstallStyle OSDTime InvalidPixelRatio VideoTypeCircle CenterCalibration "
                      "CircleCenterX CircleCenterY Radius SubType OSDEndTime SupportDisplayMode Interval"},
    {"IPCUSERACCOUNT", "Account Password Token State LastLoginTime AddTime AccountIndex AccountAlias LocalVmsUrl "
                       "LocalVmsPort Local VmsName VmsID"},
    {"SYSTEMUSERACCOUNT", "SystemUsername UserPassword"},
    {"IPCDOWNLOADLIST", "FilePath KorvatID DeviceID ChannelID StartTimeStamp BaseUrl SnapshotUrl EncryptionKey Duration "
                        "DownloadSize TotalSize DownloadNum Status DownloadTime PauseManual ErrorMsg DownloadMode "
                        "FishEyeCapability VideoTimeStamp Module"},
    {"IPCDeviceCapability", "DeviceID FirmwareVersion ModuleSpec AudioCapability MotorCapability PTZCapability "
                            "ImageCapability SmartDetection ScaleCapability FishEyeCapability CommonModuleSpec "
                            "LinkageSupportType"},
    {"IPCChannelInfo", "DeviceID ChannelID ChannelBaseInfo ModuleSpec MotorCapability PTZCapability ImageSwitchConfig "
                       "AICapability FishEyeCapability ImageCapability SmartDetection"},
    {"IPCSharerInfo", "ShareID DeviceID CloudDeviceID ChannelID Owner SeqNum Period Permission User"},
    {"ServiceURL", "Service URL Date"},
    {"IPCDOWNLOADEDFILEINFO", "ID Account FileName Size DownloadTime DownloadLocation"},
    {"IPCDOWNLOADTASKINFO", "ID Account FileName Size FilePath FileType"},
    {"IPCEVIDENCEDOWNLOADTASKINFO", "ID VmsID FileKey EvidenceID DownloadFileName"},
    {"IPCVIDEODOWNLOADTASKINFO", "ID StartTime EndTime FileID DeviceID Channel EventType Format SpeedPriority"},
    {"IPCPRESETORDER", "DeviceID ChannelID PresetID IDOrder FileUrl PresetName DisplayMode DisplayParamsSize "
                       "DisplayParams"},
};

std::string Joined(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : " ") + n;
  return s;
}

TEST(IPCSqliteSchemaTest, NewFileGetsLayout15) {
  kit::TempDir dir("orvex-devdb-");
  std::string path = dir.Path() + "/dev.db";
  IPCSqlite sql;
  ASSERT_EQ(0, sql.Open(path.c_str()));
  int32_t flag = -1;
  sql.TakeUpgradeFlag(&flag);
  EXPECT_EQ(1, flag);
  sql.TakeUpgradeFlag(&flag);
  EXPECT_EQ(0, flag);
  ASSERT_EQ(0, sql.Close());
  RawDb raw(path);
  EXPECT_EQ("15", raw.One("PRAGMA user_version"));
  EXPECT_EQ("19", raw.One("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
  for (const auto& t : kLayout15) EXPECT_EQ(t.second, Joined(raw.Columns(t.first))) << t.first;
  EXPECT_FALSE(raw.HasTable("IPCPRESET"));
  EXPECT_FALSE(raw.HasTable("IPCDEVICEORDER"));
  // The create statement is kept as written, blanks included.
  EXPECT_NE(std::string::npos,
            raw.One("SELECT sql FROM sqlite_master WHERE name = 'SYSTEMUSERACCOUNT'").find("UserPassword TEXT INTEGER"));
}

// Each write transaction in SQLite's default journal mode makes its journal
// file: counting the journal's creations counts the transactions.
int JournalsMadeWhile(const std::string& folder, const std::function<void()>& work) {
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // Deletions too: the kernel folds an event into an identical one still
  // unread, so creations alone would count as one.
  if (fd < 0 || inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_DELETE) < 0) return -1;
  work();
  int journals = 0;
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const inotify_event* e = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((e->mask & IN_CREATE) != 0 && e->len > 0 && std::string(e->name) == "dev.db-journal") ++journals;
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  close(fd);
  return journals;
}

TEST(IPCSqliteSchemaTest, NewFileIsWrittenInOneTransaction) {
  kit::TempDir dir("orvex-devdb-");
  std::string path = dir.Path() + "/dev.db";
  IPCSqlite sql;
  EXPECT_EQ(1, JournalsMadeWhile(dir.Path(), [&] { ASSERT_EQ(0, sql.Open(path.c_str())); }));
  ASSERT_EQ(0, sql.Close());
  RawDb raw(path);
  EXPECT_EQ("15", raw.One("PRAGMA user_version"));
}

// Inside an open transaction a failed body undoes its own writes only.
TEST(IPCSqliteSchemaTest, TransactionInsideATransactionIsASavepoint) {
  kit::TempDir dir("orvex-devdb-");
  std::string path = dir.Path() + "/dev.db";
  IPCSqlite sql;
  ASSERT_EQ(0, sql.Open(path.c_str()));
  ASSERT_EQ(0, sql.Exec("begin"));
  ASSERT_EQ(0, sql.Exec("INSERT INTO ServiceURL (Service, URL, Date) VALUES ('kept', 'u', 1)"));
  EXPECT_EQ(-1, sql.Transaction([&] {
    sql.Exec("INSERT INTO ServiceURL (Service, URL, Date) VALUES ('undone', 'u', 2)");
    return -1;
  }));
  EXPECT_EQ(0, sql.Transaction(
                   [&] { return sql.Exec("INSERT INTO ServiceURL (Service, URL, Date) VALUES ('nested', 'u', 3)"); }));
  ASSERT_EQ(0, sql.Exec("commit"));
  ASSERT_EQ(0, sql.Close());
  RawDb raw(path);
  EXPECT_EQ("kept nested", raw.One("SELECT group_concat(Service, ' ') FROM ServiceURL"));
}

TEST(IPCSqliteSchemaTest, FileAt15IsLeftAsItIs) {
  kit::TempDir dir("orvex-devdb-");
  std::string path = dir.Path() + "/dev.db";
  ASSERT_NO_FATAL_FAILURE(dbkit::WithDb(path));
  {
    RawDb raw(path);
    raw.Exec("INSERT INTO IPCPRESETORDER (DeviceID, ChannelID, PresetID, IDOrder, PresetName) VALUES (1, 0, 3, 0, 'x')");
  }
  IPCSqlite sql;
  ASSERT_EQ(0, sql.Open(path.c_str()));
  int32_t flag = -1;
  sql.TakeUpgradeFlag(&flag);
  EXPECT_EQ(0, flag);
  ASSERT_EQ(0, sql.Close());
  RawDb raw(path);
  EXPECT_EQ("x", raw.One("SELECT PresetName FROM IPCPRESETORDER"));  // step 3's UPDATE did not run again
}

// What a refused open must leave: the file's bytes and time, and no file
// beside it (journal, WAL).
struct FileState {
  std::string bytes;
  int64_t mtimeNs = 0;
  std::vector<std::string> folder;
  static FileState Of(const std::string& dir, const std::string& path) {
    FileState f;
    f.bytes = kit::ReadFile(path);
    struct stat st;
    if (stat(path.c_str(), &st) == 0) f.mtimeNs = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    DIR* d = opendir(dir.c_str());
    for (struct dirent* e = d != nullptr ? readdir(d) : nullptr; e != nullptr; e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) f.folder.push_back(e->d_name);
    if (d != nullptr) closedir(d);
    std::sort(f.folder.begin(), f.folder.end());
    return f;
  }
  bool operator==(const FileState& o) const { return bytes == o.bytes && mtimeNs == o.mtimeNs && folder == o.folder; }
};

// The shipped log level (errors) into a file of its own while body runs.
std::string ShippedLogOf(const std::string& logPath, const std::function<void()>& body) {
  EXPECT_EQ(0, QZWLogSetFile(logPath.c_str()));
  QZWLogSetLevel(QZWLOG_ERROR);
  body();
  QZWLogClose();
  QZWLogReset();
  std::string log = kit::ReadFile(logPath);
  unlink(logPath.c_str());
  return log;
}

// Files that are not this version's store are refused, named in the
// shipped log with the reason, and left byte for byte as they were.
TEST(IPCSqliteSchemaTest, FilesNotOursOrNewerAreRefusedAndLeftAsTheyAre) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    int32_t result;
    const char* reason;
  } cases[] = {
      {"another application's tables",
       [](const std::string& p) {
         RawDb raw(p);
         raw.Exec("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT); INSERT INTO notes VALUES (1, 'kept');");
       },
       IPCSQLITE_OPEN_FOREIGN, "another application's tables"},
      {"another application's table under one of our names",
       [](const std::string& p) {
         RawDb raw(p);
         raw.Exec("CREATE TABLE IPCDEVICE(a TEXT, b TEXT); INSERT INTO IPCDEVICE VALUES ('x', 'y');");
       },
       IPCSQLITE_OPEN_FOREIGN, "(IPCDEVICE without its key columns)"},
      {"one of our tables beside a foreign one under another of our names",
       [](const std::string& p) {
         RawDb raw(p);
         raw.Exec(IPCSQL_CREATE_IPCDEVICE);
         raw.Exec("CREATE TABLE IPCUSERACCOUNT(Login TEXT, Secret TEXT)");
       },
       IPCSQLITE_OPEN_FOREIGN, "(IPCUSERACCOUNT without its key columns)"},
      {"a newer layout",
       [](const std::string& p) {
         RawDb raw(p);
         raw.Exec(IPCSQL_CREATE_IPCDEVICE);
         raw.Exec("PRAGMA user_version = 16");
       },
       IPCSQLITE_OPEN_NEWER, "has layout 16"},
      {"not a database",
       [](const std::string& p) {
         FILE* f = fopen(p.c_str(), "w");
         ASSERT_NE(nullptr, f);
         for (int i = 0; i < 300; i++) fputs("plain text, no database. ", f);
         fclose(f);
       },
       IPCSQLITE_OPEN_FAILED, "file is not a database"},
  };
  kit::TempDir logs("orvex-devdb-log-");
  for (const Case& c : cases) {
    kit::TempDir dir("orvex-devdb-");
    std::string path = dir.Path() + "/dev.db";
    c.make(path);
    FileState before = FileState::Of(dir.Path(), path);
    IPCSqlite sql;
    int32_t rc = 0;
    std::string log = ShippedLogOf(logs.Path() + "/open.log", [&] { rc = sql.Open(path.c_str()); });
    EXPECT_EQ(c.result, rc) << c.what;
    EXPECT_FALSE(sql.IsOpen()) << c.what;
    EXPECT_NE(std::string::npos, log.find(path)) << c.what << ": " << log;
    EXPECT_NE(std::string::npos, log.find(c.reason)) << c.what << ": " << log;
    EXPECT_TRUE(before == FileState::Of(dir.Path(), path)) << c.what << " was written";
    EXPECT_EQ(0, sql.Close());
  }
}

TEST(IPCSqliteSchemaTest, LockedFileIsRefusedWithItsPathInTheShippedLog) {
  kit::TempDir dir("orvex-devdb-");
  std::string path = dir.Path() + "/dev.db";
  RawDb holder(path);
  holder.Exec("CREATE TABLE IF NOT EXISTS IPCDEVICE (DeviceID INTEGER PRIMARY KEY)");
  holder.Exec("BEGIN EXCLUSIVE");
  IPCSqlite sql;
  int32_t rc = 0;
  std::string log = ShippedLogOf(dir.Path() + "/open.log", [&] { rc = sql.Open(path.c_str()); });
  EXPECT_EQ(IPCSQLITE_OPEN_FAILED, rc);
  EXPECT_NE(std::string::npos, log.find(path + ": database is locked")) << log;
  holder.Exec("COMMIT");
}

// As root every file is writable: the reading side then runs in a child
// with an unprivileged user's rights, on files handed to that user.
int RunUnprivileged(const std::vector<std::string>& paths, const std::function<int()>& body) {
  if (geteuid() != 0) return body();
  for (const std::string& p : paths)
    if (chown(p.c_str(), kit::kOtherUid, kit::kOtherGid) != 0) return 100;
  pid_t child = fork();
  if (child < 0) return 101;
  if (child == 0) {
    if (setgid(kit::kOtherGid) != 0 || setuid(kit::kOtherUid) != 0) _exit(102);
    _exit(body());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 103;
  return WEXITSTATUS(status);
}

TEST(IPCSqliteSchemaTest, ReadOnlyFileOpensForReadingAndEverySaveFailsInTheShippedLog) {
  const std::string refused = kit::OtherUserRefused();
  if (geteuid() == 0 && !refused.empty()) GTEST_SKIP() << "root writes a read-only file, and " << refused;
  kit::TempDir dir("orvex-devdb-");
  std::string path = dir.Path() + "/dev.db";
  ASSERT_NO_FATAL_FAILURE(dbkit::WithDb(path, [](IPCSqlite& sql) {
    IPCDEVICELIST list;
    IPCDEVICE* d = new IPCDEVICE();
    d->SetDeviceID(42);
    d->SetListOnline(1, IPC_LIST_CLOUD);
    list.Append(d);
    ASSERT_EQ(0, sql.SaveDeviceList(&list));
  }));
  ASSERT_EQ(0, chmod(path.c_str(), 0400));
  std::string logPath = dir.Path() + "/open.log";
  FileState before = FileState::Of(dir.Path(), path);
  int code = RunUnprivileged({dir.Path(), path}, [&] {
    // The log file is made by the reader, whose own it then is.
    if (QZWLogSetFile(logPath.c_str()) != 0) return 1;
    QZWLogSetLevel(QZWLOG_ERROR);
    IPCSqlite sql;
    int rc = 0;
    if (sql.Open(path.c_str()) != IPCSQLITE_OPENED_READ_ONLY || !sql.IsReadOnly()) rc = 2;
    IPCDEVICELIST list;
    if (rc == 0 && (sql.LoadDeviceList(&list) != 0 || list.Count() != 1)) rc = 3;
    if (rc == 0 && sql.SaveDeviceList(&list) != -1) rc = 4;
    if (sql.Close() != 0) rc = 5;
    QZWLogClose();
    QZWLogReset();
    return rc;
  });
  EXPECT_EQ(0, code);
  std::string log = kit::ReadFile(logPath);
  EXPECT_NE(std::string::npos, log.find(path + " can only be read")) << log;
  EXPECT_NE(std::string::npos, log.find("a write to " + path + " failed")) << log;
  EXPECT_EQ(before.bytes, kit::ReadFile(path));
}

TEST(IPCSqliteSchemaTest, LongPathOpensAndBadFolderFails) {
  kit::TempDir dir("orvex-devdb-");
  // A data folder well past 172 bytes of path.
  std::string folder = dir.Path();
  for (int i = 0; i < 6; i++) {
    folder += "/" + std::string(40, static_cast<char>('a' + i));
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
  }
  std::string path = folder + "/dev.db";
  ASSERT_GT(path.size(), 240u);
  IPCSqlite sql;
  ASSERT_EQ(0, sql.Open(path.c_str()));
  ASSERT_EQ(0, sql.Close());
  EXPECT_EQ("15", RawDb(path).One("PRAGMA user_version"));

  std::string logPath = dir.Path() + "/open.log";
  ASSERT_EQ(0, QZWLogSetFile(logPath.c_str()));
  IPCSqlite missing;
  EXPECT_EQ(-1, missing.Open((dir.Path() + "/no/such/folder/dev.db").c_str()));
  QZWLogClose();
  QZWLogReset();
  std::string log = kit::ReadFile(logPath);
  EXPECT_NE(std::string::npos, log.find("can't open database: ")) << log;
  EXPECT_NE(std::string::npos, log.find(dir.Path() + "/no/such/folder")) << log;
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(0, missing.Close());
  EXPECT_EQ(-1, missing.Open(nullptr));
}

TEST(IPCSqliteSchemaTest, CloseIsRefusedWhileAStatementIsOpen) {
  dbkit::OpenDb db;
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db.sql.Handle(), "SELECT 1", -1, &st, nullptr));
  EXPECT_EQ(-1, db.sql.Close());
  EXPECT_TRUE(db.sql.IsOpen());
  sqlite3_finalize(st);
}

TEST(IPCSqliteSchemaTest, ExecWithReaderBindsValues) {
  dbkit::OpenDb db;
  ASSERT_EQ(0, db.sql.AddSystemUserAccount("robert'); DROP TABLE IPCDEVICE; --"));
  struct Words {
    void* w0;
    void* w1;
    void* w2;
  };
  int32_t count = 0;
  auto reader = [](void* ctx, const IPCSqliteRow& row) -> int32_t {
    Words* w = static_cast<Words*>(ctx);
    *static_cast<int32_t*>(w->w2) = atoi(row.Get("COUNT(*)"));
    return 0;
  };
  ASSERT_EQ(0, db.sql.ExecWithReader(nullptr, nullptr, "SELECT COUNT(*) FROM SYSTEMUSERACCOUNT WHERE SystemUsername = ?1",
                                     reader, &count, {IPCSqliteArg::Text("robert'); DROP TABLE IPCDEVICE; --")}));
  EXPECT_EQ(1, count);
  RawDb raw(db.path);
  EXPECT_TRUE(raw.HasTable("IPCDEVICE"));
  EXPECT_EQ(-1, db.sql.ExecWithReader(nullptr, nullptr, "SELECT * FROM NoSuchTable", reader, &count));
}

}  // namespace
