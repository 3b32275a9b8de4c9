// Replies of the device through the comm core on the built-in device
// schema, read back by the device request object's parsers: each row a
// reply fixture and what the parser makes of it. Also what the core itself
// takes from the login replies: the session token and the login-fail data.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>

#include "engine/comm/comm_request_url.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"
#include "tests/engine/requests/ipc_request_kit.h"

namespace {

using ipckit::kDirect;

// Queues the request, answers it with reply, and returns its id (0 on failure).
int Answered(ipckit::Objects* o, int id, const char* reply) {
  EXPECT_GT(id, 0);
  // Without a request there is nothing to answer. The 0 handed back names no request, and the
  // caller's own checks go on from there.
  if (id <= 0) return 0;
  EXPECT_EQ(5, ipckit::Answer(o->device->GetComm(), id, reply));
  return id;
}

// One login reply and what must be read from it. A secLeft of -7 is the value the test puts in
// beforehand, so in a row it means that the parser left the field alone.
struct ChallengeCase {
  const char* name;
  const char* reply;
  const char* group;
  int encryptType;
  const char* key;
  const char* nonce;
  int secLeft;
  int dataCode;
};

// Of the types "1", "3" and "2" the highest is taken, not the first or the last; without a list
// the type is 1. The locked account yields its 120 seconds and no key. The last row's nonce of 70
// characters comes back empty, while the key beside it is still read and the parser still returns
// 0.
const ChallengeCase kChallenges[] = {
    {"challenge with three types", "{\"error_code\":-40401,\"data\":{\"code\":-40401,\"encrypt_type\":[\"1\",\"3\",\"2\"],"
     "\"key\":\"MIIB+jA/N\",\"nonce\":\"5f2a\",\"sec_left\":0}}",
     "", 3, "MIIB+jA/N", "5f2a", 0, -40401},
    {"challenge without a type list", "{\"error_code\":-40401,\"data\":{\"code\":-40401,\"key\":\"K\",\"nonce\":\"n\"}}",
     "", 1, "K", "n", -7, -40401},
    {"locked account", "{\"error_code\":-40404,\"data\":{\"code\":-40404,\"sec_left\":120,\"time\":5,\"max_time\":5}}",
     "", 1, "", "", 120, -40404},
    {"session granted", "{\"error_code\":0,\"stok\":\"c0ffee\",\"user_group\":\"root\"}", "root", 1, "", "", -7, 0},
    {"a nonce longer than its field is not taken, not cut",
     "{\"error_code\":-40401,\"data\":{\"code\":-40401,\"key\":\"K\",\"nonce\":"
     "\"0123456789012345678901234567890123456789012345678901234567890123456789\"}}",
     "", 1, "K", "", -7, -40401},
};

class DeviceLoginChallenge : public ::testing::TestWithParam<ChallengeCase> {};

// The parser returns 0 for a challenge, a lock and a granted session alike. A caller has to tell
// them apart by the data code, not by the return value.
TEST_P(DeviceLoginChallenge, ParsedRecordAndDataCode) {
  const ChallengeCase& c = GetParam();
  ipckit::Objects o(false, false);
  int id = Answered(&o, o.device->LoginRequestNonce(&o.replies.q, kDirect), c.reply);
  char group[QZW_LOGIN_GROUP_SIZE] = "";
  char key[QZW_LOGIN_KEY_SIZE] = "";
  char nonce[QZW_LOGIN_NONCE_SIZE] = "";
  // Starts at -1 although rows without a type list expect 1, which proves that the parser writes
  // the default itself. For secLeft it is the other way round: a missing value leaves the -7.
  int type = -1;
  int secLeft = -7;
  // The data code is read first: each reply value is read once.
  EXPECT_EQ(c.dataCode, o.device->GetDataCode(id));
  EXPECT_EQ(0, o.device->OnLoginRequestNonce(id, group, &type, key, nonce, &secLeft));
  EXPECT_STREQ(c.group, group);
  EXPECT_EQ(c.encryptType, type);
  EXPECT_STREQ(c.key, key);
  EXPECT_STREQ(c.nonce, nonce);
  EXPECT_EQ(c.secLeft, secLeft);
}

INSTANTIATE_TEST_SUITE_P(Replies, DeviceLoginChallenge, ::testing::ValuesIn(kChallenges), ipckit::CaseName());

// Follows one login reply through three places: the comm keeps the token, the caller's queue gets
// the result under the login's id, and the next request's URL is built from the token.
TEST(DeviceLoginReply, TheSessionTokenIsTakenAndNamesLaterRequests) {
  ipckit::Objects o(false, false);
  QZWCOMMUNICATION* e = o.device->GetComm();
  int id = Answered(&o, o.device->Login("admin", "pw", 1, &o.replies.q, kDirect),
                    "{\"error_code\":0,\"stok\":\"c0ffee\",\"user_group\":\"root\"}");
  char token[QZWCOMM_TOKEN_SIZE];
  e->GetToken(token);
  EXPECT_STREQ("c0ffee", token);
  EXPECT_EQ(1, o.device->IsLoggedIn());
  RecordQueueHeader m;
  // ASSERT, because m is filled by Take and its fields mean nothing if no reply was posted.
  ASSERT_TRUE(o.replies.Take(&m));
  EXPECT_EQ(id, m.iID);
  EXPECT_EQ(0, m.iParam1);
  // The next request goes to the session's path.
  int next = o.device->GetUserId(&o.replies.q, kDirect);
  // The request is queued but not sent. Its entry is looked up by id, and the URL is built
  // directly from it into the comm's url field.
  CommMethod* method = commtest::FindMethod(e, next);
  ASSERT_NE(nullptr, method);
  ASSERT_EQ(0, BuildRequestUrl(method, e));
  EXPECT_STREQ("/stok=c0ffee/ds", e->url);
}

// The session token is the reply's "stok" or, when there is none, the
// "stok" member of the reply group "null": both shapes name the later path.
TEST(DeviceLoginReply, TheTokenOfEitherReplyShapeNamesLaterRequests) {
  struct Case {
    const char* reply;
    const char* path;
  } cases[] = {
      {"{\"error_code\":0,\"stok\":\"c0ffee\"}", "/stok=c0ffee/ds"},
      {"{\"error_code\":0,\"null\":{\"stok\":\"beef42\"}}", "/stok=beef42/ds"},
  };
  for (const Case& c : cases) {
    // New objects for each shape, so the token of the first reply cannot make the second one pass.
    ipckit::Objects o(false, false);
    QZWCOMMUNICATION* e = o.device->GetComm();
    Answered(&o, o.device->Login("admin", "pw", 1, &o.replies.q, kDirect), c.reply);
    EXPECT_EQ(1, o.device->IsLoggedIn()) << c.path;
    // GetUserId serves here as an ordinary later request; its reply is not needed, just the path
    // it would go to.
    CommMethod* method = commtest::FindMethod(e, o.device->GetUserId(&o.replies.q, kDirect));
    ASSERT_NE(nullptr, method);
    ASSERT_EQ(0, BuildRequestUrl(method, e));
    EXPECT_STREQ(c.path, e->url);
  }
}

// The outer error, -2500, and the code in the data, -40401, differ on purpose: what the object
// reports must be the inner one.
TEST(DeviceLoginReply, ARefusedLoginKeepsTheDevicesReason) {
  ipckit::Objects o(false, false);
  int id = Answered(&o, o.device->Login("admin", "wrong", 1, &o.replies.q, kDirect),
                    "{\"error_code\":-2500,\"data\":{\"code\":-40401,\"time\":2,\"max_time\":5}}");
  EXPECT_EQ(0, o.device->IsLoggedIn());
  EXPECT_EQ(-40401, o.device->GetDataCode(id));
  int code = 0, time = 0, maxTime = 0;
  // The comm keeps its own record of the failure, which is why it still gives -40401 after
  // GetDataCode has read the reply's value. Here 2 attempts of 5 are recorded.
  o.device->GetComm()->GetLoginFailInfo(&code, &time, &maxTime);
  EXPECT_EQ(-40401, code);
  EXPECT_EQ(2, time);
  EXPECT_EQ(5, maxTime);
}

// One reply and the text its parser's outcome must give. Return value and outputs are joined into
// one string so that parsers with different records fit in one table.
struct ReaderCase {
  const char* name;
  // Queues a request to get an id that the reply can be filed under. It need not be the parser's
  // own request: the Wi-Fi connect result is read after ScanWifi, the bound account after Unbind
  // and the root password after GetEncryptInfo.
  std::function<int(QZWCOMMHLIPC*, RecordQueue*)> send;
  const char* reply;
  // The outputs are preset within these functions, mostly to values the reply does not hold, so
  // the text shows whether a field was written.
  std::function<std::string(QZWCOMMHLIPC*, int)> read;  // what the parser gave, as text
  const char* expected;
};

// Return value first, then the field: a parser that returns 0 and reads 12 gives "0:12".
std::string Num(int r, int v) { return std::to_string(r) + ":" + std::to_string(v); }

const ReaderCase kReaders[] = {
    {"factory password still set",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetIPCPasswordStatus(q, kDirect); },
     "{\"error_code\":0,\"data\":{\"code\":-40405}}",
     [](QZWCOMMHLIPC* d, int id) {
       int s = 7;
       int r = d->OnGetIPCPasswordStatus(id, &s);
       return Num(r, s);
     },
     "0:-40405"},
    {"password status without data",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetIPCPasswordStatus(q, kDirect); }, "{\"error_code\":0}",
     [](QZWCOMMHLIPC* d, int id) {
       // A reply without data counts as status 0 and not as a failure: the 7 must be overwritten.
       int s = 7;
       int r = d->OnGetIPCPasswordStatus(id, &s);
       return Num(r, s);
     },
     "0:0"},
    {"encrypt info with a password type",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetEncryptInfo(q, kDirect); },
     "{\"error_code\":0,\"user_management\":{\"encrypt_type\":[\"1\",\"2\"],\"key\":\"PUB\",\"nonce\":\"N1\","
     "\"passwdType\":\"md5\"}}",
     [](QZWCOMMHLIPC* d, int id) {
       int t = 0;
       char key[QZW_LOGIN_KEY_SIZE] = "", nonce[QZW_LOGIN_NONCE_SIZE] = "";
       // Becomes 1 when the reply carries a password type, as here with "md5", and is 0 in the
       // next row, where the key is absent. The type read is 2, the higher of the two offered.
       uint8_t flag = 0;
       int r = d->OnGetEncryptInfo(id, &t, key, nonce, &flag);
       return Num(r, t) + " " + key + " " + nonce + " " + std::to_string(flag);
     },
     "0:2 PUB N1 1"},
    {"encrypt info of an older device",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetEncryptInfo(q, kDirect); },
     "{\"error_code\":0,\"user_management\":{\"key\":\"PUB\"}}",
     [](QZWCOMMHLIPC* d, int id) {
       // Without a type list the result is 1, though t starts at 0. A missing nonce leaves an
       // empty text, and the call still returns 0.
       int t = 0;
       char key[QZW_LOGIN_KEY_SIZE] = "", nonce[QZW_LOGIN_NONCE_SIZE] = "";
       uint8_t flag = 0;
       int r = d->OnGetEncryptInfo(id, &t, key, nonce, &flag);
       return Num(r, t) + " " + key + " [" + nonce + "] " + std::to_string(flag);
     },
     "0:1 PUB [] 0"},
    {"access point password status", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetApPwdStatus(q, kDirect); },
     "{\"error_code\":0,\"wlan\":{\"pwd_status\":\"1\"}}",
     [](QZWCOMMHLIPC* d, int id) {
       int s = 7;
       int r = d->OnGetApPwdStatus(id, &s);
       return Num(r, s);
     },
     "0:1"},
    {"user id", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetUserId(q, kDirect); },
     "{\"error_code\":0,\"system\":{\"user_id\":\"12\"}}",
     [](QZWCOMMHLIPC* d, int id) {
       int u = -1;
       int r = d->OnGetUserId(id, &u);
       return Num(r, u);
     },
     "0:12"},
    {"wifi connect result", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->ScanWifi(q, kDirect); },
     "{\"error_code\":0,\"onboarding\":{\"connect_time\":\"20\",\"support_ap\":\"1\",\"mac\":\"00-11-22-33-44-55\"}}",
     [](QZWCOMMHLIPC* d, int id) {
       WifiConnectResult w = {-1, -1, -1};
       int r = d->OnSendWifiInfo(id, &w);
       char text[64];
       // The address is packed into one integer with its first byte highest. 00-11-22-33-44-55
       // prints as 1122334455, because %llx drops leading zeros. The cast gives the variadic call
       // the type that format needs.
       snprintf(text, sizeof(text), "%d:%d %d %llx", r, w.connectTime, w.supportAp, (unsigned long long)w.mac);
       return std::string(text);
     },
     "0:20 1 1122334455"},
    {"bound account", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->Unbind(q, kDirect); },
     "{\"error_code\":0,\"cloud_config\":{\"bind\":{\"username\":\"me%40example.org\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       // The name arrives percent-encoded, and the parser hands it out decoded: "%40" becomes "@".
       char user[QZW_BIND_USER_SIZE] = "";
       int r = d->OnGetBindUsername(id, user);
       return std::to_string(r) + ":" + user;
     },
     "0:me@example.org"},
    {"no bound account", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->Unbind(q, kDirect); },
     "{\"error_code\":0,\"cloud_config\":{}}",
     [](QZWCOMMHLIPC* d, int id) {
       // Unlike the password status, a missing name is a failure: -1 is returned and the caller's
       // buffer keeps its text.
       char user[QZW_BIND_USER_SIZE] = "kept";
       int r = d->OnGetBindUsername(id, user);
       return std::to_string(r) + ":" + user;
     },
     "-1:kept"},
    {"firmware check state", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetCheckFwVer(q, kDirect); },
     "{\"error_code\":0,\"cloud_status\":{\"check_fw_ver\":{\"action_status\":\"2\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       int s = 7;
       int r = d->OnGetCheckFwVer(id, &s);
       return Num(r, s);
     },
     "0:2"},
    {"firmware check state missing", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetCheckFwVer(q, kDirect); },
     "{\"error_code\":0,\"cloud_status\":{}}",
     [](QZWCOMMHLIPC* d, int id) {
       int s = 7;
       int r = d->OnGetCheckFwVer(id, &s);
       // Just the sign of the return value is put into the text, so the row does not pin which
       // negative code the parser uses. The 7 shows that the state was not touched.
       return std::string(r < 0 ? "refused:" : "read:") + std::to_string(s);
     },
     "refused:7"},
    {"download wait time", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->DownloadFirmware(q, kDirect); },
     "{\"error_code\":0,\"cloud_config\":{\"wait_time\":\"90\"}}",
     [](QZWCOMMHLIPC* d, int id) {
       int w = -1;
       int r = d->OnDownloadFirmware(id, &w);
       return Num(r, w);
     },
     "0:90"},
    {"download wait time under its misspelt key", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->DownloadFirmware(q, kDirect); },
     "{\"error_code\":0,\"cloud_config\":{\"wati_time\":\"120\"}}",
     [](QZWCOMMHLIPC* d, int id) {
       // The parser falls back to the key "wati_time" when "wait_time" is absent. Dropping that
       // second lookup would turn this row into the refusal of the next one.
       int w = -1;
       int r = d->OnDownloadFirmware(id, &w);
       return Num(r, w);
     },
     "0:120"},
    {"download without a wait time", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->DownloadFirmware(q, kDirect); },
     "{\"error_code\":0,\"cloud_config\":{}}",
     [](QZWCOMMHLIPC* d, int id) {
       int w = -1;
       int r = d->OnDownloadFirmware(id, &w);
       return std::string(r < 0 ? "refused:" : "read:") + std::to_string(w);
     },
     "refused:-1"},
    {"cloud device status", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetCloudDeviceStatus(q, kDirect); },
     "{\"error_code\":0,\"cloud_config\":{\"device_status\":{\"bind_status\":\"1\",\"login_status\":\"1\","
     "\"account_status\":\"0\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZWCloudDeviceStatus_s s = {-1, -1, -1};
       int r = d->OnGetCloudDeviceStatus(id, &s);
       return Num(r, s.bindStatus) + " " + std::to_string(s.loginStatus) + " " + std::to_string(s.accountStatus);
     },
     "0:1 1 0"},
    {"cloud device status without the account", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       return d->GetCloudDeviceStatus(q, kDirect);
     },
     "{\"error_code\":0,\"cloud_config\":{\"device_status\":{\"bind_status\":\"0\",\"login_status\":\"2\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       // The account field is missing here. The parser fails, but the two fields before it are
       // already written, so the record is partly filled after a refusal: 0 2 -1.
       QZWCloudDeviceStatus_s s = {-1, -1, -1};
       int r = d->OnGetCloudDeviceStatus(id, &s);
       return std::string(r < 0 ? "refused:" : "read:") + std::to_string(s.bindStatus) + " " +
              std::to_string(s.loginStatus) + " " + std::to_string(s.accountStatus);
     },
     "refused:0 2 -1"},
    {"cloud client info", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetCloudClientInfo(q, kDirect); },
     "{\"error_code\":0,\"cloud_status\":{\"client_info\":{\"disconnect_reason\":\"0\",\"connect_status\":\"1\","
     "\"fw_download_status\":\"2\",\"reconnect_time\":\"30\",\"fw_download_progress\":\"55\","
     "\"fw_verify_status\":\"0\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       // The six replies' values are printed in the order the reply lists them and are not all
       // alike, so most mix-ups between fields would change the text.
       QZWCloudClientInfo_s c = {-1, -1, -1, -1, -1, -1};
       int r = d->OnGetCloudClientInfo(id, &c);
       char text[96];
       snprintf(text, sizeof(text), "%d:%d %d %d %d %d %d", r, c.disconnectReason, c.connectStatus,
                c.fwDownloadStatus, c.reconnectTime, c.fwDownloadProgress, c.fwVerifyStatus);
       return std::string(text);
     },
     "0:0 1 2 30 55 0"},
    {"root password", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetEncryptInfo(q, kDirect); },
     "{\"error_code\":0,\"user_management\":{\"root\":{\"passwd\":\"r00t-pw\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       // The password sits one level deeper than the key and nonce of the encrypt info, in the
       // group "root" of the same module.
       char pw[QZW_ROOT_PASSWORD_SIZE] = "";
       int r = d->OnGetRootPassword(id, pw);
       return std::to_string(r) + ":" + pw;
     },
     "0:r00t-pw"},
};

