// Helpers of the VMS task suites: a started engine signed in to the
// stand-in cloud with its VMS server (the "vms" fixture), the launched
// instance's listener reached by its advertised name, results taken from
// appout while the engine's manual clock moves on in steps that leave every
// answer in flight time to arrive.
#pragma once
#include <gtest/gtest.h>
#include <stdint.h>

#include <stddef.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/qz_message.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "platform/plat_clock.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/tasks/cloud_account/cloud_login_road_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/fake_resolver.h"
#include "tests/kit/peers/cloud_peer.h"
#include "tests/kit/peers/test_pki.h"
#include "vms-libs/runtime/host_info.h"
#include "vms-libs/runtime/ssl_context_registry.h"
#include "vms-libs/util/record_queue.h"

namespace vmskit {

constexpr char kInstanceHost[] = "vms1.cloud.test";

class VmsTasks : public loginkit::CloudRoadTest {
 protected:
  void SetUp() override {
    SslContextRegistry::Instance()->AddDomain(kInstanceHost, kit::TestPki::Shared().CaPem().c_str());
    dns.Set(kInstanceHost, {"127.0.0.1"});
    QZHostInfo::Instance().SetResolver(&kit::FakeResolver::Resolve, &dns);
    ASSERT_TRUE(cloud.Start(SuiteFixture())) << cloud.Error();
    StartEngine();
    ASSERT_EQ(0, ctx->SetRegionalCloudHosts(kInstanceHost));
    ASSERT_EQ(Login(loginkit::kUser, loginkit::kPassword, 0).iParam0, 0);
  }
  // The stand-in's fixture: the VMS one, unless a suite adds rows of its own.
  virtual std::string SuiteFixture() { return kit::CloudPeer::FixtureText("vms"); }
  void TearDown() override {
    PlatClockSetManual(0);
    loginkit::CloudRoadTest::TearDown();
    QZHostInfo::Instance().SetResolver(nullptr, nullptr);
  }
  // The one result of request id on appout. With the manual clock the
  // clock moves stepMs at a time, each step only after a quarter second
  // without the result, so that no answer on its way outlives its time-out.
  QZMESSAGE ResultOf(uint32_t id, uint64_t stepMs = 0, int steps = 0) {
    QZMESSAGE m;
    QZMessageClear(&m);
    bool seen = false;
    for (int i = 0; i <= steps && !seen; ++i) {
      if (i > 0) PlatClockAdvanceMs(stepMs);
      seen = log->WaitFor(id, &m, i == steps ? 20000 : 250);
    }
    EXPECT_TRUE(seen) << "no result for " << id;
    return m;
  }
  static int32_t SubCode(const QZMESSAGE& m) { return (int32_t)(m.llParam & 0xffffffff); }
  std::vector<kit::CloudRequest> VmsRequests() {
    std::vector<kit::CloudRequest> out;
    for (const kit::CloudRequest& r : cloud.Requests()) {
      if (r.api == "vms" && r.comm != "login") out.push_back(r);
    }
    return out;
  }
  // Posts one request function's task: its one result.
  template <typename Post>
  QZMESSAGE Run(Post post) {
    uint32_t id = 0;
    EXPECT_EQ(IPC_OK, post(&id));
    return ResultOf(id);
  }
  // The VMS requests the stand-in recorded for comm.
  std::vector<kit::CloudRequest> Of(const std::string& comm) {
    std::vector<kit::CloudRequest> out;
    for (const kit::CloudRequest& r : VmsRequests()) {
      if (r.comm == comm) out.push_back(r);
    }
    return out;
  }
  std::string InstanceUrl() { return "https://" + std::string(kInstanceHost) + ":" + std::to_string(cloud.Port("vms1")); }

  kit::FakeResolver dns;
};

// One row of a family's table test: the request sent, the path and body
// the server recorded (body null: not compared), and the check of what
// the row's reader gives back.
struct VmsSentRow {
  const char* what;
  std::function<int(QZWCOMMHLCLOUD*)> build;
  const char* comm;
  std::string path;
  const char* body;
  std::function<void(QZWCOMMHLCLOUD*, int)> check;
};

// The family's requests sent one at a time on its request object with the
// account's session, each waited for on q.
class VmsFamilySends : public VmsTasks {
 protected:
  // Sends each row's request (each a POST recorded once) and checks it.
  void RunRows(const VmsSentRow* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      const VmsSentRow& c = rows[i];
      SCOPED_TRACE(c.what);
      size_t before = Of(c.comm).size();
      int id = Sent([&](QZWCOMMHLCLOUD* o) { return c.build(o); });
      std::vector<kit::CloudRequest> seen = Of(c.comm);
      if (id <= 0 || seen.size() != before + 1) {
        ADD_FAILURE() << "not sent once: " << c.comm;
        continue;
      }
      EXPECT_EQ("POST", seen.back().method);
      EXPECT_EQ(c.path, seen.back().path);
      if (c.body != nullptr) {
        EXPECT_EQ(c.body, seen.back().body);
      }
      c.check(ctx->GetVmsFamilyComm(), id);
    }
  }
  // Sends one request and waits for its result: the comm id, or -1 when
  // it failed.
  template <typename Build>
  int Sent(Build build) {
    QZWCOMMHLCLOUD* rest = ctx->GetVmsFamilyComm();
    EXPECT_EQ(IPC_OK, ctx->SyncVmsSession(rest));
    int id = build(rest);
    EXPECT_GT(id, 0);
    RecordQueueHeader m;
    bool got = kit::Eventually([&] { return q.Take(&m); }, 20000);
    EXPECT_TRUE(got);
    EXPECT_EQ(id, m.iID);
    return got && m.iParam0 == 0 ? id : -1;
  }
  e2e::Queue q;
};

}  // namespace vmskit
