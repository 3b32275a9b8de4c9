// orvex-test-label: tsan
// The friend requests of the cloud-service class over HTTPS against a
// loopback responder: each builder's path and body, what the builders refuse
// before sending, and the two readers over full, short, over-long and
// missing replies, never writing past the caller's buffer.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "tests/engine/requests/cloud_services/cloud_service_request_kit.h"

namespace cloud_service_friends_test {

using servicekit::Build;

// Runs friend requests through Send and checks either the request the responder recorded or what
// the On readers make of a canned reply. The readers find their reply by the id Send returns, so a
// request has to go out before its reply can be read. Refused input is tried on the builders
// directly, with the responder's request count compared before and after. Result arrays are filled
// with 0x5a and have a spare record, whose bytes show whether a reader wrote beyond what it
// reported.
class CloudServiceFriendsTest : public servicekit::CloudServiceRequestTest {};

const char kOk[] = R"({"error_code":0,"result":{}})";

// Makes a record from texts; an empty text leaves its field empty. Anything longer than a field is
// cut to its size less one.
QZWFriendEntry_s Friend(const char* mobile, const char* mail, const char* alias) {
  QZWFriendEntry_s f{};
  // strncpy adds no terminator when the source fills the given length. The record starts zeroed
  // and the last byte is never copied to, so the text still ends.
  strncpy(f.mobile, mobile, sizeof(f.mobile) - 1);
  strncpy(f.mail, mail, sizeof(f.mail) - 1);
  strncpy(f.alias, alias, sizeof(f.alias) - 1);
  return f;
}

// An empty alias is valid and is sent as an empty text, unlike a null one. A sync of no friends is
// valid too, even with a null array, and sends an empty list.
TEST_F(CloudServiceFriendsTest, BuildersSendTheirPathAndBody) {
  // One friend with a mobile alone, one with a mail alone and one with both. The third one's
  // mobile must not appear in the body. The array is static so that the lambdas can use it without
  // a capture.
  static const QZWFriendEntry_s kThree[] = {Friend("13900001111", "", "Phone"),
                                            Friend("", "a@cloud.test", "Mail"),
                                            Friend("13900002222", "both@cloud.test", "")};
  const struct Case {
    const char* name;
    Build build;
    const char* target;
    const char* body;
  } cases[] = {
      {"add", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->AddFriend("a@cloud.test", "Ann", q); },
       "/qvss/friend/v1/addFriend?bizToken=biz-1", R"({"cloudUserName":"a@cloud.test","alias":"Ann"})"},
      {"add with an empty alias",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->AddFriend("13900001111", "", q); },
       "/qvss/friend/v1/addFriend?bizToken=biz-1", R"({"cloudUserName":"13900001111","alias":""})"},
      {"delete", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->DeleteFriend("a@cloud.test", q); },
       "/qvss/friend/v1/deleteFriend?bizToken=biz-1", R"({"cloudUserName":"a@cloud.test"})"},
      {"alias", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->ModifyAlias("a@cloud.test", "Bo", q); },
       "/qvss/friend/v1/modifyAlias?bizToken=biz-1", R"({"cloudUserName":"a@cloud.test","alias":"Bo"})"},
      {"an alias of 32 characters, some of two bytes",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         // The limit counts characters, not bytes: four two-byte characters and 28 letters make 32
         // characters in 36 bytes, and this is accepted. The letter after the escapes matters,
         // since a hex digit such as a would be taken as part of the \xa9 escape. The body carries
         // the same bytes unescaped.
         return s->ModifyAlias("a@cloud.test", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9nnnnnnnnnnnnnnnnnnnnnnnnnnnn", q);
       },
       "/qvss/friend/v1/modifyAlias?bizToken=biz-1",
       "{\"cloudUserName\":\"a@cloud.test\",\"alias\":\"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9nnnnnnnnnnnnnnnnnnnnnnnnnnnn\"}"},
      {"first page", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetFriendListByPage(0, 64, q); },
       "/qvss/friend/v1/getFriendListByPage?bizToken=biz-1", R"({"start":0,"limit":64})"},
      {"a later page", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetFriendListByPage(128, 1, q); },
       "/qvss/friend/v1/getFriendListByPage?bizToken=biz-1", R"({"start":128,"limit":1})"},
      // The mail names the account; a friend without one goes by its mobile.
      {"sync of three", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->SynchronizeFriendList(kThree, 3, q); },
       "/qvss/friend/v1/synchronizeFriendList?bizToken=biz-1",
       R"({"friendList":[{"cloudUserName":"13900001111","alias":"Phone"},{"cloudUserName":"a@cloud.test",)"
       R"("alias":"Mail"},{"cloudUserName":"both@cloud.test","alias":""}]})"},
      {"sync of none", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->SynchronizeFriendList(nullptr, 0, q); },
       "/qvss/friend/v1/synchronizeFriendList?bizToken=biz-1", R"({"friendList":[]})"},
  };
  // The path and the body are compared as whole texts, so a changed field order fails as well.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Send(kOk, c.build);
    EXPECT_EQ(c.target, Last().target);
    EXPECT_EQ(c.body, Last().body);
  }
}

