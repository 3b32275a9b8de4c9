// Helpers of the share task tests: a started engine signed in to the
// stand-in cloud's share fixture, the share context's lists copied out
// under the share lock, and the fixture's share records, the table the
// tasks' results are compared with.
#pragma once
#include <gtest/gtest.h>
#include <stdint.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "engine/context/share_list_context.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/cloud_account/cloud_login_road_kit.h"
#include "tests/kit/peers/cloud_peer.h"

namespace sharekit {

constexpr char kOwner[] = "owner@cloud.test";
constexpr char kOwnerPassword[] = "Owner-pass-11";
constexpr char kPages[] = "pages@cloud.test";
constexpr char kPagesPassword[] = "Pages-pass-14";
constexpr char kCamera[] = "8300000000000000000000000000000000000001";
constexpr char kRecorder[] = "8300000000000000000000000000000000000002";

// One share record of the fixture, as the cloud holds it.
struct FixtureShare {
  std::string shareId, deviceId, subDevice, owner, sharer, category, seqId;
  int seqNum = 0;
};

// The fixture's records of a set ("intimateShares", "socialShares") that
// keep: in the fixture's order.
template <typename Keep>
std::vector<FixtureShare> FixtureShares(const char* set, Keep keep) {
  std::vector<FixtureShare> out;
  cJSON* root = cJSON_Parse(kit::CloudPeer::FixtureText("sharing").c_str());
  const cJSON* list = cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(root, "recordSets"), set);
  const cJSON* r = nullptr;
  cJSON_ArrayForEach(r, list) {
    auto text = [&](const char* key) {
      const cJSON* v = cJSON_GetObjectItemCaseSensitive(r, key);
      return cJSON_IsString(v) ? std::string(v->valuestring) : std::string();
    };
    FixtureShare s;
    s.shareId = text("shareId");
    s.deviceId = text("deviceId");
    s.subDevice = text("subDevice");
    s.owner = text("ownerUserName");
    s.sharer = text("sharerUserName");
    s.category = text("category");
    s.seqId = text("seqId");
    const cJSON* seq = cJSON_GetObjectItemCaseSensitive(r, "seqNum");
    s.seqNum = cJSON_IsNumber(seq) ? seq->valueint : 0;
    if (keep(s)) out.push_back(s);
  }
  cJSON_Delete(root);
  return out;
}

inline std::set<std::string> IdsOf(const std::vector<FixtureShare>& shares) {
  std::set<std::string> ids;
  for (const FixtureShare& s : shares) ids.insert(s.shareId);
  return ids;
}

// The element texts of a JSON array at a body's dotted path of objects,
// each entry's key (or the element itself for an empty key).
inline std::vector<std::string> BodyList(const kit::CloudRequest& r, const char* group, const char* key) {
  std::vector<std::string> out;
  cJSON* root = cJSON_Parse(r.body.c_str());
  const cJSON* params = cJSON_GetObjectItemCaseSensitive(root, "params");
  const cJSON* list = cJSON_GetObjectItemCaseSensitive(params != nullptr ? params : root, group);
  const cJSON* e = nullptr;
  cJSON_ArrayForEach(e, list) {
    const cJSON* v = key[0] != '\0' ? cJSON_GetObjectItemCaseSensitive(e, key) : e;
    out.push_back(cJSON_IsString(v) ? v->valuestring : "");
  }
  cJSON_Delete(root);
  return out;
}

class ShareTaskTest : public loginkit::CloudRoadTest {
 protected:
  void SetUp() override {
    BeforeCloudStart();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(cloud.Start(FixtureDocument())) << cloud.Error();
    StartEngine();
  }
  // The stand-in's fixture: the share fixture, or one laid over it.
  virtual std::string FixtureDocument() { return kit::CloudPeer::FixtureText("sharing"); }
  // Peers the stand-in cloud is to reach are started here.
  virtual void BeforeCloudStart() {}
  void TearDown() override {
    PlatClockSetManual(0);
    loginkit::CloudRoadTest::TearDown();
  }
  void SignIn(const char* user = kOwner, const char* password = kOwnerPassword) {
    ASSERT_EQ(0, Login(user, password).iParam0);
    ASSERT_TRUE(CloudListLoaded());
  }
  // The one result of id: a second message of the same id fails the test.
  QZMESSAGE One(uint32_t id) {
    QZMESSAGE m = FinalOf(id);
    EXPECT_EQ(1u, MessagesOf(id).size()) << "one result for " << id;
    return m;
  }
  // Posts through post (which writes the id) and takes its one result.
  QZMESSAGE Run(const std::function<int32_t(uint32_t*)>& post) {
    uint32_t id = 0;
    EXPECT_EQ(0, post(&id));
    return One(id);
  }
  // A copy of one side of the share context (1 owner, 0 received).
  std::vector<IPCShareInfo> List(int32_t owner) {
    std::vector<IPCShareInfo> out;
    ShareListContext* shares = ctx->GetShareListContext();
    EXPECT_EQ(0, shares->Lock());
    QZArrayList<IPCShareInfo>* list = shares->GetShareList(owner);
    for (int32_t i = 0; i < list->Count(); ++i) out.push_back(*list->Get(i));
    shares->Unlock();
    return out;
  }
  std::set<std::string> ListIds(int32_t owner) {
    std::set<std::string> ids;
    for (const IPCShareInfo& s : List(owner)) ids.insert(s.shareId);
    return ids;
  }
  const IPCShareInfo* Find(const std::vector<IPCShareInfo>& list, const std::string& id) {
    for (const IPCShareInfo& s : list)
      if (id == s.shareId) return &s;
    return nullptr;
  }
  // An entry of a list copy that is gone at the end of the call would dangle.
  const IPCShareInfo* Find(std::vector<IPCShareInfo>&& list, const std::string& id) = delete;
  bool Holds(int32_t owner, const std::string& id) { return ListIds(owner).count(id) != 0; }
  QZMESSAGE LoadOwnerList() {
    return Run([&](uint32_t* id) { return ctx->CloudReqGetShareListAsOwner(id, 0); });
  }
};

}  // namespace sharekit
