// orvex-test-label: tsan
// The app config keys through the engine context with its threads running:
// appconfig.db opened and loaded on a temporary data folder, every key with
// its default, keys of accounts and Wi-Fi networks, the firmware reminder
// on the clock seam, window pruning against the device list, a second
// start finding what the first stored, and keys set from several threads.
#include <gtest/gtest.h>

#include "engine/context/ipc_app_context.h"

#include <string.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/context/ipc_device_list_context.h"
#include "engine/device/ipc_channel.h"
#include "tests/engine/context/nvram_fixture_kit.h"
#include "tests/kit/temp_dir.h"
#include "platform/plat_clock.h"

namespace {

// The context with a device list of the test's own.
class ConfigContext : public IPCAPPCONTEXT {
 public:
  // Stores the pointer only. The test keeps the list and must take it out again before the list is
  // destroyed.
  void UseDeviceList(IPCDeviceListContext* devices) { deviceListContext = devices; }
};

// Each test runs on two databases in its own temporary folder: dev.db, opened through the SQL
// context, and appconfig.db, opened by SetupAppConfig. No device list is attached at first; the
// tests that need one call UseDeviceList.
class AppConfigKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(IPCNVRAM::SetKeyPair("", ""), 0);
    // Must come before SetupAppConfig, which opens appconfig.db in this folder.
    ASSERT_EQ(ctx.SetDataPath(tmp.Path().c_str()), 0);
    ASSERT_EQ(ctx.GetSqlContext()->Open((tmp.Path() + "/dev.db").c_str()), 0);
    ASSERT_EQ(ctx.SetupAppConfig(), 0);
  }
  void TearDown() override {
    // The clock offset is set through a free function and outlives the fixture, so a shifted clock
    // would reach the next test.
    PlatClockSetWallOffsetMs(0);
    // devices is declared after ctx and is therefore destroyed first; without this the context
    // would keep a pointer to a dead list.
    ctx.UseDeviceList(nullptr);
    EXPECT_EQ(ctx.CleanupAppConfig(), 0);
    EXPECT_EQ(ctx.GetSqlContext()->Close(), 0);
  }
  // Reads one column through a connection of its own, past the context, to show what is really on
  // disk. Rows carry the key without its leading slash: "/offline/vipWindow" is found as
  // "offline/vipWindow". The key goes into the SQL text as it is, so it must not contain a quote.
  std::string Raw(const std::string& key, const char* column = "StringValue") {
    dbkit::RawDb raw(tmp.Path() + "/appconfig.db");
    return raw.One(std::string("SELECT ") + column + " FROM QZNVRAM WHERE QZKEY = '" + key + "'");
  }
  // A listed device the rules look at: a camera of the local list whose
  // firmware check offered "2.0" while it runs "1.0".
  IPCDEVICE* AddCamera(int64_t id) {
    IPCDEVICE* d = nvkit::NewDevice(id, 0, IPC_LIST_LOCAL);
    d->SetSwVersion("1.0");
    int32_t flags[3] = {0, 0, 1};
    memcpy(&d->GetSettings()->checkFwVersionResult, flags, sizeof(flags));
    // The offered version is text at byte 2304 of upgradeInfo. The reminder test overwrites the
    // same place to make an offer equal to the running version.
    strcpy(reinterpret_cast<char*>(d->GetSettings()->upgradeInfo) + 2304, "2.0");
    EXPECT_EQ(devices.GetDeviceList()->Append(d), 0);
    return d;
  }

  kit::TempDir tmp{"orvex-ctxcfg-"};
  ConfigContext ctx;
  IPCDeviceListContext devices;
};

