// orvex-test-label: tsan
// Adding devices end to end through the started app context, with its real
// threads, against the stand-in device: the add's connect is a real login,
// the device goes into the list and dev.db with its password sealed, and a
// restarted engine on the same data folder loads it, opens the password and
// logs in again. A device added by its address takes its identity (its id
// from its MAC, model and name) from its basic information, one given an id
// keeps it, and one whose identity cannot be read is not added. A recorder
// keeps its channels. Every failure (unreachable, wrong password, already
// listed, the list full, a direct-list device of a kind that list cannot
// hold, a dev.db write refused) leaves nothing of the device in the list or
// in dev.db, also after a restart. The password change and its login again.
#include <gtest/gtest.h>
#include "engine/context/ipc_device_list_context.h"

#include <netinet/in.h>
#include <sqlite3.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_device.h"
#include "engine/device/ipc_device.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/peers/device_peer.h"
#include "vms-libs/util/password_encoder.h"

namespace {

const char kCamPassword[] = "Cam-pass-1";
const char kNvrPassword[] = "Nvr-pass-1";
// The id is the MAC's hex digits read as one number: 02-0A-0B-00-00-01 becomes 0x020A0B000001. An
// add that sends no id is expected to end up under this value, so it has to stay in step with the
// MAC in camera.json.
const int64_t kCamId = 0x020A0B000001;
const int64_t kNvrId = 0x020A0B000100;
// A second camera: camera.json with its own MAC and a name.
const int64_t kCam2Id = 0x020A0B0000B2;
const char kCam2Mac[] = "02-0A-0B-00-00-B2";
const int32_t kRecorderChannels = 4;

class DeviceAddEndToEnd : public taskkit::StartedEngine {
 protected:
  void SetUp() override {
    StartedEngine::SetUp();
    peer.AddDevice("cam", "camera.json");
    peer.AddDevice("nvr", "recorder.json");
    // The second camera is made from the first one's text, so the two differ only in MAC and name.
    // Both replacements are asserted: if camera.json changed its wording, the cameras would share
    // a MAC and the tests with two ids would fail for a confusing reason.
    std::string second = ReadText(peer.FixturePath("camera.json"));
    ASSERT_TRUE(Replace(&second, "02-0A-0B-00-00-01", kCam2Mac));
    // The name goes in right after the opening brace with a trailing comma, so the members already
    // there follow it and the JSON stays well formed.
    ASSERT_TRUE(Replace(&second, "\"identity\": {", "\"identity\": {\"device_name\": \"Back door\","));
    ASSERT_TRUE(peer.WriteFixture("camera-2.json", second));
    peer.AddDevice("cam2", "camera-2.json");
    ASSERT_TRUE(peer.Start()) << peer.Error();
  }
  // A file that cannot be opened gives an empty text, which SetUp then notices because Replace
  // finds nothing in it.
  static std::string ReadText(const std::string& path) {
    std::string text;
    FILE* f = fopen(path.c_str(), "rb");
    char buf[4096];
    size_t n = 0;
    while (f != nullptr && (n = fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
    if (f != nullptr) fclose(f);
    return text;
  }
  // Changes the first occurrence only. When the text is not found it returns false and leaves the
  // string as it was.
  static bool Replace(std::string* text, const std::string& from, const std::string& to) {
    const size_t at = text->find(from);
    if (at == std::string::npos) return false;
    text->replace(at, from.size(), to);
    return true;
  }
  // The add task's result: code, text and the listed id.
  struct AddResult {
    int32_t code;
    std::string text;
    int64_t id;
  };
  AddResult AddByAddress(const std::string& device, const char* password) {
    uint32_t id = 0;
    // A refused request is only an EXPECT here, because a function that returns a value cannot use
    // ASSERT.
    EXPECT_EQ(IPC_OK, ctx->DevReqAddDeviceByAddress(&id, IPC_LIST_LOCAL, "127.0.0.1", peer.Port(device), "admin",
                                                    password, 0, 0, 0));
    QZMESSAGE m = OneResult(id, 60000);
    // The last value is the listed id only when the add succeeded. When the device refused, the
    // same field carries the device's own code, so callers check the code first.
    return AddResult{m.iParam0, TextOf(m), m.llParam};
  }
  // Counts requests, not occurrences: a body that holds the text twice counts once. The peer's
  // record keeps growing through the test and across engine restarts, so a caller interested in
  // one step compares with a count taken before it.
  size_t Asked(const std::string& device, const char* what) {
    size_t n = 0;
    for (const kit::DeviceRequestSeen& r : peer.RequestsOf(device)) n += taskkit::Has(r.body, what) ? 1 : 0;
    return n;
  }
  int32_t ListedCount() {
    IPCDeviceListContext* list = ctx->GetDeviceListContext();
    // A lock that fails gives -1, which no expected count equals, so the list is not read unlocked
    // and the check still fails.
    if (list->Lock() != 0) return -1;
    const int32_t n = list->GetDeviceList()->Count();
    list->Unlock();
    return n;
  }
  void TearDown() override {
    // The order matters. The real clock comes back first in case a test left it manual, the
    // records go while the context they are bound to still exists, and the peer stops last so that
    // the engine's threads have a device to talk to until they are gone.
    PlatClockSetManual(0);
    for (IPCDEVICE* d : records) IPCDEVICE::Release(d);
    records.clear();
    StartedEngine::TearDown();
    peer.Stop();
  }
  // The record an add task prepares from what the user typed: bound to the
  // engine and pointed at the address, in no list yet.
  IPCDEVICE* Prepared(int port, int64_t id, int32_t kind, const char* password, int32_t listType = IPC_LIST_LOCAL) {
    // The pointer returned is borrowed: the reference belongs to the records vector and is given
    // back in Restart or TearDown, so a test must not release it. An id of -1 means that none was
    // given, which makes the add read the identity from the device.
    IPCDEVICE* d = new IPCDEVICE();
    DeviceConnectInfo info;
    // Fields not set below must be zero, since the structure is a plain local and would otherwise
    // hold whatever was on the stack.
    memset(&info, 0, sizeof(info));
    info.httpPort = port;
    info.kindCode = kind;
    snprintf(info.ip, sizeof(info.ip), "127.0.0.1");
    snprintf(info.username, sizeof(info.username), "admin");
    snprintf(info.password, sizeof(info.password), "%s", password);
    IPCDeviceId key{id, listType, -1};
    EXPECT_EQ(0, ctx->GetDeviceListContext()->BindNewDevice(d, &info, &key));
    // An online value of -1 marks a record that is in no list. The failure tests look for this
    // same value afterwards to see that the add put the record back as it was.
    d->SetListOnline(-1, listType);
    records.push_back(d);
    return d;
  }
  IPCDEVICE* PreparedRecorder() {
    // Kind 1 is what dev.db later gives back as IPC_KIND_RECORDER; the cameras are prepared with
    // kind 0.
    IPCDEVICE* d = Prepared(peer.Port("nvr"), kNvrId, 1, kNvrPassword);
    // What the add task read from the recorder: its channels.
    d->GetOwnModuleSpec()->max_channels = kRecorderChannels;
    // The channel count has to be set before this call, which takes no argument and so has only
    // the record to size the list from. With 4 channels the loop below may use indexes 0 to 3, and
    // it uses what Get returns without a null check.
    d->ResizeChannelList();
    for (int32_t i = 0; i < kRecorderChannels; i++) {
      char name[32];
      snprintf(name, sizeof(name), "Channel %d camera", i + 1);
      d->GetChannelList()->Get(i)->SetName(name);
    }
    return d;
  }
  // Lets go of the records, then restarts the engine on the same folder.
  void Restart() {
    // Pointers from Prepared or from an earlier lookup belong to the old engine and must not be
    // used after this. That is why tests look the device up again by its key once they have
    // restarted.
    for (IPCDEVICE* d : records) IPCDEVICE::Release(d);
    records.clear();
    RestartOnSameFolder();
  }
  bool Listed(int64_t id, int32_t listType) {
    IPCDEVICE* d = nullptr;
    const IPCDeviceId key{id, listType, -1};
    if (ctx->HoldListedDevice(&key, &d) != IPC_OK) return false;
    // A successful lookup adds a reference, which is given back at once because only the answer is
    // wanted.
    IPCDEVICE::Release(d);
    return true;
  }
  // dev.db read on a connection of the test's own.
  int64_t DbCount(const std::string& sql) {
    sqlite3* db = nullptr;
    // The count starts at -1 and stays there if the file cannot be opened or the query fails. A
    // check that expects 0 rows therefore fails on an unreadable dev.db instead of passing by
    // accident.
    int64_t n = -1;
    // Read-only, so a check can neither create the file nor change what the engine stored.
    if (sqlite3_open_v2((tmp.Path() + "/dev.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
      // SQLite accepts a null statement and a null connection in these two calls, so the failure
      // paths need no branches of their own.
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
  }
  // Adds up the rows of the device record, its capabilities and its channels, so one comparison
  // with 0 covers all three tables. If none of them can be read the sum is -3.
  int64_t RowsOf(int64_t id) {
    const std::string where = " WHERE DeviceID = " + std::to_string(id);
    return DbCount("SELECT count(*) FROM IPCDEVICE" + where) + DbCount("SELECT count(*) FROM IPCDeviceCapability" + where) +
           DbCount("SELECT count(*) FROM IPCChannelInfo" + where);
  }
  bool DbExec(const std::string& sql) {
    sqlite3* db = nullptr;
    // Opened for writing, unlike DbCount. The statement runs only if the open worked, and the
    // connection is closed in both cases.
    bool ok = sqlite3_open((tmp.Path() + "/dev.db").c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
  }
  size_t Logins(const std::string& device) {
    size_t n = 0;
    // The quotes are part of the text looked for, so a longer word that merely contains login does
    // not count. One complete login is two such requests.
    for (const kit::DeviceRequestSeen& r : peer.RequestsOf(device)) n += taskkit::Has(r.body, "\"login\"") ? 1 : 0;
    return n;
  }
  // Asks the engine for the text it would show for a code, so the tests compare against its own
  // wording and need no copy of each message.
  std::string EngineText(int32_t code, int32_t sub, int32_t ok, int32_t failed, int32_t late) {
    char text[512] = {};
    ctx->SetResultMessage(text, code, sub, ok, failed, late, 0);
    return text;
  }

  kit::DevicePeer peer;
  std::vector<IPCDEVICE*> records;
};

TEST_F(DeviceAddEndToEnd, ACameraIsLoggedInToListedStoredAndLoadedAgainAfterARestart) {
  IPCDEVICE* cam = Prepared(peer.Port("cam"), kCamId, 0, kCamPassword);
  // Starts at a value the add should not leave behind, so the later comparison with 0 proves that
  // it was written.
  uint32_t sub = 7;
  int64_t id = 0;
  char text[512] = {};
  ASSERT_EQ(IPC_OK, ctx->HandleAddDevice(&sub, &id, cam, IPC_LIST_LOCAL, 0, text));
  EXPECT_STREQ("Add device successfully.", text);
  EXPECT_EQ(kCamId, id);
  EXPECT_EQ(0u, sub);
  EXPECT_EQ(2u, Logins("cam"));  // the challenge, then the login
  EXPECT_TRUE(Listed(kCamId, IPC_LIST_LOCAL));
  EXPECT_EQ(1, DbCount("SELECT count(*) FROM IPCDEVICE WHERE DeviceID = " + std::to_string(kCamId)));
  // The percent signs match the password anywhere in the column. A count of 0 means something only
  // together with the line above, which shows that the row is there.
  EXPECT_EQ(0, DbCount(std::string("SELECT count(*) FROM IPCDEVICE WHERE Password LIKE '%") + kCamPassword + "%'"));

  Restart();
  IPCDEVICE* loaded = nullptr;
  const IPCDeviceId key{kCamId, IPC_LIST_LOCAL, -1};
  ASSERT_EQ(IPC_OK, ctx->HoldListedDevice(&key, &loaded));
  IPCDeviceListContext* list = ctx->GetDeviceListContext();
  ASSERT_EQ(0, list->Lock());
  // Copied into a string while the list is locked, because the getter hands out the record's own
  // memory and the engine's threads may change it once the lock is gone.
  const std::string password = loaded->GetPassword();
  list->Unlock();
  // Compared inside EXPECT_TRUE, so a failure prints the message and not the two passwords.
  EXPECT_TRUE(password == kCamPassword) << "the stored password did not open";
  int32_t code = -1;
  EXPECT_EQ(IPC_OK, ctx->ConnectDevice(&code, loaded, IPC_LIST_LOCAL, text));
  // The peer went on counting through the restart: two login requests from the add and two from
  // this connect make 4.
  EXPECT_EQ(4u, Logins("cam"));
  IPCDEVICE::Release(loaded);
}

TEST_F(DeviceAddEndToEnd, AnAddByAddressThroughItsTaskIsLoadedAndLoggedInToAfterARestart) {
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqAddDeviceByAddress(&id, IPC_LIST_LOCAL, "127.0.0.1", peer.Port("cam"), "admin",
                                                  kCamPassword, 0, 0, 0));
  QZMESSAGE m = OneResult(id, 60000);
  ASSERT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ("Add device successfully.", TextOf(m));
  // The id is taken from the task's result, so the lookups below also prove that the reported id
  // is the one listed and stored.
  const IPCDeviceId key{m.llParam, IPC_LIST_LOCAL, -1};
  EXPECT_TRUE(Listed(key.llDeviceId, IPC_LIST_LOCAL));
  // Still one login of two requests, although this add also had to read the basic information:
  // both use the same session.
  EXPECT_EQ(2u, Logins("cam"));
  Restart();
  IPCDEVICE* loaded = nullptr;
  ASSERT_EQ(IPC_OK, ctx->HoldListedDevice(&key, &loaded));
  char text[512] = {};
  int32_t code = -1;
  EXPECT_EQ(IPC_OK, ctx->ConnectDevice(&code, loaded, IPC_LIST_LOCAL, text)) << text;
  EXPECT_EQ(4u, Logins("cam"));
  IPCDEVICE::Release(loaded);
}

// The settings load of a camera just added: its combined get goes out
// whatever the camera's capabilities are yet, and the status string says
// what the answer filled.
TEST_F(DeviceAddEndToEnd, TheSettingsLoadOfACameraJustAddedAsksTheCamera) {
  const AddResult added = AddByAddress("cam", kCamPassword);
  ASSERT_EQ(IPC_OK, added.code) << added.text;
  const IPCDeviceId key{added.id, IPC_LIST_LOCAL, -1};
  // The number of requests so far is also the index of the next one. If 5 had been seen, the
  // load's first request is seen[5]; the ASSERT_GT further down makes sure that element exists
  // before it is read.
  const size_t before = peer.RequestsOf("cam").size();
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqLoadSettings(&id, &key));
  QZMESSAGE m = OneResult(id, 60000);
  EXPECT_EQ(IPC_OK, m.iParam0);
  std::vector<kit::DeviceRequestSeen> seen = peer.RequestsOf("cam");
  ASSERT_GT(seen.size(), before) << "the load sent nothing";
  EXPECT_TRUE(taskkit::Has(seen[before].body, "\"method\":\"get\""));
  const std::string status(m.acText);
  // The length is asserted before any character is read. A '0' in first place stands for an
  // answered combined get, and a string of 63 '1' characters would mean that the answer filled
  // nothing.
  ASSERT_EQ(63u, status.size());
  EXPECT_EQ('0', status[0]) << "the combined get was answered: " << status;
  EXPECT_NE(std::string(63, '1'), status);
}

TEST_F(DeviceAddEndToEnd, TwoCamerasAddedByAddressAreListedUnderTheIdsOfTheirMacs) {
  const AddResult first = AddByAddress("cam", kCamPassword);
  ASSERT_EQ(IPC_OK, first.code) << first.text;
  const AddResult second = AddByAddress("cam2", kCamPassword);
  ASSERT_EQ(IPC_OK, second.code) << second.text;
  EXPECT_EQ("Add device successfully.", second.text);
  EXPECT_EQ(kCamId, first.id);
  EXPECT_EQ(kCam2Id, second.id);
  // One question is enough for an add: the MAC, the model and the name come from the same answer.
  EXPECT_EQ(1u, Asked("cam2", "basic_info"));
  // The same camera again is the one listed already.
  const AddResult again = AddByAddress("cam", kCamPassword);
  EXPECT_EQ(IPC_ERR_DEVICE_EXISTS, again.code) << again.text;
  // The first pass checks the list as the adds left it, then restarts; the second runs the same
  // checks on the list loaded from dev.db.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "added" : "after a restart");
    EXPECT_EQ(2, ListedCount());
    // An id of -1 is what a record carries before its identity is read, so a device listed under
    // it would have skipped that step.
    EXPECT_FALSE(Listed(-1, IPC_LIST_ALL));
    const struct {
      int64_t id;
      const char* mac;
      const char* alias;
    } cases[] = {{kCamId, "02-0A-0B-00-00-01", ""}, {kCam2Id, kCam2Mac, "Back door"}};
    for (const auto& c : cases) {
      EXPECT_EQ(1, DbCount("SELECT count(*) FROM IPCDEVICE WHERE DeviceID = " + std::to_string(c.id))) << c.mac;
      IPCDEVICE* listed = nullptr;
      const IPCDeviceId key{c.id, IPC_LIST_LOCAL, -1};
      ASSERT_EQ(IPC_OK, ctx->HoldListedDevice(&key, &listed)) << c.mac;
      IPCDeviceListContext* list = ctx->GetDeviceListContext();
      // The checks made under the lock are EXPECTs on purpose: a failing ASSERT would leave the
      // test at once with the list still locked.
      ASSERT_EQ(0, list->Lock());
      EXPECT_STREQ(c.mac, listed->GetMac());
      EXPECT_STREQ("C-220", listed->GetDevModel()) << c.mac;
      EXPECT_STREQ(c.alias, listed->GetAlias()) << c.mac;
      EXPECT_EQ(IPC_KIND_CAMERA, listed->GetDeviceType()) << c.mac;
      list->Unlock();
      IPCDEVICE::Release(listed);
    }
    if (pass == 0) Restart();
  }
}

TEST_F(DeviceAddEndToEnd, AnAddWithAGivenIdKeepsIt) {
  const int64_t given = 0x0E0000000042;
  const IPCDeviceId id{given, IPC_LIST_LOCAL, -1};
  uint32_t request = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqAddDevice(&request, "127.0.0.1", peer.Port("cam"), "admin", kCamPassword, &id, 0, 0,
                                         0, 0));
  QZMESSAGE m = OneResult(request, 60000);
  ASSERT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ(given, m.llParam);
  EXPECT_TRUE(Listed(given, IPC_LIST_LOCAL));
  // Nothing may be listed under the id that the camera's own MAC would have given.
  EXPECT_FALSE(Listed(kCamId, IPC_LIST_ALL));
  EXPECT_EQ(1, DbCount("SELECT count(*) FROM IPCDEVICE WHERE DeviceID = " + std::to_string(given)));
  // With an id given there is nothing to ask, so the MAC checked below cannot have come from the
  // device.
  EXPECT_EQ(0u, Asked("cam", "basic_info"));
  IPCDEVICE* listed = nullptr;
  ASSERT_EQ(IPC_OK, ctx->HoldListedDevice(&id, &listed));
  IPCDeviceListContext* list = ctx->GetDeviceListContext();
  ASSERT_EQ(0, list->Lock());
  // The MAC is written from the id, two hex digits at a time: 0x0E0000000042 becomes
  // 0E-00-00-00-00-42.
  EXPECT_STREQ("0E-00-00-00-00-42", listed->GetMac());
  list->Unlock();
  IPCDEVICE::Release(listed);
}

TEST_F(DeviceAddEndToEnd, ADeviceWhoseIdentityCannotBeReadIsNotAdded) {
  const struct {
    const char* what;
    const char* fault;
    // The device's own code when it refused the question, and 0 when it did answer but without a
    // usable MAC.
    int32_t wantSub;
  } cases[] = {
      {"refused", R"([{"device": "cam", "kind": "code", "code": -40209, "match": "basic_info", "times": 0}])", -40209},
      {"bad MAC", R"([{"device": "cam", "kind": "reply", "match": "basic_info", "times": 0, "reply":
          {"error_code": 0, "device_info": {"basic_info": {"mac": "02-0A-0B-00-00", "device_model": "C-220"}}}}])", 0},
      {"bad digit", R"([{"device": "cam", "kind": "reply", "match": "basic_info", "times": 0, "reply":
          {"error_code": 0, "device_info": {"basic_info": {"mac": "02-0A-0B-00-00-0X"}}}}])", 0},
      {"no MAC", R"([{"device": "cam", "kind": "reply", "match": "basic_info", "times": 0, "reply":
          {"error_code": 0, "device_info": {"basic_info": {"device_model": "C-220"}}}}])", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(peer.SetFaults(c.fault));
    // Taken anew in each case because the peer's count runs on; the add has to raise it by exactly
    // one, so a bad answer is not asked for again.
    const size_t asked = Asked("cam", "basic_info");
    IPCDEVICE* cam = Prepared(peer.Port("cam"), -1, 0, kCamPassword);
    uint32_t sub = 7;
    char text[512] = {};
    EXPECT_EQ(IPCAPPCONTEXT::kAddNoIdentity, ctx->HandleAddDevice(&sub, nullptr, cam, IPC_LIST_LOCAL, 0, text));
    EXPECT_EQ(c.wantSub, (int32_t)sub);
    EXPECT_STREQ("Failed to add device.", text);
    EXPECT_EQ(asked + 1, Asked("cam", "basic_info"));
    EXPECT_EQ(-1, cam->GetListOnline(IPC_LIST_LOCAL));
    EXPECT_EQ(0, ListedCount());
    EXPECT_EQ(0, DbCount("SELECT count(*) FROM IPCDEVICE"));
  }
  // Through the add task: its code and the add's failure text.
  const AddResult task = AddByAddress("cam", kCamPassword);
  // The fault of the last case is still in force, so the task meets an answer without a MAC.
  EXPECT_EQ(IPCAPPCONTEXT::kAddNoIdentity, task.code);
  EXPECT_EQ("Failed to add device.", task.text);
  EXPECT_EQ(0, ListedCount());
  Restart();
  EXPECT_EQ(0, ListedCount());
}

