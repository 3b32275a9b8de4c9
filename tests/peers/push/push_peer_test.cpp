// The stand-in push server against a plain TLS frame client: the message
// service's login and the cloud push's, answered by their id, the fixture's
// messages pushed with ids of their own and the keys and value types the
// pushed records carry, refused logins, acknowledgements and heartbeats
// recorded and left unanswered, a message pushed again on demand, and a
// fixture message too long for the receiver's buffer refused at the start.
#include <gtest/gtest.h>

#include <string.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "tests/kit/peers/json_fields.h"
#include "tests/kit/peers/push_peer.h"
#include "tests/kit/peers/wifi_peer.h"
#include "tests/peers/push/push_client.h"

namespace pushpeertest {

using pushtest::PushClient;

const char kCam[] = "8500000000000000000000000000000000000001";
const char kNvr[] = "8500000000000000000000000000000000000002";
// The text is distinctive on purpose of the last check of the message login, which searches the
// recorded payloads for it.
const char kToken[] = "tok-7c1e-message-service";
// The largest payload the receiving program's buffer holds.
const size_t kMaxPayload = 2046;

// The JSON type of a value as the pushed records' tables name them.
std::string Kind(const cJSON* v) {
  // A null value is a valid input: At() returns null for an absent key, and the tables can then
  // expect "missing".
  if (v == nullptr) return "missing";
  if (cJSON_IsString(v)) return "text";
  // A number counts as "int" when it survives the round trip through long long: 5 does, 2.5
  // becomes 2 and is "real". The value has to fit long long for the cast to be defined.
  if (cJSON_IsNumber(v)) return v->valuedouble == static_cast<double>(static_cast<long long>(v->valuedouble)) ? "int" : "real";
  if (cJSON_IsObject(v)) return "object";
  if (!cJSON_IsArray(v)) return "other";
  std::set<std::string> kinds;
  const cJSON* e = nullptr;
  // Each element is classified by the same function and the set keeps the distinct kinds: [1,2]
  // gives "list of int", [1,"a"] gives "mixed list" and [] gives "list".
  cJSON_ArrayForEach(e, v) kinds.insert(Kind(e));
  return kinds.size() == 1 ? "list of " + *kinds.begin() : kinds.empty() ? "list" : "mixed list";
}

// Walks nested objects by a dotted path: "extend.diskName" looks up "extend" and then "diskName"
// in it. The result still belongs to root's tree and must not be deleted by the caller.
const cJSON* At(const cJSON* root, const std::string& dotted) {
  const cJSON* at = root;
  size_t from = 0;
  for (;;) {
    const size_t dot = dotted.find('.', from);
    // On the last segment dot is npos, so the length passed to substr() is huge and is cut to the
    // rest of the text. cJSON returns null for a null object, so a null root simply yields null.
    at = cJSON_GetObjectItemCaseSensitive(at, dotted.substr(from, dot - from).c_str());
    if (dot == std::string::npos || at == nullptr) return at;
    from = dot + 1;
  }
}

struct Pushed {
  std::string payload;
  // Copies of Pushed share this pointer. The one in got_ counts as the owner, and TearDown()
  // deletes it once.
  cJSON* root = nullptr;
};

class PushPeerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(push_.Start()) << push_.Error(); }
  void TearDown() override {
    for (Pushed& p : got_) cJSON_Delete(p.root);
  }
  std::unique_ptr<PushClient> Connect() {
    auto c = std::make_unique<PushClient>(push_.Host(), push_.Port(), push_.CaPem());
    // ASSERT works only in functions that return void, so a failed connect is just noted here and
    // the client is returned anyway.
    EXPECT_TRUE(c->Connected());
    return c;
  }
  // Receives n frames (each whole JSON) into got_.
  void Receive(PushClient* c, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      Pushed p;
      // The wait applies to each frame on its own, up to Next()'s default of 10 seconds.
      ASSERT_TRUE(c->Next(&p.payload)) << "frame " << i;
      EXPECT_LE(p.payload.size(), kMaxPayload) << p.payload;
      p.root = cJSON_Parse(p.payload.c_str());
      // The check comes before push_back(), so got_ never holds a null root.
      ASSERT_NE(p.root, nullptr) << p.payload;
      got_.push_back(p);
    }
  }
  // The received message named so in the record, by its id.
  const cJSON* Named(const std::string& name) {
    // The record knows a message's name and the id it was sent with, while the received JSON has
    // only the id, so the two are matched by the id's text. Null means that the message was not
    // received. For one pushed twice, the first recorded push that was also received wins.
    for (const kit::PushFrame& f : push_.Pushed(name))
      for (const Pushed& p : got_)
        if (kit::JsonScalar(cJSON_GetObjectItemCaseSensitive(p.root, "id")) == f.id) return p.root;
    return nullptr;
  }
  // A request the stand-in answers: the next frame is its reply only when
  // nothing else was sent before it.
  void ExpectNothingButTheProbeAnswer(PushClient* c) {
    ASSERT_TRUE(c->Send("{\"id\":99,\"probe\":1}"));
    std::string next;
    ASSERT_TRUE(c->Next(&next));
    EXPECT_EQ(next, "{\"id\":99,\"error_code\":0}");
  }
  kit::PushPeer push_;
  std::vector<Pushed> got_;
};