// The lambdas widen every getter to int64_t, so 32-bit flags and the 64-bit reminder time fit one
// table. The name is printed on failure, as the lambdas themselves cannot be told apart.
TEST_F(AppConfigKeys, DefaultsOfAFreshFile) {
  struct Case {
    const char* name;
    std::function<int64_t()> get;
    int64_t expected;
  } cases[] = {
      {"ExitMode", [&] { return ctx.GetExitMode(); }, 0},
      {"DecodeMode", [&] { return ctx.GetDecodeMode(); }, 0},
      {"IsCoverRenamed", [&] { return ctx.GetIsCoverRenamed(); }, 0},
      {"DownloadMode", [&] { return ctx.GetDownloadMode(); }, 0},
      {"FirstTrackTipShown", [&] { return ctx.GetFirstTrackTipShown(); }, 0},
      {"AuthenticationCompleted", [&] { return ctx.GetAuthenticationCompleted(42); }, 0},
      {"FishEyeInstallStyle", [&] { return ctx.GetFishEyeInstallStyle(42); }, 2},
      {"FirmwareUpgradeRemindTime", [&] { return ctx.GetFirmwareUpgradeRemindTime(42, 0); }, 0},
      {"IsCruising", [&] { return ctx.GetIsCruising(42, 1); }, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.get(), c.expected) << c.name;
  // Preset to values that are not the defaults, so a getter that returns 0 without writing is
  // caught.
  int32_t enable = 9, threshold = 9, mode = 9;
  EXPECT_EQ(ctx.GetCellularRemind(&enable, &threshold), 0);
  EXPECT_EQ(enable, 0);
  EXPECT_EQ(threshold, 5);
  char group[65] = "x";
  EXPECT_EQ(ctx.GetBigPictureModeAndLastGroup(&mode, group, sizeof(group)), 0);
  EXPECT_EQ(mode, 1);
  EXPECT_STREQ(group, "-1");
}

// These keys have no default: reading one that was never stored returns -1 and must not touch the
// caller's variable. A caller can therefore preset its own fallback, as 77 and "kept" do here.
TEST_F(AppConfigKeys, KeysWithoutDefaultLeaveTheirOutput) {
  int32_t v = 77;
  int64_t w = 77;
  char text[65] = "kept";
  struct Case {
    const char* name;
    std::function<int32_t()> get;
  } cases[] = {
      {"TrayOnClose", [&] { return ctx.GetTrayOnClose(&v); }},
      {"DownloadSuccessRemind", [&] { return ctx.GetDownloadSuccessRemind(&v); }},
      {"DetectDiskResultRemind", [&] { return ctx.GetDetectDiskResultRemind(&v, 42); }},
      {"AddPresetRemind", [&] { return ctx.GetAddPresetRemind(&v, 42); }},
      {"BiometricLogin", [&] { return ctx.GetBiometricLogin(&v, "jo"); }},
      {"ServiceIdFlag", [&] { return ctx.GetServiceIdFlag(&v, "svc-1"); }},
      {"VipWindow", [&] { return ctx.GetVipWindow(&v, IPC_VIP_PREVIEW_KIND); }},
      {"UpgradeRemind", [&] { return ctx.GetUpgradeRemind(&v, 42, 0, "1.0"); }},
      {"ManualAlarmEndTime", [&] { return ctx.GetManualAlarmEndTime(&w, 42, 0); }},
      {"WifiPassword", [&] { return ctx.GetWifiPassword(text, sizeof(text), "0a:1b"); }},
      {"BizToken", [&] { return ctx.GetBizToken(text, sizeof(text)); }},
      {"FindPwdPhoneNum", [&] { return ctx.GetFindPwdPhoneNum(text, sizeof(text)); }},
      {"ExternalDataPath", [&] { return ctx.GetExternalDataPathConfig(text, sizeof(text)); }},
  };
  for (const Case& c : cases) EXPECT_EQ(c.get(), -1) << c.name;
  // The getters share three variables, so one check after the loop is enough to catch a stray
  // write by one of them.
  EXPECT_EQ(v, 77);
  EXPECT_EQ(w, 77);
  EXPECT_STREQ(text, "kept");
}

TEST_F(AppConfigKeys, EveryKeyRoundTrips) {
  int32_t v = 0;
  int64_t w = 0;
  char text[129] = "";
  ASSERT_EQ(ctx.SetExitMode(2), 0);
  EXPECT_EQ(ctx.GetExitMode(), 2);
  ASSERT_EQ(ctx.SetExternalDataPathConfig("/data/saves"), 0);
  EXPECT_EQ(ctx.GetExternalDataPathConfig(text, sizeof(text)), 0);
  EXPECT_STREQ(text, "/data/saves");
  ASSERT_EQ(ctx.SetTrayOnClose(1), 0);
  EXPECT_EQ(ctx.GetTrayOnClose(&v), 0);
  EXPECT_EQ(v, 1);
  ASSERT_EQ(ctx.SetDownloadMode(3), 0);
  EXPECT_EQ(ctx.GetDownloadMode(), 3);
  ASSERT_EQ(ctx.SetDownloadSuccessRemind(1), 0);
  EXPECT_EQ(ctx.GetDownloadSuccessRemind(&v), 0);
  ASSERT_EQ(ctx.SetDecodeMode(1), 0);
  EXPECT_EQ(ctx.GetDecodeMode(), 1);
  ASSERT_EQ(ctx.SetIsCoverRenamed(1), 0);
  EXPECT_EQ(ctx.GetIsCoverRenamed(), 1);
  ASSERT_EQ(ctx.SetCellularRemind(1, 80), 0);
  int32_t enable = 0, threshold = 0;
  ctx.GetCellularRemind(&enable, &threshold);
  // Both values in one comparison: 1 * 1000 + 80 is 1080, while swapped outputs would give 80001.
  EXPECT_EQ(enable * 1000 + threshold, 1080);
  ASSERT_EQ(ctx.SetBigPictureModeAndLastGroup(0, "group-7"), 0);
  char group[65];
  ctx.GetBigPictureModeAndLastGroup(&v, group, sizeof(group));
  EXPECT_EQ(v, 0);
  EXPECT_STREQ(group, "group-7");
  ASSERT_EQ(ctx.SetFindPwdPhoneNum("+15550100"), 0);
  EXPECT_EQ(ctx.GetFindPwdPhoneNum(text, sizeof(text)), 0);
  EXPECT_STREQ(text, "+15550100");

  ASSERT_EQ(ctx.SetAuthenticationCompleted(1, 42), 0);
  // 421 begins with the digits 42. Clearing device 42 below must match the whole id and leave this
  // key alone.
  ASSERT_EQ(ctx.SetAuthenticationCompleted(1, 421), 0);
  EXPECT_EQ(ctx.GetAuthenticationCompleted(42), 1);
  ASSERT_EQ(ctx.ClearAuthenticationCompleted(42), 0);
  EXPECT_EQ(ctx.GetAuthenticationCompleted(42), 0);
  EXPECT_EQ(ctx.GetAuthenticationCompleted(421), 1);
  ASSERT_EQ(ctx.SetDetectDiskResultRemind(0, 42), 0);
  EXPECT_EQ(ctx.GetDetectDiskResultRemind(&v, 42), 0);
  EXPECT_EQ(v, 0);
  ASSERT_EQ(ctx.SetFishEyeInstallStyle(1, 42), 0);
  EXPECT_EQ(ctx.GetFishEyeInstallStyle(42), 1);
  ASSERT_EQ(ctx.SetAddPresetRemind(1, 42), 0);
  EXPECT_EQ(ctx.GetAddPresetRemind(&v, 42), 0);
  // The value does not fit 32 bits, so a narrowed column or variable would show. The time belongs
  // to device and channel together: channel 4 still reads 0.
  ASSERT_EQ(ctx.SetFirmwareUpgradeRemindTime(1700000000123LL, 42, 3), 0);
  EXPECT_EQ(ctx.GetFirmwareUpgradeRemindTime(42, 3), 1700000000123LL);
  EXPECT_EQ(ctx.GetFirmwareUpgradeRemindTime(42, 4), 0);
  // A negative time is stored as it is and is not taken for an error or an unset key.
  ASSERT_EQ(ctx.SetManualAlarmEndTime(-5, 42, 0), 0);
  EXPECT_EQ(ctx.GetManualAlarmEndTime(&w, 42, 0), 0);
  EXPECT_EQ(w, -5);
  ASSERT_EQ(ctx.SetServiceIdFlag(1, "svc/1"), 0);
  EXPECT_EQ(ctx.GetServiceIdFlag(&v, "svc/1"), 0);
  // The slash of the id is stored as %2F, so an id cannot add a level to the key.
  EXPECT_EQ(Raw("serviceIDsvc%2F1", "IntValue"), "1");
  // Nothing in this test stores a cruising state, so the default is still read.
  EXPECT_EQ(ctx.GetIsCruising(42, 1), 0);
  EXPECT_EQ(ctx.ReservedConfigOp(), 0);
}

TEST_F(AppConfigKeys, AppVersionRecords) {
  int32_t code = 0, date = 0, remind = 0;
  char name[IPC_APP_VERSION_NAME_BYTES] = "name", file[IPC_INSTALLER_NAME_BYTES] = "file", md5[IPC_MD5_TEXT_BYTES] = "md5";
  // Null texts are not stored, only the code is. The read that follows returns -1 for the
  // incomplete record but still fills in the code it found, and the three text buffers keep their
  // contents.
  ASSERT_EQ(ctx.SetAppVersionDownload(31, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ctx.GetAppVersionDownload(&code, name, sizeof(name), file, sizeof(file), md5, sizeof(md5)), -1);
  EXPECT_EQ(code, 31);
  EXPECT_STREQ(name, "name");
  EXPECT_STREQ(file, "file");
  EXPECT_STREQ(md5, "md5");
  ASSERT_EQ(ctx.SetAppVersionDownload(32, "3.2", "setup-3.2.exe", "0123456789abcdef0123456789abcdef"), 0);
  EXPECT_EQ(ctx.GetAppVersionDownload(&code, name, sizeof(name), file, sizeof(file), md5, sizeof(md5)), 0);
  EXPECT_EQ(code, 32);
  EXPECT_STREQ(file, "setup-3.2.exe");
  EXPECT_STREQ(md5, "0123456789abcdef0123456789abcdef");
  // The installer's name goes through every reader whole: the longest the
  // download task makes is stored and read back as it was, a longer one is
  // refused, and a buffer too small for it gets nothing rather than a cut name.
  const std::string longest(IPC_INSTALLER_NAME_BYTES - 1, 'f');
  char whole[IPC_INSTALLER_NAME_BYTES];
  ASSERT_EQ(ctx.SetAppVersionDownload(33, "3.3", longest.c_str(), "0123456789abcdef0123456789abcdef"), 0);
  // A null buffer with size 0 asks for no such field, and leaving fields out does not make the
  // read fail.
  EXPECT_EQ(ctx.GetAppVersionDownload(&code, nullptr, 0, whole, sizeof(whole), nullptr, 0), 0);
  EXPECT_EQ(std::string(whole), longest);
  // One byte less than name and terminator need: the read fails and the buffer holds an empty
  // text, not what it held before.
  EXPECT_EQ(ctx.GetAppVersionDownload(&code, nullptr, 0, whole, sizeof(whole) - 1, nullptr, 0), -1);
  EXPECT_STREQ(whole, "");
  // The name is one character too long, and the whole call is refused: the code read next is still
  // 33, not 34, so no half of a record is written.
  EXPECT_EQ(ctx.SetAppVersionDownload(34, nullptr, (longest + "f").c_str(), nullptr), -1);
  EXPECT_EQ(ctx.GetAppVersionDownload(&code, nullptr, 0, whole, sizeof(whole), nullptr, 0), 0);
  EXPECT_EQ(code, 33);
  EXPECT_EQ(std::string(whole), longest);
  ASSERT_EQ(ctx.ClearAppVersionDownload(), 0);
  // A cleared record differs from an incomplete one: the read succeeds and gives code 0 and empty
  // texts.
  EXPECT_EQ(ctx.GetAppVersionDownload(&code, name, sizeof(name), file, sizeof(file), md5, sizeof(md5)), 0);
  EXPECT_EQ(code, 0);
  EXPECT_STREQ(name, "");

  ASSERT_EQ(ctx.SetAppVersionRemind(40, "4.0", 1700000000), 0);
  EXPECT_EQ(ctx.GetAppVersionRemind(&code, name, sizeof(name), &date), 0);
  EXPECT_EQ(code, 40);
  EXPECT_STREQ(name, "4.0");
  EXPECT_EQ(date, 1700000000);
  // Code and name are already there from SetAppVersionRemind, yet the read fails until the flag is
  // stored as well.
  EXPECT_EQ(ctx.GetAppVersionRemindFlag(&code, name, sizeof(name), &remind), -1);  // no flag stored yet
  ASSERT_EQ(ctx.SetAppVersionRemindFlag(41, nullptr, 1), 0);
  EXPECT_EQ(ctx.GetAppVersionRemindFlag(&code, name, sizeof(name), &remind), 0);
  EXPECT_EQ(code, 41);
  // Both setters write the same code and name. The code moved from 40 to 41 here, while the null
  // name left "4.0" from the other setter in place.
  EXPECT_STREQ(name, "4.0");  // not given, kept
  EXPECT_EQ(remind, 1);
}

// A text of as many characters as the named size has no room for its terminator in a buffer of
// that size. The setters refuse it, so no reader has to deal with a text it cannot hold.
TEST_F(AppConfigKeys, TextsLongerThanTheirStoredSizeAreRefused) {
  auto text = [](size_t bytes) { return std::string(bytes, 'x'); };
  // Named strings, because the lambdas take them by reference and pass their c_str() when the loop
  // runs; temporaries would be gone by then.
  const std::string phone = text(IPC_PHONE_NUMBER_BYTES), wifi = text(IPC_WIFI_PASSWORD_BYTES),
                    group = text(IPC_LAST_GROUP_BYTES), version = text(IPC_APP_VERSION_NAME_BYTES),
                    md5 = text(IPC_MD5_TEXT_BYTES);
  struct Case {
    const char* name;
    std::function<int32_t()> set;
  } cases[] = {
      {"FindPwdPhoneNum", [&] { return ctx.SetFindPwdPhoneNum(phone.c_str()); }},
      {"WifiPassword", [&] { return ctx.SetWifiPassword(wifi.c_str(), "0a:1b"); }},
      {"LastGroup", [&] { return ctx.SetBigPictureModeAndLastGroup(0, group.c_str()); }},
      {"AppVersionRemind", [&] { return ctx.SetAppVersionRemind(1, version.c_str(), 1); }},
      {"AppVersionRemindFlag", [&] { return ctx.SetAppVersionRemindFlag(1, version.c_str(), 1); }},
      {"AppVersionDownloadName", [&] { return ctx.SetAppVersionDownload(1, version.c_str(), nullptr, nullptr); }},
      {"AppVersionDownloadMd5", [&] { return ctx.SetAppVersionDownload(1, nullptr, nullptr, md5.c_str()); }},
  };
  for (const Case& c : cases) EXPECT_EQ(c.set(), -1) << c.name;
  // One byte shorter is what a reader's buffer of the named size holds.
  EXPECT_EQ(ctx.SetFindPwdPhoneNum(text(IPC_PHONE_NUMBER_BYTES - 1).c_str()), 0);
  char out[IPC_PHONE_NUMBER_BYTES];
  EXPECT_EQ(ctx.GetFindPwdPhoneNum(out, sizeof(out)), 0);
  EXPECT_EQ(std::string(out), text(IPC_PHONE_NUMBER_BYTES - 1));
}

TEST_F(AppConfigKeys, UpgradeRemindFollowsTheVersion) {
  int32_t out = -7;
  // The choice 0 is stored together with version "1.0". Asked about "1.1", the getter gives 1, so
  // a newer offer is announced again; asked about "1.0", it gives the stored 0.
  ASSERT_EQ(ctx.SetUpgradeRemind("1.0", 0, 42, 1), 0);
  EXPECT_EQ(ctx.GetUpgradeRemind(&out, 42, 1, "1.1"), 0);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(ctx.GetUpgradeRemind(&out, 42, 1, "1.0"), 0);
  EXPECT_EQ(out, 0);
}

TEST_F(AppConfigKeys, AccountAndNetworkKeysStayApart) {
  int32_t v = 0;
  ASSERT_EQ(ctx.SetBiometricLogin(1, "jo"), 0);
  ASSERT_EQ(ctx.SetBiometricLogin(2, "jo/x"), 0);
  ASSERT_EQ(ctx.SetBiometricLogin(3, nullptr), 0);  // nobody logged in: the empty account
  EXPECT_EQ(ctx.GetBiometricLogin(&v, "jo"), 0);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(ctx.GetBiometricLogin(&v, "jo/x"), 0);
  EXPECT_EQ(v, 2);
  // The account "jo/x" becomes "jo%2Fx" in the key. Left as it is, the slash would split the
  // account into two key levels.
  EXPECT_EQ(Raw("korvatIDjo%2Fx/biometricLogin", "IntValue"), "2");
  EXPECT_EQ(Raw("korvatID/biometricLogin", "IntValue"), "3");
  char key[APP_CONFIG_ACCOUNT_KEY_BYTES];
  // The account is encoded before it replaces %s, so its own percent sign turns into %25 and is
  // not read as a format.
  EXPECT_EQ(ctx.FormatAccountKey(key, sizeof(key), "/korvatID%s/lastGroupID", "a%b"), 0);
  EXPECT_STREQ(key, "/korvatIDa%25b/lastGroupID");
  // Encoding counts towards the length: 200 slashes grow to 600 characters, and the call fails
  // instead of returning a shortened key that two accounts could share.
  EXPECT_EQ(ctx.FormatAccountKey(key, sizeof(key), "/korvatID%s/x", std::string(200, '/').c_str()), -1);
  EXPECT_EQ(ctx.SetBiometricLogin(1, std::string(200, 'a').c_str()), -1);  // no key is cut short

  // Secrets of the account and of Wi-Fi networks are cipher text on disk.
  ASSERT_EQ(ctx.SetBizToken("biz-token-1"), 0);
  char text[65] = "";
  EXPECT_EQ(ctx.GetBizToken(text, sizeof(text)), 0);
  EXPECT_STREQ(text, "biz-token-1");
  // The stored length does not follow the secret's: this 11-character token and the 5-character
  // password "other" below both take 172 characters on disk.
  EXPECT_EQ(Raw("korvatID/bizToken").size(), 172u);
  ASSERT_EQ(ctx.SetWifiPassword("wifi-secret", "0a:1b:2c:3d:4e:5f"), 0);
  ASSERT_EQ(ctx.SetWifiPassword("other", "0a:1b:2c:3d:4e:5f/x"), 0);
  EXPECT_EQ(ctx.GetWifiPassword(text, sizeof(text), "0a:1b:2c:3d:4e:5f"), 0);
  EXPECT_STREQ(text, "wifi-secret");
  EXPECT_EQ(Raw("bssid0a:1b:2c:3d:4e:5f/password").size(), 172u);
  // The slash in the network id is encoded, the colons are not, so this network has a row apart
  // from the one without "/x".
  EXPECT_EQ(Raw("bssid0a:1b:2c:3d:4e:5f%2Fx/password").size(), 172u);
}

TEST_F(AppConfigKeys, VipWindowOnlyForItsKind) {
  int32_t v = 0;
  // Kind 3 is refused on writing and on reading; only the preview kind has a key.
  EXPECT_EQ(ctx.SetVipWindow(1, 3), -1);
  EXPECT_EQ(ctx.GetVipWindow(&v, 3), -1);
  ASSERT_EQ(ctx.SetVipWindow(6, IPC_VIP_PREVIEW_KIND), 0);
  EXPECT_EQ(ctx.GetVipWindow(&v, IPC_VIP_PREVIEW_KIND), 0);
  EXPECT_EQ(v, 6);
  EXPECT_EQ(Raw("offline/vipWindow", "IntValue"), "6");
  // The value 6 was stored under the offline scope. Scope 2 has a key of its own with nothing in
  // it, so the read fails instead of finding the offline value.
  ASSERT_EQ(ctx.SetWindowScope(2), 0);
  EXPECT_EQ(ctx.GetVipWindow(&v, IPC_VIP_PREVIEW_KIND), -1);  // another scope's key
}

// Camera 42 meets every condition. Each of the others fails one: 43 has device type 1, 44 is
// offered the version it already runs, 45 has no offer, and 46 is not in the list.
TEST_F(AppConfigKeys, FirmwareReminderOncePerSevenDays) {
  ctx.UseDeviceList(&devices);
  AddCamera(42);
  IPCDEVICE* recorder = AddCamera(43);
  recorder->SetDeviceType(1);
  IPCDEVICE* current = AddCamera(44);
  strcpy(reinterpret_cast<char*>(current->GetSettings()->upgradeInfo) + 2304, "1.0");
  IPCDEVICE* noOffer = AddCamera(45);
  memset(&noOffer->GetSettings()->checkFwVersionResult, 0, sizeof(IPCCheckFwVersionResult));

  IPCDeviceId id{42, IPC_LIST_LOCAL, -1};
  // A yes also stores the current time for this device and channel. The same question right after
  // it is therefore answered with 0.
  EXPECT_EQ(ctx.ShouldRemindFirmwareUpgrade(&id, 0), 1);
  const int64_t stored = ctx.GetFirmwareUpgradeRemindTime(42, 0);
  EXPECT_GT(stored, 0);
  EXPECT_EQ(ctx.ShouldRemindFirmwareUpgrade(&id, 0), 0);
  EXPECT_EQ(ctx.ShouldRemindFirmwareUpgrade(&id, 1), 1);  // each channel keeps its own time
  // Seven days are 604800 seconds. The offset of 604790 stays below that, and its 10 seconds of
  // slack cover the time the test itself takes; the later offset of 604801 is past it.
  PlatClockSetWallOffsetMs((7 * 24 * 3600 - 10) * 1000LL);
  EXPECT_EQ(ctx.ShouldRemindFirmwareUpgrade(&id, 0), 0);
  PlatClockSetWallOffsetMs((7 * 24 * 3600 + 1) * 1000LL);
  EXPECT_EQ(ctx.ShouldRemindFirmwareUpgrade(&id, 0), 1);
  // The second reminder renews the stored time, which starts another seven days. The time is in
  // seconds, while the clock offset is in milliseconds.
  EXPECT_GE(ctx.GetFirmwareUpgradeRemindTime(42, 0), stored + 7 * 24 * 3600);

  for (int64_t other : {43, 44, 45, 46}) {
    IPCDeviceId o{other, IPC_LIST_LOCAL, -1};
    EXPECT_EQ(ctx.ShouldRemindFirmwareUpgrade(&o, 0), 0) << other;
  }
  IPCDeviceId wrongList{42, IPC_LIST_CLOUD, -1};
  // The same id in another list is another device. Channel 2 has no stored time, so this 0 cannot
  // come from the seven-day limit.
  EXPECT_EQ(ctx.ShouldRemindFirmwareUpgrade(&wrongList, 2), 0);
  EXPECT_EQ(ctx.ShouldRemindFirmwareUpgrade(nullptr, 0), 0);
}

// Four windows cover the cases: a listed camera, device 30 which is not listed, and the recorder's
// channels 0 and 1, of which only 0 is added. A mark per window shows which entries are still in
// use.
TEST_F(AppConfigKeys, PruneDropsWindowsWhoseDeviceOrChannelWent) {
  ctx.UseDeviceList(&devices);
  AddCamera(10);
  IPCDEVICE* recorder = AddCamera(20);
  recorder->SetDeviceType(1);
  for (int32_t c = 0; c < 2; c++) {
    IPCChannel* channel = new IPCChannel();
    channel->SetChannelId(c);
    channel->SetAdded(c == 0 ? 1 : 0);
    ASSERT_EQ(recorder->GetChannelList()->Append(channel), 0);
  }
  // This is the config's own set, not a copy. PruneWindowEntries2 takes no set, and its effect is
  // read through this pointer.
  WindowSet* set = ctx.GetAppConfig()->GetPreviewWindows();
  auto fill = [set] {
    int64_t ids[] = {10, 30, 20, 20};
    int32_t channels[] = {0, 0, 0, 1};
    for (int i = 0; i < 4; i++) {
      set->lists[0][i].deviceId = ids[i];
      set->lists[0][i].channel = channels[i];
    }
  };
  auto used = [set] {
    std::string s;
    for (int i = 0; i < 4; i++) s += set->lists[0][i].IsUnused() ? '-' : 'x';
    return s;
  };
  fill();
  // Mode 3 drops nothing, not even the entry of the unlisted device.
  EXPECT_EQ(ctx.PruneWindowEntries(set, 3), 0);
  EXPECT_EQ(used(), "xxxx");
  // Mode 1 looks at the device only: window 1 with device 30 goes, while the recorder's channel 1
  // stays although it is not added.
  EXPECT_EQ(ctx.PruneWindowEntries2(1), 0);
  EXPECT_EQ(used(), "x-xx");
  fill();
  // Mode 2 looks at the channel as well, so window 3 goes too. The windows are filled again first,
  // because the earlier call already emptied one.
  EXPECT_EQ(ctx.PruneWindowEntries2(2), 0);
  EXPECT_EQ(used(), "x-x-");
  // Another scope lists none of them.
  ASSERT_EQ(ctx.SetWindowScope(0), 0);
  fill();
  EXPECT_EQ(ctx.PruneWindowEntries2(1), 0);
  EXPECT_EQ(used(), "----");
  // Null arguments are accepted and collect nothing.
  EXPECT_EQ(ctx.CollectWindowDevices(nullptr, nullptr), 0);
  EXPECT_EQ(ctx.CollectWindowDevices2(nullptr, nullptr), 0);
}

TEST_F(AppConfigKeys, SecondStartFindsWhatTheFirstStored) {
  // Neither of the two folder levels exists yet; the second SetupAppConfig has to create both.
  const std::string external = tmp.Path() + "/saves/deep";
  ASSERT_EQ(ctx.SetExitMode(1), 0);
  ASSERT_EQ(ctx.SetExternalDataPathConfig(external.c_str()), 0);
  ctx.GetAppConfig()->GetPreviewWindows()->lists[0][2].deviceId = 5;
  // The device id was changed in memory only. This call writes it to the file; without it the
  // second start would find no id 5.
  ASSERT_EQ(ctx.SaveWindowLayouts(), 0);
  ASSERT_EQ(ctx.CleanupAppConfig(), 0);
  EXPECT_EQ(ctx.SetExitMode(2), -1);  // closed
  // With the file closed the getter falls back to its default 0, although 1 is stored, and the
  // setter reports -1.
  EXPECT_EQ(ctx.GetExitMode(), 0);

  ASSERT_EQ(ctx.SetupAppConfig(), 0);
  EXPECT_EQ(ctx.GetExitMode(), 1);
  EXPECT_STREQ(ctx.GetExternalDataPath(), external.c_str());
  EXPECT_TRUE(std::filesystem::is_directory(external));
  EXPECT_EQ(ctx.GetAppConfig()->GetNvram()->GetLayoutVersion(), 4);
  int64_t id = 0;
  // Window 2 of the first list has the number in its key. The row is read directly, because the
  // loaded windows do not show it.
  EXPECT_EQ(ctx.GetAppConfig()->GetInt64(&id, "/offline/previewwindow2/deviceId"), 0);
  EXPECT_EQ(id, 5);
  // Load starts offline with no windows in use.
  EXPECT_EQ(ctx.GetAppConfig()->GetScope(), APP_CONFIG_SCOPE_OFFLINE);
  EXPECT_TRUE(ctx.GetAppConfig()->GetPreviewWindows()->lists[0][2].IsUnused());
}

TEST_F(AppConfigKeys, FailedOpenIsReported) {
  ConfigContext other;
  // The folder does not exist and is not created, so appconfig.db cannot be opened there.
  ASSERT_EQ(other.SetDataPath((tmp.Path() + "/missing/folder").c_str()), 0);
  EXPECT_EQ(other.SetupAppConfig(), -1);
  EXPECT_EQ(other.GetExitMode(), 0);
  EXPECT_EQ(other.SetExitMode(1), -1);
  // Cleaning up after a failed setup succeeds, so a caller can do it without knowing how far the
  // setup came.
  EXPECT_EQ(other.CleanupAppConfig(), 0);
}

// Three threads write and read back keys of their own while the main thread keeps rewriting one
// shared key. Calls must not mix up each other's keys or values, and the thread sanitizer watches
// the shared state underneath.
TEST_F(AppConfigKeys, KeysFromSeveralThreadsAtOnce) {
  const int kKeys = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; t++) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < kKeys; i++) {
        // With i below 200, the ids are 0 to 199, 1000 to 1199 and 2000 to 2199. The ranges do not
        // overlap, so each thread can expect exactly the value it has just written.
        EXPECT_EQ(ctx.SetDetectDiskResultRemind(t * 1000 + i, t * 1000 + i), 0);
        int32_t v = -1;
        EXPECT_EQ(ctx.GetDetectDiskResultRemind(&v, t * 1000 + i), 0);
        EXPECT_EQ(v, t * 1000 + i);
      }
    });
  }
  for (int i = 0; i < kKeys; i++) ctx.SetDownloadMode(i);
  // The final reads wait for the join, so that every write is finished by then.
  for (std::thread& t : threads) t.join();
  // Only this thread writes the download mode, so the last value of its loop, 199, must remain.
  EXPECT_EQ(ctx.GetDownloadMode(), kKeys - 1);
  int32_t v = -1;
  // Device 2199 is the last key of the third thread; reading it here shows that one thread's
  // writes are seen by another.
  EXPECT_EQ(ctx.GetDetectDiskResultRemind(&v, 2000 + kKeys - 1), 0);
  EXPECT_EQ(v, 2000 + kKeys - 1);
}

}  // namespace