TEST_F(DeviceAddEndToEnd, ADeviceThatDoesNotAnswerForItsIdentityIsTimedOutOnTheEnginesClock) {
  IPCDEVICE* cam = Prepared(peer.Port("cam"), -1, 0, kCamPassword);
  ASSERT_TRUE(peer.SetFaults(R"([{"device": "cam", "kind": "no_answer", "match": "basic_info", "times": 0}])"));
  // From here the engine's time stands still until RunClockUntil moves it, so the add cannot time
  // out before the device has received the question.
  PlatClockSetManual(1);
  uint32_t sub = 7;
  char text[512] = {};
  // The value 1 means that the add has not returned yet. It is atomic because the adding thread
  // writes it while this thread polls it.
  std::atomic<int32_t> result{1};
  // HandleAddDevice blocks until its time limit, so it needs a thread of its own while this one
  // moves the clock.
  std::thread add([&] { result = ctx->HandleAddDevice(&sub, nullptr, cam, IPC_LIST_LOCAL, 0, text); });
  // Once the device holds the question, the engine's clock moves past its limits.
  EXPECT_TRUE(kit::Eventually([&] { return Asked("cam", "basic_info") > 0; }, 10000));
  taskkit::RunClockUntil([&] { return result != 1; }, 40);
  // The sub code and the text are plain variables written by the other thread, so they may be read
  // only after the join.
  add.join();
  PlatClockSetManual(0);
  EXPECT_EQ(IPCAPPCONTEXT::kAddNoIdentity, result.load());
  EXPECT_EQ(0, (int32_t)sub);
  EXPECT_STREQ("Failed to add device.", text);
  EXPECT_EQ(0, ListedCount());
  EXPECT_EQ(0, DbCount("SELECT count(*) FROM IPCDEVICE"));
}

