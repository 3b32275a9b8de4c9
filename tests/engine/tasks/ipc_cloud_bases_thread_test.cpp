// orvex-test-label: tsan
// The cloud handler task bases end to end: test tasks on the handler thread
// send through a request object run by the context's comm executor to a
// loopback HTTP peer, wait for the comm result, refresh a business token or
// resend with the server's time, and post exactly one result message each.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "engine/context/ipc_utils_results.h"
#include "engine/tasks/ipc_base_handler_task.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/peers/http_responder.h"

namespace {

using taskkit::Has;
using taskkit::Json;
using taskkit::TestRequests;

// ---- Cloud endpoint ----

class CloudBases : public taskkit::StartedEngine {
 protected:
  // The base must start first, because the steps below use ctx. The port is known only once the
  // responder listens, so the request object is built after StartPlain, and the context gets its
  // pointers last.
  void SetUp() override {
    StartedEngine::SetUp();
    schema = taskkit::CloudSchema();
    ASSERT_NE(schema, nullptr);
    // Runs for every request, on whichever thread the responder uses, so the count and the script
    // are touched under the mutex. The count is raised before the script is called, so the first
    // request of a test sees 1.
    http.OnAny([this](const kit::HttpRequestSeen& r) {
      std::lock_guard<std::mutex> hold(mutex);
      ++served;
      kit::HttpReply reply = script ? script(r, served) : Json("{\"errorCode\":0,\"result\":{}}");
      return reply;
    });
    int port = http.StartPlain();
    ASSERT_GT(port, 0);
    cloud.reset(new TestRequests(schema.get(), port, 0x20004));
    Register(cloud.get());
    // One object fills all three roles, so an error text looked up through any of them comes from
    // the same table.
    ctx->CommObjects().cloudOrder = cloud.get();
    ctx->CommObjects().findPwd = cloud.get();
    ctx->CommObjects().defaultCloud = cloud.get();
  }
  // A failed ASSERT can leave a test while the clock is still manual, so real time is restored
  // here. The context's raw pointers to cloud are dropped before the fixture's members are
  // destroyed.
  void TearDown() override {
    PlatClockSetManual(0);
    ctx->CommObjects() = IPCCommObjects();
    StartedEngine::TearDown();
  }

  // The route's state outlives the responder, which goes first.
  std::mutex mutex;
  // Guarded by mutex. Installing a new script does not reset it: a second script in the same test
  // goes on from the requests already served.
  int served = 0;
  // While empty, each request is answered with errorCode 0 and an empty result.
  std::function<kit::HttpReply(const kit::HttpRequestSeen&, int)> script;
  std::unique_ptr<CommConfig> schema;
  kit::HttpResponder http;
  std::unique_ptr<TestRequests> cloud;
  // Takes the same lock as the route, so a script is never replaced while a request is running it.
  void SetScript(std::function<kit::HttpReply(const kit::HttpRequestSeen&, int)> s) {
    std::lock_guard<std::mutex> hold(mutex);
    script = std::move(s);
  }
};

// Queues getDeviceList with the task's text; reads "alias" on response.
template <typename Base>
class CloudQuery : public Base {
 public:
  CloudQuery(uint32_t* outId, IPCAPPCONTEXT* context, TestRequests* requests, const char* deviceId = "D1")
      : Base(outId, context), requests_(requests), deviceId_(deviceId) {}
  // Each send takes a fresh comm id and stores its parameter under that id before the call is
  // queued. A resend therefore builds a whole new request. The reply is directed to the queue from
  // GetCommOutQueue(1), and the call's own result is handed back to the base.
  int32_t Send() override {
    QZWCOMMUNICATION* e = requests_->Engine();
    int id = QZWCOMMUNICATION::GenCommID();
    e->SetValueChar(id, SendText(), "deviceId", "getDeviceList");
    ++sends;
    return e->CallMethodUrl(0, "device/list", "deviceId", 5000, this->pContext->GetCommOutQueue(1),
                            "getDeviceList", id, nullptr);
  }
  int32_t OnResponse() override {
    ++responses;
    // Keeps the code the task held at this moment, which lets a test tell a response after success
    // from one after an error (-10) or a time-out (-2).
    codeAtResponse = this->iErrorCode;
    char alias[64] = {};
    // The value is looked up under the request id the base kept. Without an alias in the reply the
    // static keeps its earlier text.
    if (requests_->Engine()->GetValueChar(alias, "alias", this->iCommRequestId, "getDeviceList") == 0) {
      this->alias = alias;
    }
    return 0;
  }
  virtual const char* SendText() { return deviceId_; }
  // Static because the tests keep no pointer to a posted task. The values outlive a test, so one
  // that checks a count sets it to 0 first. The plain string below has no lock: read it only after
  // the task's result message has arrived.
  static std::atomic<int> sends, responses, codeAtResponse;
  static std::string alias;

