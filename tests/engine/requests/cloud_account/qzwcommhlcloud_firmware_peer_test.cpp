// orvex-test-label: tsan
// The cloud's firmware and plug-in requests end to end through the comm
// core against the stand-in cloud: one table of builders (arguments -> the
// params the stand-in recorded, or a refusal with nothing sent) and one
// table of parsers (the stand-in's reply for a device -> the record).
#include <gtest/gtest.h>
#include <string.h>

#include <cjson/cJSON.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/peers/cloud_peer.h"

namespace cloudfwpeertest {

// These credentials feed only the Login call in SetUp.
const char kUser[] = "installer@cloud.test";
const char kPassword[] = "Installer-pass-1";
const char kTwoFw[] = "F100000000000000000000000000000000000001";
const char kNoFw[] = "F100000000000000000000000000000000000002";
const char kFwNoUrl[] = "F100000000000000000000000000000000000003";
const char kFwNoVer[] = "F100000000000000000000000000000000000004";
// The case of a short hwId uses this value with one zero taken out, so the two differ in length
// alone.
const char kHwId[] = "HW00000000000000000000000000C100";

using cloudpeer::SameJson;

// The default fixture with the firmware fixture's per-device replies.
std::string Fixture() {
  // Both trees belong to this function until they are deleted. An empty string is the failure
  // result, which SetUpTestSuite turns into a suite that has not started.
  cJSON* root = cJSON_Parse(kit::CloudPeer::FixtureText().c_str());
  cJSON* fw = cJSON_Parse(kit::CloudPeer::FixtureText("firmware").c_str());
  if (root == nullptr || fw == nullptr) {
    // cJSON_Delete accepts null, so whichever of the two did parse is freed without a separate
    // check.
    cJSON_Delete(root);
    cJSON_Delete(fw);
    return std::string();
  }
  // The item is detached before it is added because a cJSON node may have only one owner. Adding
  // it while fw still held it would free it twice when both trees are deleted below.
  cJSON_AddItemToObject(root, "deviceReplies", cJSON_DetachItemFromObject(fw, "deviceReplies"));
  char* text = cJSON_PrintUnformatted(root);
  // The text is copied before cJSON_free releases it. Printing can return null, and a std::string
  // must not be built from null.
  std::string out = text != nullptr ? text : "";
  cJSON_free(text);
  cJSON_Delete(root);
  cJSON_Delete(fw);
  return out;
}

// Flattening a record to one line lets a single string comparison cover the whole record, and a
// failure prints the fields side by side. The numbers at positions one and six are fwType and
// fwLocation.
std::string Describe(const QZWFwInfo_s& f) {
  return std::to_string(f.fwType) + "|" + f.fwVer + "|" + f.fwReleaseDate + "|" + f.fwReleaseLog + "|" +
         f.fwReleaseLogUrl + "|" + std::to_string(f.fwLocation) + "|" + f.fwId + "|" + f.spec;
}

// The fields author, tag, descForAppUrl, icoForAppUrl and components are not part of this line, so
// the parser cases say nothing about them. A field added here must also be added to the expected
// strings below.
std::string Describe(const QZWPluginInfo_s& p) {
  return std::string(p.pluginId) + "|" + p.name + "|" + p.version + "|" + p.size + "|" + p.updateLog + "|" +
         p.webZipForAppUrl + "|" + p.releaseTime + "|" + std::to_string(p.property) + "|" +
         std::to_string(p.canUpdate) + "|" + p.goodIcoUrl + "|" + p.excellentImgUrl;
}

class CloudFirmwarePeerTest : public CloudPeerSuite {
 protected:
  static void SetUpTestSuite() {
    std::string fixture = Fixture();
    StartCloud(fixture);
    // Without the firmware fixture's replies no case can pass.
    if (fixture.empty()) started_ = false;
  }
  void SetUp() override {
    RequireCloud();
    // A fatal failure inside RequireCloud returns only from that function. Without this check
    // SetUp would go on to use cloud_ even though it may not be running.
    if (HasFatalFailure()) return;
    // The configuration is loaded before the client is built, because the client is constructed
    // from it.
    ASSERT_EQ(0, CommLoadBuiltinConfig("cloud", COMM_LANG_EN_US, &schema_));
    c_.reset(new QZWCOMMHLCLOUD(&schema_, "127.0.0.1", cloud_->Port("main")));
    ASSERT_EQ(0, reqtest::RunToResult(c_->GetComm(), &q_, c_->Login(kUser, kPassword, 0, &q_.q)));
  }
  // Runs a request to its end: the cloud's code (0 success).
  int Code(int id) {
    // A refused request has a negative id, so a builder expected to refuse must not be passed
    // through here. The checks are EXPECT because ASSERT cannot be used in a function that returns
    // a value.
    EXPECT_GE(id, 0);
    // The marker is not 0, so a run that never delivers a code cannot pass for success.
    int code = -12345;
    EXPECT_EQ(0, reqtest::RunToResult(c_->GetComm(), &q_, id, &code));
    return code;
  }

