// orvex-test-label: tsan
// The executor step machine with a scripted task, driven pass by pass on the
// test thread against a started context's internal queues: send and wait,
// failed sends, command and lifetime time-outs on the manual clock, the one
// re-login through the context's device login (posted for real: on a
// record without a request object it fails at once; the test stands in for
// the posted login where the wait and the resend are under test), the
// device check, offline marking, cancel, and exactly one result in every
// path.
#include <gtest/gtest.h>
#include "engine/device/ipc_device.h"

#include "engine/tasks/ipc_base_executor_task.h"

#include <string.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/qz_message.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/log_capture.h"
#include "vms-libs/util/qzwlog.h"

namespace {

const int32_t kLocalList = 1;
const int32_t kCloudList = 0;

// A task whose hooks are scripted by the test and recorded.
class ScriptedTask : public IPCSimpleBaseExecutorTask {
 public:
  ScriptedTask(uint32_t* id, IPCAPPCONTEXT* ctx, IPCDEVICE* dev, int32_t list)
      : IPCSimpleBaseExecutorTask(id, ctx, dev, list) {}
  int32_t OnStart() override {
    ++starts;
    if (startFinishes) SetStep(-1);
    return 0;
  }
  int32_t Send(int32_t step) override {
    sentSteps.push_back(step);
    return sendIds.empty() ? kNoRequest : Next(&sendIds);
  }
  int32_t OnResponse(int32_t step) override {
    responses.push_back({step, iErrorCode, iSubCode});
    SetStep(step + 1 < steps ? step + 1 : -1);
    return 0;
  }
  int32_t OnStop() override {
    ++stops;
    return PostResult("", -1, 0, 0, nullptr);
  }
  int32_t NeedDeviceLogin() override { return needLogin; }
  // What a posted device login leaves: its request id to wait for.
  void LoginPosted(uint32_t id) { iLoginRequestId = (int32_t)id; }

  static int32_t Next(std::vector<int32_t>* ids) {
    int32_t v = ids->front();
    ids->erase(ids->begin());
    return v;
  }
  struct Response {
    int32_t step, code, sub;
  };
  std::vector<int32_t> sendIds;
  std::vector<int32_t> sentSteps;
  std::vector<Response> responses;
  int steps = 1;
  int starts = 0, stops = 0;
  bool startFinishes = false;
  int32_t needLogin = 0;
};

class StepMachineTest : public taskkit::StartedEngine {
 protected:
  void SetUp() override {
    taskkit::StartedEngine::SetUp();
    engineLog_.reset(new kit::LogCapture("orvex-steps-log-", QZWLOG_MOD_ENGINE, QZWLOG_INFO));
    ASSERT_TRUE(engineLog_->Opened());
    ASSERT_EQ(0, RecordQueueInit(1, 1, 8, 64, &results_));
    device_ = new IPCDEVICE();
    device_->SetListOnline(1, kLocalList);
    PlatClockSetManual(1);
  }
  void TearDown() override {
    PlatClockSetManual(0);
    IPCDEVICE::Release(device_);
    RecordQueueDestroy(&results_);
    engineLog_.reset();
    taskkit::StartedEngine::TearDown();
  }
  ScriptedTask* Make(IPCDEVICE* device, int32_t list) {
    uint32_t id = 0;
    auto* t = new ScriptedTask(&id, ctx.get(), device, list);
    t->SetOutQueue(&results_);
    return t;
  }
  void LoginResult(uint32_t id, int32_t code) {
    QZMESSAGE m;
    QZMessageClear(&m);
    m.iID = (int32_t)id;
    m.iParam0 = code;
    ASSERT_EQ(0, QZMessageSend(&m, ctx->GetAppOutQueue(1)));
  }
  // A task on the online local device whose first step (comm id 401 of
  // sendIds) was answered with the expired session code, run up to its
  // first login pass: the login is asked there.
  ScriptedTask* ToLogin(int32_t session, std::vector<int32_t> sendIds) {
    device_->SetListOnline(1, kLocalList);
    ScriptedTask* t = Make(device_, kLocalList);
    t->sendIds = std::move(sendIds);
    t->Run();
    t->Run();
    Answer(401, 0, session);
    t->Run();
    EXPECT_EQ(EXECUTOR_TASK_LOGIN, t->GetState()) << session;
    t->Run();
    return t;
  }
  // Runs passes until Run reports the end (at most n at once, then while a
  // posted login may still answer on the executor thread); the passes run.
  int RunToEnd(ScriptedTask* t, int n = 50) {
    for (int i = 1; i <= n; ++i) {
      if (t->Run() < 0) return i;
    }
    int passes = n;
    bool ended = kit::Eventually([&] {
      ++passes;
      return t->Run() < 0;
    });
    return ended ? passes : -1;
  }
  // Exactly one result on the task's queue: its code and sub-code.
  void ExpectOneResult(int32_t code, int32_t sub) {
    ASSERT_EQ(1, RecordQueueCount(&results_));
    QZMESSAGE m;
    QZMessageClear(&m);
    ASSERT_EQ(0, RecordQueueTake(&m, &results_));
    EXPECT_EQ(code, m.iParam0);
    EXPECT_EQ(sub, (int32_t)m.llParam);
  }

