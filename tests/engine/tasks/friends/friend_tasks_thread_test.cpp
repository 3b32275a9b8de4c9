// orvex-test-label: tsan
// The friend tasks end to end through the app context against the stand-in
// cloud's friend service (fixtures/friends.json): the whole list page by
// page into the friend-list context, add, alias and delete, and the sync of
// the user's IPCSHAREDID rows that deletes exactly the rows the cloud took;
// a refusal, a business-token expiry, a session expiry, a time-out and a
// cancel each give their one result and change nothing.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "engine/context/friend_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_sqlite.h"
#include "platform/plat_clock.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/tasks/cloud_services/cloud_service_task_kit.h"

namespace friendtasks {

// (cloudUserName, alias) of each entry of a sync body's friend list.
std::vector<std::pair<std::string, std::string>> SentFriends(const kit::CloudRequest& request) {
  std::vector<std::pair<std::string, std::string>> out;
  cJSON* root = cJSON_Parse(request.body.c_str());
  const cJSON* list = cJSON_GetObjectItemCaseSensitive(root, "friendList");
  const cJSON* entry = nullptr;
  cJSON_ArrayForEach(entry, list) {
    const char* name = cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(entry, "cloudUserName"));
    const char* alias = cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(entry, "alias"));
    out.emplace_back(name != nullptr ? name : "?", alias != nullptr ? alias : "?");
  }
  cJSON_Delete(root);
  return out;
}

class FriendTasks : public servicetaskkit::CloudServiceTaskTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartSignedIn(cloudpeer::DefaultFixtureWith("friends")));
    int32_t sub = 0;
    ASSERT_EQ(0, ctx->GetBizToken(&sub));
  }
  FriendListContext* Friends() { return ctx->GetFriendListContext(); }
  // (account, alias) of every friend in list order.
  std::vector<std::pair<std::string, std::string>> Listed() {
    std::vector<IPCFriendInfo> copy;
    EXPECT_EQ(0, Friends()->CopyFriends(&copy));
    std::vector<std::pair<std::string, std::string>> out;
    for (const IPCFriendInfo& f : copy) out.emplace_back(f.account, f.alias);
    return out;
  }
  void AddSharedId(const char* owner, const char* sharer, const char* nick) {
    IPCSqlite* db = ctx->GetSqlContext();
    db->Lock();
    EXPECT_EQ(0, db->Exec("INSERT INTO IPCSHAREDID VALUES (?1, ?2, ?3, 0, 0)",
                          {IPCSqliteArg::Text(owner), IPCSqliteArg::Text(sharer), IPCSqliteArg::Text(nick)}));
    db->Unlock();
  }
  // The sharer accounts of owner's rows, sorted.
  std::vector<std::string> SharedIds(const char* owner) {
    SharedIdEntry rows[16];
    int32_t count = 0;
    EXPECT_EQ(0, ctx->GetSqlContext()->LoadSharedIds(rows, 16, &count, owner));
    std::vector<std::string> out;
    for (int32_t i = 0; i < count; ++i) out.push_back(rows[i].sharerId);
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(FriendTasks, TheWholeListIsReadPageByPageAndSorted) {
  // A friend from an earlier read is gone once the list is read again.
  ASSERT_EQ(0, Friends()->AddFriend("stale@cloud.test", "Stale"));
  uint32_t id = 0;
  QZMESSAGE m = Final(ctx->CloudReqGetFriendList(&id, 0), id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("Success", TextOf(m));

  // 130 friends: pages of 64, 64 and 2 from starts 0, 64 and 128.
  std::vector<kit::CloudRequest> pages = RequestsOf("getFriendListByPage");
  ASSERT_EQ(3u, pages.size());
  const char* const starts[] = {"0", "64", "128"};
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ("/qvss/friend/v1/getFriendListByPage", pages[i].path);
    EXPECT_EQ(starts[i], pages[i].BodyValue("start"));
    EXPECT_EQ("64", pages[i].BodyValue("limit"));
  }

  std::vector<std::pair<std::string, std::string>> listed = Listed();
  ASSERT_EQ(130u, listed.size());
  std::vector<std::string> keys;
  for (const auto& f : listed) keys.push_back(f.second.empty() ? f.first : f.second);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(listed.end(), std::find(listed.begin(), listed.end(), std::make_pair(std::string("stale@cloud.test"),
                                                                               std::string("Stale"))));
  // A mail friend goes by its mail, a phone friend by its mobile.
  const std::pair<std::string, std::string> expected[] = {
      {"friend001@cloud.test", "Friend 001"}, {"friend070@cloud.test", "Friend 070"},
      {"13900000001", "Phone 001"},           {"13900000056", "Phone 056"},
      {"noalias@cloud.test", ""},             {"13911112222", "len32-nnnnnnnnnnnnnnnnnnnnnnnnnn"},
  };
  for (const auto& e : expected) {
    EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), e)) << e.first;
  }
}