TEST_F(DeviceAddEndToEnd, ARecorderKeepsItsChannelsInTheListAndInDevDb) {
  IPCDEVICE* nvr = PreparedRecorder();
  int64_t id = 0;
  char text[512] = {};
  ASSERT_EQ(IPC_OK, ctx->HandleAddDevice(nullptr, &id, nvr, IPC_LIST_LOCAL, 0, text)) << text;
  IPCDeviceListContext* list = ctx->GetDeviceListContext();
  IPCDEVICE* listed = nullptr;
  const IPCDeviceId key{kNvrId, IPC_LIST_LOCAL, -1};
  ASSERT_EQ(IPC_OK, ctx->HoldListedDevice(&key, &listed));
  ASSERT_EQ(0, list->Lock());
  EXPECT_EQ(kRecorderChannels, listed->GetChannelList()->Count());
  // Its capabilities read, the listed record's channels are stored.
  listed->SetDataLoaded(1);
  // Called with the list still locked; the rows it writes are counted below, and the restart loads
  // them.
  EXPECT_EQ(0, list->SaveChannels());
  list->Unlock();
  IPCDEVICE::Release(listed);
  EXPECT_EQ(kRecorderChannels,
            DbCount("SELECT count(*) FROM IPCChannelInfo WHERE DeviceID = " + std::to_string(kNvrId)));
  Restart();
  IPCDEVICE* loaded = nullptr;
  ASSERT_EQ(IPC_OK, ctx->HoldListedDevice(&key, &loaded));
  // Fetched again because the restart replaced the context, and the earlier pointer belonged to
  // the old one.
  list = ctx->GetDeviceListContext();
  ASSERT_EQ(0, list->Lock());
  EXPECT_EQ(IPC_KIND_RECORDER, loaded->GetDeviceType());
  EXPECT_EQ(kRecorderChannels, loaded->GetChannelList()->Count());
  // Indexes start at 0 and the names at 1, so index 2 holds the name ending in 3 that
  // PreparedRecorder gave it.
  const IPCChannel* third = loaded->GetChannelList()->Get(2);
  EXPECT_STREQ("Channel 3 camera", third != nullptr ? third->GetName() : "");
  list->Unlock();
  IPCDEVICE::Release(loaded);
}

