// orvex-test-label: tsan
// The cloud's service address and platform requests end to end against the
// stand-in cloud's account fixture: each type's request as the stand-in
// recorded it, and the address reply read back against the fixture's
// table: the services' hosts and ports split from their addresses, the
// empty ones on the fall-back host with their default ports, the models
// past the record's room counted and not stored, and the platform keys.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/peers/cloud_peer.h"

namespace cloudurlspeertest {

const char kUser[] = "push@cloud.test";
const char kPassword[] = "Push-pass-21";
const char kFallback[] = "fallback.cloud.test";

class CloudServiceUrlsPeerTest : public CloudPeerSuite {
 protected:
  // StartCloud runs once for the whole suite. The flag is cleared after that call, so an empty
  // fixture text leaves it false whatever StartCloud set.
  static void SetUpTestSuite() {
    const std::string fixture = kit::CloudPeer::FixtureText("account");
    StartCloud(fixture);
    if (fixture.empty()) started_ = false;
  }
  void SetUp() override {
    RequireCloud();
    // A fatal assertion inside RequireCloud returns only from RequireCloud. Without this check
    // SetUp would go on and use cloud_ below.
    if (HasFatalFailure()) return;
    ASSERT_EQ(0, CommLoadBuiltinConfig("cloud", COMM_LANG_EN_US, &schema_));
    c_.reset(new QZWCOMMHLCLOUD(&schema_, "127.0.0.1", cloud_->Port("main")));
    // This is the host that the wifi and msgAlarm entries, empty in the fixture, are expected to
    // resolve to.
    c_->SetFallbackCloudHost(kFallback);
    // The login is finished here, so the request counts that the tests take later already include
    // it.
    ASSERT_EQ(0, reqtest::RunToResult(c_->GetComm(), &q_, c_->Login(kUser, kPassword, 0, &q_.q)));
  }
  // Runs the request with this id on the client's engine and returns the code of its reply. The
  // tests require 0 before they hand the same id to a reader.
  int Code(int id) { return reqtest::PeerCode(c_->GetComm(), &q_, id); }
  // The fixture's address of a service type, the listener's port put in.
  std::string Table(const char* key) {
    cJSON* root = cJSON_Parse(kit::CloudPeer::FixtureText("account").c_str());
    const cJSON* table =
        cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(root, "serviceUrls"), "default");
    // cJSON lookups accept null and return null, so a missing key or a text that does not parse
    // ends as an empty string here, which is also what an empty entry gives.
    const char* text = cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(table, key));
    std::string out = text != nullptr ? text : "";
    // The text pointer leads into this tree, so it was copied into out before the tree is freed.
    cJSON_Delete(root);
    const std::string port = "{port:main}";
    size_t at = out.find(port);
    // With a listener on port 50123, "host:{port:main}" becomes "host:50123". Only the first
    // placeholder is replaced, and an address without one is returned as it stands.
    if (at != std::string::npos) out.replace(at, port.size(), std::to_string(cloud_->Port("main")));
    return out;
  }

  CommConfig schema_;
  e2e::Queue q_;
  std::unique_ptr<QZWCOMMHLCLOUD> c_;
};

