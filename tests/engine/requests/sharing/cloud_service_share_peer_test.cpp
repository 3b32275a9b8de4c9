// orvex-test-label: tsan
// The intimate share switch and the group share of the cloud-service object
// end to end through the comm core against the stand-in cloud's share
// fixture: the request as the cloud recorded it, each id's code read back
// (an id the device does not hold refused by the cloud's no-such-record
// code, an account the cloud does not know by its no-such-account code),
// results past the caller's buffer left out, and lists over the cap
// refused before sending.
#include <gtest/gtest.h>
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <string.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/cloud_services/biz_sign_in_kit.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/peers/cloud_peer.h"

namespace cloudservicesharepeer {

// Drives a signed-in cloud-service object against a cloud peer that is started once for the suite.
// A test sends a request, runs the engine until its result arrives on the shared queue, looks at
// what the peer recorded and then reads the reply by the request's id into arrays of its own. The
// peer and its record outlive a single test, so request counts are taken relative to a number read
// beforehand. Success of a request as a whole says nothing about its items, which carry their own
// codes.
const char kCamera[] = "8300000000000000000000000000000000000001";

// Gives each test a new service object, already signed in, on top of the suite's one cloud.
class CloudServiceSharePeerTest : public CloudPeerSuite {
 protected:
  static void SetUpTestSuite() { StartCloud(kit::CloudPeer::FixtureText("sharing")); }
  void SetUp() override {
    RequireCloud();
    // A fatal failure inside RequireCloud returns only from that function, so it has to be checked
    // here before cloud_ is used.
    if (HasFatalFailure()) return;
    ASSERT_EQ(0, CommLoadBuiltinConfig("cloud", COMM_LANG_EN_US, &cloudSchema_));
    ASSERT_EQ(0, CommLoadBuiltinConfig("service", COMM_LANG_EN_US, &serviceSchema_));
    service_.reset(new QZWCommHLCloudService(&serviceSchema_, "127.0.0.1", cloud_->Port()));
    // The sign-in needs the service object to exist already and uses the same queue the tests wait
    // on. If it fails, the setup fails with it and the test body does not run.
    ASSERT_NO_FATAL_FAILURE(reqtest::SignInBizService(&cloudSchema_, cloud_->Port(), "owner@cloud.test",
                                                      "Owner-pass-11", service_.get(), &q_));
  }
  // Runs the request to its end and returns the engine's error code, while expecting the peer's
  // code to be 0. With no message RunToResult returns 1 and code keeps its -1, so a lost reply
  // fails both here and at the caller.
  int Result(QZWCOMMHL* object, int id) {
    EXPECT_GE(id, 0);
    int code = -1;
    int r = reqtest::RunToResult(object->GetComm(), &q_, id, &code);
    EXPECT_EQ(0, code);
    return r;
  }

  // The schemas stand before service_ because members are destroyed in reverse order: the service
  // object was given a pointer to serviceSchema_, which must outlive it.
  CommConfig cloudSchema_;
  CommConfig serviceSchema_;
  std::unique_ptr<QZWCommHLCloudService> service_;
  e2e::Queue q_;
};

TEST_F(CloudServiceSharePeerTest, EachIdOfASwitchComesBackWithItsCode) {
  struct Case {
    const char* name;
    std::vector<std::string> disable, enable;
    // How many results each of the two output lists may take; the arrays below hold 4, so no case
    // may ask for more.
    int capacity;
    std::vector<std::pair<std::string, int>> disabled, enabled;
  } cases[] = {
      {"one off, one the device does not hold", {"is-1001", "is-1002"}, {}, 4, {{"is-1001", 0}, {"is-1002", -20680}},
       {}},
      {"back on", {}, {"is-1001"}, 4, {}, {{"is-1001", 0}}},
      {"a buffer of one takes the first result", {"is-1001", "is-1002"}, {"is-1001"}, 1, {{"is-1001", 0}},
       {{"is-1001", 0}}},
  };
  // The cases share one peer and run in order: the first switches is-1001 off and the second
  // switches it on again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = cloud_->Requests().size();
    int id = service_->ChangeIntimateShareEnableStatus(kCamera, "0", c.disable, c.enable, &q_.q);
    // The request succeeds even when an id in it is refused: in the first case is-1002 gets
    // -20680, and that is seen only in its own item.
    ASSERT_EQ(0, Result(service_.get(), id));
    std::vector<kit::CloudRequest> sent = cloud_->Requests();
    ASSERT_EQ(before + 1, sent.size());
    EXPECT_EQ("changeIntimateShareEnableStatus", sent.back().comm);
    EXPECT_NE(std::string::npos, sent.back().path.find("/qvss/share/v1/")) << sent.back().path;
    EXPECT_EQ(kCamera, sent.back().BodyValue("deviceId"));
    EXPECT_EQ("0", sent.back().BodyValue("subDevice"));
    std::vector<QZWShareItem_s> off(4), on(4);
    // The count starts at -1 and is set by the read. In the last case two ids are switched off
    // with room for one, so the count is 1 and only is-1001 is reported.
    QZWShareItemsOut disabled = {off.data(), c.capacity, -1};
    QZWShareItemsOut enabled = {on.data(), c.capacity, -1};
    ASSERT_EQ(0, service_->OnChangeIntimateShareEnableStatus(id, &disabled, &enabled));
    std::vector<std::pair<std::string, int>> gotOff, gotOn;
    for (int i = 0; i < disabled.count; ++i) gotOff.push_back({off[i].shareId, off[i].errorCode});
    for (int i = 0; i < enabled.count; ++i) gotOn.push_back({on[i].shareId, on[i].errorCode});
    // Vectors compare in order, so the results must follow the order in which the ids were given.
    EXPECT_EQ(c.disabled, gotOff);
    EXPECT_EQ(c.enabled, gotOn);
  }
}