// The reply is read first, then exactly seven messages. Their acknowledgements follow only after
// the content checks, and the probe at the end shows that nothing more was sent.
TEST_F(PushPeerTest, AMessageServiceLoginGetsTheMessagesOfItsDevicesWithTheRecordsKeysAndTypes) {
  auto c = Connect();
  ASSERT_TRUE(c->Send(std::string("{\"deviceIds\":[\"") + kCam + "\",\"" + kNvr + "\"],\"token\":\"" + kToken +
                      "\",\"id\":11}"));
  std::string reply;
  ASSERT_TRUE(c->Next(&reply));
  EXPECT_EQ(reply, "{\"id\":11,\"error_code\":0}");
  // Seven messages of the two devices; the third device's stays back.
  Receive(c.get(), 7);
  std::set<long long> ids;
  for (const Pushed& p : got_) {
    const cJSON* id = cJSON_GetObjectItemCaseSensitive(p.root, "id");
    ASSERT_TRUE(cJSON_IsNumber(id)) << p.payload;
    // 4294967295 is the largest unsigned 32-bit value. A double still holds whole numbers exactly
    // up to 2 to the power of 53, so the comparison and the cast lose nothing in that range.
    EXPECT_GT(id->valuedouble, 4294967295.0) << "ids above 32 bits";
    ids.insert(static_cast<long long>(id->valuedouble));
    EXPECT_NE(std::string(kit::JsonScalar(cJSON_GetObjectItemCaseSensitive(p.root, "deviceId"))),
              "8500000000000000000000000000000000000009");
  }
  // The set drops duplicates, so a size of 7 means that no id was used twice.
  EXPECT_EQ(ids.size(), 7u);
  // The keys of one whole record and the type each has.
  const cJSON* whole = Named("whole");
  ASSERT_NE(whole, nullptr);
  const std::map<std::string, std::string> types = {
      {"deviceId", "text"}, {"deviceType", "int"}, {"msgId", "text"}, {"index", "int"}, {"time", "int"},
      {"createTime", "int"}, {"msgType", "int"}, {"state", "int"}, {"msgSubType", "list of int"},
      {"content", "text"}, {"resources", "list of text"}, {"channelName", "text"}, {"channelNum", "text"},
      {"cloudStorageStatus", "int"}, {"extend.diskType", "int"}, {"extend.diskName", "text"},
      {"extend.poePort", "text"}, {"extend.faceComment", "text"}, {"extend.faceCategory", "int"},
      {"extend.visitorCommentList", "list of text"}, {"extend.visitorCategory", "int"}};
  // A key that is absent shows up as "missing" against the expected type, so this also checks that
  // the record is complete.
  for (const auto& t : types) EXPECT_EQ(Kind(At(whole, t.first)), t.second) << t.first;
  EXPECT_GT(At(whole, "index")->valuedouble, 4294967295.0) << "a 64-bit index";
  // The edge rows.
  struct Edge {
    const char* name;
    const char* key;
    int size;  // elements of a list, characters of a text; -1 missing
  } const edges[] = {{"no-time", "time", -1},          {"no-time", "createTime", 13},
                     {"subtypes-30", "msgSubType", 30}, {"visitors-6", "extend.visitorCommentList", 6},
                     {"resources-9", "resources", 9},   {"long-texts", "content", 300},
                     {"long-texts", "channelNum", 20},  {"recorder", "deviceType", -1}};
  for (const Edge& e : edges) {
    const cJSON* v = At(Named(e.name), e.key);
    // The measure depends on the type: elements for a list, characters for a text, and for a
    // number the length of its printed form, so 13 for createTime means 13 digits.
    const int size = v == nullptr ? -1
                     : cJSON_IsArray(v) ? cJSON_GetArraySize(v)
                     : cJSON_IsString(v) ? static_cast<int>(strlen(v->valuestring))
                                         : static_cast<int>(kit::JsonScalar(v).size());
    EXPECT_EQ(size, e.size) << e.name << " " << e.key;
  }
  // The acknowledgements and a heartbeat are recorded, never answered.
  for (const Pushed& p : got_) {
    ASSERT_TRUE(c->Send("{\"id\":" + kit::JsonScalar(cJSON_GetObjectItemCaseSensitive(p.root, "id")) +
                        ",\"error_code\":0}"));
  }
  // A heartbeat is a frame with a payload of one byte, which is why the count below also requires
  // a length of 1.
  ASSERT_TRUE(c->Send("H"));
  ExpectNothingButTheProbeAnswer(c.get());
  std::multiset<std::string> acked;
  int heartbeats = 0;
  for (const kit::PushFrame& f : push_.Frames()) {
    if (f.dir == "in" && f.kind == "ack") acked.insert(f.name);
    heartbeats += f.dir == "in" && f.kind == "heartbeat" && f.length == 1 ? 1 : 0;
  }
  EXPECT_EQ(acked, (std::multiset<std::string>{"whole", "no-time", "subtypes-30", "visitors-6", "resources-9",
                                               "long-texts", "recorder"}));
  EXPECT_EQ(heartbeats, 1);
  // The login as recorded: its token only as a digest.
  const kit::PushFrame login = push_.WaitFor([](const kit::PushFrame& f) { return f.kind == "login"; });
  EXPECT_EQ(login.login, "message");
  EXPECT_EQ(login.Value("token"), "***");
  EXPECT_EQ(login.tokenSha256, kit::WifiPeer::Sha256Hex(kToken));
  // No recorded payload, in either direction, may contain the token in clear text.
  for (const kit::PushFrame& f : push_.Frames()) EXPECT_EQ(f.payload.find(kToken), std::string::npos);
}