// The cases lie next to values that are accepted: 33 against 32 characters of alias, 65 against 64
// for a page limit. Null friends are refused here because the count is 1; with a count of 0 they
// are sent as an empty list.
TEST_F(CloudServiceFriendsTest, BuildersRefuseWhatTheyCannotSend) {
  // One character over the user name limit. The string is static, so the lambda needs no capture
  // and the pointer from c_str stays valid during the call.
  static const std::string longName(65, 'u');
  static const std::string longAlias(33, 'a');
  // Friend cuts a text to its field, so this case depends on the alias field holding 33 characters
  // and a terminator; with a smaller field the alias would no longer be too long.
  static const QZWFriendEntry_s kLongAlias[] = {Friend("", "a@cloud.test", longAlias.c_str())};
  const struct Case {
    const char* name;
    Build build;
  } cases[] = {
      {"add without an account", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->AddFriend(nullptr, "a", q); }},
      {"add without an alias", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->AddFriend("a@b.c", nullptr, q); }},
      {"add with an empty account", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->AddFriend("", "a", q); }},
      {"add with a user name over 64",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->AddFriend(longName.c_str(), "a", q); }},
      {"add with an alias over 32",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->AddFriend("a@b.c", longAlias.c_str(), q); }},
      {"delete without an account", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->DeleteFriend(nullptr, q); }},
      {"alias without an alias", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->ModifyAlias("a@b.c", nullptr, q); }},
      {"alias without an account", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->ModifyAlias(nullptr, "a", q); }},
      {"page start over 512", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetFriendListByPage(513, 64, q); }},
      {"page start below 0", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetFriendListByPage(-1, 64, q); }},
      {"page limit over 64", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetFriendListByPage(0, 65, q); }},
      {"page limit 0", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetFriendListByPage(0, 0, q); }},
      {"sync of null friends", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->SynchronizeFriendList(nullptr, 1, q); }},
      {"sync of a negative count", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->SynchronizeFriendList(nullptr, -1, q); }},
      {"sync with an alias over 32",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->SynchronizeFriendList(kLongAlias, 1, q); }},
  };
  const size_t before = https_.RequestCount();
  // Called without Send, because a refused request has no reply to wait for.
  for (const Case& c : cases) EXPECT_LT(c.build(service_.get(), &q_.q), 0) << c.name;
  EXPECT_EQ(before, https_.RequestCount());
}

// A friend-list reply of n friends (friend i: mobile m-i, mail f-i@x, alias a-i).
std::string FriendPage(int n) {
  std::string list;
  // With n at 0 the loop adds nothing and the reply has a list that is present but empty, a
  // different case from a reply with no list.
  for (int i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    // The comma goes in front of every entry but the first, so the list never ends in one.
    list += (i > 0 ? "," : "") + std::string(R"({"mobile":"m-)") + k + R"(","mail":"f-)" + k + R"(@x","alias":"a-)" +
            k + R"("})";
  }
  return R"({"error_code":0,"result":{"friendList":[)" + list + "]}}";
}

