// orvex-test-label: tsan
// Folders, client identity, network type, the checks of typed texts and the
// small operations of the engine context (its constructor starts threads).
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "engine/context/engine_messages.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"
#include "vms-libs/util/mobile_info.h"
#include "vms-libs/util/qzwlog.h"

namespace {

class ContextIdentity : public ::testing::Test {
 protected:
  void SetUp() override { ctx.reset(new IPCAPPCONTEXT()); }
  // Takes the expected wording from the engine's own texts, so the tests depend on message numbers
  // and a reworded message does not break them.
  std::string Text(int32_t number) { return EngineMessageText(0, number); }
  std::unique_ptr<IPCAPPCONTEXT> ctx;
};

TEST_F(ContextIdentity, FoldersOfAtMost511Characters) {
  // A folder is kept with its end mark in 512 bytes, so 511 characters is the longest that fits
  // and 512 is the first length refused.
  std::string fits(511, 'a');
  std::string longer(512, 'b');
  // The three setters have the same signature, so one loop can call them through a member pointer
  // and hold them to the same limits.
  for (auto set : {&IPCAPPCONTEXT::SetDataPath, &IPCAPPCONTEXT::SetExternalDataPath, &IPCAPPCONTEXT::SetCachePath}) {
    EXPECT_EQ((ctx.get()->*set)("/first/"), 0);
    EXPECT_EQ((ctx.get()->*set)(fits.c_str()), 0);
    // A refused path leaves the stored one alone: the getters below still return the 511
    // characters set just before.
    EXPECT_EQ((ctx.get()->*set)(longer.c_str()), -1);
    EXPECT_EQ((ctx.get()->*set)(nullptr), -1);
  }
  EXPECT_EQ(ctx->GetDataPath(), fits);
  EXPECT_EQ(ctx->GetExternalDataPath(), fits);
  EXPECT_EQ(ctx->GetCachePath(), fits);
  IPCAPPCONTEXT fresh;
  EXPECT_EQ(fresh.GetCachePath(), nullptr);
  ASSERT_EQ(fresh.SetDataPath("/data"), 0);
  char preset[512];
  ASSERT_EQ(fresh.GetPresetFolder(preset, sizeof(preset)), 0);
  EXPECT_STREQ(preset, "/data/preset/");
  EXPECT_EQ(ctx->GetPresetFolder(preset, sizeof(preset)), -1);  // 511 + "/preset/" does not fit
}

// The shell sets the data folder while the engine's threads may build
// paths from it: each path is made from one whole folder text.
TEST_F(ContextIdentity, DataPathIsReadWholeWhileItIsSet) {
  // Both texts have 301 characters and differ in every one after the slash, so a path mixed from
  // the two equals neither of them.
  const std::string a = "/" + std::string(300, 'a'), b = "/" + std::string(300, 'b');
  // Set before the reader starts; otherwise its first paths would be built without a folder and be
  // counted as torn.
  ASSERT_EQ(ctx->SetDataPath(a.c_str()), IPC_OK);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    char preset[IPC_CONTEXT_PATH_BYTES], router[IPC_CONTEXT_PATH_BYTES], folder[IPC_CONTEXT_PATH_BYTES];
    while (!done.load()) {
      // The folder may change between these three calls, so the results are not compared with each
      // other. Each one only has to match one of the two whole texts.
      ctx->GetPresetFolder(preset, sizeof(preset));
      ctx->GetRouterConfigPath(router, sizeof(router));
      ctx->CopyDataPath(folder, sizeof(folder));
      std::string p(preset), r(router), f(folder);
      if (p != a + "/preset/" && p != b + "/preset/") torn++;
      if (r != a + "/routerConfig.json" && r != b + "/routerConfig.json") torn++;
      if (f != a && f != b) torn++;
    }
  });
  for (int i = 0; i < 2000; i++) EXPECT_EQ(ctx->SetDataPath((i % 2 ? a : b).c_str()), IPC_OK);
  // The flag ends the reader loop, and the join makes sure that its last count is in before torn
  // is read.
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

TEST_F(ContextIdentity, DataPathRefusesNullEmptyAndTooLongWithTheFailureCode) {
  ASSERT_EQ(ctx->SetDataPath("/kept"), IPC_OK);
  const std::string longer(IPC_CONTEXT_PATH_BYTES, 'x');
  // The cast gives the list one element type, as a bare nullptr beside character pointers would
  // not let the compiler deduce it.
  for (const char* path : {static_cast<const char*>(nullptr), "", longer.c_str()})
    EXPECT_EQ(ctx->SetDataPath(path), IPC_ERR);
  EXPECT_STREQ(ctx->GetDataPath(), "/kept");
  char small[16];
  // The buffer size itself is refused, not the length of the text: "/kept" needs only 6 bytes with
  // its end mark and 16 are offered.
  EXPECT_EQ(ctx->CopyDataPath(small, sizeof(small)), IPC_ERR_ARGUMENT);
  EXPECT_EQ(ctx->CopyDataPath(nullptr, IPC_CONTEXT_PATH_BYTES), IPC_ERR_ARGUMENT);
}