TEST_F(CloudServiceUrlsPeerTest, EachMemberAsksForItsType) {
  QZWCOMMHLCLOUD* c = c_.get();
  RecordQueue* q = &q_.q;
  // The sends are stored as functions so that each request is made inside the loop, after the
  // count before it is taken. The platform request shares the type "all" with the full address
  // request, so the type alone does not tell these two apart.
  const struct Case {
    const char* type;
    std::function<int()> send;
  } cases[] = {
      {"all", [&] { return c->GetAllServiceUrls(q); }},
      {"hls", [&] { return c->GetHlsUrl(q); }},
      {"newCloud", [&] { return c->GetNewCloudUrl(q); }},
      {"relayMaster", [&] { return c->GetRelayMasterUrl(q); }},
      {"relays", [&] { return c->GetRelaysUrl(q); }},
      {"relay", [&] { return c->GetRelayUrl(q); }},
      {"stat", [&] { return c->GetStatUrl(q); }},
      {"storage", [&] { return c->GetStorageUrl(q); }},
      {"stun", [&] { return c->GetStunUrl(q); }},
      {"new-ca-relays", [&] { return c->GetNewCaRelaysUrl(q); }},
      {"new-ca-relay", [&] { return c->GetNewCaRelayUrl(q); }},
      {"all", [&] { return c->RequestPlatformInfo(q); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    const size_t before = cloud_->Requests().size();
    const int id = k.send();
    ASSERT_EQ(0, Code(id));
    std::vector<kit::CloudRequest> seen = cloud_->Requests();
    // Exactly one new request must have arrived, for example 1 before and 2 after. This also
    // guarantees that back() below has an element.
    ASSERT_EQ(before + 1, seen.size());
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(seen.back().path.rfind("/ipcservice/", 0), 0u) << seen.back().path;
    EXPECT_EQ(seen.back().BodyValue("params.type"), k.type);
    // One type is also read back through the single-address reader, with the caller's buffer size
    // passed along.
    if (std::string(k.type) == "stun") {
      char url[64] = {};
      ASSERT_EQ(0, c->OnGetServiceUrl(id, url, sizeof(url)));
      EXPECT_EQ(std::string(url), Table("stun"));
    }
  }
}

TEST_F(CloudServiceUrlsPeerTest, TheAddressTableIsReadAsTheFixtureHoldsIt) {
  const int id = c_->GetAllServiceUrls(&q_.q);
  ASSERT_EQ(0, Code(id));
  QZWServiceUrls_s urls;
  // Zeroed so that a text the reader leaves alone compares as empty and not as stray stack bytes.
  memset(&urls, 0, sizeof(urls));
  ASSERT_EQ(0, c_->OnGetServiceUrlsWithModels(id, &urls));
  const struct Text {
    const char* key;
    const char* got;
  } texts[] = {{"stun", urls.stun},
               {"new-ca-relay", urls.newCaRelay},
               {"new-ca-relays", urls.newCaRelays},
               {"relay", urls.relay},
               {"relays", urls.relays},
               {"relayMaster", urls.relayMaster},
               {"storage", urls.storage},
               {"hls", urls.hls},
               {"stat", urls.stat}};
  for (const Text& t : texts) EXPECT_EQ(std::string(t.got), Table(t.key)) << t.key;
  const std::string port = std::to_string(cloud_->Port("main"));
  // The whole address is held against the fixture, while host and port are written out because the
  // reader has to split or default them. The got member refers into urls and copies nothing.
  const struct Service {
    const char* key;
    const QZWServiceAddress_s& got;
    const char* host;
    int port;
  } services[] = {
      {"deviceManager", urls.deviceManager, "127.0.0.1", cloud_->Port("main")},
      {"msg", urls.msg, "127.0.0.1", cloud_->Port("main")},
      {"msgPush", urls.msgPush, "push.cloud.test", 50600},
      // The empty ones: the fall-back host and the service's own port.
      {"wifi", urls.wifi, kFallback, 8085},
      {"msgAlarm", urls.msgAlarm, kFallback, 443},
  };
  for (const Service& s : services) {
    EXPECT_EQ(std::string(s.got.address), Table(s.key)) << s.key;
    EXPECT_EQ(std::string(s.got.host), s.host) << s.key;
    EXPECT_EQ(s.got.port, s.port) << s.key;
  }
  // The count covers models that were not stored, so it must not serve alone as the bound of a
  // loop over models.
  EXPECT_EQ(25, urls.modelCount);
  EXPECT_EQ(std::string(urls.models[0]), "M01");
  // Names start at M01 on index 0, so index 19 holds M20.
  EXPECT_EQ(std::string(urls.models[19]), "M20");
  // The id is still a good one here; the null record alone makes the reader return -1.
  EXPECT_EQ(-1, c_->OnGetAllServiceUrls(id, nullptr));
}

TEST_F(CloudServiceUrlsPeerTest, ThePlatformKeysAreReadCutToTheirRoom) {
  const int id = c_->RequestPlatformInfo(&q_.q);
  ASSERT_EQ(0, Code(id));
  QZWPlatformInfo_s info;
  memset(&info, 0, sizeof(info));
  // The record comes before the id here, the reverse of the address readers.
  ASSERT_EQ(0, c_->OnRequestPlatformInfo(&info, id));
  cJSON* root = cJSON_Parse(kit::CloudPeer::FixtureText("account").c_str());
  const cJSON* platforms = cJSON_GetObjectItemCaseSensitive(root, "platformInfo");
  // Cuts the expected text to one character less than the room, leaving a byte for the terminator.
  // An absent key is expected as an empty text.
  auto fixture = [&](const char* group, const char* key) {
    const char* text =
        cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(platforms, group), key));
    return std::string(text != nullptr ? text : "").substr(0, QZW_PLATFORM_KEY_SIZE - 1);
  };
  EXPECT_EQ(std::string(info.umengAppKey), fixture("umeng", "appKey"));
  EXPECT_EQ(std::string(info.weChatAppKey), fixture("weChat", "appKey"));
  EXPECT_EQ(std::string(info.weChatAppSecret), fixture("weChat", "appSecret"));
  EXPECT_EQ(std::string(info.qqAppKey), fixture("qq", "appKey"));
  EXPECT_EQ(std::string(info.qqAppSecret), fixture("qq", "appSecret"));
  // The literal pins the room as well: 127 characters and the terminator make 128 bytes, so a
  // changed key size shows up here.
  EXPECT_EQ(127u, strlen(info.qqAppSecret)) << "a secret over its room is cut";
  EXPECT_EQ(std::string(info.weiboAppKey), fixture("weibo", "appKey"));
  EXPECT_EQ(std::string(info.weiboAppSecret), fixture("weibo", "appSecret"));
  // The fixture lambda reads through platforms, which points into this tree, so it is freed after
  // the last comparison.
  cJSON_Delete(root);
}

}  // namespace cloudurlspeertest
