// The stand-in cloud's friend service driven by libcurl: the friend list
// paged by start in pages of 64 with mail-only, mobile-only and edge
// friends, a refused add, and the synchronisation's one result per friend
// sent, with the codes of a friend the cloud already had or refused; and
// the friends of the sharing fixture's owner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/peers/cloud/cloud_service_suite.h"

namespace cloudfriendspeer {

using namespace cloudtest;

constexpr char kFriend[] = "qvss/friend/v1";

class CloudPeerFriendsTest : public CloudServiceSuite {
 protected:
  void SetUp() override { StartWith("friends", kFriend); }
};

TEST_F(CloudPeerFriendsTest, TheFriendListPagesBySixtyFourWithTheRecordsKeys) {
  std::vector<int> pages;
  for (int start = 0; start <= 192; start += 64)
    pages.push_back(
        Json(Call(Route("getFriendListByPage"), "{\"start\":" + std::to_string(start) + ",\"limit\":64}").body)
            .Count("result.friendList"));
  EXPECT_EQ(pages, (std::vector<int>{64, 64, 2, 0}));
  Json first(Call(Route("getFriendListByPage"), "{\"start\":0,\"limit\":64}").body);
  ExpectKeyTypes(first, "result.friendList.0", {{"mobile", "text"}, {"mail", "text"}, {"alias", "text"}});
  EXPECT_EQ(first.Get("result.friendList.0.mail"), "friend001@cloud.test");
  EXPECT_EQ(first.Get("result.friendList.0.mobile"), "");
  Json phones(Call(Route("getFriendListByPage"), "{\"start\":70,\"limit\":1}").body);
  EXPECT_EQ(phones.Get("result.friendList.0.mobile"), "13900000001");
  EXPECT_EQ(phones.Get("result.friendList.0.mail"), "");
  Json edge(Call(Route("getFriendListByPage"), "{\"start\":126,\"limit\":64}").body);
  ASSERT_EQ(edge.Count("result.friendList"), 4);
  EXPECT_EQ(edge.Get("result.friendList.0.alias"), "");
  EXPECT_EQ(edge.Length("result.friendList.1.alias"), 32);
  // Texts at the room of 256 and one over it.
  EXPECT_EQ(edge.Length("result.friendList.2.mail"), 255);
  EXPECT_EQ(edge.Length("result.friendList.2.alias"), 255);
  EXPECT_EQ(edge.Length("result.friendList.3.mail"), 256);
  EXPECT_EQ(edge.Length("result.friendList.3.mobile"), 256);
}

TEST_F(CloudPeerFriendsTest, ChangesAnswerAndTheSynchronisationGivesOneResultPerFriendSent) {
  const struct Change {
    const char* comm;
    const char* body;
    const char* code;
  } changes[] = {
      {"addFriend", "{\"cloudUserName\":\"friend001@cloud.test\",\"alias\":\"Ann\"}", "0"},
      {"addFriend", "{\"cloudUserName\":\"exists@cloud.test\",\"alias\":\"Old\"}", "-82601"},
      {"deleteFriend", "{\"cloudUserName\":\"friend001@cloud.test\"}", "0"},
      {"modifyAlias", "{\"cloudUserName\":\"friend002@cloud.test\",\"alias\":\"Bob\"}", "0"},
  };
  for (const Change& c : changes)
    EXPECT_EQ(Json(Call(Route(c.comm), c.body).body).Get("error_code"), c.code) << c.comm << " " << c.body;

  Json j(Call(Route("synchronizeFriendList"),
              "{\"friendList\":[{\"cloudUserName\":\"new@cloud.test\",\"alias\":\"N\"},"
              "{\"cloudUserName\":\"known@cloud.test\",\"alias\":\"K\"},"
              "{\"cloudUserName\":\"gone@cloud.test\",\"alias\":\"G\"},"
              "{\"cloudUserName\":\"refused@cloud.test\",\"alias\":\"R\"},"
              "{\"cloudUserName\":\"13900009999\",\"alias\":\"P\"}]}")
             .body);
  const struct Result {
    const char* name;
    const char* code;
  } results[] = {{"new@cloud.test", "0"}, {"known@cloud.test", "-82601"}, {"refused@cloud.test", "-20600"},
                 {"13900009999", "-20600"}};
  ASSERT_EQ(j.Count("result.syncResults"), 4);
  for (int i = 0; i < 4; ++i) {
    const std::string at = "result.syncResults." + std::to_string(i);
    EXPECT_EQ(j.Get(at + ".cloudUserName"), results[i].name);
    // Both names of the code key carry the code.
    EXPECT_EQ(j.Get(at + ".errorCode"), results[i].code);
    EXPECT_EQ(j.Get(at + ".error_code"), results[i].code);
    EXPECT_EQ(j.Type(at + ".errorCode"), "number");
  }
  EXPECT_EQ(Json(Call(Route("synchronizeFriendList"), "{\"friendList\":[]}").body).Count("result.syncResults"), 0);
}

// The share and friend fixture: the sharing accounts' owner has three
// friends, two of them the sharers of its intimate shares, with aliases of
// their own; each friend is deleted with the cloud's success.
TEST_F(CloudPeerFriendsTest, TheShareFriendsFixtureListsTheOwnersSharersAsFriends) {
  cloud_.Stop();
  StartWith("share_friends", kFriend);
  Json j(Call(Route("getFriendListByPage"), "{\"start\":0,\"limit\":64}").body);
  ASSERT_EQ(j.Count("result.friendList"), 3);
  const struct Friend {
    const char* mobile;
    const char* mail;
    const char* alias;
  } friends[] = {{"", "friend1@cloud.test", "Uncle Joe"},
                 {"13900001111", "friend2@cloud.test", "Aunt May"},
                 {"13900002222", "", "Neighbour"}};
  for (int i = 0; i < 3; ++i) {
    const std::string at = "result.friendList." + std::to_string(i);
    ExpectKeyTypes(j, at, {{"mobile", "text"}, {"mail", "text"}, {"alias", "text"}});
    EXPECT_EQ(j.Get(at + ".mobile"), friends[i].mobile);
    EXPECT_EQ(j.Get(at + ".mail"), friends[i].mail);
    EXPECT_EQ(j.Get(at + ".alias"), friends[i].alias);
    const std::string name = *friends[i].mail != 0 ? friends[i].mail : friends[i].mobile;
    EXPECT_EQ(Json(Call(Route("deleteFriend"), "{\"cloudUserName\":\"" + name + "\"}").body).Get("error_code"), "0");
  }
  EXPECT_EQ(Json(Call(Route("getFriendListByPage"), "{\"start\":3,\"limit\":64}").body).Count("result.friendList"), 0);
}

}  // namespace cloudfriendspeer
