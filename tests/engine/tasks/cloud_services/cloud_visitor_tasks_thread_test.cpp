// orvex-test-label: tsan
// The reload of one face comparison list end to end through the app context
// against the stand-in cloud's visitor pages (fixtures/visitors.json): each
// list of either service is read page by page, the next page asked with the
// cursor of the one before, into the cloud-service context's list of that
// type, with one result on appout.
#include <gtest/gtest.h>
#include "engine/context/cloud_service_context.h"

#include <stdio.h>

#include <string>
#include <vector>

#include "engine/context/ipc_result.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/tasks/cloud_services/cloud_service_task_kit.h"

namespace cloudvisitortasks {

const char kCamera[] = "8000000000000000000000000000000000000001";

class CloudVisitorTasks : public servicetaskkit::CloudServiceTaskTest {
 protected:
  // With the business token fetched first, no page meets its expiry and is
  // sent twice.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartSignedIn(cloudpeer::DefaultFixtureWith("visitors")));
    int32_t sub = 0;
    ASSERT_EQ(0, ctx->GetBizToken(&sub));
  }
};

// The ids a fixture's generate rule makes: prefix and a three-digit number
// from 1.
std::vector<std::string> Generated(const char* prefix, int count) {
  std::vector<std::string> out;
  char id[32];
  for (int i = 1; i <= count; ++i) {
    snprintf(id, sizeof(id), "%s%03d", prefix, i);
    out.push_back(id);
  }
  return out;
}

TEST_F(CloudVisitorTasks, EachListIsReadPageByPageIntoItsType) {
  const struct Case {
    int32_t selector;  // 0 the face-album service, else the visitor service
    int32_t type;
    const char* path;
    const char* prefix;
    int count;       // records of the list in the fixture
    size_t pages;    // pages of 50
    const char* comparisonList;
  } cases[] = {
      {0, 1, "/qcss/face/v1/getVisitorListOfComparisonByPage", "blk-", 55, 2, "1"},
      {0, 0, "/qcss/face/v1/getVisitorListOfComparisonByPage", "wht-", 3, 1, "0"},
      {1, 1, "/qcss/visitor/v1/getVisitorListOfComparisonByPage", "vcl-", 4, 1, "1"},
      {1, 0, "/qcss/visitor/v1/getVisitorListOfComparisonByPage", "vcw-", 2, 1, "0"},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.path) + " type " + std::to_string(c.type);
    const size_t before = RequestsOf("getVisitorListOfComparisonByPage").size();
    uint32_t id = 0;
    QZMESSAGE m = Final(ctx->CloudReqGetVisitorListForType(&id, c.type, kCamera, 0, c.selector, 0), id);
    EXPECT_EQ(IPC_OK, m.iParam0) << label;

    std::vector<kit::CloudRequest> pages = RequestsOf("getVisitorListOfComparisonByPage");
    ASSERT_EQ(before + c.pages, pages.size()) << label;
    for (size_t i = before; i < pages.size(); ++i) {
      EXPECT_EQ(c.path, pages[i].path) << label;
      EXPECT_EQ(std::to_string(c.type), pages[i].BodyValue("comparisonType")) << label;
      EXPECT_EQ(kCamera, pages[i].BodyValue("deviceId")) << label;
      EXPECT_EQ("0", pages[i].BodyValue("channelId")) << label;
      EXPECT_EQ("50", pages[i].BodyValue("limit")) << label;
    }
    EXPECT_EQ("0", pages[before].BodyValue("sequenceId")) << label;
    // The second page begins after the last record of the first.
    if (c.pages > 1) {
      EXPECT_EQ(std::string(c.prefix) + "050", pages[before + 1].BodyValue("sequenceId")) << label;
    }

    std::vector<QZWVisitor_s> list;
    ASSERT_EQ(0, Store()->GetVisitorListForType(c.type, &list)) << label;
    std::vector<std::string> ids;
    for (const QZWVisitor_s& v : list) {
      ids.push_back(v.visitorId);
      EXPECT_EQ(0, v.isWatched) << label << " " << v.visitorId;
      EXPECT_STREQ(c.comparisonList, v.comparisonList) << label << " " << v.visitorId;
    }
    EXPECT_EQ(Generated(c.prefix, c.count), ids) << label;
  }
}

TEST_F(CloudVisitorTasks, AListOutsideTheTwoOrNoDeviceIsRefusedUnposted) {
  const struct Case {
    int32_t type;
    const char* device;
  } cases[] = {{-1, kCamera}, {2, kCamera}, {0, nullptr}};
  for (const Case& c : cases) {
    uint32_t id = 0;
    EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->CloudReqGetVisitorListForType(&id, c.type, c.device, 0, 0, 0)) << c.type;
  }
  EXPECT_TRUE(RequestsOf("getVisitorListOfComparisonByPage").empty());
}

}  // namespace cloudvisitortasks
