// The login, user, onboarding, binding, share and channel-name builders of
// the device request object: each row a builder's arguments and the body
// the device would receive (or the refusal, with nothing queued).
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"
#include "tests/engine/requests/ipc_request_kit.h"
#include "tests/kit/log_capture.h"
#include "vms-libs/util/qzwlog.h"

namespace {

using ipckit::kDirect;

using Build = std::function<int(QZWCOMMHLIPC*, RecordQueue*, DeviceRoute)>;

// Checks request bodies of the device object without any device: a row's lambda calls one builder,
// and the test takes what was queued on the engine and compares it with the text expected. A null
// body stands for a refusal, which must give a negative id and leave the queue empty. The tests
// after the table cover what a body cannot show, namely which user and password the engine keeps,
// which requests travel through the cloud and under which device id, and what the field check
// writes to the log. The cloud tests need objects created with a cloud, and set the device ids
// before building.
struct BuilderCase {
  const char* name;
  Build build;
  const char* body;  // null: refused, nothing queued
};

// Fills a complete network so that a row varies only what it tests. Addresses are numbers with the
// first part in the highest byte, so 0xC6336401 is 198.51.100.1. The bssid works the same way over
// six bytes: 0x0a0b0c0d0e0f is sent as 0A-0B-0C-0D-0E-0F.
QZWOnboardWifiInfo Network(uint32_t ip, uint32_t gateway, uint32_t netmask) {
  QZWOnboardWifiInfo w;
  memset(&w, 0, sizeof(w));
  strcpy(w.ssid, "home");
  strcpy(w.password, "wifi-key-1");
  w.bssid = 0x0a0b0c0d0e0fLL;
  w.ipaddr = ip;
  w.gateway = gateway;
  w.netmask = netmask;
  w.auth = 4;
  w.encryption = 3;
  return w;
}

// The id is copied without a length check, so it has to be shorter than the entry's shareId field.
QZWShareEntry_s Share(const char* id, int seq) {
  QZWShareEntry_s e;
  memset(&e, 0, sizeof(e));
  strcpy(e.shareId, id);
  e.seq = seq;
  return e;
}

const BuilderCase kBuilders[] = {
    {"login", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->Login("admin", "s3cret", 2, q, r); },
     "{\"method\":\"do\",\"login\":{\"username\":\"admin\",\"encrypt_type\":\"2\",\"password\":\"s3cret\"}}"},
    {"login without a password carries the placeholder",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->LoginNoPassword("admin", 1, q, r); },
     "{\"method\":\"do\",\"login\":{\"username\":\"admin\",\"encrypt_type\":\"1\",\"password\":\"pg_sxijkzwb\"}}"},
    {"login with a user name too long is refused",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->Login(std::string(65, 'u').c_str(), "p", 1, q, r); },
     nullptr},
    {"login with a sealed password of 172 characters", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // 172 characters is the longest sealed password accepted, and it must arrive uncut.
       // Together with the next row, one character longer and refused, this fixes the limit from
       // both sides.
       return d->LoginInternal("admin", std::string(172, 'S').c_str(), 2, 0, q, r);
     },
     "{\"method\":\"do\",\"login\":{\"username\":\"admin\",\"encrypt_type\":\"2\",\"password\":\""
     "SSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSS"
     "SSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSS\"}}"},
    {"login with a sealed password longer than a sealed text", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       return d->LoginInternal("admin", std::string(173, 'S').c_str(), 2, 0, q, r);
     },
     nullptr},
    {"login without a user", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->Login(nullptr, "p", 1, q, r); },
     nullptr},
    {"login challenge", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->LoginRequestNonce(q, r); },
     "{\"method\":\"do\",\"login\":{}}"},
    {"change user info defaults", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // Shows what becomes of null arguments: secname falls back to "root", comment to an empty
       // text, while cipher text, nonce and e-mail have their keys left out altogether.
       return d->ChangeUserInfo("admin", "old-pass", "new-pass", nullptr, nullptr, nullptr, nullptr, 1, 0, 0, nullptr, q, r);
     },
     "{\"method\":\"do\",\"user_management\":{\"change_user_info\":{\"username\":\"admin\",\"old_passwd\":\"old-pass\","
     "\"passwd\":\"new-pass\",\"secname\":\"root\",\"comment\":\"\",\"encrypt_type\":\"1\"}}}"},
    {"change user info with cipher text, nonce and e-mail", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // With the optional values given, their keys appear at fixed places between the others. The
       // cipher text is sent in addition to passwd here; SetPassword instead sends one or the
       // other.
       return d->ChangeUserInfo("admin", "o", "n", "sec", "c", "Q2lwaA==", "n0nce", 2, 0, 0, "a@b.c", q, r);
     },
     "{\"method\":\"do\",\"user_management\":{\"change_user_info\":{\"username\":\"admin\",\"old_passwd\":\"o\","
     "\"passwd\":\"n\",\"secname\":\"sec\",\"comment\":\"c\",\"reset_pwd_email\":\"a%40b.c\",\"ciphertext\":"
     "\"Q2lwaA%3d%3d\",\"encrypt_type\":\"2\",\"nonce\":\"n0nce\"}}}"},
    {"change user info without a new password", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // The new password is the one null here that has no default, so the whole request is
       // refused.
       return d->ChangeUserInfo("admin", "o", nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0, 0, nullptr, q, r);
     },
     nullptr},
    {"check user info, md5", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // The fifth argument decides about passwdType: 1 adds "md5", and 0 in the next row leaves
       // the key out. The null before it is the place for a passthrough id, which a direct request
       // does not need.
       return d->CheckUserInfo("admin", "pw", 1, nullptr, 1, q, r);
     },
     "{\"method\":\"do\",\"user_management\":{\"check_user_info\":{\"username\":\"admin\",\"encrypt_type\":\"1\","
     "\"password\":\"pw\",\"passwdType\":\"md5\"}}}"},
    {"check user info, plain", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       return d->CheckUserInfo("admin", "pw", 1, nullptr, 0, q, r);
     },
     "{\"method\":\"do\",\"user_management\":{\"check_user_info\":{\"username\":\"admin\",\"encrypt_type\":\"1\","
     "\"password\":\"pw\"}}}"},
    {"encrypt info", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->GetEncryptInfo(q, r); },
     "{\"method\":\"do\",\"user_management\":{\"get_encrypt_info\":\"null\"}}"},
    {"user id", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->GetUserId(q, r); },
     "{\"method\":\"do\",\"system\":{\"get_user_id\":\"null\"}}"},
    {"access point password status", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->GetApPwdStatus(q, r); },
     "{\"method\":\"do\",\"wlan\":{\"get_ap_pwd_status\":{}}}"},
    {"wifi scan", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->ScanWifi(q, r); },
     "{\"method\":\"do\",\"onboarding\":{\"scan\":{}}}"},
    {"wifi connect without an address names five fields", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // An address of 0 drops all three address keys. Gateway and netmask are set here on
       // purpose, to show that they are not sent on their own.
       QZWOnboardWifiInfo w = Network(0, 0xC6336401u, 0xFFFFFF00u);
       return d->SendWifiInfo(&w, q, r);
     },
     "{\"method\":\"do\",\"onboarding\":{\"connect\":{\"ssid\":\"home\",\"password\":\"wifi-key-1\",\"bssid\":"
     "\"0A-0B-0C-0D-0E-0F\",\"auth\":\"4\",\"encryption\":\"3\"}}}"},
    // The address is only a value in the body (the device would take it on
    // its Wi-Fi), never a destination. The address rules refuse the loopback
    // block, so both are documentation addresses, which are never routed.
    {"wifi connect with a static address", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       QZWOnboardWifiInfo w = Network(0xC6336464u, 0xC6336401u, 0xFFFFFF00u);
       return d->SendWifiInfo(&w, q, r);
     },
     "{\"method\":\"do\",\"onboarding\":{\"connect\":{\"ssid\":\"home\",\"password\":\"wifi-key-1\",\"bssid\":"
     "\"0A-0B-0C-0D-0E-0F\",\"ipaddr\":\"198.51.100.100\",\"gateway\":\"198.51.100.1\",\"netmask\":\"255.255.255.0\","
     "\"auth\":\"4\",\"encryption\":\"3\"}}}"},
    {"wifi connect to a network name too long", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       QZWOnboardWifiInfo w = Network(0, 0, 0);
       // An SSID has 32 bytes at most, so 33 is the shortest name that must be refused.
       memset(w.ssid, 's', 33);
       return d->SendWifiInfo(&w, q, r);
     },
     nullptr},
    {"first password with a cipher text leaves the clear one out", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // Given both forms, the builder sends only the cipher text, and the body has no password
       // key. The clear password is still needed for the length check, as a later row shows.
       return d->SetPassword("admin", "clear-pass", "a@b.c", "Q2lwaA==", q, r);
     },
     "{\"method\":\"do\",\"set_password\":{\"username\":\"admin\",\"ciphertext\":\"Q2lwaA%3d%3d\","
     "\"reset_pwd_email\":\"a%40b.c\"}}"},
    {"first password without a cipher text", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       return d->SetPassword("admin", "clear-pass", "a@b.c", nullptr, q, r);
     },
     "{\"method\":\"do\",\"set_password\":{\"username\":\"admin\",\"password\":\"clear-pass\","
     "\"reset_pwd_email\":\"a%40b.c\"}}"},
    {"first password too short, cipher text or not", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // Five characters are too few even though a valid cipher text is present, so the check on
       // the clear password comes first and does not depend on which form would be sent.
       return d->SetPassword("admin", "12345", "a@b.c", "Q2lwaA==", q, r);
     },
     nullptr},
    {"unbind", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->Unbind(q, r); },
     "{\"method\":\"do\",\"cloud_config\":{\"unbind\":\"null\"}}"},
    {"firmware check", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->CheckFwVersion(q, r); },
     "{\"method\":\"do\",\"cloud_config\":{\"check_fw_version\":\"null\"}}"},
    {"firmware check state", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->GetCheckFwVer(q, r); },
     "{\"method\":\"get\",\"cloud_status\":{\"name\":[\"check_fw_ver\"]}}"},
    {"firmware found", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->GetUpgradeInfo(q, r); },
     "{\"method\":\"get\",\"cloud_config\":{\"name\":[\"upgrade_info\",\"new_firmware\"]}}"},
    {"firmware download", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->DownloadFirmware(q, r); },
     "{\"method\":\"do\",\"cloud_config\":{\"fw_download\":\"null\"}}"},
    {"upgrade from a posted file", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // Only the value 1 selects firmware_local_upgrade. The rows with 0 and 2 both end in
       // firmware_upgrade, so the argument is not treated as a plain true or false.
       return d->StartFirmwareUpgrade(1, q, r);
     },
     "{\"method\":\"do\",\"system\":{\"firmware_local_upgrade\":{\"type\":\"0\"}}}"},
    {"upgrade from the download", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       return d->StartFirmwareUpgrade(0, q, r);
     },
     "{\"method\":\"do\",\"system\":{\"firmware_upgrade\":{\"type\":\"0\"}}}"},
    {"upgrade, any other local value", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       return d->StartFirmwareUpgrade(2, q, r);
     },
     "{\"method\":\"do\",\"system\":{\"firmware_upgrade\":{\"type\":\"0\"}}}"},
    {"cloud bind info", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->GetCloudBindInfo(q, r); },
     "{\"method\":\"get\",\"cloud_config\":{\"name\":[\"bind\"]}}"},
    {"cloud device status", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->GetCloudDeviceStatus(q, r); },
     "{\"method\":\"get\",\"cloud_config\":{\"name\":[\"device_status\"]}}"},
    {"cloud client info", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->GetCloudClientInfo(q, r); },
     "{\"method\":\"get\",\"cloud_status\":{\"name\":[\"client_info\"]}}"},
    {"media encryption on", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->SetMediaEncrypt(1, q, r); },
     "{\"method\":\"set\",\"cet\":{\"media_encrypt\":{\"enabled\":\"on\"}}}"},
    {"media encryption off", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->SetMediaEncrypt(0, q, r); },
     "{\"method\":\"set\",\"cet\":{\"media_encrypt\":{\"enabled\":\"off\"}}}"},
    {"share knock, account shares", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // The entries turn into parallel lists, where position i of each list belongs to entry i.
       // Kind and mandatory flag are given once for the call and repeated per entry, hence two
       // "korvatId" and two "1" for two entries.
       QZWShareEntry_s e[2] = {Share("sa", 3), Share("sb", 9)};
       return d->ShareKnock(e, 2, QZW_SHARE_KIND_ACCOUNT, 1, q, r, nullptr);
     },
     "{\"method\":\"do\",\"device_share\":{\"update_share_info\":{\"share_id\":[\"sa\",\"sb\"],\"seq\":[\"3\",\"9\"],"
     "\"share_type\":[\"korvatId\",\"korvatId\"],\"mandatory\":[\"1\",\"1\"]}}}"},
    {"share knock, unknown kind sends no share type", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // For a kind the builder does not know, here 2, the share_type key is left out, yet the
       // request is still sent.
       QZWShareEntry_s e[1] = {Share("sa", 3)};
       return d->ShareKnock(e, 1, 2, 0, q, r, nullptr);
     },
     "{\"method\":\"do\",\"device_share\":{\"update_share_info\":{\"share_id\":[\"sa\"],\"seq\":[\"3\"],"
     "\"mandatory\":[\"0\"]}}}"},
    {"share knock with no entries", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // A null array is fine with a count of 0. The lists are sent empty, and share_type is among
       // them because the kind 0 is known; compare the row above, where the key is absent.
       return d->ShareKnock(nullptr, 0, 0, 0, q, r, nullptr);
     },
     "{\"method\":\"do\",\"device_share\":{\"update_share_info\":{\"share_id\":[],\"seq\":[],\"share_type\":[],"
     "\"mandatory\":[]}}}"},
    {"recorder channel name", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // The channel number becomes part of the key, chn3_label_info_1, and not a value in the
       // body.
       return d->SetNVRChannelName("Gate", 3, q, r);
     },
     "{\"method\":\"set\",\"OSD\":{\"chn3_label_info_1\":{\"text\":\"Gate\"}}}"},
    {"channel manager name by the route's channel", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute) {
       // Ignores the route handed in and builds its own, for channel 3 with a last argument of 1.
       // That makes the request travel inside a forward, so the null body does not mean a refusal
       // in this row and the test treats it apart.
       return d->SetChmChannelName("Yard", q, DeviceRouteOf(DEVICE_ROUTE_DIRECT, 3, 1));
     },
     nullptr},  // forwarded: see the next row for the body
    {"channel manager name, recorder's own api", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute) {
       // The same channel with 0 as the last argument is sent as it stands, with the channel in
       // the key chn_info_3.
       return d->SetChmChannelName("Yard", q, DeviceRouteOf(DEVICE_ROUTE_DIRECT, 3, 0));
     },
     "{\"method\":\"set\",\"chm\":{\"chn_info_3\":{\"name\":\"Yard\"}}}"},
};