TEST_F(DeviceAddEndToEnd, AFailedAddLeavesNothingInTheListOrInDevDb) {
  // One device listed already, for the repeated add.
  ASSERT_EQ(IPC_OK, ctx->HandleAddDevice(nullptr, nullptr, PreparedRecorder(), IPC_LIST_LOCAL, 0, nullptr));
  const int closed = taskkit::ClosedLoopbackPort();
  struct Case {
    const char* what;
    int port;
    int64_t id;
    const char* password;
    int32_t listType;
    int32_t multiSensor, subType;
    int32_t want;
    int32_t wantSub;
  } cases[] = {
      {"unreachable", closed, kCamId, kCamPassword, IPC_LIST_LOCAL, 0, 0, IPC_ERR_NETWORK, 0},
      {"wrong password", 0, kCamId, "Not-the-one", IPC_LIST_LOCAL, 0, 0, IPC_ERR_SERVER, -40401},
      {"already listed", 0, kNvrId, kNvrPassword, IPC_LIST_LOCAL, 0, 0, IPC_ERR_DEVICE_EXISTS, 0},
      {"multi-sensor, direct", 0, kCamId, kCamPassword, IPC_LIST_DIRECT, 1, 0, IPCAPPCONTEXT::kAddMultiSensorDirect, 0},
      {"sub-type 3, direct", 0, kCamId, kCamPassword, IPC_LIST_DIRECT, 0, 3, IPCAPPCONTEXT::kAddSubTypeDirect, 0},
  };
  for (const Case& c : cases) {
    IPCDEVICE* d = Prepared(c.port != 0 ? c.port : peer.Port(c.id == kNvrId ? "nvr" : "cam"), c.id, 0, c.password,
                            c.listType);
    d->GetOwnModuleSpec()->multi_sensor = c.multiSensor;
    if (c.subType != 0) d->SetSubType(c.subType);
    uint32_t sub = 0;
    char text[512] = {};
    EXPECT_EQ(c.want, ctx->HandleAddDevice(&sub, nullptr, d, c.listType, 0, text)) << c.what;
    EXPECT_EQ(c.wantSub, (int32_t)sub) << c.what;
    // The two codes for the direct list have no text of their own: the user sees the general
    // failure text, while the other codes are shown with theirs.
    const int32_t shown = c.want == IPCAPPCONTEXT::kAddMultiSensorDirect || c.want == IPCAPPCONTEXT::kAddSubTypeDirect
                              ? IPC_ERR
                              : c.want;
    EXPECT_EQ(EngineText(shown, c.wantSub, 180, 181, 182), text) << c.what;
    EXPECT_STRNE("Add device successfully.", text) << c.what;
    // This holds for the repeated add too, because the refused record is a separate object from
    // the one already listed.
    EXPECT_EQ(-1, d->GetListOnline(c.listType)) << c.what;
    // The recorder was added on purpose before the loop, so only the rows that use the camera's id
    // can expect an empty list and an empty dev.db.
    if (c.id == kCamId) {
      EXPECT_FALSE(Listed(kCamId, c.listType)) << c.what;
      EXPECT_EQ(0, RowsOf(kCamId)) << c.what;
    }
  }
  EXPECT_EQ("Failed to add device.", EngineText(IPC_ERR, 0, 180, 181, 182));
  Restart();
  EXPECT_FALSE(Listed(kCamId, IPC_LIST_ALL));
  EXPECT_TRUE(Listed(kNvrId, IPC_LIST_LOCAL));
}