TEST_F(FriendTasks, AddAliasAndDeleteChangeTheListOnlyWhenTheCloudTakesThem) {
  const struct Step {
    const char* name;
    int kind;  // 0 add, 1 alias, 2 delete
    const char* account;
    const char* alias;
    const char* comm;
    int32_t code;
    std::vector<std::pair<std::string, std::string>> after;
  } steps[] = {
      {"add", 0, "new@cloud.test", "Zed", "addFriend", IPC_OK, {{"new@cloud.test", "Zed"}}},
      {"add one the cloud already has", 0, "exists@cloud.test", "Old", "addFriend", IPC_ERR_SERVER,
       {{"new@cloud.test", "Zed"}}},
      {"alias", 1, "new@cloud.test", "Amy", "modifyAlias", IPC_OK, {{"new@cloud.test", "Amy"}}},
      {"delete", 2, "new@cloud.test", nullptr, "deleteFriend", IPC_OK, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    const size_t before = RequestsOf(s.comm).size();
    uint32_t id = 0;
    int32_t posted = s.kind == 0   ? ctx->CloudReqAddFriend(&id, s.account, s.alias)
                     : s.kind == 1 ? ctx->CloudReqModifyAlias(&id, s.account, s.alias)
                                   : ctx->CloudReqDeleteFriend(&id, s.account, 0);
    QZMESSAGE m = Final(posted, id);
    EXPECT_EQ(s.code, m.iParam0) << TextOf(m);
    if (s.code == IPC_OK) {
      EXPECT_EQ("Success", TextOf(m));
    }
    std::vector<kit::CloudRequest> sent = RequestsOf(s.comm);
    ASSERT_EQ(before + 1, sent.size());
    EXPECT_EQ(std::string("/qvss/friend/v1/") + s.comm, sent.back().path);
    EXPECT_EQ(s.account, sent.back().BodyValue("cloudUserName"));
    if (s.alias != nullptr) {
      EXPECT_EQ(s.alias, sent.back().BodyValue("alias"));
    }
    EXPECT_EQ(s.after, Listed());
  }
}

TEST_F(FriendTasks, TheSyncDeletesExactlyTheRowsTheCloudTook) {
  // The fixture answers known@ "already a friend", refused@ and the phone
  // 13900009999 with a refusal, leaves gone@ out and takes the others.
  AddSharedId(loginkit::kUser, "13900001234", "Phone row");
  AddSharedId(loginkit::kUser, "mail@cloud.test", "Mail row");
  AddSharedId(loginkit::kUser, "not an account", "Odd row");
  AddSharedId(loginkit::kUser, "known@cloud.test", "Known");
  AddSharedId(loginkit::kUser, "refused@cloud.test", "Refused");
  AddSharedId(loginkit::kUser, "13900009999", "Refused phone");
  AddSharedId(loginkit::kUser, "gone@cloud.test", "Gone");
  // Another user's row is neither sent nor touched.
  AddSharedId("other@cloud.test", "mail@cloud.test", "Theirs");

  uint32_t id = 0;
  QZMESSAGE m = Final(ctx->CloudReqSyncFriendList(&id, 0), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);

  std::vector<kit::CloudRequest> sent = RequestsOf("synchronizeFriendList");
  ASSERT_EQ(1u, sent.size());
  std::vector<std::pair<std::string, std::string>> friends = SentFriends(sent[0]);
  std::sort(friends.begin(), friends.end());
  const std::vector<std::pair<std::string, std::string>> expectedSent = {
      {"13900001234", "Phone row"},      {"13900009999", "Refused phone"}, {"gone@cloud.test", "Gone"},
      {"known@cloud.test", "Known"},     {"mail@cloud.test", "Mail row"},  {"not an account", "Odd row"},
      {"refused@cloud.test", "Refused"},
  };
  EXPECT_EQ(expectedSent, friends);

  const std::vector<std::string> kept = {"13900009999", "gone@cloud.test", "refused@cloud.test"};
  EXPECT_EQ(kept, SharedIds(loginkit::kUser));
  EXPECT_EQ(std::vector<std::string>{"mail@cloud.test"}, SharedIds("other@cloud.test"));

  // With the rows left the next sync sends them again; the wait form takes
  // its result from internal-appout and leaves appout alone.
  const size_t delivered = log->All().size();
  EXPECT_EQ(0, ctx->CloudReqSyncFriendListAndWait());
  ASSERT_EQ(2u, RequestsOf("synchronizeFriendList").size());
  EXPECT_EQ(3u, SentFriends(RequestsOf("synchronizeFriendList")[1]).size());
  EXPECT_EQ(kept, SharedIds(loginkit::kUser));
  EXPECT_EQ(delivered, log->All().size());
}

// The friend requests that take a queue flag: with it their one result
// comes on internal-appout, where a composite task waits for it.
TEST_F(FriendTasks, TheQueueFlagSendsTheResultToTheInternalQueue) {
  const struct Case {
    const char* name;
    const char* comm;
    std::function<int32_t(uint32_t*)> post;
  } cases[] = {
      {"the list", "getFriendListByPage", [&](uint32_t* id) { return ctx->CloudReqGetFriendList(id, 1); }},
      {"a deletion", "deleteFriend",
       [&](uint32_t* id) { return ctx->CloudReqDeleteFriend(id, "friend001@cloud.test", 1); }},
      {"the sync", "synchronizeFriendList", [&](uint32_t* id) { return ctx->CloudReqSyncFriendList(id, 1); }},
  };
  for (const Case& c : cases) {
    const size_t sent = RequestsOf(c.comm).size();
    uint32_t id = 0;
    EXPECT_EQ(IPC_OK, InternalFinal(c.post(&id), id).iParam0) << c.name;
    EXPECT_LT(sent, RequestsOf(c.comm).size()) << c.name;
  }
  // The list read whole, less the friend the cloud took off.
  EXPECT_EQ(129u, Listed().size());
}

TEST_F(FriendTasks, WithNoRowsTheSyncStillSendsAnEmptyList) {
  uint32_t id = 0;
  EXPECT_EQ(IPC_OK, Final(ctx->CloudReqSyncFriendList(&id, 0), id).iParam0);
  ASSERT_EQ(1u, RequestsOf("synchronizeFriendList").size());
  EXPECT_EQ(R"({"friendList":[]})", RequestsOf("synchronizeFriendList")[0].body);
}

TEST_F(FriendTasks, AnExpiredBusinessTokenIsRenewedOnceAndTheRequestSentAgain) {
  ASSERT_EQ(0, Friends()->AddFriend("keep@cloud.test", "Keep"));
  const struct Case {
    const char* faults;
    int32_t code;
    int32_t subCode;
  } cases[] = {
      {R"({"rules": []})", IPC_OK, 0},
      {R"({"rules": [{"comm": "addFriend", "fault": "biz_expired"}]})", IPC_ERR_SERVER, -81700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults);
    ctx->GetCloudServiceComm()->SetBizToken("");
    ASSERT_TRUE(cloud.SetFaults(c.faults));
    const size_t tokens = RequestsOf("getBizToken").size();
    const size_t adds = RequestsOf("addFriend").size();
    uint32_t id = 0;
    QZMESSAGE m = Final(ctx->CloudReqAddFriend(&id, "late@cloud.test", "Late"), id);
    EXPECT_EQ(c.code, m.iParam0);
    if (c.subCode != 0) {
      EXPECT_EQ(c.subCode, (int32_t)(uint32_t)(m.llParam & 0xffffffffu));
    }
    EXPECT_EQ(1u, RequestsOf("getBizToken").size() - tokens);
    EXPECT_EQ(2u, RequestsOf("addFriend").size() - adds);
    const bool added = Listed().size() == 2;
    EXPECT_EQ(c.code == IPC_OK, added);
    if (added) {
      ASSERT_EQ(0, Friends()->RemoveFriend("late@cloud.test"));
    }
  }
}

TEST_F(FriendTasks, ARefusalASessionExpiryATimeOutAndACancelChangeNothing) {
  AddSharedId(loginkit::kUser, "mail@cloud.test", "Mail row");
  const struct Case {
    const char* name;
    const char* faults;
    int32_t code;
    bool cancel;
  } cases[] = {
      {"refused", R"({"rules": [{"comm": "COMM", "fault": "error", "code": -20600}]})", IPC_ERR_SERVER, false},
      {"no answer", R"({"rules": [{"comm": "COMM", "fault": "hold", "ms": 60000}]})", IPC_ERR_TIMEOUT, false},
      {"cancelled", R"({"rules": [{"comm": "COMM", "fault": "hold", "ms": 60000}]})", IPC_ERR_CANCELLED, true},
      // Last: the session does not come back.
      {"session over", R"({"rules": [{"comm": "COMM", "fault": "session_expired"}]})", IPC_ERR_SERVER, false},
  };
  const char* const comms[] = {"getFriendListByPage", "synchronizeFriendList", "deleteFriend"};
  for (const Case& c : cases) {
    for (const char* comm : comms) {
      SCOPED_TRACE(std::string(c.name) + " " + comm);
      ASSERT_TRUE(cloud.ClearFaults());
      Friends()->Clear();
      ASSERT_EQ(0, Friends()->AddFriend("keep@cloud.test", "Keep"));
      std::string faults = c.faults;
      faults.replace(faults.find("COMM"), 4, comm);
      ASSERT_TRUE(cloud.SetFaults(faults));
      const bool waits = c.code == IPC_ERR_TIMEOUT || c.cancel;
      if (waits) PlatClockSetManual(1);
      const size_t before = RequestsOf(comm).size();
      uint32_t id = 0;
      int32_t posted = comm == comms[0]   ? ctx->CloudReqGetFriendList(&id, 0)
                       : comm == comms[1] ? ctx->CloudReqSyncFriendList(&id, 0)
                                          : ctx->CloudReqDeleteFriend(&id, "keep@cloud.test", 0);
      ASSERT_EQ(0, posted);
      if (waits) {
        ASSERT_TRUE(kit::Eventually([&] { return RequestsOf(comm).size() > before; }, 20000));
        if (c.cancel) {
          ASSERT_EQ(0, ctx->CancelExecutorTask(id));
        } else {
          ASSERT_TRUE(EndsOnManualClock(id, 1000));
        }
      }
      QZMESSAGE m = FinalOf(id);
      PlatClockSetManual(0);
      EXPECT_EQ(1u, MessagesOf(id).size());
      EXPECT_NE(IPC_OK, m.iParam0);
      if (c.code != IPC_ERR_SERVER) {
        EXPECT_EQ(c.code, m.iParam0) << TextOf(m);
      }
      EXPECT_NE("Success", TextOf(m));
      // The list read cleared the context at its start; nothing half-read
      // came in. The others leave it as it was.
      if (comm == comms[0]) {
        EXPECT_TRUE(Listed().empty());
      } else {
        EXPECT_EQ(1u, Listed().size());
      }
      EXPECT_EQ(std::vector<std::string>{"mail@cloud.test"}, SharedIds(loginkit::kUser));
    }
  }
}

}  // namespace friendtasks