class DeviceBuilders : public ::testing::TestWithParam<BuilderCase> {};

// Builds one row's request on new objects without a cloud, so that whatever is in the queue came
// from this call.
TEST_P(DeviceBuilders, BodyTheDeviceReceives) {
  const BuilderCase& c = GetParam();
  ipckit::Objects o(false, false);
  int id = c.build(o.device.get(), &o.replies.q, kDirect);
  ipckit::Queued q;
  // Taken before any check, because the refusal branch needs the answer as well: there it must be
  // false.
  bool queued = ipckit::TakeQueued(o.device->GetComm(), &q);
  // The row is recognised by its name. Renaming it in the table without changing it here would
  // send it to the refusal branch, where its positive id fails.
  if (strcmp(c.name, "channel manager name by the route's channel") == 0) {
    // Through the recorder the request is carried in a forward.
    ASSERT_GT(id, 0);
    EXPECT_EQ("forward", q.comm);
    return;
  }
  if (c.body == nullptr) {
    EXPECT_LT(id, 0);
    EXPECT_FALSE(queued) << q.body;
    return;
  }
  ASSERT_GT(id, 0);
  ASSERT_TRUE(queued);
  // The id handed to the caller must be the one of the queued request, since the reply is matched
  // to the caller by it.
  EXPECT_EQ(id, q.commId);
  EXPECT_EQ(c.body, q.body);
}