class DeviceReaders : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(DeviceReaders, ReplyToRecord) {
  const ReaderCase& c = GetParam();
  ipckit::Objects o(false, false);
  // If sending or answering fails, the reader still runs, with whatever id came back; the failed
  // expectation in Answered marks the cause.
  int id = Answered(&o, c.send(o.device.get(), &o.replies.q), c.reply);
  EXPECT_EQ(c.expected, c.read(o.device.get(), id));
}

INSTANTIATE_TEST_SUITE_P(Replies, DeviceReaders, ::testing::ValuesIn(kReaders), ipckit::CaseName());

// Builds a scan reply in which the values of a row follow from its index, so that a reader's
// result can be checked by arithmetic. Row 63 is net63 with a last address byte of 3F and a signal
// of -103. The address has one byte for the index, so it stays unique for up to 256 networks.
std::string ScanReply(int networks) {
  std::string text = "{\"error_code\":0,\"onboarding\":{\"ap_list\":[";
  for (int i = 0; i < networks; ++i) {
    char row[160];
    snprintf(row, sizeof(row),
             "%s{\"ssid\":\"net%d\",\"bssid\":\"00-00-00-00-00-%02X\",\"auth\":\"4\",\"encryption\":\"3\",\"rssi\":\"-%d\"}",
             i > 0 ? "," : "", i, i, 40 + i);
    text += row;
  }
  return text + "]}}";
}

