// The friend list: display order, reply entries, alias edits and the
// locked alias look-up.
#include <gtest/gtest.h>

#include "engine/context/friend_list_context.h"

#include <string.h>

#include <string>
#include <vector>

namespace {

// The list's accounts in order, joined by blanks.
std::string Accounts(const FriendListContext& list) {
  std::string out;
  for (int32_t i = 0; i < list.Count(); i++) {
    if (!out.empty()) out += ' ';
    out += list.At(i)->account;
  }
  return out;
}

struct Friend {
  const char* account;
  const char* alias;
};

TEST(FriendList, AddKeepsDisplayKeyOrder) {
  struct Case {
    std::vector<Friend> added;
    const char* order;
  } cases[] = {
      {{{"u-b", "b"}, {"u-a", "a"}, {"u-c", "c"}}, "u-a u-b u-c"},
      // Without an alias the account is the key.
      {{{"m", ""}, {"u-z", "z"}, {"u-a", "a"}}, "u-a m u-z"},
      // A new entry goes before the equal keys already listed.
      {{{"first", "same"}, {"second", "same"}}, "second first"},
      // Byte-wise: upper case sorts before lower case.
      {{{"lower", "a"}, {"upper", "B"}}, "upper lower"},
  };
  for (const Case& c : cases) {
    FriendListContext list;
    for (const Friend& f : c.added) ASSERT_EQ(list.AddFriend(f.account, f.alias), 0);
    EXPECT_EQ(Accounts(list), c.order);
  }
  FriendListContext list;
  EXPECT_EQ(list.AddFriend(nullptr, "a"), -1);
  EXPECT_EQ(list.AddFriend("a", nullptr), -1);
  EXPECT_EQ(list.Count(), 0);
}

TEST(FriendList, TextsAreCutToTheirFields) {
  FriendListContext list;
  std::string longAccount(200, 'x');
  ASSERT_EQ(list.AddFriend(longAccount.c_str(), "alias"), 0);
  EXPECT_EQ(strlen(list.At(0)->account), IPC_FRIEND_TEXT_BYTES - 1u);
}

TEST(FriendList, SetFriendsTakesMobileOrMailInReplyOrder) {
  QZWFriendEntry_s entries[3] = {};
  strcpy(entries[0].mobile, "555-0101");
  strcpy(entries[0].alias, "zed");
  strcpy(entries[1].mail, "ann@example.test");
  strcpy(entries[1].alias, "ann");
  strcpy(entries[2].mobile, "555-0102");
  strcpy(entries[2].mail, "ignored@example.test");
  // A reply field filled to its end, with no terminator of its own.
  memset(entries[2].alias, 'q', sizeof(entries[2].alias));
  FriendListContext list;
  ASSERT_EQ(list.SetFriends(entries, 3), 0);
  EXPECT_EQ(Accounts(list), "555-0101 ann@example.test 555-0102");  // no ordering
  EXPECT_STREQ(list.At(1)->alias, "ann");
  EXPECT_EQ(strlen(list.At(2)->alias), IPC_FRIEND_TEXT_BYTES - 1u);
  EXPECT_EQ(list.SetFriends(nullptr, 1), -1);
}

TEST(FriendList, SetAliasTradesPlacesWithTheFirstGreaterKey) {
  struct Case {
    const char* account;
    const char* alias;
    const char* order;
  } cases[] = {
      // "b" becomes "zz", the largest key: no greater entry, it stays.
      {"u-b", "zz", "u-a u-b u-c"},
      // "c" becomes "0": the first greater key is "a", they trade places.
      {"u-c", "0", "u-c u-b u-a"},
      // An account that is not listed changes nothing.
      {"u-x", "0", "u-a u-b u-c"},
  };
  for (const Case& c : cases) {
    FriendListContext list;
    list.AddFriend("u-a", "a");
    list.AddFriend("u-b", "b");
    list.AddFriend("u-c", "c");
    ASSERT_EQ(list.SetAlias(c.account, c.alias), 0);
    EXPECT_EQ(Accounts(list), c.order) << c.account;
  }
  FriendListContext list;
  EXPECT_EQ(list.SetAlias(nullptr, "a"), -1);
  EXPECT_EQ(list.SetAlias("a", nullptr), -1);
}

TEST(FriendList, SortIsStableByDisplayKey) {
  QZWFriendEntry_s entries[4] = {};
  const char* rows[4][2] = {{"1", "b"}, {"2", "a"}, {"3", "b"}, {"4", "a"}};
  for (int i = 0; i < 4; i++) {
    strcpy(entries[i].mobile, rows[i][0]);
    strcpy(entries[i].alias, rows[i][1]);
  }
  FriendListContext list;
  ASSERT_EQ(list.SetFriends(entries, 4), 0);
  list.SortByName();
  EXPECT_EQ(Accounts(list), "2 4 1 3");
}

TEST(FriendList, RemoveGetAliasCopyAndClear) {
  FriendListContext list;
  list.AddFriend("u-a", "Ann");
  list.AddFriend("u-b", "Bob");
  list.AddFriend("u-a", "Ann2");
  char alias[IPC_FRIEND_TEXT_BYTES] = "unchanged";
  ASSERT_EQ(list.GetAlias(alias, sizeof(alias), "u-x"), 0);
  EXPECT_STREQ(alias, "unchanged");
  ASSERT_EQ(list.GetAlias(alias, sizeof(alias), "u-a"), 0);
  EXPECT_STREQ(alias, "Ann");
  char small[3];
  ASSERT_EQ(list.GetAlias(small, sizeof(small), "u-b"), 0);
  EXPECT_STREQ(small, "Bo");
  EXPECT_EQ(list.GetAlias(nullptr, 8, "u-a"), -1);
  EXPECT_EQ(list.GetAlias(alias, sizeof(alias), nullptr), -1);

  // The first entry of the account goes, the rest keep their order.
  ASSERT_EQ(list.RemoveFriend("u-a"), 0);
  EXPECT_EQ(Accounts(list), "u-a u-b");
  EXPECT_STREQ(list.At(0)->alias, "Ann2");
  EXPECT_EQ(list.RemoveFriend(nullptr), -1);

  std::vector<IPCFriendInfo> copies(5);
  ASSERT_EQ(list.CopyFriends(&copies), 0);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_STREQ(copies[1].account, "u-b");
  EXPECT_EQ(list.CopyFriends(nullptr), -1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  // The lock is free again after every look-up.
  ASSERT_EQ(list.Lock(), 0);
  ASSERT_EQ(list.Unlock(), 0);
}

}  // namespace
