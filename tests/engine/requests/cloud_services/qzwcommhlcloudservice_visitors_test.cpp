// orvex-test-label: tsan
// The face-comparison requests of the cloud-service class over HTTPS against
// a loopback responder: the comparison type and the visitor pages of a
// comparison list, their paths and bodies, what the builders refuse before
// sending, and the readers over full, short, over-long and broken replies.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "tests/engine/requests/cloud_services/cloud_service_request_kit.h"

namespace cloud_service_visitors_test {

using servicekit::Build;

// The tests share one path: a builder runs through Send with a prepared reply, the request that
// went out is looked at through Last(), and the id that Send returns is handed to the matching
// OnGet reader, which takes the parsed values from that reply. A reader therefore needs its Send
// first. Refusals are checked by calling the builder directly and watching the request count.
class CloudServiceVisitorsTest : public servicekit::CloudServiceRequestTest {
 protected:
  // The page arguments are fixed because the reader tests vary only the reply. The returned id is
  // what OnGetVisitorListOfComparisonByPage needs to find that reply.
  int SendPage(const std::string& reply) {
    return Send(reply, [](QZWCommHLCloudService* s, RecordQueue* q) {
      return s->GetVisitorListOfComparisonByPage(0, 1, "0", 50, "dev-1", 0, q);
    });
  }
};

// Visitor i of a page, with its comparison lists unless bare.
std::string Visitor(int i, bool bare = false) {
  std::string n = std::to_string(i);
  return R"({"visitorId":"v-)" + n + R"(","comment":"c-)" + n + R"(","faceUrl":"https://face.test/)" + n +
         R"(","secretKeyId":"k-)" + n + R"(","isWatched":)" + (i % 2 != 0 ? "true" : "false") +
         (bare ? "" : R"(,"comparisonList":"1")") + "}";
}

// A page of n visitors with its next cursor.
std::string Page(int n, const std::string& next = "0") {
  std::string list;
  // The comma goes before every visitor but the first, so Page(0) yields an empty but well-formed
  // visitorList.
  for (int i = 0; i < n; ++i) list += (i > 0 ? "," : "") + Visitor(i);
  return R"({"error_code":0,"result":{"nextSequenceId":")" + next + R"(","visitorList":[)" + list + "]}}";
}

// Compares the path with its query and the exact body text, so the order of the JSON fields
// matters here as well.
TEST_F(CloudServiceVisitorsTest, BuildersSendTheirPathAndBody) {
  const struct Case {
    const char* name;
    Build build;
    const char* target;
    const char* body;
  } cases[] = {
      {"comparison type", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetComparisonType("dev-1", 2, q); },
       "/qcss/face/v1/getComparisonType?bizToken=biz-1", R"({"deviceId":"dev-1","channelId":2})"},
      {"a page of the face-album service",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         // A first argument of 0 selects the /qcss/face path; the limit of 50 is the largest
         // accepted, as 51 is refused further down.
         return s->GetVisitorListOfComparisonByPage(0, 1, "0", 50, "dev-1", 0, q);
       },
       "/qcss/face/v1/getVisitorListOfComparisonByPage?bizToken=biz-1",
       R"({"deviceId":"dev-1","channelId":0,"comparisonType":1,"sequenceId":"0","limit":50})"},
      {"a page of the visitor service",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         // A first argument of 3 selects the /qcss/visitor path instead, while the body keeps the
         // same fields. The limit of 1 is the smallest accepted, and the cursor is passed on as
         // given.
         return s->GetVisitorListOfComparisonByPage(3, 0, "s-50", 1, "dev-1", 1, q);
       },
       "/qcss/visitor/v1/getVisitorListOfComparisonByPage?bizToken=biz-1",
       R"({"deviceId":"dev-1","channelId":1,"comparisonType":0,"sequenceId":"s-50","limit":1})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty result is enough, since the reply is never read here; Last() refers to the request
    // this Send has just made.
    Send(R"({"error_code":0,"result":{}})", c.build);
    EXPECT_EQ(c.target, Last().target);
    EXPECT_EQ(c.body, Last().body);
  }
}

TEST_F(CloudServiceVisitorsTest, BuildersRefuseWhatTheyCannotSend) {
  auto page = [](int type, const char* seq, int limit, const char* device) -> Build {
    // The capture copies the pointers and not their text, so any string handed to page() must
    // outlive the calls made from the table.
    return [=](QZWCommHLCloudService* s, RecordQueue* q) {
      return s->GetVisitorListOfComparisonByPage(0, type, seq, limit, device, 0, q);
    };
  };
  // As many characters as the cursor buffer has bytes, which leaves no room for the terminator.
  const std::string longCursor(QZW_VISITOR_SEQUENCE_ID_BYTES, 's');
  const struct Case {
    const char* name;
    Build build;
  } cases[] = {
      {"type without a device", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetComparisonType(nullptr, 0, q); }},
      {"page without a device", page(0, "0", 50, nullptr)},
      {"page without a cursor", page(0, nullptr, 50, "d")},
      {"an empty cursor", page(0, "", 50, "d")},
      {"a cursor over 32 characters", page(0, longCursor.c_str(), 50, "d")},
      {"a page over 50", page(0, "0", 51, "d")},
      {"an empty page", page(0, "0", 0, "d")},
      {"a third list", page(2, "0", 50, "d")},
  };
  // Taken before the loop, so that an unchanged count proves no refused call reached the
  // responder.
  const size_t before = https_.RequestCount();
  for (const Case& c : cases) EXPECT_LT(c.build(service_.get(), &q_.q), 0) << c.name;
  EXPECT_EQ(before, https_.RequestCount());
}