// Unlike the event page, the count here is the number of records stored: 70 friends listed with
// room for 64 give 64. A missing list reads as an empty one and is no error.
TEST_F(CloudServiceFriendsTest, FriendPagesAreReadWithinTheCapacity) {
  // The longest alias that fits with its terminator. The next text is one character longer and
  // must come back cut to this same length.
  const std::string at(IPC_FRIEND_REPLY_TEXT_BYTES - 1, 'n');
  const std::string over(IPC_FRIEND_REPLY_TEXT_BYTES, 'o');
  const struct Case {
    const char* name;
    std::string reply;
    int capacity;
    int count;
    const char* mobile;
    const char* mail;
    std::string alias;  // of the last record read
  } cases[] = {
      {"a page", FriendPage(3), 64, 3, "m-2", "f-2@x", "a-2"},
      {"an empty list", FriendPage(0), 64, 0, "", "", ""},
      {"no list at all", R"({"error_code":0,"result":{}})", 64, 0, "", "", ""},
      {"more listed than room", FriendPage(70), 64, 64, "m-63", "f-63@x", "a-63"},
      {"a mail-only friend", R"({"error_code":0,"result":{"friendList":[{"mail":"x@y","alias":"X"}]}})", 64, 1, "",
       "x@y", "X"},
      {"an alias at its room", R"({"error_code":0,"result":{"friendList":[{"mobile":"1","mail":"","alias":")" + at +
                                   R"("}]}})",
       64, 1, "1", "", at},
      {"an alias over its room is cut",
       R"({"error_code":0,"result":{"friendList":[{"mobile":"1","mail":"","alias":")" + over + R"("}]}})", 64, 1, "1",
       "", over.substr(0, IPC_FRIEND_REPLY_TEXT_BYTES - 1)},
      // A friend without an alias is not counted.
      {"a friend without an alias", R"({"error_code":0,"result":{"friendList":[{"mobile":"1","mail":""}]}})", 64, 0,
       "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int id = Send(c.reply, [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetFriendListByPage(0, 64, q); });
    // One record beyond a full page, so that records[count] can be inspected even when the page
    // was filled.
    QZWFriendEntry_s records[QZW_FRIEND_PAGE_MAX + 1];
    memset(records, 0x5a, sizeof(records));
    int count = -1;
    EXPECT_EQ(0, service_->OnGetFriendListByPage(records, c.capacity, &count, id));
    // Stops the test on a wrong count, because the count is used as an index just below.
    ASSERT_EQ(c.count, count);
    const unsigned char* past = reinterpret_cast<const unsigned char*>(&records[count]);
    // The whole next record must still be filler. For the friend without an alias this is the
    // first record, so its mobile must not have been left behind in the slot.
    for (size_t b = 0; b < sizeof(QZWFriendEntry_s); ++b) ASSERT_EQ(0x5a, past[b]) << "byte " << b;
    // With nothing read there is no last record, and count - 1 would index before the array.
    if (count == 0) continue;
    const QZWFriendEntry_s& f = records[count - 1];
    EXPECT_STREQ(c.mobile, f.mobile);
    EXPECT_STREQ(c.mail, f.mail);
    EXPECT_EQ(c.alias, f.alias);
  }
  int count = 0;
  // Null records or a null count are answered with -1. The id is a plain 1, not one from Send, as
  // these calls are about the arguments.
  EXPECT_EQ(-1, service_->OnGetFriendListByPage(nullptr, 1, &count, 1));
  QZWFriendEntry_s one{};
  EXPECT_EQ(-1, service_->OnGetFriendListByPage(&one, 1, nullptr, 1));
}

TEST_F(CloudServiceFriendsTest, SyncResultsAreReadWithinTheCapacity) {
  // Asks for a sync of nobody while the replies list up to three results: the reader goes by the
  // reply and not by what was sent.
  const Build sync = [](QZWCommHLCloudService* s, RecordQueue* q) { return s->SynchronizeFriendList(nullptr, 0, q); };
  // The request as a whole succeeds while single accounts fail. The outer error code of 0 makes
  // the reader return 0, and each account's own code is passed on unchanged, negative ones
  // included.
  const std::string three =
      R"({"error_code":0,"result":{"syncResults":[{"cloudUserName":"13900001111","errorCode":0},)"
      R"({"cloudUserName":"a@cloud.test","errorCode":-82601},{"cloudUserName":"bad","errorCode":-1}]}})";
  const struct Case {
    const char* name;
    std::string reply;
    int capacity;
    int count;
  } cases[] = {
      {"three results", three, 8, 3},
      {"more results than room", three, 2, 2},
      {"no results", R"({"error_code":0,"result":{}})", 8, 0},
  };
  // Expected codes and names in the order of the reply. With room for two, the first two are
  // compared and the third must not be stored.
  static const int kCodes[] = {0, -82601, -1};
  static const char* const kNames[] = {"13900001111", "a@cloud.test", "bad"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int id = Send(c.reply, sync);
    // One more than the largest capacity of 8, which leaves a record to check behind the results.
    QZWFriendSyncResult_s results[9];
    memset(results, 0x5a, sizeof(results));
    int count = -1;
    // This reader takes the id first and the count last, the reverse of the friend list reader.
    EXPECT_EQ(0, service_->OnSynchronizeFriendList(id, results, c.capacity, &count));
    ASSERT_EQ(c.count, count);
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(kCodes[i], results[i].errorCode);
      EXPECT_STREQ(kNames[i], results[i].userName);
    }
    const unsigned char* past = reinterpret_cast<const unsigned char*>(&results[count]);
    // When the reply has no results this is the first record, so an empty reply must leave the
    // array as it was.
    for (size_t b = 0; b < sizeof(QZWFriendSyncResult_s); ++b) ASSERT_EQ(0x5a, past[b]) << "byte " << b;
  }
  int count = 0;
  EXPECT_EQ(-1, service_->OnSynchronizeFriendList(1, nullptr, 1, &count));
}

}  // namespace cloud_service_friends_test