TEST_F(PushPeerTest, RefusedLoginsAreAnsweredByTheirIdAndGetNoMessages) {
  struct Case {
    const char* what;
    std::string frame;
  } const cases[] = {
      {"empty token", std::string("{\"deviceIds\":[\"") + kCam + "\"],\"token\":\"\",\"id\":31}"},
      {"no devices", "{\"deviceIds\":[],\"token\":\"tok-x\",\"id\":31}"},
      {"cloud login without a package", "{\"packageName\":\"\",\"versionCode\":100,\"needBadge\":1,\"id\":31}"},
  };
  // Each row has a connection of its own, so one refused login cannot affect the next. The shared
  // id 31 lets a single expected reply serve all of them.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto c = Connect();
    ASSERT_TRUE(c->Send(k.frame));
    std::string reply;
    ASSERT_TRUE(c->Next(&reply));
    EXPECT_EQ(reply, "{\"id\":31,\"error_code\":-2500}");
    // The probe's answer being the next frame shows two things: no message followed the refusal,
    // and the connection is still served.
    ExpectNothingButTheProbeAnswer(c.get());
  }
}

TEST_F(PushPeerTest, ACloudLoginGetsAMessageOfEveryTypeAndTheEdgeRows) {
  auto c = Connect();
  // The cloud's login in the method envelope its requests use.
  ASSERT_TRUE(c->Send("{\"method\":\"postAppInfo\",\"params\":{\"packageName\":\"com.app.test\",\"versionCode\":100,"
                      "\"needBadge\":1},\"id\":21}"));
  std::string reply;
  ASSERT_TRUE(c->Next(&reply));
  EXPECT_EQ(reply, "{\"id\":21,\"error_code\":0}");
  // The reply has been taken by Next() already, so only the nine messages remain to be received.
  Receive(c.get(), 9);
  std::set<int> types;
  for (const Pushed& p : got_) {
    const cJSON* type = cJSON_GetObjectItemCaseSensitive(p.root, "msgType");
    ASSERT_TRUE(cJSON_IsNumber(type)) << p.payload;
    types.insert(type->valueint);
    EXPECT_EQ(Kind(At(p.root, "badge")), "int") << p.payload;
    const cJSON* time = At(p.root, "time");
    // The "no-time" message has no time at all, so only the messages that carry one are checked.
    if (time == nullptr) continue;
    EXPECT_TRUE(cJSON_IsString(time)) << "the time is a decimal text: " << p.payload;
    // npos means that no character other than a digit was found. The message service's records
    // differ: their time is a number.
    EXPECT_EQ(kit::JsonScalar(time).find_first_not_of("0123456789"), std::string::npos) << p.payload;
  }
  // Nine messages cover six types, so some types repeat; the set ignores the repeats but fails on
  // a type that is absent or unexpected.
  EXPECT_EQ(types, (std::set<int>{0, 1, 2, 3, 4, 5}));
  struct Key {
    const char* name;
    const char* key;
    const char* kind;
  } const keys[] = {{"new-device", "deviceId", "text"},
                    {"new-device", "attachments.msgType", "int"},
                    {"new-device", "attachments.msgSubType", "list of int"},
                    {"share-accepted", "shareStatus", "int"},
                    {"service", "attachments.subType", "int"},
                    {"service", "attachments.actionType", "text"},
                    {"service", "attachments.isNeedPopup", "int"},
                    {"service", "attachments.iconUrl", "text"},
                    {"service", "attachments.deviceId", "text"},
                    {"service", "attachments.channelId", "int"},
                    {"service", "attachments.webPageUrl", "text"},
                    {"ring", "attachments.snapshotUrl", "text"},
                    {"ring", "attachments.actionType", "text"},
                    {"no-time", "time", "missing"}};
  // Named() gives null for a message that was not received, and Kind() turns that into "missing",
  // so the failure names the row without a crash.
  for (const Key& k : keys) EXPECT_EQ(Kind(At(Named(k.name), k.key)), k.kind) << k.name << " " << k.key;
  EXPECT_EQ(cJSON_GetArraySize(At(Named("new-device"), "attachments.msgSubType")), 3);
  EXPECT_EQ(cJSON_GetArraySize(At(Named("subtypes-20"), "attachments.msgSubType")), 20);
}