INSTANTIATE_TEST_SUITE_P(Requests, DeviceBuilders, ::testing::ValuesIn(kBuilders), ipckit::CaseName());

// A login with the placeholder changes the engine's user but not its password, which stays "kept".
// A login with a real password replaces both.
TEST(DeviceLoginBuilders, TheEngineKeepsTheUserAndOnlyACheckedPassword) {
  ipckit::Objects o(false, false);
  QZWCOMMUNICATION* e = o.device->GetComm();
  // Set beforehand so that the placeholder login has something it could wrongly overwrite.
  e->SetPassword("kept");
  ASSERT_GT(o.device->LoginNoPassword("admin", 1, &o.replies.q, kDirect), 0);
  char text[QZWCOMM_TEXT_SIZE];
  e->GetUserName(text);
  EXPECT_STREQ("admin", text);
  e->GetPassword(text);
  EXPECT_STREQ("kept", text);
  ASSERT_GT(o.device->Login("operator", "s3cret", 1, &o.replies.q, kDirect), 0);
  e->GetUserName(text);
  EXPECT_STREQ("operator", text);
  e->GetPassword(text);
  EXPECT_STREQ("s3cret", text);
}

// The direct route is passed in, but the request must show up in the cloud's queue, wrapped as a
// passthrough, and not in the device's own.
TEST(DeviceLoginBuilders, TheRootUserGoesByTheCloudWhateverTheRoute) {
  ipckit::Objects o(true, true);
  o.device->SetVmsDeviceId(5);
  ASSERT_GT(o.device->GetUserManagementRoot(&o.replies.q, kDirect), 0);
  ipckit::Queued q;
  EXPECT_FALSE(ipckit::TakeQueued(o.device->GetComm(), &q));
  ASSERT_TRUE(ipckit::TakeQueued(o.cloud.get(), &q));
  EXPECT_EQ("passthrough", q.comm);
  EXPECT_EQ("{\"param\":{\"method\":\"get\",\"user_management\":{\"name\":\"root\"}},\"timeout\":15000}",
            ipckit::Unwrapped(q.body));

  // Without a cloud there is no way to send this request. It fails with the network error at once
  // and does not fall back to the direct route.
  ipckit::Objects alone(false, false);
  EXPECT_EQ(QZWCOMMHLIPC_ERR_NETWORK, alone.device->GetUserManagementRoot(&alone.replies.q, kDirect));
}