TEST_F(ContextIdentity, ClientIdentityAndNetworkText) {
  EXPECT_STREQ(ctx->GetOsType(), "Windows");
  EXPECT_STREQ(ctx->GetClientType(), "WIN");
  EXPECT_STREQ(ctx->GetAppType(), "Korvat_Orvex_Win_Manager");
  ASSERT_EQ(ctx->SetClientInfo("Desk", "10.0", nullptr, "Orvex", "1.2.3", "14", "GUID", nullptr, nullptr), 0);
  EXPECT_STREQ(ctx->GetOsBuild(), "10.0");
  EXPECT_STREQ(ctx->GetLogTerminalId(), "GUID");
  EXPECT_STREQ(ctx->GetAppType(), "Korvat_Orvex_Win_Manager");
  EXPECT_STREQ(ctx->GetExtraText(), "14");
  // The client information also reaches the default record of the mobile-info library, where the
  // version stays plain, without a system name in front.
  EXPECT_STREQ(MobileInfoGetDefault()->model, "Desk");
  EXPECT_STREQ(MobileInfoGetDefault()->systemVersion, "10.0");
  ASSERT_EQ(ctx->SetClientInfo("Desk", "10.0", "19045", "Orvex", "1.2.3", "14", "GUID", "LOG-ID", "OtherApp"), 0);
  EXPECT_STREQ(ctx->GetOsBuild(), "19045");
  EXPECT_STREQ(ctx->GetLogTerminalId(), "LOG-ID");
  EXPECT_STREQ(ctx->GetAppType(), "OtherApp");

  // The carrier name is added after a space, except for none and wifi, which drop it. A null or
  // empty name adds no trailing space, so type 4 with "" gives just "3G". A type outside the known
  // ones, such as 9, reads "unknow".
  struct Case {
    int32_t type;
    const char* name;
    const char* text;
  } cases[] = {{0, "carrier", "none"}, {1, nullptr, "unknow"}, {2, "carrier", "wifi"},  {3, "carrier", "2G carrier"},
               {4, "", "3G"},          {5, "c", "4G c"},        {9, "carrier", "unknow carrier"}};
  for (const Case& c : cases) {
    ASSERT_EQ(ctx->SetNetworkType(c.type, c.name), 0);
    // The number is kept as it was given, even when it has no text of its own: 9 stays 9.
    EXPECT_EQ(ctx->GetNetworkType(), c.type);
    char text[320];
    ASSERT_EQ(ctx->GetNetworkText(text, sizeof(text)), 0);
    EXPECT_STREQ(text, c.text) << c.type;
  }
  EXPECT_STREQ(IPCAPPCONTEXT::NetworkTypeName(1), "unknow");
}

TEST_F(ContextIdentity, ChecksGiveTheTextOfAnEmptyOrAMalformedEntry) {
  typedef int32_t (IPCAPPCONTEXT::*Check)(const char*, char*);
  // Null and empty entries share one message, and malformed ones get another. The taxpayer id has
  // a third: with 15, 18 or 20 characters, wrong characters give 524, while any other length gives
  // 525. The five exclamation marks get 525, so the length decides first.
  struct Case {
    Check check;
    const char* text;
    int32_t result;
    int32_t message;  // engine text, 0: none
  } cases[] = {
      {&IPCAPPCONTEXT::CheckIpAddress, "192.0.2.10", 0, 0},
      {&IPCAPPCONTEXT::CheckIpAddress, "", -1, 513},
      {&IPCAPPCONTEXT::CheckIpAddress, nullptr, -1, 513},
      {&IPCAPPCONTEXT::CheckIpAddress, "192.0.2", -1, 514},
      {&IPCAPPCONTEXT::CheckSubnetMask, "255.255.255.0", 0, 0},
      {&IPCAPPCONTEXT::CheckSubnetMask, "", -1, 515},
      {&IPCAPPCONTEXT::CheckSubnetMask, "255.0.255.0", -1, 516},
      {&IPCAPPCONTEXT::CheckPort, "8080", 0, 0},
      {&IPCAPPCONTEXT::CheckPort, "", -1, 517},
      {&IPCAPPCONTEXT::CheckPort, "80a", -1, 518},
      {&IPCAPPCONTEXT::CheckPhoneNumber, nullptr, -1, 519},
      {&IPCAPPCONTEXT::CheckPhoneNumber, "", -1, 519},
      {&IPCAPPCONTEXT::CheckPhoneNumber, "12", -1, 520},
      {&IPCAPPCONTEXT::CheckRegisterPhone, "", -1, 521},
      {&IPCAPPCONTEXT::CheckRegisterPhone, "x", -1, 522},
      {&IPCAPPCONTEXT::CheckTaxpayerId, "", -1, 523},
      {&IPCAPPCONTEXT::CheckTaxpayerId, "!!!!!!!!!!!!!!!", -1, 524},     // 15
      {&IPCAPPCONTEXT::CheckTaxpayerId, "!!!!!!!!!!!!!!!!!!", -1, 524},  // 18
      {&IPCAPPCONTEXT::CheckTaxpayerId, "!!!!!!!!!!!!!!!!!!!!", -1, 524},  // 20
      {&IPCAPPCONTEXT::CheckTaxpayerId, "!!!!!", -1, 525},
      {&IPCAPPCONTEXT::CheckBankAccount, "", -1, 526},
      {&IPCAPPCONTEXT::CheckBankAccount, "x", -1, 527},
  };
  for (const Case& c : cases) {
    // The preset text shows that an accepted entry leaves the buffer as it was, so a caller must
    // go by the result and not by the message.
    char message[512] = "untouched";
    EXPECT_EQ((ctx.get()->*c.check)(c.text, message), c.result) << (c.text ? c.text : "(null)");
    EXPECT_EQ(std::string(message), c.message ? Text(c.message) : std::string("untouched"))
        << (c.text ? c.text : "(null)");
    // The message buffer is optional: null gives the same result without a text.
    EXPECT_EQ((ctx.get()->*c.check)(c.text, nullptr), c.result);
  }
}