TEST_F(PushPeerTest, AMessageIsPushedAgainWithANewIdAndTheConnectionsCloseOnDemand) {
  auto c = Connect();
  ASSERT_TRUE(c->Send("{\"packageName\":\"com.app.test\",\"versionCode\":100,\"needBadge\":0,\"id\":41}"));
  Receive(c.get(), 10);  // the reply and nine messages
  // The id is copied before the second push, to be compared with the new one later.
  const std::string first = push_.Pushed("ring").at(0).id;
  ASSERT_TRUE(push_.PushAgain("ring"));
  Receive(c.get(), 1);
  // msgId belongs to the message and stays the same when it is pushed again; id belongs to the
  // single push and changes.
  EXPECT_EQ(kit::JsonScalar(cJSON_GetObjectItemCaseSensitive(got_.back().root, "msgId")), "cp-ring");
  const std::vector<kit::PushFrame> rings = push_.Pushed("ring");
  // Both entries have to exist before the second one is read.
  ASSERT_EQ(rings.size(), 2u);
  EXPECT_NE(rings[1].id, first);
  ASSERT_TRUE(push_.CloseAll());
  std::string none;
  EXPECT_FALSE(c->Next(&none));
  // Next() also returns false on a timeout; Closed() shows that it was the server that ended the
  // connection.
  EXPECT_TRUE(c->Closed());
  EXPECT_EQ(push_.WaitFor([](const kit::PushFrame& f) { return f.dir == "end"; }).dir, "end");
}