TEST_F(DeviceAddEndToEnd, ADeviceWhoseDevDbWriteIsRefusedIsTakenOutAgain) {
  // dev.db refuses the camera's row: the list's save, one transaction,
  // fails whole.
  ASSERT_TRUE(DbExec("CREATE TRIGGER refuse_cam BEFORE INSERT ON IPCDEVICE WHEN NEW.DeviceID = " +
                     std::to_string(kCamId) + " BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
  // The trigger refuses this one id and nothing else, and the peer sets no fault, so the login
  // works and the failure comes from the save alone.
  IPCDEVICE* cam = Prepared(peer.Port("cam"), kCamId, 0, kCamPassword);
  char text[512] = {};
  EXPECT_NE(IPC_OK, ctx->HandleAddDevice(nullptr, nullptr, cam, IPC_LIST_LOCAL, 0, text));
  EXPECT_EQ("Failed to add device.", std::string(text));
  EXPECT_FALSE(Listed(kCamId, IPC_LIST_LOCAL));
  EXPECT_EQ(-1, cam->GetListOnline(IPC_LIST_LOCAL));
  EXPECT_EQ(0, RowsOf(kCamId));
  Restart();
  EXPECT_FALSE(Listed(kCamId, IPC_LIST_ALL));
}

TEST_F(DeviceAddEndToEnd, TheListHoldsAtMost304Devices) {
  IPCDeviceListContext* list = ctx->GetDeviceListContext();
  ASSERT_EQ(0, list->Lock());
  // Fills the list directly, without a login for each entry. The ids run up from 0x0E0000000000,
  // so none equals the camera's and the refusal cannot be mistaken for a device already listed.
  // These records are not put in the records vector, so the fixture does not release them.
  for (int64_t i = 0; i < IPC_LIST_DEVICE_LIMIT; i++) {
    IPCDEVICE* d = new IPCDEVICE();
    d->SetDeviceID(0x0E0000000000 + i);
    d->SetListOnline(0, IPC_LIST_LOCAL);
    EXPECT_EQ(0, list->GetDeviceList()->Append(d));
  }
  list->Unlock();
  IPCDEVICE* cam = Prepared(peer.Port("cam"), kCamId, 0, kCamPassword);
  char text[512] = {};
  EXPECT_EQ(IPC_ERR_DEVICE_LIMIT, ctx->HandleAddDevice(nullptr, nullptr, cam, IPC_LIST_LOCAL, 0, text));
  EXPECT_STREQ("The number of devices has reached the upper limit.", text);
  EXPECT_FALSE(Listed(kCamId, IPC_LIST_LOCAL));
  EXPECT_EQ(-1, cam->GetListOnline(IPC_LIST_LOCAL));
}

TEST_F(DeviceAddEndToEnd, APasswordChangeIsStoredOnceTheDeviceTookItAndLogsInAgain) {
  IPCDEVICE* cam = Prepared(peer.Port("cam"), kCamId, 0, kCamPassword);
  ASSERT_EQ(IPC_OK, ctx->HandleAddDevice(nullptr, nullptr, cam, IPC_LIST_LOCAL, 0, nullptr));
  IPCDEVICE* listed = nullptr;
  const IPCDeviceId key{kCamId, IPC_LIST_LOCAL, -1};
  ASSERT_EQ(IPC_OK, ctx->HoldListedDevice(&key, &listed));
  char oldKeyed[64] = {}, newKeyed[64] = {};
  EncodePasswordText(kCamPassword, oldKeyed);
  EncodePasswordText("New-pass-2", newKeyed);
  // The key is kept outside the device record, so it is set before encrypting and cleared at the
  // end to keep it from reaching later tests.
  ASSERT_EQ(0, IPCUtils::SetDevicePublicKey(0, peer.PublicKeyBase64("cam").c_str()));
  char cipher[IPC_DEVICE_CIPHER_BYTES] = {};
  // 10 is the length of the new password without its terminating zero.
  ASSERT_GT(IPCUtils::RsaEncryptWithDeviceKey("New-pass-2", 10, cipher), 0);

  // Beside a cipher text the clear new password is never sent.
  int32_t sub = 0;
  // The clear password stands where its keyed form belongs, beside a cipher text. The engine has
  // to refuse this itself with IPC_ERR, before anything goes to the device.
  EXPECT_EQ(IPC_ERR, ctx->DoChangeUserInfo(&sub, listed, &key, "admin", "New-pass-2", oldKeyed, "New-pass-2", nullptr,
                                           nullptr, "Q2lwaGVy", "", 2, 0, ""));
  for (const kit::DeviceRequestSeen& r : peer.RequestsOf("cam"))
    EXPECT_FALSE(taskkit::Has(r.body, "change_user_info")) << "the change went out";

  // Counted after the add, which has logged in already, so the two extra requests below belong to
  // the new password alone.
  const size_t before = Logins("cam");
  // The new password goes in three forms: clear, keyed and encrypted. The clear one is what the
  // record holds afterwards, and the loop below shows that it appeared in no request.
  ASSERT_EQ(IPC_OK, ctx->DoChangeUserInfo(&sub, listed, &key, "admin", "New-pass-2", oldKeyed, newKeyed, nullptr,
                                          nullptr, cipher, "", 1, 0, ""));
  EXPECT_EQ(0, sub);
  EXPECT_EQ(before + 2, Logins("cam"));  // logged in again with the new password
  IPCDeviceListContext* list = ctx->GetDeviceListContext();
  ASSERT_EQ(0, list->Lock());
  EXPECT_TRUE(std::string(listed->GetPassword()) == "New-pass-2");
  EXPECT_EQ(1, listed->GetListOnline(IPC_LIST_LOCAL));
  list->Unlock();
  for (const kit::DeviceRequestSeen& r : peer.RequestsOf("cam")) EXPECT_FALSE(taskkit::Has(r.body, "New-pass-2"));

  // The old password no longer works: the device refuses, nothing changes.
  EXPECT_EQ(IPC_ERR_SERVER, ctx->DoChangeUserInfo(&sub, listed, &key, "admin", "Third-3", oldKeyed, "x", nullptr,
                                                  nullptr, cipher, "", 1, 0, ""));
  ASSERT_EQ(0, list->Lock());
  // The refused change must leave the earlier one standing, since the record takes a new password
  // only after the device has accepted it.
  EXPECT_TRUE(std::string(listed->GetPassword()) == "New-pass-2");
  list->Unlock();
  IPCDEVICE::Release(listed);
  IPCUtils::SetDevicePublicKey(0, nullptr);
}

TEST_F(DeviceAddEndToEnd, ADeviceThatDoesNotAnswerIsTimedOutOnTheEnginesClockAndNotAdded) {
  IPCDEVICE* cam = Prepared(peer.Port("cam"), kCamId, 0, kCamPassword);
  // Without a match text the fault covers the login as well, so the add gets no answer from its
  // first request on.
  ASSERT_TRUE(peer.SetFaults(R"([{"device": "cam", "kind": "no_answer", "times": 0}])"));
  PlatClockSetManual(1);
  char text[512] = {};
  std::atomic<int32_t> result{1};
  std::thread add([&] { result = ctx->HandleAddDevice(nullptr, nullptr, cam, IPC_LIST_LOCAL, 0, text); });
  // Once the device holds the login, the engine's clock moves past its limits.
  EXPECT_TRUE(kit::Eventually([&] { return !peer.RequestsOf("cam").empty(); }, 10000));
  taskkit::RunClockUntil([&] { return result != 1; }, 40);
  add.join();
  PlatClockSetManual(0);
  // Silence during the login is reported as a timeout, while silence during the identity question
  // in the earlier test gives kAddNoIdentity.
  EXPECT_EQ(IPC_ERR_TIMEOUT, result.load());
  EXPECT_EQ(EngineText(IPC_ERR_TIMEOUT, 0, 180, 181, 182), text);
  EXPECT_FALSE(Listed(kCamId, IPC_LIST_LOCAL));
  EXPECT_EQ(0, RowsOf(kCamId));
}

TEST_F(DeviceAddEndToEnd, AFirmwareCheckIsTheDevicesAnswer) {
  ASSERT_EQ(IPC_OK, ctx->HandleAddDevice(nullptr, nullptr, Prepared(peer.Port("cam"), kCamId, 0, kCamPassword),
                                         IPC_LIST_LOCAL, 0, nullptr));
  IPCDEVICE* listed = nullptr;
  const IPCDeviceId key{kCamId, IPC_LIST_LOCAL, -1};
  ASSERT_EQ(IPC_OK, ctx->HoldListedDevice(&key, &listed));
  int32_t sub = 7;
  EXPECT_EQ(IPC_OK, ctx->DoCheckFwVersion(&sub, listed, &key));
  EXPECT_EQ(0, sub);
  size_t checks = 0;
  for (const kit::DeviceRequestSeen& r : peer.RequestsOf("cam")) checks += taskkit::Has(r.body, "check_fw_version");
  EXPECT_EQ(1u, checks);
  // Set only after the good answer, so the same listed device shows both outcomes: first 0, then
  // the device's code passed on in sub with IPC_ERR_SERVER as the result.
  ASSERT_TRUE(peer.SetFaults(R"([{"device": "cam", "kind": "code", "code": -40209, "match": "check_fw_version"}])"));
  EXPECT_EQ(IPC_ERR_SERVER, ctx->DoCheckFwVersion(&sub, listed, &key));
  EXPECT_EQ(-40209, sub);
  // A null device is refused with IPC_ERR and not dereferenced.
  EXPECT_EQ(IPC_ERR, ctx->DoCheckFwVersion(&sub, nullptr, &key));
  IPCDEVICE::Release(listed);
}

}  // namespace