  // How often the context was asked for a device login since the last call
  // (its log lines; the log starts again).
  int LoginsAsked() {
    std::string log = engineLog_->Take();
    int n = 0;
    for (size_t at = log.find(kLoginPosted); at != std::string::npos; at = log.find(kLoginPosted, at + 1)) {
      ++n;
    }
    EXPECT_TRUE(engineLog_->Opened());
    return n;
  }

  const char* const kLoginPosted = "IPCAppContext:: DevReqLogin device";
  std::unique_ptr<kit::LogCapture> engineLog_;
  RecordQueue results_{};
  IPCDEVICE* device_ = nullptr;
};

TEST_F(StepMachineTest, TwoStepsSendWaitAndFinishWithOneResult) {
  ScriptedTask* t = Make(device_, kLocalList);
  t->steps = 2;
  t->sendIds = {101, 102};
  EXPECT_EQ(0, t->Run());  // start
  EXPECT_EQ(EXECUTOR_TASK_SEND, t->GetState());
  EXPECT_EQ(0, t->Run());  // send step 0
  EXPECT_EQ(EXECUTOR_TASK_WAIT_ANSWER, t->GetState());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(0, t->Run());  // nothing yet: no blocking, no change
  EXPECT_TRUE(t->responses.empty());
  Answer(101, 0, 0);
  EXPECT_EQ(0, t->Run());
  ASSERT_EQ(1u, t->responses.size());
  Answer(102, 0, 0);
  EXPECT_GT(RunToEnd(t), 0);
  EXPECT_EQ((std::vector<int32_t>{0, 1}), t->sentSteps);
  EXPECT_EQ(1, t->stops);
  ExpectOneResult(0, 0);
  delete t;
}

TEST_F(StepMachineTest, FailedSendsEndWithTheMappedCode) {
  struct Case {
    int32_t id, want;
  } cases[] = {{0, -1}, {-1, -1}, {-5, -15}, {-6, -16}, {-2, -2}};
  for (const Case& c : cases) {
    ScriptedTask* t = Make(nullptr, -1);
    t->sendIds = {c.id};
    EXPECT_GT(RunToEnd(t), 0) << c.id;
    EXPECT_TRUE(t->responses.empty()) << c.id;
    ExpectOneResult(c.want, 0);
    delete t;
  }
}

TEST_F(StepMachineTest, NothingSentRetriesEachPassUntilTheLifetimeEnds) {
  ScriptedTask* t = Make(nullptr, -1);
  t->Run();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(0, t->Run());
  EXPECT_EQ(5u, t->sentSteps.size());
  EXPECT_EQ(EXECUTOR_TASK_SEND, t->GetState());
  PlatClockAdvanceMs(16000);
  EXPECT_GT(RunToEnd(t), 0);
  ExpectOneResult(-2, 0);
  delete t;
}

TEST_F(StepMachineTest, CommandTimeoutIsInclusiveOfItsLastSecond) {
  for (int late : {0, 1}) {
    ScriptedTask* t = Make(nullptr, -1);
    t->SetRunOnExecutor(0);  // only the command time-out applies
    t->sendIds = {201 + late};
    t->Run();
    t->Run();
    PlatClockAdvanceMs(15000 + 1000 * late);
    Answer(201 + late, 0, 0);
    EXPECT_GT(RunToEnd(t), 0);
    ASSERT_EQ(1u, t->responses.size());
    EXPECT_EQ(late ? -2 : 0, t->responses[0].code) << late;
    ExpectOneResult(late ? -2 : 0, 0);
    delete t;
    if (late) {
      QZMESSAGE m;  // the late answer stays unread; clear it for the next tests
      EXPECT_EQ(0, IPCUtils::WaitForResult(202, 0, &m, ctx->GetCommOutQueue(1)));
    }
  }
}

TEST_F(StepMachineTest, AnswerCodesAreMapped) {
  struct Case {
    int32_t code, peer, want, wantSub;
  } cases[] = {{0, -40401, -10, -40401}, {-5, 0, -15, 0}, {-6, 0, -16, 0}, {-3, 0, -1, 0}, {-2, 0, -2, 0}};
  for (const Case& c : cases) {
    ScriptedTask* t = Make(nullptr, -1);
    t->sendIds = {301};
    t->Run();
    t->Run();
    Answer(301, c.code, c.peer);
    EXPECT_GT(RunToEnd(t), 0);
    ASSERT_EQ(1u, t->responses.size());
    EXPECT_EQ(c.want, t->responses[0].code) << c.code;
    EXPECT_EQ(c.wantSub, t->responses[0].sub) << c.code;
    ExpectOneResult(c.want, c.wantSub);
    delete t;
  }
}

TEST_F(StepMachineTest, AGoneSessionAsksForOneLoginAndAFailedLoginsResultStands) {
  for (int32_t session : {-2500, -40209}) {
    ScriptedTask* t = ToLogin(session, {401});
    EXPECT_EQ(1, LoginsAsked()) << session;
    // The login was posted and failed (the record has no request object):
    // the task ends with the login's result, sent once and without
    // OnResponse, and the device stays as it was.
    EXPECT_GT(RunToEnd(t), 0);
    EXPECT_EQ((std::vector<int32_t>{0}), t->sentSteps);
    EXPECT_TRUE(t->responses.empty());
    ExpectOneResult(IPC_ERR, 0);
    EXPECT_EQ(1, device_->GetListOnline(kLocalList)) << session;
    delete t;
  }
}

TEST_F(StepMachineTest, OneReloginThenTheSameStepAgainAndTheDeviceMarkedOffline) {
  for (int32_t session : {-2500, -40209}) {
    ScriptedTask* t = ToLogin(session, {401, 402});
    EXPECT_EQ(EXECUTOR_TASK_WAIT_LOGIN, t->GetState());
    ASSERT_EQ(1, LoginsAsked());
    t->LoginPosted(0x7100001u);
    t->Run();  // the login has not answered yet
    EXPECT_EQ(EXECUTOR_TASK_WAIT_LOGIN, t->GetState());
    LoginResult(t->GetLoginRequestId(), 0);
    t->Run();
    EXPECT_EQ(EXECUTOR_TASK_SEND, t->GetState());
    t->Run();
    Answer(402, 0, session);  // a second expired session goes to OnResponse
    EXPECT_GT(RunToEnd(t), 0);
    EXPECT_EQ((std::vector<int32_t>{0, 0}), t->sentSteps);
    ASSERT_EQ(1u, t->responses.size());
    EXPECT_EQ(-10, t->responses[0].code);
    EXPECT_EQ(0, LoginsAsked());
    ExpectOneResult(-10, session);
    EXPECT_EQ(session == -2500 ? 0 : 1, device_->GetListOnline(kLocalList)) << session;
    delete t;
  }
}

TEST_F(StepMachineTest, NoReloginForAnUnreachableCloudDeviceOrWithoutReport) {
  device_->SetListOnline(1, kCloudList);
  device_->SetLocallyReachable(0);
  ScriptedTask* t = Make(device_, kCloudList);
  t->ClearReportFlag();
  t->sendIds = {501};
  t->Run();
  t->Run();
  Answer(501, 0, -2500);
  EXPECT_GT(RunToEnd(t), 0);
  EXPECT_EQ(0, LoginsAsked());
  EXPECT_EQ(1, device_->GetListOnline(kCloudList));  // the report flag was cleared
  ExpectOneResult(-10, -2500);
  delete t;
}

TEST_F(StepMachineTest, ALoginStepEndsWithTheLoginsResultOrWithoutOne) {
  struct Case {
    bool posted;
    int32_t login, want;
  } cases[] = {{true, -15, -15}, {false, 0, IPC_ERR}};  // not stood in for: the real login fails
  for (const Case& c : cases) {
    ScriptedTask* t = Make(device_, kLocalList);
    t->needLogin = 1;
    t->Run();
    EXPECT_EQ(EXECUTOR_TASK_LOGIN, t->GetState());
    t->Run();
    EXPECT_EQ(1, LoginsAsked());
    if (c.posted) {
      t->LoginPosted(0x7100002u);
      LoginResult(t->GetLoginRequestId(), c.login);
    }
    EXPECT_GT(RunToEnd(t), 0);
    EXPECT_TRUE(t->sentSteps.empty());
    ExpectOneResult(c.want, 0);
    delete t;
  }
}

TEST_F(StepMachineTest, DeviceLeavingItsListEndsWithoutResponse) {
  ScriptedTask* t = Make(device_, kLocalList);
  t->sendIds = {601};
  t->Run();
  t->Run();
  device_->SetListOnline(-1, kLocalList);
  Answer(601, 0, 0);
  EXPECT_GT(RunToEnd(t), 0);
  EXPECT_TRUE(t->responses.empty());
  ExpectOneResult(-13, 0);
  delete t;
  QZMESSAGE m;
  EXPECT_EQ(0, IPCUtils::WaitForResult(601, 0, &m, ctx->GetCommOutQueue(1)));
}

TEST_F(StepMachineTest, CancelPostsOnceAndAStartThatFinishesSendsNothing) {
  ScriptedTask* t = Make(nullptr, -1);
  t->sendIds = {701};
  t->Run();
  t->Run();
  EXPECT_EQ(0, t->Cancel());
  EXPECT_EQ(0, t->Cancel());
  EXPECT_EQ(-1, t->Run());
  EXPECT_EQ(1, t->stops);
  ExpectOneResult(-13, 0);
  delete t;

  ScriptedTask* s = Make(nullptr, -1);
  s->startFinishes = true;
  EXPECT_EQ(0, s->Run());
  EXPECT_EQ(-1, s->Run());
  EXPECT_TRUE(s->sentSteps.empty());
  ExpectOneResult(0, 0);
  delete s;
}

}  // namespace
