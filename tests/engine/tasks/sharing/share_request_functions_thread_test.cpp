// orvex-test-label: tsan
// Every share request function of the app context once end to end, as one
// row of a table: what it posts, the one result with its text, and the
// cloud call it made (or that it made none). The lists are loaded first, as
// a user would have them. The devices behind this stand-in cloud are not
// reachable, so the rows that must tell a device of a change end with that
// failure, never with success; a knock of a device the lists do not hold is
// refused before anything is posted (the knock's own result goes to the
// task that asked for it, on internal-appout: the change rows show it).
#include <gtest/gtest.h>
#include "engine/context/ipc_app_context.h"

#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/context/share_list_context.h"
#include "engine/requests/qzwcommhlipc_records.h"
#include "engine/requests/sharing/cloud_share_records.h"
#include "tests/engine/tasks/sharing/share_tasks_kit.h"

namespace sharerequesttest {

// A result code a row expects: any failure.
const int32_t kAnyFailure = 1;

class ShareRequestFunctions : public sharekit::ShareTaskTest {
 protected:
  void SetUp() override {
    sharekit::ShareTaskTest::SetUp();
    if (HasFatalFailure()) return;
    SignIn();
    ASSERT_EQ(0, LoadOwnerList().iParam0);
    ASSERT_EQ(0, Run([&](uint32_t* id) { return ctx->CloudReqGetShareListAsSharer(id, 0, 0, 0); }).iParam0);
    // The group shares and the switch go through the cloud-service object.
    int32_t sub = 0;
    ASSERT_EQ(0, ctx->GetBizToken(&sub));
  }
  IPCShareInfo Held(int32_t owner, const char* id) {
    IPCShareInfo s;
    EXPECT_EQ(0, ctx->FindShareById(&s, id, owner)) << id;
    return s;
  }
};

TEST_F(ShareRequestFunctions, EachPostsOneResultWithItsTextAndMakesItsCall) {
  IPCAPPCONTEXT* c = ctx.get();
  const IPCShareInfo received = Held(0, "is-2001");
  const IPCShareInfo social = Held(1, "ss-3001");
  IPCShareInfo fresh = social;
  fresh.shareId[0] = '\0';
  const std::vector<IPCShareInfo> intimate = {Held(1, "is-1001")};
  std::vector<IPCShareInfo> added = intimate;
  added[0].shareId[0] = '\0';
  strcpy(added[0].sharer, "friend3@cloud.test");
  const std::vector<std::string> offIds = {"is-1001"};
  const struct Row {
    const char* name;
    std::function<int32_t(uint32_t*)> post;
    int32_t code;      // 0, or kAnyFailure
    const char* text;  // null: not compared
    const char* comm;  // the cloud call it makes; null: none
  } rows[] = {
      {"the owner list", [&](uint32_t* id) { return c->CloudReqGetShareListAsOwner(id, 0); }, 0,
       "Query sharing list successfully.", "getIntimateShareListForOwner"},
      {"the received list with its devices checked",
       [&](uint32_t* id) { return c->CloudReqGetShareListAsSharer(id, 1, 0, 0); }, 0,
       "Query sharing list successfully.", "getIntimateShareListForSharer"},
      {"a load of the owner list when nothing changed",
       [&](uint32_t* id) { return c->CloudReqLoadShareList(id, 1, 0); }, 0, "Success", nullptr},
      {"a load of the owner list after a change",
       [&](uint32_t* id) {
         c->GetShareListContext()->SetSharesChanged(1);
         return c->CloudReqLoadShareList(id, 1, 0);
       },
       0, "Query sharing list successfully.", "getIntimateShareListForOwner"},
      {"a load of the received list", [&](uint32_t* id) { return c->CloudReqLoadShareList(id, 0, 0); }, 0,
       "Query sharing list successfully.", "getIntimateShareListForSharer"},
      {"the intimate list of a device channel",
       [&](uint32_t* id) { return c->CloudReqGetIntimateShareListAsOwner(id, sharekit::kCamera, 0, 0); }, 0,
       "Query sharing list successfully.", "getIntimateShareListByDeviceForOwner"},
      {"the intimate list of an account",
       [&](uint32_t* id) { return c->CloudReqGetIntimateShareListAsOwnerBySharer(id, "friend1@cloud.test", 0); },
       0, "Query sharing list successfully.", "getIntimateShareListBySharerForOwner"},
      {"devices shared with an account", [&](uint32_t* id) { return c->CloudReqAddDeviceShare(id, &added); }, 0,
       "Add device sharing successfully.", "shareDeviceListByGroup"},
      // The camera is not reachable: the knock after the change fails.
      {"the change of a device's intimate shares",
       [&](uint32_t* id) { return c->CloudReqModifyDeviceShare(id, &intimate, 0); }, kAnyFailure, nullptr,
       "shareDeviceListByGroup"},
      {"the switch of a channel's intimate shares",
       [&](uint32_t* id) {
         return c->CloudReqChangeIntimateShareEnableStatus(id, &offIds, nullptr, sharekit::kCamera, 0);
       },
       0, "Success", "changeIntimateShareEnableStatus"},
      {"one received share", [&](uint32_t* id) { return c->CloudReqGetIntimateShareInfo(id, "is-2001", 0); }, 0,
       "Success", "getIntimateShareInfo"},
      {"the cancel of an account that has no share",
       [&](uint32_t* id) { return c->CloudReqCancelShare(id, 1, "nobody@cloud.test", 0); }, 0,
       "Cancel sharing information successfully.", nullptr},
      {"the cancel of ids the list does not hold",
       [&](uint32_t* id) {
         std::vector<std::string> ids = {"is-none"};
         return c->CloudReqCancelShareById(id, 1, &ids, 0);
       },
       0, "Cancel sharing information successfully.", nullptr},
      {"the cancel of a received share, whose device is not listed",
       [&](uint32_t* id) {
         return c->CloudReqCancelShareOfDevice(id, 0, received.deviceId, received.channel, 0);
       },
       kAnyFailure, "Failed to cancel sharing information.", "cancelIntimateShareListForSharer"},
      {"the change of a social share", [&](uint32_t* id) { return c->CloudReqModifySocialShare(id, &social); },
       kAnyFailure, nullptr, "shareDeviceSocial"},
      {"a new social share", [&](uint32_t* id) { return c->CloudReqAddSocialShare(id, &fresh); }, kAnyFailure,
       nullptr, "shareDeviceSocial"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const size_t before = r.comm != nullptr ? RequestsOf(r.comm).size() : cloud.Requests().size();
    QZMESSAGE m = Run(r.post);
    if (r.code == 0) {
      EXPECT_EQ(0, m.iParam0) << TextOf(m);
    } else {
      EXPECT_NE(0, m.iParam0) << TextOf(m);
    }
    if (r.text != nullptr) {
      EXPECT_EQ(r.text, TextOf(m));
    }
    if (r.comm != nullptr) {
      EXPECT_GT(RequestsOf(r.comm).size(), before);
    } else if (r.code == 0) {
      EXPECT_EQ(before, cloud.Requests().size()) << "nothing was asked";
    }
  }
  // The received share's cancel took it out of the received list.
  IPCShareInfo gone;
  EXPECT_NE(0, ctx->FindShareById(&gone, "is-2001", 0));
}

TEST_F(ShareRequestFunctions, WhatDoesNotFitOrNamesNoDeviceIsRefusedBeforeAnythingIsPosted) {
  IPCAPPCONTEXT* c = ctx.get();
  const std::string longId(64, 'i');
  const std::string longDevice(65, 'd');
  const std::string longAccount(256, 'a');
  const std::vector<std::string> longIds = {longId};
  const std::vector<std::string> manyIds(QZW_SHARE_ENABLE_IDS_MAX + 1, "is-1001");
  DeviceRef unlisted{424242, 0, -1};
  std::vector<IPCShareInfo> manyAccounts(QZW_SHARE_GROUP_ACCOUNTS_MAX + 1, Held(1, "is-1001"));
  for (size_t i = 0; i < manyAccounts.size(); ++i)
    snprintf(manyAccounts[i].sharer, sizeof(manyAccounts[i].sharer), "friend%zu@cloud.test", i);
  const struct Row {
    const char* name;
    std::function<int32_t(uint32_t*)> post;
    int32_t refused;
  } rows[] = {
      {"a share id of 64", [&](uint32_t* id) { return c->CloudReqGetIntimateShareInfo(id, longId.c_str(), 0); },
       IPC_ERR_ARGUMENT},
      {"a device id of 65",
       [&](uint32_t* id) { return c->CloudReqGetIntimateShareListAsOwner(id, longDevice.c_str(), 0, 0); },
       IPC_ERR_ARGUMENT},
      {"an account of 256",
       [&](uint32_t* id) { return c->CloudReqGetIntimateShareListAsOwnerBySharer(id, longAccount.c_str(), 0); },
       IPC_ERR_ARGUMENT},
      {"a cancel naming an account of 256",
       [&](uint32_t* id) { return c->CloudReqCancelShare(id, 1, longAccount.c_str(), 0); }, IPC_ERR_ARGUMENT},
      {"a cancel naming an id of 64", [&](uint32_t* id) { return c->CloudReqCancelShareById(id, 1, &longIds, 0); },
       IPC_ERR_ARGUMENT},
      {"a knock of a device not listed",
       [&](uint32_t* id) { return c->CloudReqKnockShare(id, &unlisted, nullptr, 0, 1, 0, 0); }, IPC_ERR_NO_DEVICE},
      {"a social share of none", [&](uint32_t* id) { return c->CloudReqAddSocialShare(id, nullptr); },
       IPC_ERR_ARGUMENT},
      {"devices shared with 101 accounts", [&](uint32_t* id) { return c->CloudReqAddDeviceShare(id, &manyAccounts); },
       IPC_ERR_ARGUMENT},
      {"one device's shares changed for 101 accounts",
       [&](uint32_t* id) { return c->CloudReqModifyDeviceShare(id, &manyAccounts, 0); }, IPC_ERR_ARGUMENT},
      {"a switch of 101 ids",
       [&](uint32_t* id) {
         return c->CloudReqChangeIntimateShareEnableStatus(id, nullptr, &manyIds, sharekit::kCamera, 0);
       },
       IPC_ERR_ARGUMENT},
  };
  const size_t before = cloud.Requests().size();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    uint32_t id = 0;
    EXPECT_EQ(r.refused, r.post(&id));
  }
  EXPECT_EQ(before, cloud.Requests().size());
}

}  // namespace sharerequesttest