TEST_F(CloudServiceVisitorsTest, ComparisonTypeIsReadOrRefused) {
  const Build ask = [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetComparisonType("d", 0, q); };
  // 7 is a value no reply here carries, so a reader that wrote to the output would show.
  int type = 7;
  EXPECT_EQ(0, service_->OnGetComparisonType(Send(R"({"error_code":0,"result":{"activeComparisonType":1}})", ask),
                                             &type));
  EXPECT_EQ(1, type);
  // A reply without the value is no type: the caller's stays.
  type = 7;
  EXPECT_EQ(-1, service_->OnGetComparisonType(Send(R"({"error_code":0,"result":{}})", ask), &type));
  EXPECT_EQ(7, type);
  EXPECT_EQ(-1, service_->OnGetComparisonType(1, nullptr));
}

TEST_F(CloudServiceVisitorsTest, PagesAreReadWithinTheCapacity) {
  const struct Case {
    const char* name;
    std::string reply;
    // The limit handed to the reader, which may be lower than the number listed: five visitors
    // with a capacity of 2 succeed with a count of 2.
    int capacity;
    // A result of -1 can still come with a count of 1: a missing cursor or face address fails the
    // read, yet the record is counted.
    int result, count;
    const char* next;
  } cases[] = {
      {"a page and its cursor", Page(3, "s-3"), 50, 0, 3, "s-3"},
      {"the last page", Page(2), 50, 0, 2, "0"},
      {"an empty list", Page(0), 50, 0, 0, "0"},
      {"more listed than room", Page(5), 2, 0, 2, "0"},
      {"no comparison lists fails nothing",
       R"({"error_code":0,"result":{"nextSequenceId":"0","visitorList":[)" + Visitor(0, true) + "]}}", 50, 0, 1, "0"},
      {"no cursor: the page names no next one",
       R"({"error_code":0,"result":{"visitorList":[)" + Visitor(0) + "]}}", 50, -1, 1, ""},
      {"a visitor without its face",
       R"({"error_code":0,"result":{"nextSequenceId":"0","visitorList":[{"visitorId":"v-0","comment":"",)"
       R"("secretKeyId":"k-0","isWatched":false}]}})",
       50, -1, 1, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int id = SendPage(c.reply);
    // The guard check needs a spare record at records[count]. Rows with a capacity of 50 list at
    // most three visitors, so six are enough; a row that yields more than five needs a larger
    // array.
    QZWVisitor_s records[6];
    memset(records, 0x5a, sizeof(records));
    // Starts as "x" so that a cursor the reader emptied can be told from one it left alone.
    char next[QZW_VISITOR_SEQUENCE_ID_BYTES] = "x";
    int count = -1;
    EXPECT_EQ(c.result, service_->OnGetVisitorListOfComparisonByPage(id, next, records, c.capacity, &count));
    EXPECT_STREQ(c.next, next);
    // Must stop the test on a mismatch, because count indexes the array from here on.
    ASSERT_EQ(c.count, count);
    // Nothing past the records it reports.
    const unsigned char* past = reinterpret_cast<const unsigned char*>(&records[count]);
    for (size_t b = 0; b < sizeof(QZWVisitor_s); ++b) ASSERT_EQ(0x5a, past[b]) << "byte " << b;
    // Only the last record of a good page is compared. For five visitors and room for two that is
    // "v-1", which shows that the first ones are kept in order.
    if (c.result != 0 || count == 0) continue;
    const QZWVisitor_s& v = records[count - 1];
    const std::string n = std::to_string(count - 1);
    EXPECT_EQ("v-" + n, v.visitorId);
    EXPECT_EQ("c-" + n, v.comment);
    EXPECT_EQ("https://face.test/" + n, v.faceUrl);
    EXPECT_EQ("k-" + n, v.secretKeyId);
    EXPECT_EQ((count - 1) % 2, v.isWatched);
  }
  char next[QZW_VISITOR_SEQUENCE_ID_BYTES];
  int count = 0;
  // Null outputs are refused, both with no capacity and, in the next call, with a capacity of 2
  // but no records to fill.
  EXPECT_EQ(-1, service_->OnGetVisitorListOfComparisonByPage(1, nullptr, nullptr, 0, &count));
  EXPECT_EQ(-1, service_->OnGetVisitorListOfComparisonByPage(1, next, nullptr, 2, &count));
}

}  // namespace cloud_service_visitors_test