// Covers fewer networks than there is room for, more than that, and none. With 80 networks and
// room for 64 the count must be 64, which is the number stored and not the number found.
TEST(DeviceScanReader, AScanIsCutToTheCallersRoom) {
  struct Case {
    int networks, capacity, count;
  } cases[] = {{3, 64, 3}, {80, 64, 64}, {0, 64, 0}};
  for (const Case& c : cases) {
    ipckit::Objects o(false, false);
    std::string reply = ScanReply(c.networks);
    int id = Answered(&o, o.device->ScanWifi(&o.replies.q, kDirect), reply.c_str());
    // One entry more than the capacity the parser is told of. It is zeroed like the rest, so a
    // write past the caller's room shows up in it and does not damage other memory.
    std::vector<QZWOnboardWifiInfo> list(c.capacity + 1);
    memset(list.data(), 0, list.size() * sizeof(QZWOnboardWifiInfo));
    int count = -1;
    EXPECT_EQ(0, o.device->OnScanWifi(id, c.capacity, &count, list.data())) << c.networks;
    EXPECT_EQ(c.count, count) << c.networks;
    // An empty scan has no last entry, and count - 1 would index before the list.
    if (c.count > 0) {
      const QZWOnboardWifiInfo& last = list[c.count - 1];
      EXPECT_EQ("net" + std::to_string(c.count - 1), std::string(last.ssid));
      // The address is compared as a number: 00-00-00-00-00-3F reads as 63, the index of the row.
      EXPECT_EQ(c.count - 1, last.bssid);
      EXPECT_EQ(4, last.auth);
      EXPECT_EQ(3, last.encryption);
      EXPECT_EQ(-(40 + c.count - 1), last.rssi);
    }
    EXPECT_EQ('\0', list[c.capacity].ssid[0]);  // nothing past the room
  }
  ipckit::Objects o(false, false);
  int count = 0;
  EXPECT_EQ(-1, o.device->OnScanWifi(1, 64, nullptr, nullptr));
  EXPECT_EQ(-1, o.device->OnScanWifi(1, 64, &count, nullptr));
}