// With both ids set, the alternate one decides: the URL ends in devices/6 and not in 5. The
// section changes too, from the cet of the direct request in the table to media_server.
TEST(DeviceMediaEncryptBuilder, ADeviceOfAnAlternateIdIsSetInItsMediaServer) {
  ipckit::Objects o(true, true);
  o.device->SetVmsDeviceId(5);
  o.device->SetAltVmsDeviceId(6);
  ASSERT_GT(o.device->SetMediaEncrypt(1, &o.replies.q, DeviceRouteOf(DEVICE_ROUTE_VIA_CLOUD, -1, 0)), 0);
  ipckit::Queued q;
  ASSERT_TRUE(ipckit::TakeQueued(o.cloud.get(), &q));
  EXPECT_EQ("/api/v1/app/vms/org%201/devices/6", q.url);
  EXPECT_EQ("{\"param\":{\"method\":\"set\",\"media_server\":{\"media_encrypt\":{\"enabled\":\"on\"}}},"
            "\"timeout\":15000}",
            ipckit::Unwrapped(q.body));
}

// Through the cloud one call yields two ids. The returned one is for the caller's request, and the
// one written to the out parameter is the id of the passthrough queued on the cloud; they must
// differ, so one cannot be used for the other.
TEST(DeviceLoginBuilders, CheckUserInfoGivesThePassthroughIdAndTheAlternateDevice) {
  ipckit::Objects o(true, true);
  o.device->SetVmsDeviceId(5);
  o.device->SetAltVmsDeviceId(6);
  int passthrough = -1;
  int id = o.device->CheckUserInfo("admin", "pw", 1, &passthrough, 0, &o.replies.q,
                                   DeviceRouteOf(DEVICE_ROUTE_VIA_CLOUD, -1, 0));
  ASSERT_GT(id, 0);
  ipckit::Queued q;
  ASSERT_TRUE(ipckit::TakeQueued(o.cloud.get(), &q));
  EXPECT_EQ(passthrough, q.commId);
  EXPECT_NE(passthrough, id);
  EXPECT_EQ("/api/v1/app/vms/org%201/devices/6", q.url);
}

}  // namespace