  // Members are destroyed in reverse order, so the client goes first, before the queue and the
  // configuration it was given. Keep c_ last.
  CommConfig schema_;
  e2e::Queue q_;
  std::unique_ptr<QZWCOMMHLCLOUD> c_;
};

// The limits are tested from both sides where it matters: index 65535 is sent but 65536 and -1 are
// refused. A null category is not a refusal, since it goes out as an empty string.
TEST_F(CloudFirmwarePeerTest, EachBuilderSendsItsParamsOrNothing) {
  QZWCOMMHLCLOUD* c = c_.get();
  RecordQueue* q = &q_.q;
  const std::string d = kTwoFw;
  // Several overlong values end in their own length: plugin-000000000019 has 19 characters and
  // 1.0.0000000000017 has 17. Keep that when changing a limit.
  struct Case {
    const char* name;
    // The call is wrapped so that it runs inside the loop, after the request count has been taken,
    // and not while the table is being built.
    std::function<int()> send;
    const char* comm;
    std::string params;  // "" when the value is refused and nothing goes out
  } cases[] = {
      {"the firmware offered", [&] { return c->GetFwList(kTwoFw, "FW-C100-510", kHwId, q); }, "getFwList",
       R"({"deviceId":")" + d + R"(","fwId":"FW-C100-510","hwId":")" + kHwId + R"("})"},
      {"an update", [&] { return c->UpdateFw("FW-C100-521", kTwoFw, q); }, "updateFw",
       R"({"fwId":"FW-C100-521","deviceId":")" + d + R"("})"},
      {"the download progress", [&] { return c->GetFwDownloadProgress(kTwoFw, q); }, "getFwDownloadProgress",
       R"({"deviceId":")" + d + R"("})"},
      {"the plug-in counts", [&] { return c->GetDevicePluginsNum(kTwoFw, q); }, "getDevicePluginsNum",
       R"({"deviceId":")" + d + R"("})"},
      {"the installed plug-ins", [&] { return c->GetDeviceInstalledPlugins(kTwoFw, 0, 65535, q); },
       "getDeviceInstalledPlugins", R"({"deviceId":")" + d + R"(","indexStart":0,"indexEnd":65535})"},
      {"the updatable plug-ins", [&] { return c->GetDeviceCanUpdatePlugins(kTwoFw, 10, 19, q); },
       "getDeviceCanUpdatePlugins", R"({"deviceId":")" + d + R"(","indexStart":10,"indexEnd":19})"},
      {"the plug-ins not installed", [&] { return c->GetDeviceNotInstalledPlugins(kTwoFw, 0, 9, q); },
       "getDeviceNotInstalledPlugins", R"({"deviceId":")" + d + R"(","indexStart":0,"indexEnd":9})"},
      {"the catalogue of a category", [&] { return c->GetPlugins(kTwoFw, 0, 20, "video", q); }, "getPlugins",
       R"({"deviceId":")" + d + R"(","indexStart":0,"indexEnd":20,"category":"video"})"},
      {"the whole catalogue", [&] { return c->GetPlugins(kTwoFw, 0, 20, nullptr, q); }, "getPlugins",
       R"({"deviceId":")" + d + R"(","indexStart":0,"indexEnd":20,"category":""})"},
      {"a plug-in's update check", [&] { return c->CheckPluginUpdate(kTwoFw, "plugin-2", "1.0.2", 1, q); },
       "checkPluginUpdate", R"({"deviceId":")" + d + R"(","pluginId":"plugin-2","version":"1.0.2","property":1})"},
      {"a too-long fwId", [&] { return c->GetFwList(kTwoFw, "FW-000000000000000000000000000033", kHwId, q); },
       "getFwList", ""},
      {"an empty fwId", [&] { return c->UpdateFw("", kTwoFw, q); }, "updateFw", ""},
      {"a short hwId", [&] { return c->GetFwList(kTwoFw, "FW-1", "HW0000000000000000000000000C100", q); },
       "getFwList", ""},
      {"a short deviceId", [&] { return c->GetFwDownloadProgress("F10000000000000000000000000000000000001", q); },
       "getFwDownloadProgress", ""},
      {"an index above 65535", [&] { return c->GetDeviceInstalledPlugins(kTwoFw, 0, 65536, q); },
       "getDeviceInstalledPlugins", ""},
      {"an index below 0", [&] { return c->GetPlugins(kTwoFw, -1, 5, "video", q); }, "getPlugins", ""},
      {"a too-long category", [&] { return c->GetPlugins(kTwoFw, 0, 5, "c00000000000000000000000000000033", q); },
       "getPlugins", ""},
      {"a too-long pluginId", [&] { return c->CheckPluginUpdate(kTwoFw, "plugin-000000000019", "1.0", 0, q); },
       "checkPluginUpdate", ""},
      {"a too-long version", [&] { return c->CheckPluginUpdate(kTwoFw, "plugin-2", "1.0.0000000000017", 0, q); },
       "checkPluginUpdate", ""},
      {"a property of 2", [&] { return c->CheckPluginUpdate(kTwoFw, "plugin-2", "1.0.2", 2, q); },
       "checkPluginUpdate", ""},
  };
  for (const Case& k : cases) {
    // The recorded requests pile up across the tests of the suite, so only the growth since this
    // point is meaningful.
    size_t before = cloud_->Requests().size();
    if (k.params.empty()) {
      // A refusal shows as a negative id straight from the builder, so there is nothing to run to
      // a result.
      EXPECT_LT(k.send(), 0) << k.name;
      // The next request is the only one the cloud sees.
      EXPECT_EQ(0, Code(c->GetFwDownloadProgress(kTwoFw, q))) << k.name;
      std::vector<kit::CloudRequest> seen = cloud_->Requests();
      // A valid request is sent after the refusal to flush out a late one. With 12 requests
      // before, 13 must be seen now; a leaked request would make it 14. The check is fatal because
      // back() needs a non-empty list.
      ASSERT_EQ(before + 1, seen.size()) << k.name;
      EXPECT_EQ("getFwDownloadProgress", seen.back().comm) << k.name;
      continue;
    }
    EXPECT_EQ(0, Code(k.send())) << k.name;
    std::vector<kit::CloudRequest> seen = cloud_->Requests();
    ASSERT_EQ(before + 1, seen.size()) << k.name;
    EXPECT_EQ(k.comm, seen.back().comm) << k.name;
    // If the body does not parse or has no params, null passes through the cJSON calls and params
    // ends up null. The check below then fails with the raw body in its message instead of
    // crashing.
    cJSON* body = cJSON_Parse(seen.back().body.c_str());
    char* params = cJSON_PrintUnformatted(cJSON_GetObjectItemCaseSensitive(body, "params"));
    EXPECT_TRUE(params != nullptr && SameJson(k.params, params)) << k.name << ": " << seen.back().body;
    cJSON_free(params);
    cJSON_Delete(body);
  }
}

TEST_F(CloudFirmwarePeerTest, EachParserFillsItsRecordFromTheReply) {
  QZWCOMMHLCLOUD* c = c_.get();
  RecordQueue* q = &q_.q;
  // This is written in the field order of Describe: fwType 2 comes first and fwLocation 1 sits
  // between the log address and the fwId.
  const std::string kFirst =
      "2|V5.2.1.20261101|2026-11-01|Faster start|https://fw.cloud.test/log/521|1|FW-C100-521|"
      "{\"cloudStorage\":true}";
  // The tail reads property 1, canUpdate 1, then two markers, because an installed plug-in's reply
  // fills neither picture address.
  const std::string kPlugin2 =
      "plugin-2|Plug-in 2|1.0.2|200 KB|fixes 2|https://plugins.cloud.test/2.zip|2026-11-02|1|1|-|-";
  // A record of markers: what a parser leaves shows as a marker.
  auto freshFw = [] {
    QZWFwInfo_s f;
    memset(&f, 0, sizeof(f));
    // No expected record holds -9 as a parsed value, so seeing it means that the parser did not
    // write the number.
    f.fwType = f.fwLocation = -9;
    for (char* t : {f.fwVer, f.fwReleaseDate, f.fwReleaseLog, f.fwReleaseLogUrl, f.fwId, f.spec}) strcpy(t, "-");
    return f;
  };
  auto freshPlugin = [] {
    QZWPluginInfo_s p;
    memset(&p, 0, sizeof(p));
    p.property = p.canUpdate = -9;
    for (char* t : {p.pluginId, p.name, p.version, p.size, p.author, p.tag, p.updateLog, p.webZipForAppUrl,
                    p.descForAppUrl, p.icoForAppUrl, p.releaseTime, p.components, p.goodIcoUrl, p.excellentImgUrl})
      strcpy(t, "-");
    return p;
  };
  // The fwId sent is the same for every device, because the device alone selects the reply. The
  // parser takes the id of a request that has already finished, so Code has to come first.
  auto fw = [&](const char* device, int* result) {
    int id = c->GetFwList(device, "FW-1", kHwId, q);
    EXPECT_EQ(0, Code(id)) << device;
    QZWFwInfo_s f = freshFw();
    *result = c->OnGetFwList(id, &f);
    return Describe(f);
  };
  // The parser is passed as a member pointer so that the reply to one request can be read by
  // another request's parser. The id argument is evaluated by the caller, so the request is
  // already queued on entry.
  auto plugin = [&](int id, int (QZWCOMMHLCLOUD::*parse)(int, int, QZWPluginInfo_s*), int index, int* result) {
    EXPECT_EQ(0, Code(id));
    QZWPluginInfo_s p = freshPlugin();
    *result = (c->*parse)(id, index, &p);
    return Describe(p);
  };
  // The expected result and record are independent: the entry without its version returns -1, yet
  // its other fields are still expected to be filled.
  struct Case {
    const char* name;
    std::function<std::string(int*)> read;
    int result;
    std::string record;
  } cases[] = {
      {"two firmware entries: the first is read", [&](int* r) { return fw(kTwoFw, r); }, 0, kFirst},
      {"an empty firmware list leaves the record", [&](int* r) { return fw(kNoFw, r); }, 0,
       Describe(freshFw())},
      {"an entry without its log address and location", [&](int* r) { return fw(kFwNoUrl, r); }, 0,
       "2|V5.2.1.20261101|2026-11-01|Faster start|-|-9|FW-C100-521|{\"cloudStorage\":true}"},
      {"an entry without its version", [&](int* r) { return fw(kFwNoVer, r); }, -1,
       "2|-|2026-11-01|Faster start|https://fw.cloud.test/log/521|1|FW-C100-521|{\"cloudStorage\":true}"},
      {"the plug-in counts",
       [&](int* r) {
         int id = c->GetDevicePluginsNum(kTwoFw, q);
         EXPECT_EQ(0, Code(id));
         // Starting from -1 makes a count that was not written visible, since a real count of 0
         // would look different.
         QZWPluginCounts_s n = {-1, -1, -1, -1, -1};
         *r = c->OnGetDevicePluginsNum(id, &n);
         // The digits are joined without separators, which works only while each count has one
         // digit. Here 31254 means 3 installed, 1 updatable, 2 not installed, 5 good and 4
         // excellent.
         return std::to_string(n.installedNum) + std::to_string(n.canUpdateNum) + std::to_string(n.notInstalledNum) +
                std::to_string(n.goodNum) + std::to_string(n.excellentNum);
       },
       0, "31254"},
      {"an installed plug-in with its state",
       [&](int* r) {
         // The index counts from 0 within the reply, so 1 selects plugin-2, the second entry after
         // plugin-1.
         return plugin(c->GetDeviceInstalledPlugins(kTwoFw, 0, 9, q), &QZWCOMMHLCLOUD::OnGetDeviceInstalledPlugins,
                       1, r);
       },
       0, kPlugin2},
      {"an updatable plug-in read as one not installed",
       [&](int* r) {
         // This parser does not write the state fields, so property and canUpdate stay at -9
         // although the entry is an updatable one.
         return plugin(c->GetDeviceCanUpdatePlugins(kTwoFw, 0, 9, q),
                       &QZWCOMMHLCLOUD::OnGetDeviceNotInstalledPlugins, 0, r);
       },
       0, "plugin-2|Plug-in 2|1.0.2|200 KB|fixes 2|https://plugins.cloud.test/2.zip|2026-11-02|-9|-9|-|-"},
      {"a catalogue entry with its pictures",
       [&](int* r) { return plugin(c->GetPlugins(kTwoFw, 0, 9, "video", q), &QZWCOMMHLCLOUD::OnGetPlugins, 0, r); },
       0,
       "plugin-7|Plug-in 7|1.0.7|700 KB|fixes 7|https://plugins.cloud.test/7.zip|2026-11-07|-9|-9|"
       "https://plugins.cloud.test/7-good.png|https://plugins.cloud.test/7-best.png"},
      {"a catalogue index beyond the list leaves the record",
       [&](int* r) { return plugin(c->GetPlugins(kTwoFw, 0, 9, "video", q), &QZWCOMMHLCLOUD::OnGetPlugins, 5, r); },
       0, Describe(freshPlugin())},
      {"a plug-in id too long for its field is left out",
       [&](int* r) {
         // The overlong id is dropped whole and not cut, since a shortened id could name another
         // plug-in. The remaining fields are read and the result is still 0.
         return plugin(c->GetDeviceInstalledPlugins(kNoFw, 0, 9, q), &QZWCOMMHLCLOUD::OnGetDeviceInstalledPlugins,
                       0, r);
       },
       0, "-|Plug-in 4|1.0.4|400 KB|fixes 4|https://plugins.cloud.test/4.zip|2026-11-04|1|1|-|-"},
      {"a list longer than its capacity",
       [&](int* r) {
         int id = c->GetDeviceInstalledPlugins(kTwoFw, 0, 9, q);
         EXPECT_EQ(0, Code(id));
         // The array has three records but the parser is told of two. The third must keep its
         // marker, which shows that nothing was written past the capacity.
         QZWPluginInfo_s list[3] = {freshPlugin(), freshPlugin(), freshPlugin()};
         int count = -1;
         *r = c->OnGetPluginList(id, QZW_PLUGINS_INSTALLED, list, 2, &count);
         return std::to_string(count) + ":" + list[0].pluginId + "," + list[1].pluginId + "," + list[2].pluginId;
       },
       0, "2:plugin-1,plugin-2,-"},
  };
  for (const Case& k : cases) {
    int result = -12345;
    // Reading the record also sets result, so this line has to come before the check on result.
    EXPECT_EQ(k.record, k.read(&result)) << k.name;
    EXPECT_EQ(k.result, result) << k.name;
  }
  // The null record is refused with -1, here with an id that belongs to no request made in this
  // test.
  EXPECT_EQ(-1, c->OnGetFwList(0, nullptr));
  EXPECT_EQ(-1, c->OnGetDevicePluginsNum(0, nullptr));
  EXPECT_EQ(-1, c->OnGetPlugins(0, 0, nullptr));
}

}  // namespace cloudfwpeertest