// WEP takes 10 or 26 characters here. Of the two 26-character keys the one with lower-case hex
// digits is refused with -12, and a length of 12 gives -11. For WPA2, 63 characters pass and 64
// give -10; "short" gives -9 for WPA. Kind 9 is not checked and passes even with an empty
// password.
TEST(DeviceConnectPassword, ByEncryptionKind) {
  struct Case {
    int kind;
    std::string password;
    int result;
    // Whether a text for the user is expected as well. The WPA and WPA2 refusals write one; the
    // WEP refusals give their code alone.
    bool message;
  } cases[] = {
      {QZW_CONNECT_KIND_WEP, "0123456789", 0, false},
      {QZW_CONNECT_KIND_WEP, "0123456789abcdef0123456789", -12, false},
      {QZW_CONNECT_KIND_WEP, "0123456789ABCDEF0123456789", 0, false},
      {QZW_CONNECT_KIND_WEP, "0123456789AB", -11, false},
      {QZW_CONNECT_KIND_WPA2, std::string(63, 'p'), 0, false},
      {QZW_CONNECT_KIND_WPA2, std::string(64, 'p'), -10, true},
      {QZW_CONNECT_KIND_WPA, "short", -9, true},
      {9, "", 0, false},
  };
  ipckit::Objects o(false, false);
  for (const Case& c : cases) {
    QZWOnboardWifiInfo w;
    memset(&w, 0, sizeof(w));
    w.encryption = c.kind;
    // The 64-character row works only if the field holds at least 65 bytes. In a smaller one
    // snprintf would cut the password to a length that passes.
    snprintf(w.password, sizeof(w.password), "%s", c.password.c_str());
    char message[512] = "";
    EXPECT_EQ(c.result, o.device->CheckConnectPassword(&w, message)) << c.kind << " " << c.password;
    // A part of the message is looked for, so its wording can change around it. The buffer starts
    // empty, so a case without a message finds nothing.
    EXPECT_EQ(c.message, strstr(message, "Wi-Fi password") != nullptr) << message;
  }
  EXPECT_EQ(-1, o.device->CheckConnectPassword(nullptr, nullptr));
}

}  // namespace