TEST(PushPeerFixtureTest, PacedByAcknowledgementTheNextMessageWaitsForTheAckOfTheLast) {
  kit::PushPeer push;
  ASSERT_TRUE(push.Start("{\"logins\":[{\"name\":\"cloud\",\"keys\":[\"packageName\"],\"messages\":\"push\","
                         "\"pace\":\"ack\"}],\"firstId\":7,\"messages\":{\"push\":[{\"name\":\"a\",\"frame\":{\"msgId\":\"a\"}},"
                         "{\"name\":\"b\",\"frame\":{\"msgId\":\"b\"}}]}}"))
      << push.Error();
  PushClient c(push.Host(), push.Port(), push.CaPem());
  ASSERT_TRUE(c.Send("{\"packageName\":\"p\",\"id\":1}"));
  // steps[i] lists the frames that must arrive before sends[i] goes out. The probe is sent while
  // "a" is unacknowledged and its answer comes alone; then the acknowledgement of id 7 releases
  // "b".
  const std::vector<std::string> steps[] = {
      {"{\"id\":1,\"error_code\":0}", "{\"msgId\":\"a\",\"id\":7}"},
      {"{\"id\":99,\"error_code\":0}"},  // the probe: b waits
      {"{\"msgId\":\"b\",\"id\":8}"},      // after a's acknowledgement
  };
  const char* sends[] = {"{\"id\":99,\"probe\":1}", "{\"id\":7,\"error_code\":0}", nullptr};
  for (size_t i = 0; i < 3; ++i) {
    for (const std::string& want : steps[i]) {
      std::string got;
      ASSERT_TRUE(c.Next(&got)) << want;
      EXPECT_EQ(got, want);
    }
    // The null in the last place ends the exchange: after "b" there is nothing left to send.
    if (sends[i] != nullptr) {
      ASSERT_TRUE(c.Send(sends[i]));
    }
  }
}

TEST(PushPeerFixtureTest, AMessageOverTheReceiversBufferStopsTheStart) {
  // The text alone is longer than the limit of 2046 bytes, before the JSON around it is counted.
  const std::string big(2100, 'x');
  kit::PushPeer push;
  // The size is checked when the fixture is loaded, so Start() fails without a login or a client;
  // the fixture's list of logins is even empty.
  EXPECT_FALSE(push.Start("{\"logins\":[],\"messages\":{\"push\":[{\"name\":\"big\",\"frame\":{\"content\":\"" + big +
                          "\"}}]}}"));
  EXPECT_NE(push.Error().find("over 2046"), std::string::npos) << push.Error();
}

}  // namespace pushpeertest
