// orvex-test-label: tsan
// The handler task bases end to end: test tasks on the handler thread send
// through request objects run by the context's comm executor to a loopback
// HTTP peer, wait for the comm result, re-log in, refresh a token or resend
// with the server's time, and post exactly one result message each.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "engine/context/ipc_utils_results.h"
#include "engine/tasks/ipc_base_device_task.h"
#include "engine/tasks/ipc_base_handler_task.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/peers/http_responder.h"

namespace {

using taskkit::TestRequests;

// Leaves the reply's status at its default, so an error of the peer is told by the code in the
// JSON body alone.
kit::HttpReply Json(const std::string& body) {
  kit::HttpReply r;
  r.headers.push_back({"Content-Type", "application/json"});
  r.body = body;
  return r;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---- Cloud endpoint ----

class CloudBases : public taskkit::StartedEngine {
 protected:
  // The responder has to be started before the request object is built, because the object is
  // given the port that the start returns.
  void SetUp() override {
    StartedEngine::SetUp();
    schema = taskkit::CloudSchema();
    ASSERT_NE(schema, nullptr);
    http.OnAny([this](const kit::HttpRequestSeen& r) {
      // The lock pairs with SetScript, which a test may call while the responder is still running.
      std::lock_guard<std::mutex> hold(mutex);
      ++served;
      // Counted before the script is called, so a script sees 1 for the first request of the test.
      // Without a script each request is answered with success and an empty result.
      kit::HttpReply reply = script ? script(r, served) : Json("{\"errorCode\":0,\"result\":{}}");
      return reply;
    });
    int port = http.StartPlain();
    ASSERT_GT(port, 0);
    cloud.reset(new TestRequests(schema.get(), port, 0x20004));
    Register(cloud.get());
    // One request object takes all three roles, so whichever of them a task base asks for an error
    // text, the text comes from the same cloud schema.
    ctx->CommObjects().cloudOrder = cloud.get();
    ctx->CommObjects().findPwd = cloud.get();
    ctx->CommObjects().defaultCloud = cloud.get();
  }
  // The clock goes back to real time here as well, because a failed ASSERT leaves the test body
  // before its own reset. The context's pointers are cleared while the objects still exist; those
  // are destroyed later, with the fixture.
  void TearDown() override {
    PlatClockSetManual(0);
    ctx->CommObjects() = IPCCommObjects();
    StartedEngine::TearDown();
  }

  // Declared before the request object, which is built from its raw pointer, so the schema is
  // destroyed after it.
  std::unique_ptr<CommConfig> schema;
  kit::HttpResponder http;
  std::unique_ptr<TestRequests> cloud;
  std::mutex mutex;
  int served = 0;
  std::function<kit::HttpReply(const kit::HttpRequestSeen&, int)> script;
  // Swaps the script but does not restart the count: a script set after one served request sees 2
  // first.
  void SetScript(std::function<kit::HttpReply(const kit::HttpRequestSeen&, int)> s) {
    std::lock_guard<std::mutex> hold(mutex);
    script = std::move(s);
  }
};

// Queues getDeviceList with the task's text; reads "alias" on response.
template <typename Base>
class CloudQuery : public Base {
 public:
  // Keeps the deviceId pointer, not a copy, so the text must outlive the posted task; a string
  // literal does.
  CloudQuery(uint32_t* outId, IPCAPPCONTEXT* context, TestRequests* requests, const char* deviceId = "D1")
      : Base(outId, context), requests_(requests), deviceId_(deviceId) {}
  // The id is made first because the value is stored under it and the call then picks the value up
  // by the same id. What the call returns is the request the base waits for, and OnResponse reads
  // the answer under iCommRequestId.
  int32_t Send() override {
    QZWCOMMUNICATION* e = requests_->Engine();
    int id = QZWCOMMUNICATION::GenCommID();
    e->SetValueChar(id, SendText(), "deviceId", "getDeviceList");
    ++sends;
    return e->CallMethodUrl(0, "device/list", "deviceId", 5000, this->pContext->GetCommOutQueue(1),
                            "getDeviceList", id, nullptr);
  }
  int32_t OnResponse() {
    ++responses;
    // Keeps the code as the base had set it when it ran the hook: -10 after an error reply of the
    // cloud, -2 after a time-out.
    codeAtResponse = this->iErrorCode;
    char alias[64] = {};
    // Changed only when the field could be read, so after an error reply or a time-out the static
    // alias still holds the value of an earlier task.
    if (requests_->Engine()->GetValueChar(alias, "alias", this->iCommRequestId, "getDeviceList") == 0) {
      this->alias = alias;
    }
    return 0;
  }
  virtual const char* SendText() { return deviceId_; }
  // Static, so that a test can read them once the result is in without touching the posted task.
  // Each Base has its own set, so CommandTask and ServiceTask do not share counts. They outlive a
  // test, which is why tests set responses to zero first.
  static std::atomic<int> sends, responses, codeAtResponse;
  static std::string alias;

 protected:
  TestRequests* requests_;
  const char* deviceId_;
};
template <typename B> std::atomic<int> CloudQuery<B>::sends{0};
template <typename B> std::atomic<int> CloudQuery<B>::responses{0};
template <typename B> std::atomic<int> CloudQuery<B>::codeAtResponse{0};
template <typename B> std::string CloudQuery<B>::alias;

class CommandTask : public CloudQuery<IPCBaseCloudCommandTask> {
 public:
  using CloudQuery::CloudQuery;
  // The override compiles only while the task base declares this hook virtual; in the template
  // above, a changed base signature would go unnoticed. The qualified call is needed, since a
  // plain OnResponse() would call itself.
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

// Sends the base's timeStamp in the deviceId field, which lets the test read from the request body
// which time each try used.
class FindPasswordTask : public IPCBASEFINDPASSWORDTASK {
 public:
  FindPasswordTask(uint32_t* outId, IPCAPPCONTEXT* context, TestRequests* requests)
      : IPCBASEFINDPASSWORDTASK(outId, context), requests_(requests) {}
  int32_t Send() override {
    // sends is counted only when failSecondSend is set, as && stops at a false left side. Then the
    // first call gives 1 and goes out, and the second gives 2 and returns -1 with nothing queued.
    if (failSecondSend && ++sends > 1) return -1;
    QZWCOMMUNICATION* e = requests_->Engine();
    int id = QZWCOMMUNICATION::GenCommID();
    e->SetValueChar(id, timeStamp, "deviceId", "getDeviceList");
    return e->CallMethodUrl(0, "device/list", "deviceId", 5000, pContext->GetCommOutQueue(1), "getDeviceList", id,
                            nullptr);
  }
  // Must be set before the task is posted, because Send runs on an engine thread from then on.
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
  // Has to be fatal, because the next line indexes the first request.
  ASSERT_EQ(http.Requests().size(), 1u);
  EXPECT_TRUE(Has(http.Requests()[0].body, "\"deviceId\":\"D1\""));
}

TEST_F(CloudBases, CommandRespondsAlsoAfterACloudErrorAndATimeout) {
  CommandTask::responses = 0;
  SetScript([](const kit::HttpRequestSeen&, int) { return Json("{\"errorCode\":-40401}"); });
  uint32_t id = 0;
  ASSERT_EQ(ctx->PostTask(new CommandTask(&id, ctx.get(), cloud.get()), 0), 0);
  QZMESSAGE m = OneResult(id);
  // An error code in a reply is split in two: iParam0 gets the general -10 and llParam the peer's
  // own -40401.
  EXPECT_EQ(m.iParam0, -10);
  EXPECT_EQ(m.llParam, -40401);
  EXPECT_EQ(TextOf(m), "Unknown device.");  // the default cloud object's table
  EXPECT_EQ(CommandTask::responses.load(), 1);
  EXPECT_EQ(CommandTask::codeAtResponse.load(), -10);

  // No reply: the wait ends on the monotonic clock.
  SetScript([](const kit::HttpRequestSeen&, int) {
    kit::HttpReply r;
    r.silent = true;
    return r;
  });
  // Switched before the task is posted, so that its whole wait is measured on the manual clock and
  // ends only when the test moves the time.
  PlatClockSetManual(1);
  uint32_t id2 = 0;
  ASSERT_EQ(ctx->PostTask(new CommandTask(&id2, ctx.get(), cloud.get()), 0), 0);
  // The responder keeps the first part's request, so 2 means that this task's request has arrived.
  // Moving the time earlier could end the task before it had sent anything.
  ASSERT_TRUE(kit::Eventually([&] { return http.Requests().size() == 2; }, 8000));
  QZMESSAGE m2;
  ASSERT_TRUE(kit::Eventually(
      [&] {
        // Moves one second per try instead of making one jump: a jump made before the wait has
        // taken its start time would not end it, while repeated steps do in either case.
        PlatClockAdvanceMs(1000);
        return log.WaitFor(id2, &m2, 1);
      },
      15000));
  PlatClockSetManual(0);
  EXPECT_EQ(m2.iParam0, -2);
  EXPECT_EQ(TextOf(m2), "Timeout");
  // The count runs on from the first part: one response for the cloud error and one for the
  // time-out.
  EXPECT_EQ(CommandTask::responses.load(), 2);
  EXPECT_EQ(CommandTask::codeAtResponse.load(), -2);
}

TEST_F(CloudBases, NothingQueuedIsAFailure) {
  class NoSend : public IPCBaseCloudCommandTask {
   public:
    using IPCBaseCloudCommandTask::IPCBaseCloudCommandTask;
    // Zero stands for no request queued. The base turns it into -1 at once and does not wait for
    // an answer.
    int32_t Send() override { return 0; }
    int32_t OnResponse() override { return ++responses; }
    int responses = 0;
  };
  class Refused : public NoSend {
   public:
    using NoSend::NoSend;
    // Refused inherits the Send that returns 0, which alone would give -1. The result -12
    // therefore shows that the precondition's code ends the task first.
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
    // The first reply reports an expired token, which makes the base refresh it through the
    // context and send again. OnResponse sees only the second reply, hence two requests but one
    // response.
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
  // In the first case the refresh works, the resend is refused again and that refusal is reported,
  // -10 with -82400, without a second refresh. In the second the refresh itself fails with -2,
  // which becomes the result with sub-code 0, and nothing is resent: one request.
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
    // Set before the post, because the task reads it from another thread.
    ctx->bizTokenResult = c.refreshResult;
    // The responder's list grows over both cases, so only the difference counts: the first case
    // ends at 2, the second starts there and ends at 3, which is 1 of its own.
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
    // Only the first request is answered. The resend stays without a reply, so the time-out under
    // test belongs to the second wait.
    if (n == 1) return Json("{\"errorCode\":-81700}");
    kit::HttpReply r;
    r.silent = true;
    return r;
  });
  PlatClockSetManual(1);
  uint32_t id = 0;
  ASSERT_EQ(ctx->PostTask(new ServiceTask(&id, ctx.get(), cloud.get()), 0), 0);
  // Time stands still until the resend has arrived; moving it earlier could expire the first wait
  // instead.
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
  // The expired first reply is not passed to OnResponse; the one call is for the resend's
  // time-out.
  EXPECT_EQ(ServiceTask::responses.load(), 1);
}

TEST_F(CloudBases, FindPasswordResendsOnceWithTheServersTime) {
  SetScript([](const kit::HttpRequestSeen&, int n) {
    // The server's time ends in 123, while the local stamp ends in 000, so the two bodies cannot
    // be confused.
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
  // The first try gets the -5 reply and the second queues nothing. The result must then stay at
  // -10 with sub-code -5 and not become the -1 of the failed send.
  task->failSecondSend = true;
  ASSERT_EQ(ctx->PostTask(task, 0), 0);
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(m.iParam0, -10);
  EXPECT_EQ(m.llParam, -5);
  EXPECT_EQ(http.Requests().size(), 1u);
}

// ---- Device endpoint ----

// The device list as the device-access hooks see it: one device, and a
// login that runs as an executor task against the device's own endpoint.
struct FakeDeviceList {
  // Atomic because the hooks count on engine threads while the test reads.
  std::atomic<int> finds{0}, releases{0}, offline{0}, logins{0};
  std::atomic<int> offlineListType{-1};
  int64_t knownId = 77;
  TestRequests* requests = nullptr;
  // The list's own address serves as the device handle. There is no IPCDEVICE behind it, so hooks
  // and tasks here may compare it or pass it on but must not read through it.
  IPCDEVICE* Device() { return reinterpret_cast<IPCDEVICE*>(this); }
};
// The hooks are plain functions without a user pointer, so they reach the fixture's list through
// this global. It must be set for as long as the access table is installed and tasks may run.
FakeDeviceList* fakeList = nullptr;

// Logs in on the device endpoint, one non-blocking step per pass.
class LoginTask : public IPCThreadTask {
 public:
  LoginTask(uint32_t* outId, IPCAPPCONTEXT* context, TestRequests* requests)
      : IPCThreadTask(outId, context), requests_(requests) {}
  // The first pass queues the login; later passes look for its answer. Returning 0 asks for
  // another pass, and -1, which comes only from Finish, ends the task after its result is posted.
  int32_t Run() override {
    QZWCOMMUNICATION* e = requests_->Engine();
    if (commId_ < 0) {
      commId_ = QZWCOMMUNICATION::GenCommID();
      e->SetGroupValueChar(commId_, "admin", "username", "null", "login");
      e->SetGroupValueChar(commId_, "pw", "password", "null", "login");
      EXPECT_EQ(0, RecordQueueInit(1, 1, 4, 64, &results_));
      // The call returns the id it was given when the request was queued; any other value ends the
      // login with -1.
      if (e->CallMethodTyped(QZWCOMM_METHOD_DO, "null", 5000, &results_, "login", commId_) != commId_) {
        iErrorCode = -1;
        return Finish();
      }
      return 0;
    }
    int32_t value = 0;
    QZMESSAGE m;
    // The wait time of 0 keeps the pass from blocking the executor thread, which other tasks need
    // too. Here -2 means that no answer has come yet, and the task tries again until its lifetime
    // is over.
    int32_t r = IPCUtils::WaitForTaskResult(&value, static_cast<uint32_t>(commId_), 0, &m, &results_);
    if (r == -2 && !CheckTimeout()) return 0;
    if (r != -2) {
      // For a login reply with error_code -40401, r is -10 and value is -40401, and both go into
      // the login's result.
      iErrorCode = r;
      iSubCode = value;
    }
    return Finish();
  }
  ~LoginTask() override {
    // commId_ also tells whether the queue exists: it gets its value in the pass that sets up
    // results_. A task dropped before its first run has no queue to destroy.
    if (commId_ >= 0) RecordQueueDestroy(&results_);
  }

 private:
  int32_t Finish() {
    PostResultFormatted(12, 13, 14, -1, -1, -1, nullptr);
    return -1;
  }
  TestRequests* requests_;
  int commId_ = -1;
  RecordQueue results_{};
};

// Knows only device 77 in list 1. A wrong id and a wrong list both give -6 and leave *out
// untouched, and the call is counted even when it fails.
int32_t FindDevice(IPCAPPCONTEXT*, const IPCDeviceId* id, IPCDEVICE** out) {
  ++fakeList->finds;
  if (id->llDeviceId != fakeList->knownId || id->iListType != 1) return -6;
  *out = fakeList->Device();
  return 0;
}
// There is never an onboarding device. The code differs from FindDevice's -6, so the result text
// is "Failed" and not "Device not found."
int32_t FindOnboard(IPCAPPCONTEXT*, IPCDEVICE**) { return -1; }
// Takes back the handle that a successful find gave out; the tests compare the count with the
// finds.
void Release(IPCAPPCONTEXT*, IPCDEVICE* device) {
  EXPECT_EQ(device, fakeList->Device());
  ++fakeList->releases;
}
int32_t MarkOffline(IPCAPPCONTEXT*, IPCDEVICE*, int32_t listType) {
  ++fakeList->offline;
  fakeList->offlineListType = listType;
  return 0;
}
int32_t RequestLogin(IPCAPPCONTEXT* context, IPCDEVICE*, int32_t, uint32_t* outId) {
  ++fakeList->logins;
  LoginTask* task = new LoginTask(outId, context, fakeList->requests);
  // The login must answer on the context's queue, where the asking task waits for the id written
  // to outId. It has to be set before the post, since the task may run at once.
  task->SetOutQueue(context->GetAppOutQueue(1));
  return context->PostTask(task, 1);
}
const IPCDeviceAccess kAccess = {FindDevice, FindOnboard, Release, MarkOffline, RequestLogin};

// Reads the device's interfaces; on response keeps the second name.
class InterfacesTask : public IPCBaseRemoteDeviceTask {
 public:
  InterfacesTask(uint32_t* outId, IPCAPPCONTEXT* context, DeviceRef ref, TestRequests* requests)
      : IPCBaseRemoteDeviceTask(outId, context, ref), requests_(requests) {}
  int32_t Send() override {
    // The base has to find and hold the device before it calls Send.
    EXPECT_NE(device, nullptr);
    return requests_->Engine()->CallMethodTyped(QZWCOMM_METHOD_GET, "interface_info", 5000,
                                                pContext->GetCommOutQueue(1), "network", -1);
  }
  int32_t OnResponse() override {
    ++responses;
    char name[64] = {};
    // The index counts from 0, so 1 picks "wlan0" out of eth0 and wlan0. The buffer is zeroed, so
    // a read that writes nothing leaves an empty name.
    requests_->Engine()->GetGroupValueCharAt(name, 1, "name", "interface_info", iCommRequestId, "network");
    secondName = name;
    return 0;
  }
  static std::atomic<int> responses;
  static std::string secondName;

 private:
  TestRequests* requests_;
};
std::atomic<int> InterfacesTask::responses{0};
std::string InterfacesTask::secondName;

class DeviceBases : public taskkit::StartedEngine {
 protected:
  void SetUp() override {
    StartedEngine::SetUp();
    schema = taskkit::DeviceSchema();
    ASSERT_NE(schema, nullptr);
    http.OnAny([this](const kit::HttpRequestSeen& r) {
      std::lock_guard<std::mutex> hold(mutex);
      // A login goes to the root path and is counted apart from the other requests.
      if (r.path == "/") {
        ++loginsServed;
        return loginReply;
      }
      ++requestsServed;
      // The session is judged by the request itself: only a target carrying the token S1 gets the
      // afterLogin reply. A resend that did not use the new token would be refused again.
      bool loggedIn = Has(r.target, "stok=S1");
      return loggedIn ? afterLogin : beforeLogin;
    });
    int port = http.StartPlain();
    ASSERT_GT(port, 0);
    device.reset(new TestRequests(schema.get(), port, 0x20002));
    Register(device.get());
    // The list and the global are filled in before the access table is installed, because the
    // hooks use both.
    list.requests = device.get();
    fakeList = &list;
    ctx->SetDeviceAccess(&kAccess);
    ctx->CommObjects().deviceSchema = schema.get();
    InterfacesTask::responses = 0;
    InterfacesTask::secondName.clear();
  }
  void TearDown() override {
    ctx->SetDeviceAccess(nullptr);
    ctx->CommObjects() = IPCCommObjects();
    StartedEngine::TearDown();
    // Cleared only after the engine has stopped, since a task that is still ending may call
    // Release until then.
    fakeList = nullptr;
  }
  // The references may name the fixture's own replies, as long as each is passed for its own slot.
  // Passing loginReply as before would read it after it had been overwritten.
  void Replies(const kit::HttpReply& login, const kit::HttpReply& before, const kit::HttpReply& after) {
    std::lock_guard<std::mutex> hold(mutex);
    loginReply = login;
    beforeLogin = before;
    afterLogin = after;
  }
  int Served(int* logins) {
    std::lock_guard<std::mutex> hold(mutex);
    if (logins) *logins = loginsServed;
    return requestsServed;
  }
  uint32_t Post(int relogin = 1, DeviceRef ref = DeviceRef{77, 1, -1}) {
    uint32_t id = 0;
    InterfacesTask* task = new InterfacesTask(&id, ctx.get(), ref, device.get());
    // Has to come before the post; afterwards the task belongs to the engine's thread.
    task->SetReloginEnabled(relogin);
    EXPECT_EQ(ctx->PostTask(task, 0), 0);
    return id;
  }

  const kit::HttpReply ok = Json(
      "{\"error_code\":0,\"network\":{\"interface_info\":["
      "{\"interface_info_1\":{\"name\":\"eth0\"}},{\"interface_info_2\":{\"name\":\"wlan0\"}}]}}");
  std::unique_ptr<CommConfig> schema;
  kit::HttpResponder http;
  std::unique_ptr<TestRequests> device;
  FakeDeviceList list;
  std::mutex mutex;
  int loginsServed = 0, requestsServed = 0;
  kit::HttpReply loginReply = Json("{\"error_code\":0,\"stok\":\"S1\"}");
  kit::HttpReply beforeLogin = Json("{\"error_code\":-40209}");
  // Copied from ok, which must stay declared above it because members are initialised in the order
  // of declaration.
  kit::HttpReply afterLogin = ok;
};

TEST_F(DeviceBases, ExpiredSessionLogsInOnceAndResends) {
  // The first request has no S1 and gets -40209, the login returns S1, and the second request
  // carries it and is answered: two requests and one login, with OnResponse run once.
  QZMESSAGE m = OneResult(Post());
  EXPECT_EQ(m.iParam0, 0);
  EXPECT_EQ(TextOf(m), "Success");
  EXPECT_EQ(list.logins.load(), 1);
  EXPECT_EQ(list.finds.load(), 1);  // the device found first is used again
  int logins = 0;
  EXPECT_EQ(Served(&logins), 2);
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(InterfacesTask::responses.load(), 1);
  EXPECT_EQ(InterfacesTask::secondName, "wlan0");
  EXPECT_EQ(list.offline.load(), 0);
  // Polled, because the task may release the device only after its result message is out.
  EXPECT_TRUE(kit::Eventually([&] { return list.releases.load() == 1; }));
}

TEST_F(DeviceBases, RefusedTwiceReportsWithoutResponseAndMarksOffline) {
  // The login succeeds, but the request is refused before and after it. The second refusal ends
  // the task: -10 with -2500, no second login, no OnResponse, and the device marked offline in
  // list 1, the list of the reference.
  Replies(loginReply, Json("{\"error_code\":-2500}"), Json("{\"error_code\":-2500}"));
  QZMESSAGE m = OneResult(Post());
  EXPECT_EQ(m.iParam0, -10);
  EXPECT_EQ(m.llParam, -2500);
  EXPECT_EQ(TextOf(m), "Not authorised.");
  EXPECT_EQ(Served(nullptr), 2);
  EXPECT_EQ(list.logins.load(), 1);
  EXPECT_EQ(InterfacesTask::responses.load(), 0);
  EXPECT_EQ(list.offline.load(), 1);
  EXPECT_EQ(list.offlineListType.load(), 1);
}

TEST_F(DeviceBases, NoReloginWhenItIsSwitchedOff) {
  // Without the re-login the first refusal is the result, so the request is sent just once.
  QZMESSAGE m = OneResult(Post(0));
  EXPECT_EQ(m.iParam0, -10);
  EXPECT_EQ(m.llParam, -40209);
  EXPECT_EQ(list.logins.load(), 0);
  EXPECT_EQ(Served(nullptr), 1);
  EXPECT_EQ(InterfacesTask::responses.load(), 0);
}

TEST_F(DeviceBases, AFailedReloginReportsTheLoginsResult) {
  // The login is refused, so the request is not resent, and the result carries the login's -40401
  // instead of the -40209 that caused it.
  Replies(Json("{\"error_code\":-40401}"), beforeLogin, afterLogin);
  QZMESSAGE m = OneResult(Post());
  EXPECT_EQ(m.iParam0, -10);
  EXPECT_EQ(m.llParam, -40401);
  EXPECT_EQ(TextOf(m), "Unknown device.");
  EXPECT_EQ(Served(nullptr), 1);
  EXPECT_EQ(InterfacesTask::responses.load(), 0);
}

TEST_F(DeviceBases, AnUnknownDeviceIsNotFound) {
  // The first reference has an unknown id, the second the known id in the wrong list; the lookup
  // needs both to match.
  for (DeviceRef ref : {DeviceRef{78, 1, -1}, DeviceRef{77, 0, -1}}) {
    QZMESSAGE m = OneResult(Post(1, ref));
    EXPECT_EQ(m.iParam0, -6);
    EXPECT_EQ(TextOf(m), "Device not found.");
  }
  EXPECT_EQ(Served(nullptr), 0);
  // Without an access table the lookup ends with the same -6 as for an unknown device.
  ctx->SetDeviceAccess(nullptr);  // no device list at all
  QZMESSAGE m = OneResult(Post());
  EXPECT_EQ(m.iParam0, -6);
}

// At file scope because a class local to a test cannot use the test's own variables; atomic
// because ApplyLocal runs on an engine thread.
std::atomic<bool> localApplied{false};

TEST_F(DeviceBases, LocalAndOnboardingBases) {
  class Rename : public IPCBASELOCALDEVICETASK {
   public:
    using IPCBASELOCALDEVICETASK::IPCBASELOCALDEVICETASK;
    int32_t ApplyLocal() override {
      localApplied = device != nullptr;
      return 0;
    }
  };
  class Onboard : public IPCBASEREMOTEONBOARDDEVICETASK {
   public:
    using IPCBASEREMOTEONBOARDDEVICETASK::IPCBASEREMOTEONBOARDDEVICETASK;
    // Claims a queued request with id 1, which the task would go on to wait for. The expected -1
    // comes from the failed device lookup instead.
    int32_t Send() override { return 1; }
    int32_t OnResponse() override { return 0; }
  };
  uint32_t a = 0, b = 0;
  ASSERT_EQ(ctx->PostTask(new Rename(&a, ctx.get(), DeviceRef{77, 1, -1}), 0), 0);
  ASSERT_EQ(ctx->PostTask(new Onboard(&b, ctx.get(), DeviceRef{-1, 1, -1}), 0), 0);
  QZMESSAGE ma = OneResult(a), mb = OneResult(b);
  EXPECT_EQ(ma.iParam0, 0);
  EXPECT_TRUE(localApplied.load());
  EXPECT_EQ(mb.iParam0, -1);  // no onboarding device: a failure, not "Device not found."
  EXPECT_EQ(TextOf(mb), "Failed");
}

}  // namespace