namespace {

// The queued forward that carries the request innerId.
CommMethod* ForwardOf(QZWCOMMUNICATION* e, int innerId) {
  // The first block of the queue is part of the comm object and further ones hang from pNext, so
  // the walk starts at its address. Of each block just the first iUsed slots are looked at.
  for (MethodQueueBlock* b = &e->methodQueue; b != nullptr; b = b->pNext) {
    for (int i = 0; i < b->iUsed; ++i) {
      CommMethod* m = &b->methods[i];
      // A slot whose id is not positive is passed over. The inner request is compared by its own
      // id, the one the sender was given, while the entry returned has the id that the device's
      // reply must be filed under.
      if (m->iCommID > 0 && m->innerMethod != nullptr && m->innerMethod->iCommID == innerId) return m;
    }
  }
  return nullptr;
}

TEST(DeviceForwardReply, ALongForwardedAnswerIsReadWhole) {
  // The padding stands before the wanted value, so an answer cut anywhere within it would lose
  // dev_name. The three lengths run from a few bytes to about 20 KB.
  for (size_t pad : {10u, 1500u, 20000u}) {
    ipckit::Objects o(false, false);
    QZWCOMMUNICATION* e = o.device->GetComm();
    int id = o.device->SendDeviceRequest(QZWCOMM_METHOD_GET, "sys", 5000, "system", &o.replies.q, -1,
                                         DeviceRouteOf(DEVICE_ROUTE_DIRECT, 2, 1));
    // The sender knows just the inner id, but the device answers the forward, so its entry has to
    // be found first.
    CommMethod* outer = ForwardOf(e, id);
    ASSERT_NE(nullptr, outer);
    std::string inner = "{\"error_code\":0,\"pad\":\"" + std::string(pad, 'x') +
                        "\",\"system\":{\"sys\":{\"dev_name\":\"Gate%202\"}}}";
    std::string reply = "{\"error_code\":0,\"content\":\"";
    // The inner answer travels as a JSON string inside the outer one, so its quotes are escaped.
    // It holds no backslashes or control characters, so nothing else needs escaping.
    for (char ch : inner) reply += ch == '"' ? std::string("\\\"") : std::string(1, ch);
    reply += "\"}";
    EXPECT_EQ(5, ipckit::Answer(e, outer->iCommID, reply.c_str())) << pad;
    RecordQueueHeader m;
    ASSERT_TRUE(o.replies.Take(&m)) << pad;
    // The outer request was answered, but the result is posted under the inner id. The forward
    // stays hidden from the caller.
    EXPECT_EQ(id, m.iID);
    EXPECT_EQ(0, m.iParam1);
    std::string name;
    EXPECT_EQ(0, e->GetGroupValueStringAt(&name, -1, "dev_name", "sys", id, nullptr)) << pad;
    // The name is decoded after the unwrapping: "Gate%202" is read as "Gate 2".
    EXPECT_EQ("Gate 2", name);
  }
}

}  // namespace
