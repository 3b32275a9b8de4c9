// The cloud request class frame and its pure helpers: number forms, list
// split and search, the version chooser, and the service-address check.
#include <gtest/gtest.h>

#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <string.h>

#include <cjson/cJSON.h>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"

namespace {

// Exercises the cloud client without a peer: no test here runs the engine to a reply. Tests that
// need an object load the built-in cloud schema first and construct the client from it, while the
// number, list and version helpers are static and work on literal texts or cJSON trees. The
// address and builder tests look at the object's state after a refusal, since a refused call must
// leave host, port, comm ids and queue as they were. Reinit replaces host and port together,
// SetHost takes only a host, and ResetLogin succeeds even on a client that never signed in.
TEST(QzwCommHlCloudTest, ConstructsAnHttpsAppEngineAndRepoints) {
  CommConfig schema;
  ASSERT_EQ(0, CommLoadBuiltinConfig("cloud", COMM_LANG_EN_US, &schema));
  QZWCOMMHLCLOUD cloud(&schema, "127.0.0.1", 443);
  EXPECT_EQ(1, cloud.IsInitialized());
  EXPECT_EQ(QZWCOMMHLCLOUD_PROTOCOL, cloud.GetComm()->iProtocol);
  EXPECT_STREQ("127.0.0.1", cloud.GetHostName());
  EXPECT_EQ(0, cloud.Reinit(&schema, "localhost", 8443));
  EXPECT_STREQ("localhost", cloud.GetHostName());
  EXPECT_EQ(8443, cloud.GetPort());
  EXPECT_EQ(0, cloud.SetHost("127.0.0.1"));
  EXPECT_STREQ("127.0.0.1", cloud.GetHostName());
  EXPECT_EQ(0, cloud.ResetLogin());
  EXPECT_EQ(0, cloud.IsLoggedIn());
}

TEST(QzwCommHlCloudTest, JsonNumberForms) {
  cJSON* root = cJSON_Parse(R"({"big":3000000000,"neg":-2.9,"txt":"42","dbl":"2.5","huge":1e30})");
  ASSERT_NE(nullptr, root);
  const cJSON* big = cJSON_GetObjectItem(root, "big");
  EXPECT_EQ(3000000000LL, QZWCOMMHLCLOUD::JsonNumberAsInt64(big));
  // 3000000000 is above the largest int, so the int form stops at 2147483647 and does not wrap to
  // a negative number.
  EXPECT_EQ(2147483647, QZWCOMMHLCLOUD::JsonNumberAsInt(big));
  EXPECT_EQ(-2, QZWCOMMHLCLOUD::JsonNumberAsInt64(cJSON_GetObjectItem(root, "neg")));  // toward zero
  // A string that holds a number is read like the number itself, in the integer forms and in the
  // double form.
  EXPECT_EQ(42, QZWCOMMHLCLOUD::JsonNumberAsInt(cJSON_GetObjectItem(root, "txt")));
  EXPECT_EQ(42, QZWCOMMHLCLOUD::JsonNumberAsInt64(cJSON_GetObjectItem(root, "txt")));
  EXPECT_DOUBLE_EQ(2.5, QZWCOMMHLCLOUD::JsonNumberAsDouble(cJSON_GetObjectItem(root, "dbl")));
  // 1e30 does not fit 64 bits either and is held at the maximum in the same way.
  EXPECT_EQ(INT64_MAX, QZWCOMMHLCLOUD::JsonNumberAsInt64(cJSON_GetObjectItem(root, "huge")));
  cJSON_Delete(root);
}

TEST(QzwCommHlCloudTest, SplitAndIndexOfString) {
  char out[4][QZWCOMMHL_LIST_ENTRY_SIZE];
  int count = -1;
  // The first and last pieces are null where no piece is wanted. Empty pieces are dropped, so
  // "view||share" gives 2 and "|a|" gives 1.
  struct Case {
    const char* text;
    int capacity;
    int want;
    const char* first;
    const char* last;
  } cases[] = {
      {"view||share", 4, 2, "view", "share"},
      {"", 4, 0, nullptr, nullptr},
      {"|a|", 4, 1, "a", "a"},
      {"a|b|c|d|e|f", 4, 4, "a", "d"},  // bounded by the caller's array
  };
  for (const Case& c : cases) {
    // A list longer than the array still returns 0: six letters with capacity 4 leave a to d and a
    // count of 4, with no sign that more followed.
    ASSERT_EQ(0, QZWCOMMHLCLOUD::SplitStringList(out, &count, c.text, c.capacity)) << c.text;
    EXPECT_EQ(c.want, count) << c.text;
    // With nothing wanted, out[c.want - 1] would index -1.
    if (c.want > 0) {
      EXPECT_STREQ(c.first, out[0]) << c.text;
      EXPECT_STREQ(c.last, out[c.want - 1]) << c.text;
    }
  }
  std::string longPiece(600, 'x');
  ASSERT_EQ(0, QZWCOMMHLCLOUD::SplitStringList(out, &count, longPiece.c_str(), 4));
  EXPECT_EQ(1, count);
  // A piece too long for its row is cut to leave room for the terminator; it is neither refused
  // nor split over two rows.
  EXPECT_EQ(QZWCOMMHL_LIST_ENTRY_SIZE - 1, (int)strlen(out[0]));
  // A null text is an error, unlike the empty text above, which is a list of none.
  EXPECT_EQ(-1, QZWCOMMHLCLOUD::SplitStringList(out, &count, nullptr, 4));

  EXPECT_EQ(1, QZWCOMMHLCLOUD::IndexOfString({"AUTO", "manual"}, "manual"));
  // The comparison heeds case, so "auto" does not find "AUTO".
  EXPECT_EQ(-1, QZWCOMMHLCLOUD::IndexOfString({"AUTO", "manual"}, "auto"));
  EXPECT_EQ(-1, QZWCOMMHLCLOUD::IndexOfString({}, "x"));
}

TEST(QzwCommHlCloudTest, PickLatestVersion) {
  // The wanted value is an index into the array, not a version code. With evenOnly set, 30, 41,
  // 30, 12 gives 0: 41 is odd and passed over, and of the two equal 30s the first wins. A code
  // given as text counts as its number, so "20" beats 18. When no entry qualifies the result is
  // -1.
  struct Case {
    const char* json;
    int evenOnly;
    int want;
  } cases[] = {
      {R"([{"versionCode":30},{"versionCode":41},{"versionCode":30},{"versionCode":12}])", 1, 0},
      {R"([{"versionCode":41},{"versionCode":43}])", 1, -1},
      {R"([{"versionCode":41},{"versionCode":43}])", 0, 1},
      {R"([{"name":"no code"},{"versionCode":-4}])", 1, 0},  // absent counts as 0
      {R"([{"name":"no code"},{"versionCode":2}])", 1, 1},
      {R"([{"versionCode":"20"},{"versionCode":18}])", 1, 0},
      {R"([{"versionCode":0},{"versionCode":-3}])", 0, -1},  // odd must be positive
      {R"([])", 1, -1},
  };
  for (const Case& c : cases) {
    cJSON* array = cJSON_Parse(c.json);
    ASSERT_NE(nullptr, array) << c.json;
    EXPECT_EQ(c.want, QZWCOMMHLCLOUD::PickLatestVersion(array, c.evenOnly)) << c.json << " even=" << c.evenOnly;
    cJSON_Delete(array);
  }
  // A null array gives the same -1 as an empty one.
  EXPECT_EQ(-1, QZWCOMMHLCLOUD::PickLatestVersion(nullptr, 1));
}

TEST(QzwCommHlCloudTest, ServiceAddressFromAReplyOnlyWithinTheAllowList) {
  CommConfig schema;
  ASSERT_EQ(0, CommLoadBuiltinConfig("cloud", COMM_LANG_EN_US, &schema));
  QZWCOMMHLCLOUD cloud(&schema, "127.0.0.1", 443);
  // An entry without a port admits the host on any port, as 443 and 9000 show below. An entry with
  // a port admits that port alone, so 8443 passes and 8444 does not.
  const char* allow = "update.test.example, 127.0.0.1:8443";
  // An address without a port gets 443. The host is matched without regard to case but stored as
  // written, and a lone trailing slash is accepted, while a path, a user part, port 0 or plain
  // http is refused.
  struct Case {
    const char* url;
    int want;
    const char* host;  // the host and port afterwards
    int port;
  } cases[] = {
      {"https://update.test.example", 0, "update.test.example", 443},
      {"https://UPDATE.test.example:9000/", 0, "UPDATE.test.example", 9000},
      {"https://127.0.0.1:8443", 0, "127.0.0.1", 8443},
      {"https://127.0.0.1:8444", -1, nullptr, 0},  // listed with another port
      {"http://update.test.example", -1, nullptr, 0},
      {"https://evil.example", -1, nullptr, 0},
      {"https://update.test.example.evil.example", -1, nullptr, 0},
      {"https://update.test.example/x", -1, nullptr, 0},
      {"https://user@update.test.example", -1, nullptr, 0},
      {"https://update.test.example:0", -1, nullptr, 0},
      {"https://", -1, nullptr, 0},
      {"", -1, nullptr, 0},
  };
  for (const Case& c : cases) {
    // Each case starts from a known host and port, so that a refused address can be seen to change
    // neither.
    ASSERT_EQ(0, cloud.SetServer("before", 1, ""));
    EXPECT_EQ(c.want, cloud.SetHostFromReply(c.url, allow)) << c.url;
    EXPECT_STREQ(c.host != nullptr ? c.host : "before", cloud.GetHostName()) << c.url;
    EXPECT_EQ(c.host != nullptr ? c.port : 1, cloud.GetPort()) << c.url;
  }
  EXPECT_EQ(-1, cloud.SetHostFromReply(nullptr, allow));
  // This host passes with the list above; with an empty list it is refused.
  EXPECT_EQ(-1, cloud.SetHostFromReply("https://update.test.example", ""));
}

TEST(QzwCommHlCloudTest, BuildersCheckArgumentsAndQueueNothing) {
  CommConfig schema;
  ASSERT_EQ(0, CommLoadBuiltinConfig("cloud", COMM_LANG_EN_US, &schema));
  QZWCOMMHLCLOUD cloud(&schema, "127.0.0.1", 443);
  // Drawing an id here and another after the refused calls shows whether one of them drew an id in
  // between, since the second must be exactly one higher.
  int before = QZWCOMMUNICATION::GenCommID();
  EXPECT_EQ(-7, cloud.ValidateForSoftware("", "oem", nullptr));
  EXPECT_EQ(-7, cloud.ValidateForSoftware("hw", nullptr, nullptr));
  EXPECT_EQ(-7, cloud.GetIntlFwList("hw", "oem", nullptr, "en_US", nullptr));
  EXPECT_EQ(-7, cloud.GetAppVersions("pkg", "", "en_US", 1, nullptr));
  std::string longId(300, 'a');
  EXPECT_EQ(-7, cloud.ValidateForSoftware(longId.c_str(), "oem", nullptr));  // the path would be cut
  EXPECT_EQ(before + 1, QZWCOMMUNICATION::GenCommID());  // no comm id was drawn
  // A value the schema refuses (an id over 64 characters) queues nothing.
  std::string id65(65, 'b');
  // This passes the argument check and fails later, in the schema. The idle engine below shows
  // that nothing stays queued from it.
  EXPECT_LT(cloud.GetIntlFwList(id65.c_str(), "oem", "1.0", "en_US", nullptr), 0);
  EXPECT_EQ(1, cloud.GetComm()->IsIdle());
  EXPECT_EQ(-1, cloud.OnValidateForSoftware(1, nullptr));
  EXPECT_EQ(-1, cloud.OnGetIntlFwList(1, nullptr));
  EXPECT_EQ(-1, cloud.OnGetAppVersions(1, nullptr));
}

}  // namespace
