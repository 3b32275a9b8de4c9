// orvex-test-label: tsan
// The device message service's request class end to end against the
// stand-in cloud's message fixture, with the schema module its creator
// gives it: each request as the stand-in recorded it, the messages of a
// device read back page by page against the fixture's records (times in
// milliseconds, lists at their caps, a missing device type as -1), and the
// changes taking effect on what the service holds.
#include <gtest/gtest.h>
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/ipcappcommhlmessage.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/cloud_account/message_record_expect.h"
#include "tests/engine/requests/cloud_account/message_schema.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/peers/cloud_peer.h"

namespace messagepeertest {

const char kUser[] = "messages@cloud.test";
const char kPassword[] = "Messages-pass-31";
const char kDevice1[] = "8500000000000000000000000000000000000001";
const char kDevice2[] = "8500000000000000000000000000000000000002";

// The module the class's creator gives it.

using cloudpeer::SameJson;

// SetUp signs in with a short-lived account object and moves only its token to m_, the object
// under test. The tests then send through m_, finish each request with Code, and read the answer
// with the matching On call by the same id.
class MessagePeerTest : public CloudPeerSuite {
 protected:
  // This empty function hides any suite-wide set-up inherited from CloudPeerSuite, as SetUp starts
  // the cloud anew for each test.
  static void SetUpTestSuite() {}
  // Each test starts from the fixture: the changes alter what it holds.
  void SetUp() override {
    // Restarting comes first because the schema load needs the cloud's directory and both request
    // objects need its port. A fatal failure in the helper does not leave SetUp by itself, hence
    // the check after it.
    RestartCloud("messages");
    if (HasFatalFailure()) return;
    ASSERT_EQ(0, messageschema::Load(&schema_, cloud_->Dir()));
    ASSERT_EQ(0, CommLoadBuiltinConfig("cloud", COMM_LANG_EN_US, &cloudSchema_));
    QZWCOMMHLCLOUD account(&cloudSchema_, "127.0.0.1", cloud_->Port("main"));
    ASSERT_EQ(0, reqtest::RunToResult(account.GetComm(), &q_, account.Login(kUser, kPassword, 0, &q_.q)));
    char token[256] = {};
    ASSERT_EQ(0, account.GetComm()->GetToken(token));
    m_.reset(new IPCAPPCOMMHLMESSAGE(&schema_, "127.0.0.1", cloud_->Port("main")));
    m_->GetComm()->SetToken(token);
  }
  // Runs the request to its end and gives the cloud's own code, 0 for success. An On call for the
  // id belongs after this.
  int Code(int id) { return reqtest::PeerCode(m_->GetComm(), &q_, id); }
  // The fixture's messages of a device, newest first.
  static std::vector<const cJSON*> Fixture(cJSON* root, const char* device) {
    // The pointers lead into root and are owned by it, so the caller must keep root until it is
    // done with the result.
    std::vector<const cJSON*> out;
    const cJSON* m = nullptr;
    cJSON_ArrayForEach(
        m, cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(root, "recordSets"), "deviceMessages")) {
      // Every record of the fixture needs a text deviceId, as strcmp would otherwise be handed a
      // null pointer.
      if (strcmp(cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(m, "deviceId")), device) == 0) out.push_back(m);
    }
    std::sort(out.begin(), out.end(), [](const cJSON* a, const cJSON* b) {
      return cJSON_GetObjectItemCaseSensitive(a, "index")->valuedouble >
             cJSON_GetObjectItemCaseSensitive(b, "index")->valuedouble;
    });
    return out;
  }
  // Members are destroyed in reverse order, so m_ goes before the queue and the schema it was
  // built on. Keep m_ declared last.
  CommConfig schema_;
  CommConfig cloudSchema_;
  e2e::Queue q_;
  std::unique_ptr<IPCAPPCOMMHLMESSAGE> m_;
};