TEST_F(CloudServiceSharePeerTest, ListsOverTheCapOrWithoutADeviceSendNothing) {
  const size_t before = cloud_->Requests().size();
  const std::vector<std::string> none;
  // One id over the cap, the same one repeated. It is an id the device holds, so the length is
  // what gets the list refused and not an unknown share.
  const std::vector<std::string> many(QZW_SHARE_ENABLE_IDS_MAX + 1, "is-1001");
  // The long list is tried on each side with the other left empty, so the cap is shown to hold for
  // either list alone.
  EXPECT_EQ(-1, service_->ChangeIntimateShareEnableStatus(kCamera, "0", many, none, &q_.q));
  EXPECT_EQ(-1, service_->ChangeIntimateShareEnableStatus(kCamera, "0", none, many, &q_.q));
  EXPECT_EQ(-1, service_->ChangeIntimateShareEnableStatus(nullptr, "0", none, none, &q_.q));
  EXPECT_EQ(-1, service_->OnChangeIntimateShareEnableStatus(1, nullptr, nullptr));
  EXPECT_EQ(before, cloud_->Requests().size());
}

TEST_F(CloudServiceSharePeerTest, AGroupShareGivesOneResultPerAccountAndDevice) {
  const char kRecorder[] = "8300000000000000000000000000000000000002";
  char accounts[3][QZW_SHARE_TEXT_BYTES] = {"friend1@cloud.test", "friend2@cloud.test", "nobody@cloud.test"};
  QZWShareInfo_s devices[2];
  // Zeroing first leaves the fields that are not set below as empty strings and zero counts.
  memset(devices, 0, sizeof(devices));
  const char* subs[] = {"5", "6"};
  for (int i = 0; i < 2; ++i) {
    strcpy(devices[i].deviceId, kRecorder);
    strcpy(devices[i].subDevice, subs[i]);
    strcpy(devices[i].category, "ipc");
    strcpy(devices[i].version, "1.0.0");
    strcpy(devices[i].name, "Yard");
    strcpy(devices[i].intimate.groupId, "9001");
    strcpy(devices[i].intimate.periods[0], "08001200-31");
    // The counts tell how many slots of the period and permission arrays are filled, so they must
    // change together with the copies into them.
    devices[i].intimate.periodCount = 1;
    strcpy(devices[i].intimate.permissions[0], "preview");
    devices[i].intimate.permissionCount = 1;
  }
  // Three accounts by two channels: six results, the unknown account's two
  // refused; a buffer of four takes the first four. (A reply is read once.)
  for (int room : {8, 4}) {
    SCOPED_TRACE(room);
    const size_t before = cloud_->Requests().size();
    // The group id is given here and again inside each device's intimate settings; the one the
    // peer's record is checked for is shareGroupId.
    int id = service_->ShareDeviceListByGroup("9001", accounts, 3, devices, 2, &q_.q);
    ASSERT_EQ(0, Result(service_.get(), id));
    std::vector<kit::CloudRequest> sent = cloud_->Requests();
    ASSERT_EQ(before + 1, sent.size());
    EXPECT_EQ("shareDeviceListByGroup", sent.back().comm);
    EXPECT_NE(std::string::npos, sent.back().path.find("/qvss/share/v1/")) << sent.back().path;
    EXPECT_EQ("9001", sent.back().BodyValue("shareGroupId"));
    // The storage is 8 items in both rounds and only the stated room changes, so the smaller round
    // tests the limit the caller gives. With 8 the six results all fit; with 4 two are left out.
    std::vector<QZWShareItem_s> items(8);
    QZWShareItemsOut out = {items.data(), room, -1};
    ASSERT_EQ(0, service_->OnShareDeviceListByGroup(id, &out));
    ASSERT_EQ(room == 8 ? 6 : 4, out.count);
    std::multiset<std::string> pairs;
    for (int i = 0; i < out.count; ++i) {
      const QZWShareItem_s& r = items[i];
      EXPECT_EQ(kRecorder, std::string(r.deviceId));
      // Items are told apart by account name, not by position, so the code check also holds for
      // the shortened list. A share id is required only for the accounts the cloud knows.
      const bool known = std::string(r.sharerUserName) != "nobody@cloud.test";
      EXPECT_EQ(known ? 0 : -20600, r.errorCode) << r.sharerUserName;
      if (known) {
        EXPECT_NE('\0', r.shareId[0]) << r.sharerUserName;
      }
      pairs.insert(std::string(r.sharerUserName) + "/" + r.subDevice);
    }
    // The exact set of pairs is compared only when there was room for all six; the shorter round
    // checks the count and each item's fields.
    if (room == 8) {
      EXPECT_EQ((std::multiset<std::string>{"friend1@cloud.test/5", "friend1@cloud.test/6", "friend2@cloud.test/5",
                                            "friend2@cloud.test/6", "nobody@cloud.test/5", "nobody@cloud.test/6"}),
                pairs);
    }
  }
}

}  // namespace cloudservicesharepeer
