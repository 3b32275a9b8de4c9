// One stand-in cloud for a whole suite of request tests, its test CA
// trusted for loopback while the suite runs.
#pragma once
#include <gtest/gtest.h>
#include <string.h>

#include <cjson/cJSON.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/kit/peers/cloud_peer.h"
#include "vms-libs/runtime/ssl_context_registry.h"

class CloudPeerSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartCloud(std::string()); }
  // The stand-in with fixtureJson (empty: the default fixture).
  static void StartCloud(const std::string& fixtureJson) {
    cloud_ = new kit::CloudPeer();
    started_ = cloud_->Start(fixtureJson);
    if (started_) SslContextRegistry::Instance()->AddDomain("127.0.0.1", cloud_->CaPem().c_str());
  }
  static void TearDownTestSuite() {
    delete cloud_;
    cloud_ = nullptr;
    SslContextRegistry::Instance()->ResetForTest();
  }
  // In SetUp, first: a test cannot run without the stand-in.
  void RequireCloud() { ASSERT_TRUE(started_) << "the stand-in cloud did not start: " << cloud_->Error(); }
  // In SetUp, first, for a suite whose requests change what the stand-in
  // holds: a stand-in of its own for the test, on the named fixture file.
  void RestartCloud(const char* fixtureName) {
    delete cloud_;
    cloud_ = nullptr;
    const std::string fixture = kit::CloudPeer::FixtureText(fixtureName);
    StartCloud(fixture);
    if (fixture.empty()) started_ = false;
    RequireCloud();
  }

  static inline kit::CloudPeer* cloud_ = nullptr;
  static inline bool started_ = false;
};

namespace cloudpeer {

// True when two JSON texts hold the same value (member order aside).
inline bool SameJson(const std::string& a, const std::string& b) {
  cJSON* x = cJSON_Parse(a.c_str());
  cJSON* y = cJSON_Parse(b.c_str());
  bool same = x != nullptr && y != nullptr && cJSON_Compare(x, y, 1);
  cJSON_Delete(x);
  cJSON_Delete(y);
  return same;
}

// The default fixture with the named fixture file's documents: each list
// of the file (accounts, cloud devices, listeners, ...) joins the default's
// list of that name, an item with a "name" (a listener) in place of the
// default's item of that name; any other value takes the place of the
// default's. "" when either file is missing or broken.
inline std::string DefaultFixtureWith(const std::string& name) {
  cJSON* root = cJSON_Parse(kit::CloudPeer::FixtureText().c_str());
  cJSON* more = cJSON_Parse(kit::CloudPeer::FixtureText(name).c_str());
  std::string out;
  if (cJSON_IsObject(root) && cJSON_IsObject(more)) {
    while (more->child != nullptr) {
      cJSON* item = cJSON_DetachItemViaPointer(more, more->child);
      cJSON* mine = cJSON_GetObjectItemCaseSensitive(root, item->string);
      if (cJSON_IsArray(item) && cJSON_IsArray(mine)) {
        while (item->child != nullptr) {
          cJSON* entry = cJSON_DetachItemViaPointer(item, item->child);
          const cJSON* name = cJSON_GetObjectItemCaseSensitive(entry, "name");
          cJSON* same = nullptr;
          cJSON* at = nullptr;
          cJSON_ArrayForEach(at, mine) {
            const cJSON* other = cJSON_GetObjectItemCaseSensitive(at, "name");
            if (same == nullptr && cJSON_IsString(name) && cJSON_IsString(other) &&
                strcmp(name->valuestring, other->valuestring) == 0) {
              same = at;
            }
          }
          if (same != nullptr) {
            cJSON_ReplaceItemViaPointer(mine, same, entry);
          } else {
            cJSON_AddItemToArray(mine, entry);
          }
        }
        cJSON_Delete(item);
      } else if (mine != nullptr) {
        cJSON_ReplaceItemViaPointer(root, mine, item);
      } else {
        cJSON_AddItemToObject(root, item->string, item);
      }
    }
    char* text = cJSON_PrintUnformatted(root);
    out = text != nullptr ? text : "";
    cJSON_free(text);
  }
  cJSON_Delete(root);
  cJSON_Delete(more);
  return out;
}

// One row of a builder table: the call, and the request the stand-in must
// have recorded (its comm and "params"), or "" params when the builder
// refuses and nothing goes out.
struct BuilderCase {
  const char* name;
  std::function<int()> send;
  const char* comm;
  std::string params;
};

// Walks a builder table. run(id) runs a request to its end and gives the
// cloud's code; probe() sends a request the stand-in answers with 0, after
// a refused row, so that it must be the only request the stand-in saw.
inline void ExpectBuilderCases(const kit::CloudPeer& cloud, const std::vector<BuilderCase>& cases,
                               const std::function<int(int)>& run, const std::function<int()>& probe,
                               const char* probeComm) {
  for (const BuilderCase& k : cases) {
    SCOPED_TRACE(k.name);
    const size_t before = cloud.Requests().size();
    const bool refused = k.params.empty();
    if (refused) {
      EXPECT_LT(k.send(), 0);
      EXPECT_EQ(0, run(probe()));
    } else {
      EXPECT_EQ(0, run(k.send()));
    }
    std::vector<kit::CloudRequest> seen = cloud.Requests();
    ASSERT_EQ(before + 1, seen.size());
    EXPECT_EQ(refused ? probeComm : k.comm, seen.back().comm);
    if (refused) continue;
    cJSON* body = cJSON_Parse(seen.back().body.c_str());
    char* params = cJSON_PrintUnformatted(cJSON_GetObjectItemCaseSensitive(body, "params"));
    EXPECT_TRUE(params != nullptr && SameJson(k.params, params)) << seen.back().body;
    cJSON_free(params);
    cJSON_Delete(body);
  }
}

// The address a listener's replies name it by: its advertised host in the
// named fixture file when that gives one, else the loopback address.
inline std::string AdvertisedUrl(const kit::CloudPeer& cloud, const std::string& fixture,
                                 const std::string& listener) {
  std::string host;
  cJSON* root = cJSON_Parse(kit::CloudPeer::FixtureText(fixture).c_str());
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(root, "listeners")) {
    const cJSON* name = cJSON_GetObjectItemCaseSensitive(item, "name");
    const cJSON* advertise = cJSON_GetObjectItemCaseSensitive(item, "advertise");
    if (cJSON_IsString(name) && listener == name->valuestring && cJSON_IsString(advertise)) {
      host = advertise->valuestring;
    }
  }
  cJSON_Delete(root);
  if (host.empty()) return cloud.Url(listener);
  return "https://" + host + ":" + std::to_string(cloud.Port(listener));
}

}  // namespace cloudpeer