 protected:
  // Not owned: the fixture holds the object, which must outlive the task.
  TestRequests* requests_;
  const char* deviceId_;
};
// Each base gets its own set of these statics, so counts from ServiceTask never mix with those
// from CommandTask.
template <typename B> std::atomic<int> CloudQuery<B>::sends{0};
template <typename B> std::atomic<int> CloudQuery<B>::responses{0};
template <typename B> std::atomic<int> CloudQuery<B>::codeAtResponse{0};
template <typename B> std::string CloudQuery<B>::alias;

class CommandTask : public CloudQuery<IPCBaseCloudCommandTask> {
 public:
  using CloudQuery::CloudQuery;
  int32_t OnResponse() override { return CloudQuery::OnResponse(); }
};

class OrderTask : public CloudQuery<IPCBaseCloudOrderCommandTask> {
 public:
  using CloudQuery::CloudQuery;
  int32_t OnResponse() override { return CloudQuery::OnResponse(); }
};

class ServiceTask : public CloudQuery<IPCBaseCloudServiceCommandTask> {
 public:
  using CloudQuery::CloudQuery;
  int32_t OnResponse() override { return CloudQuery::OnResponse(); }
};

class FindPasswordTask : public IPCBASEFINDPASSWORDTASK {
 public:
  FindPasswordTask(uint32_t* outId, IPCAPPCONTEXT* context, TestRequests* requests)
      : IPCBASEFINDPASSWORDTASK(outId, context), requests_(requests) {}
  int32_t Send() override {
    // With the flag set, the first send goes through and the second returns -1 with nothing
    // queued. The count moves only while the flag is set.
    if (failSecondSend && ++sends > 1) return -1;
    QZWCOMMUNICATION* e = requests_->Engine();
    int id = QZWCOMMUNICATION::GenCommID();
    // The time stamp travels as the deviceId, so a test can read from the request body which time
    // was sent.
    e->SetValueChar(id, timeStamp, "deviceId", "getDeviceList");
    return e->CallMethodUrl(0, "device/list", "deviceId", 5000, pContext->GetCommOutQueue(1), "getDeviceList", id,
                            nullptr);
  }
  bool failSecondSend = false;
  int sends = 0;