namespace {

// A value within the rule returns 0, while one of 65 characters or a field name without a rule
// gives a negative code. The log may hold the field's name and the two texts passed with it, but
// not the value checked.
TEST(DeviceSanityCheck, ChecksByTheFieldsRuleAndLogsNoValue) {
  // Created before the device object and the checks, so that their log lines are captured.
  kit::LogCapture capture("orvex-ipc-sanity-", QZWLOG_MOD_ENGINE);
  ASSERT_TRUE(capture.Opened());
  ipckit::Objects o(false, false);
  char message[512] = "";
  EXPECT_EQ(0, o.device->SanityCheck("Pass-word-77", "password", "null", "login", message));
  EXPECT_LT(o.device->SanityCheck(std::string(65, 'p').c_str(), "password", "null", "login", message), 0);
  EXPECT_LT(o.device->SanityCheck("Pass-word-77", "no_such_field", nullptr, "login", message), 0);
  std::string log = capture.Text();
  EXPECT_NE(std::string::npos, log.find("password,null,login"));
  EXPECT_EQ(std::string::npos, log.find("Pass-word-77"));
  // A run of five letters is searched for, not all 65, so that a shortened value in the log would
  // be found as well.
  EXPECT_EQ(std::string::npos, log.find("ppppp"));
}

}  // namespace