TEST_F(ContextIdentity, SmallOperations) {
  EXPECT_EQ(ctx->SetIpAddress(nullptr), -1);
  // The longest dotted IPv4 address has 15 characters; one character more is refused.
  EXPECT_EQ(ctx->SetIpAddress("255.255.255.255x"), -1);
  EXPECT_EQ(ctx->SetIpAddress("255.255.255.255"), 0);
  EXPECT_STREQ(ctx->GetIpAddress(), "255.255.255.255");
  // The result tells whether the text was already there: false when it is added for the first
  // time, true for a repeat.
  EXPECT_FALSE(ctx->AddUniqueText("a"));
  EXPECT_TRUE(ctx->AddUniqueText("a"));
  EXPECT_FALSE(ctx->AddUniqueText("b"));
  // The bit is set although the result is -1, so the result does not tell whether the message was
  // marked. Number 40 lies beyond the bits of the value and changes nothing, which leaves 1 << 3,
  // or 8.
  EXPECT_EQ(ctx->SetMessageSynced(3, 0), -1);
  EXPECT_EQ(ctx->SetMessageSynced(40, 0), -1);  // no such bit
  EXPECT_EQ(ctx->GetSyncedMessageBits(), 1 << 3);
  EXPECT_EQ(ctx->CloudReqSetBadge(), -1);
  // Kinds outside 1 to 4 fall back to 7 and 8, as 0 and 9 show. The second mapping also gives 8
  // for kinds 3 and 4, so an 8 does not tell which kind went in.
  struct {
    int32_t kind, a, b;
  } kinds[] = {{1, 1, 4}, {2, 2, 5}, {3, 3, 8}, {4, 6, 8}, {0, 7, 8}, {9, 7, 8}};
  for (const auto& k : kinds) {
    EXPECT_EQ(IPCAPPCONTEXT::MapStorageKindA(k.kind), k.a) << k.kind;
    EXPECT_EQ(IPCAPPCONTEXT::MapStorageKindB(k.kind), k.b) << k.kind;
  }
  char phone[512];
  ASSERT_EQ(ctx->GetServicePhoneNumber(phone, sizeof(phone)), 0);
  EXPECT_EQ(std::string(phone), Text(534));
  std::string longText(200, 'u');
  ASSERT_EQ(ctx->SetUserDefinedText(longText.c_str()), 0);
  // Unlike the folder setters, this one accepts a text that is too long and cuts it: 200
  // characters become 127 and the result is still 0.
  EXPECT_EQ(strlen(ctx->GetUserDefinedText()), 127u);

  kit::TempDir dir{"orvex-native-"};
  // The test makes neither of these two folder levels; opening the log has to do it.
  std::string folder = dir.Path() + "/logs/native";
  ASSERT_EQ(ctx->OpenNativeLog(folder.c_str()), 0);
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_NOTICE, "native log line\n");
  // Done before the size is read and before the temporary folder object goes, so that the log is
  // no longer in use at either point.
  QZWLogReset();
  // The size is asked for with a wildcard pattern, not the bare folder name. A result above zero
  // shows that the line reached a file in the folder.
  EXPECT_GT(ctx->GetFolderSize((folder + "/*").c_str()), 0);
}

}  // namespace