 private:
  TestRequests* requests_;
};

TEST_F(CloudBases, CommandSendsWaitsRespondsAndReportsOnce) {
  CommandTask::responses = 0;
  SetScript([](const kit::HttpRequestSeen&, int) { return Json("{\"errorCode\":0,\"result\":{\"alias\":\"front\"}}"); });
  uint32_t id = 0;
  ASSERT_EQ(ctx->PostTask(new CommandTask(&id, ctx.get(), cloud.get()), 0), 0);
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(m.iParam0, 0);
  EXPECT_EQ(TextOf(m), "Success");
  EXPECT_EQ(CommandTask::responses.load(), 1);
  EXPECT_EQ(CommandTask::alias, "front");
  ASSERT_EQ(http.Requests().size(), 1u);
  EXPECT_TRUE(Has(http.Requests()[0].body, "\"deviceId\":\"D1\""));
}

TEST_F(CloudBases, CommandRespondsAlsoAfterACloudErrorAndATimeout) {
  CommandTask::responses = 0;
  // A code that only the default cloud object's table names (the device
  // schema, asked first, has texts of its own for the -404xx codes).
  SetScript([](const kit::HttpRequestSeen&, int) { return Json("{\"errorCode\":-60001}"); });
  uint32_t id = 0;
  ASSERT_EQ(ctx->PostTask(new CommandTask(&id, ctx.get(), cloud.get()), 0), 0);
  QZMESSAGE m = OneResult(id);
  // A cloud error arrives in two parts: the general code -10 in iParam0 and the server's own code
  // in llParam.
  EXPECT_EQ(m.iParam0, -10);
  EXPECT_EQ(m.llParam, -60001);
  EXPECT_EQ(TextOf(m), "Order refused.");  // the default cloud object's table
  EXPECT_EQ(CommandTask::responses.load(), 1);
  EXPECT_EQ(CommandTask::codeAtResponse.load(), -10);

  // No reply: the wait ends on the monotonic clock.
  SetScript([](const kit::HttpRequestSeen&, int) {
    kit::HttpReply r;
    r.silent = true;
    return r;
  });
  // Switched before the task is posted, so that its whole wait is measured on the manual clock.
  PlatClockSetManual(1);
  uint32_t id2 = 0;
  ASSERT_EQ(ctx->PostTask(new CommandTask(&id2, ctx.get(), cloud.get()), 0), 0);
  // The first half of the test made one request, so a total of 2 means this one has reached the
  // peer. Moving the clock earlier could end the wait before anything was sent.
  ASSERT_TRUE(kit::Eventually([&] { return http.Requests().size() == 2; }, 8000));
  QZMESSAGE m2;
  // Each poll moves the clock on by one second, then gives the handler thread a moment to post.
  // The call's limit is 5000 ms, so several polls are needed.
  ASSERT_TRUE(kit::Eventually(
      [&] {
        PlatClockAdvanceMs(1000);
        return log.WaitFor(id2, &m2, 1);
      },
      15000));
  PlatClockSetManual(0);
  EXPECT_EQ(m2.iParam0, -2);
  EXPECT_EQ(TextOf(m2), "Timeout");
  EXPECT_EQ(CommandTask::responses.load(), 2);
  EXPECT_EQ(CommandTask::codeAtResponse.load(), -2);
}

TEST_F(CloudBases, NothingQueuedIsAFailure) {
  class NoSend : public IPCBaseCloudCommandTask {
   public:
    using IPCBaseCloudCommandTask::IPCBaseCloudCommandTask;
    // Returning 0 without queueing a call leaves nothing to wait for, and the task ends with -1.
    int32_t Send() override { return 0; }
    int32_t OnResponse() override { return ++responses; }
    int responses = 0;
  };
  class Refused : public NoSend {
   public:
    using NoSend::NoSend;
    // The code returned here becomes the task's result unchanged.
    int32_t CheckPrecondition() override { return -12; }
  };
  uint32_t a = 0, b = 0;
  ASSERT_EQ(ctx->PostTask(new NoSend(&a, ctx.get()), 0), 0);
  ASSERT_EQ(ctx->PostTask(new Refused(&b, ctx.get()), 0), 0);
  QZMESSAGE ma = OneResult(a), mb = OneResult(b);
  EXPECT_EQ(ma.iParam0, -1);
  EXPECT_EQ(TextOf(ma), "Failed");
  EXPECT_EQ(mb.iParam0, -12);
  EXPECT_EQ(TextOf(mb), "Insufficient user permissions.");
  EXPECT_TRUE(http.Requests().empty());
}

TEST_F(CloudBases, OrderTasksTakeTheOrderObjectsErrorText) {
  SetScript([](const kit::HttpRequestSeen&, int) { return Json("{\"errorCode\":-60001}"); });
  uint32_t id = 0;
  ASSERT_EQ(ctx->PostTask(new OrderTask(&id, ctx.get(), cloud.get()), 0), 0);
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(m.iParam0, -10);
  EXPECT_EQ(m.llParam, -60001);
  EXPECT_EQ(TextOf(m), "Order refused.");
}

TEST_F(CloudBases, ServiceTaskRefreshesTheBizTokenOnceAndResends) {
  ServiceTask::responses = 0;
  SetScript([](const kit::HttpRequestSeen&, int n) {
    // Only the first request is told that the token expired; the resend, request 2, succeeds. The
    // expired answer never reaches OnResponse, hence one response for two requests.
    return n == 1 ? Json("{\"errorCode\":-81700}") : Json("{\"errorCode\":0,\"result\":{\"alias\":\"again\"}}");
  });
  uint32_t id = 0;
  ASSERT_EQ(ctx->PostTask(new ServiceTask(&id, ctx.get(), cloud.get()), 0), 0);
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(m.iParam0, 0);
  EXPECT_EQ(ctx->bizTokenCalls.load(), 1);
  EXPECT_EQ(http.Requests().size(), 2u);
  EXPECT_EQ(ServiceTask::responses.load(), 1);
}

TEST_F(CloudBases, ServiceTaskReportsASecondExpiryAndAFailedRefresh) {
  // In the first row the refresh works but the resend expires too: two requests, one refresh, and
  // the server's code is reported. In the second the refresh fails with -2, which becomes the
  // result with sub code 0, and nothing is resent.
  struct Case {
    int32_t refreshResult;
    int32_t expectedCode;
    int64_t expectedSub;
    size_t requests;
    int refreshes;
  } cases[] = {{0, -10, -82400, 2, 1}, {-2, -2, 0, 1, 1}};
  for (const Case& c : cases) {
    ServiceTask::responses = 0;
    ctx->bizTokenCalls = 0;
    ctx->bizTokenResult = c.refreshResult;
    // The responder keeps every request of the test, so each case counts from where the last one
    // ended.
    size_t before = http.Requests().size();
    SetScript([](const kit::HttpRequestSeen&, int) { return Json("{\"errorCode\":-82400}"); });
    uint32_t id = 0;
    ASSERT_EQ(ctx->PostTask(new ServiceTask(&id, ctx.get(), cloud.get()), 0), 0);
    QZMESSAGE m = OneResult(id);
    EXPECT_EQ(m.iParam0, c.expectedCode);
    EXPECT_EQ(m.llParam, c.expectedSub);
    EXPECT_EQ(http.Requests().size() - before, c.requests);
    EXPECT_EQ(ctx->bizTokenCalls.load(), c.refreshes);
    EXPECT_EQ(ServiceTask::responses.load(), 1);
  }
}

TEST_F(CloudBases, ServiceTaskWhoseResendTimesOut) {
  ServiceTask::responses = 0;
  SetScript([](const kit::HttpRequestSeen&, int n) {
    if (n == 1) return Json("{\"errorCode\":-81700}");
    kit::HttpReply r;
    r.silent = true;
    return r;
  });
  PlatClockSetManual(1);
  uint32_t id = 0;
  ASSERT_EQ(ctx->PostTask(new ServiceTask(&id, ctx.get(), cloud.get()), 0), 0);
  // The second request is the resend. The clock stands still until it is out, so the time-out
  // falls on the resend and not on the first call.
  ASSERT_TRUE(kit::Eventually([&] { return http.Requests().size() == 2; }, 8000));
  QZMESSAGE m;
  ASSERT_TRUE(kit::Eventually(
      [&] {
        PlatClockAdvanceMs(1000);
        return log.WaitFor(id, &m, 1);
      },
      15000));
  PlatClockSetManual(0);
  EXPECT_EQ(m.iParam0, -2);
  EXPECT_EQ(ServiceTask::responses.load(), 1);
}

TEST_F(CloudBases, FindPasswordResendsOnceWithTheServersTime) {
  SetScript([](const kit::HttpRequestSeen&, int n) {
    // The refusal carries the server's time as text, and the second body must hold exactly that
    // text.
    return n == 1 ? Json("{\"errorCode\":-5,\"result\":{\"timespan\":\"1234567890123\"}}")
                  : Json("{\"errorCode\":0,\"result\":{}}");
  });
  uint32_t id = 0;
  ASSERT_EQ(ctx->PostTask(new FindPasswordTask(&id, ctx.get(), cloud.get()), 0), 0);
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(m.iParam0, 0);
  auto seen = http.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(Has(seen[0].body, "000\""));  // milliseconds of the local clock
  EXPECT_TRUE(Has(seen[1].body, "\"deviceId\":\"1234567890123\""));
}

TEST_F(CloudBases, FindPasswordKeepsTheFirstResultWhenTheResendQueuesNothing) {
  SetScript([](const kit::HttpRequestSeen&, int) {
    return Json("{\"errorCode\":-5,\"result\":{\"timespan\":\"1234567890123\"}}");
  });
  uint32_t id = 0;
  FindPasswordTask* task = new FindPasswordTask(&id, ctx.get(), cloud.get());
  // Set before posting, since the handler thread may call Send as soon as the task is queued.
  task->failSecondSend = true;
  ASSERT_EQ(ctx->PostTask(task, 0), 0);
  QZMESSAGE m = OneResult(id);
  // The refusal from the first answer stands, -10 with -5, rather than the -1 of the failed second
  // send.
  EXPECT_EQ(m.iParam0, -10);
  EXPECT_EQ(m.llParam, -5);
  EXPECT_EQ(http.Requests().size(), 1u);
}

}  // namespace