TEST_F(MessagePeerTest, EachBuilderSendsItsParamsOrNothing) {
  IPCAPPCOMMHLMESSAGE* m = m_.get();
  RecordQueue* q = &q_.q;
  const int64_t two[] = {1, 2};
  const std::string d = kDevice1;
  // Really holds 101 entries, so the count passed with it is true and the refusal is due to the
  // number alone.
  std::vector<int64_t> tooMany(101, 1);
  // The cases fix how arguments become keys: a null or empty filter leaves "filter" out, channel
  // -1 leaves "channelNum" out, and channel 0 goes out as the text "1", one higher. The last two
  // cases go just past the limit of 100 and must return a negative id.
  struct Case {
    const char* name;
    std::function<int()> send;
    const char* path;
    std::string params;  // "" when refused and nothing goes out
  } cases[] = {
      {"the newest page", [&] { return m->GetMsg(kDevice1, -1, 0, 5, nullptr, q); }, "/api/v1",
       R"({"deviceId":")" + d + R"(","start":-1,"direction":0,"count":5})"},
      {"an empty filter", [&] { return m->GetMsg(kDevice1, 3, 1, 5, "", q); }, "/api/v1",
       R"({"deviceId":")" + d + R"(","start":3,"direction":1,"count":5})"},
      {"a filter", [&] { return m->GetMsg(kDevice1, -1, 0, 5, "motion", q); }, "/api/v1",
       R"({"deviceId":")" + d + R"(","start":-1,"direction":0,"count":5,"filter":"motion"})"},
      {"a deletion of no channel", [&] { return m->DelMsg(kDevice1, -1, two, 2, q); }, "/api/v2",
       R"({"deviceId":")" + d + R"(","msgIndexes":[1,2]})"},
      {"a state of channel 0", [&] { return m->SetMsgState(kDevice1, 0, two, 1, 1, q); }, "/api/v2",
       R"({"deviceId":")" + d + R"(","channelNum":"1","msgIndexes":[1],"state":1})"},
      {"101 indexes", [&] { return m->DelMsg(kDevice1, 0, tooMany.data(), 101, q); }, "", ""},
      {"a page above 100", [&] { return m->GetMsg(kDevice1, -1, 0, 101, nullptr, q); }, "", ""},
  };
  for (const Case& k : cases) {
    // The cloud's record also holds the sign-in of SetUp and the earlier cases, so each case is
    // judged by growth: none for a refusal, exactly one for a request sent.
    size_t before = cloud_->Requests().size();
    if (k.params.empty()) {
      EXPECT_LT(k.send(), 0) << k.name;
      EXPECT_EQ(before, cloud_->Requests().size()) << k.name;
      continue;
    }
    EXPECT_EQ(0, Code(k.send())) << k.name;
    std::vector<kit::CloudRequest> seen = cloud_->Requests();
    ASSERT_EQ(before + 1, seen.size()) << k.name;
    EXPECT_EQ(seen.back().path, k.path) << k.name;
    EXPECT_FALSE(seen.back().Query("token").empty()) << k.name;
    cJSON* body = cJSON_Parse(seen.back().body.c_str());
    // A body that does not parse gives a null text here, which fails the check below and prints
    // the body. The text and the tree are separate allocations and are each freed.
    char* params = cJSON_PrintUnformatted(cJSON_GetObjectItemCaseSensitive(body, "params"));
    EXPECT_TRUE(params != nullptr && SameJson(k.params, params)) << k.name << ": " << seen.back().body;
    cJSON_free(params);
    cJSON_Delete(body);
  }
}

TEST_F(MessagePeerTest, TheMessagesAreReadPageByPageAsTheFixtureHoldsThem) {
  cJSON* root = cJSON_Parse(kit::CloudPeer::FixtureText("messages").c_str());
  for (const char* device : {kDevice1, kDevice2}) {
    SCOPED_TRACE(device);
    const std::vector<const cJSON*> want = Fixture(root, device);
    std::vector<DeviceMessageRecord> got;
    // Asks for the newest page. Later rounds pass the index of the oldest message read so far.
    int64_t start = -1;
    // Ten pages of five bound the walk at 50 messages, so a service that kept repeating a page
    // could not hold the test forever.
    for (int page = 0; page < 10; ++page) {
      const int id = m_->GetMsg(device, start, 0, 5, nullptr, &q_.q);
      ASSERT_EQ(0, Code(id));
      DeviceMessageRecord records[6];
      memset(records, 0, sizeof(records));
      // Starts at -1, so a read that leaves the count untouched ends the walk just as an empty
      // page does. The return value is checked only after that, since the read past the end need
      // not succeed.
      int count = -1;
      const int read = m_->OnGetMsg(id, records, 5, &count);
      // A page past the last holds no message and names no device.
      if (count <= 0) break;
      EXPECT_EQ(0, read);
      got.insert(got.end(), records, records + count);
      // The next page must begin after this message, not with it: pages are appended as they come,
      // so a repeated one would break the size check. For the first device's twelve messages the
      // pages hold 5, 5 and 2, and a fourth is empty.
      start = records[count - 1].index;
    }
    // Equal sizes are required before the loop, which uses one index for both lists.
    ASSERT_EQ(want.size(), got.size());
    // The pair is what a message without the key must show: -1 for the device type, and 0 for the
    // time because the records were zeroed before the read.
    for (size_t i = 0; i < got.size(); ++i) messageexpect::ExpectMessage(got[i], want[i], {-1, 0});
  }
  // Only now, as want points into this tree.
  cJSON_Delete(root);
}

TEST_F(MessagePeerTest, AChangeTakesEffectOnTheService) {
  const int64_t first[] = {1};
  // The state change and the deletion go to different messages, so the changed state can still be
  // read after the deletion.
  ASSERT_EQ(0, Code(m_->SetMsgState(kDevice1, 0, first, 1, 1, &q_.q)));
  const int64_t second[] = {2};
  ASSERT_EQ(0, Code(m_->DelMsg(kDevice1, 0, second, 1, &q_.q)));
  // Asks for 100, the largest page accepted, so that one read covers everything left on the
  // device.
  const int id = m_->GetMsg(kDevice1, -1, 0, 100, nullptr, &q_.q);
  ASSERT_EQ(0, Code(id));
  std::vector<DeviceMessageRecord> records(100);
  int count = 0;
  ASSERT_EQ(0, m_->OnGetMsg(id, records.data(), 100, &count));
  EXPECT_EQ(11, count) << "one of twelve deleted";
  // Stays false if message 1 is absent as well as if its state is not 1, so either one fails the
  // test.
  bool stated = false;
  for (int i = 0; i < count; ++i) {
    EXPECT_NE(2, records[i].index);
    if (records[i].index == 1) stated = records[i].state == 1;
  }
  EXPECT_TRUE(stated);
}

}  // namespace messagepeertest
