// orvex-test-label: tsan
// The engine context with its real threads: out queues, dispatch and its
// refusals, result messages of every type through the event flinger, the
// mode switch, task progress, result texts and the error stash.
#include <gtest/gtest.h>

#include "engine/context/ipc_app_context.h"

#include <string.h>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <string>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/comm/qzwcommhl.h"
#include "engine/context/engine_messages.h"
#include "engine/context/ipc_utils_results.h"
#include "tests/engine/comm/comm_table_rows.h"
#include "tests/engine/context/context_test_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/temp_dir.h"
#include "vms-libs/util/sequence_id.h"

namespace {

using ctxkit::ResultShape;
using ctxkit::ShapedTask;

// Each test gets a fresh context on its own temporary folder, with a message log attached before
// the test body runs. None of these tests calls Start: tasks posted right after construction
// already run, even though the context reports itself stopped.
class AppContext : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx.reset(new IPCAPPCONTEXT());
    ASSERT_EQ(ctx->SetDataPath(tmp.Path().c_str()), 0);
    log.Attach(ctx.get());
  }
  // The context is destroyed here rather than with the members. Members go in reverse order of
  // declaration, so the log would otherwise be gone while the context's threads could still
  // deliver to it.
  void TearDown() override { ctx.reset(); }

  // Posts a one-step executor task and returns its delivered message.
  QZMESSAGE RunOnExecutor(ResultShape shape, RecordQueue* queue = nullptr) {
    uint32_t id = 0;
    // The task reports its id through the pointer. After PostTask the id is the only handle used,
    // since the context owns the task from then on and may already have destroyed it.
    ShapedTask* task = new ShapedTask(&id, ctx.get(), shape);
    if (queue) task->SetOutQueue(queue);
    // The second argument of PostTask picks the thread: 1 is the executor, 0 the handler.
    EXPECT_EQ(ctx->PostTask(task, 1), 0);
    QZMESSAGE m;
    // Cleared first, so that a wait that times out returns an empty message instead of stack
    // garbage. The checks here are EXPECT because gtest's ASSERT cannot be used in a function that
    // returns a value.
    QZMessageClear(&m);
    EXPECT_TRUE(log.WaitFor(id, &m)) << id;
    return m;
  }

  kit::TempDir tmp{"orvex-ctx-"};
  std::unique_ptr<IPCAPPCONTEXT> ctx;
  ctxkit::MessageLog log;
};

TEST_F(AppContext, ConstructedStoppedWithItsQueues) {
  EXPECT_EQ(ctx->IsStopped(), 1);
  EXPECT_EQ(ctx->IsStarted(), 0);
  RecordQueueTable* table = ctx->GetQueueTable();
  // ASSERT, not EXPECT, because the next check dereferences the queue.
  for (int i = 0; i < IPC_OUTQ_COUNT; ++i) {
    ASSERT_NE(RecordQueueTableGet(i, table), nullptr) << i;
    EXPECT_EQ(RecordQueueTableGet(i, table)->maxPayload, IPCOutQueuePayloadLimit(i));
  }
  for (int i = IPC_OUTQ_COUNT; i < RECORD_QUEUE_TABLE_SIZE; ++i) EXPECT_EQ(RecordQueueTableGet(i, table), nullptr);
  // The argument chooses between two queues of a kind, and the table slots are not adjacent: 0 and
  // 1 give slots 0 and 3 for the app queues, 1 and 4 for the comm queues.
  EXPECT_EQ(ctx->GetAppOutQueue(0), RecordQueueTableGet(0, table));
  EXPECT_EQ(ctx->GetAppOutQueue(1), RecordQueueTableGet(3, table));
  EXPECT_EQ(ctx->GetCommOutQueue(0), RecordQueueTableGet(1, table));
  EXPECT_EQ(ctx->GetCommOutQueue(1), RecordQueueTableGet(4, table));
  // A handler task waiting for its comm result sleeps on this bell.
  RecordQueue* internalComm = ctx->GetCommOutQueue(1);
  // A queue has two notify slots, and the test accepts the bell in either, so it does not depend
  // on the order in which they were filled.
  EXPECT_TRUE(internalComm->notify1 == ctx->GetCommResultBell() || internalComm->notify2 == ctx->GetCommResultBell());
  EXPECT_EQ(ctx->GetInternalPushOutQueue(), RecordQueueTableGet(6, table));
  EXPECT_EQ(ctx->GetDownloaderOutQueue(), RecordQueueTableGet(9, table));
}

TEST_F(AppContext, ResultMessagesOfEveryTypeReachTheCallback) {
  struct Case {
    // The shape's fields are code, sub-code, type, number, 64-bit number and text. The type
    // decides which of them travel: type 0 sends only the 7, type 1 only the 64-bit number, type 4
    // the 64-bit number and the text. Where the 7 is not sent, iParam1 is free and holds a stash
    // number instead.
    ResultShape shape;
    int32_t param1;  // expected value, or -99: the stash number of the text
    int64_t llParam;
    const char* text;
    const char* resultText;
  } cases[] = {
      {{0, 0, 0, 7, 99, "x"}, 7, 0, "", "Success"},
      {{0, 0, 1, 7, 0x1234567890LL, "x"}, -99, 0x1234567890LL, "", "Success"},
      {{0, 0, 2, 7, 99, "abc"}, -99, 0, "abc", "Success"},
      {{0, 0, 3, 7, 99, nullptr}, 7, 99, "", "Success"},
      {{0, 0, 4, 7, 99, "payload text"}, -99, 99, "payload text", "Success"},
      {{0, 0, 5, 7, 99, "value text"}, 7, 0, "value text", "Success"},
      {{0, 0, -1, 7, 99, "ignored"}, -99, 0, "", "Success"},
      // A failure carries the text number and the sub-code whatever the type;
      // the extra text goes along for the text types.
      {{-1, 0, 0, 7, 99, nullptr}, -99, 0, "", "Failed"},
      {{-2, 0, 3, 7, 99, nullptr}, -99, 0, "", "Timeout"},
      {{-3, -77, 2, 7, 99, "why"}, -99, -77, "why", "System is busy."},
      {{-13, 0, 5, 7, 99, nullptr}, -99, 0, "", "Canceled"},
  };
  for (const Case& c : cases) {
    // In the row {-2, 0, 3, 7, 99}, type 3 would send 7 and 99 on success. As the code is
    // negative, iParam1 becomes the stash number of "Timeout" and llParam the sub-code 0.
    QZMESSAGE m = RunOnExecutor(c.shape);
    SCOPED_TRACE(testing::Message() << "code " << c.shape.code << " type " << c.shape.type);
    EXPECT_EQ(m.iSubID, 0);
    EXPECT_EQ(m.iParam0, c.shape.code);
    EXPECT_EQ(m.llParam, c.llParam);
    EXPECT_STREQ(m.acText, c.text);
    EXPECT_EQ(m.iLength, static_cast<int32_t>(strlen(c.text)));
    if (c.param1 == -99) {
      // Tag 1 marks a number as coming from the error stash. The text is then looked up in the
      // context by that number, because acText holds the task's own text and not the result text.
      EXPECT_EQ(SequenceIdTag(static_cast<uint32_t>(m.iParam1)), 1u);
      EXPECT_EQ(ctxkit::StashedText(ctx.get(), m), c.resultText);
    } else {
      EXPECT_EQ(m.iParam1, c.param1);
    }
    // Waiting by id would not notice a message delivered twice, so the count is checked as well.
    EXPECT_EQ(log.Count(static_cast<uint32_t>(m.iID)), 1);
  }
}

TEST_F(AppContext, LongResultTextsAreCutToTheQueueNotLost) {
  std::string longText(300, 'a');
  longText += "\xC3\xA9";  // a two-byte character across the cut is dropped whole
  std::string atLimit(63, 'b');
  atLimit += "\xC3\xA9";
  // This queue carries 64 bytes of text. With 63 letters before it, the two-byte character would
  // take bytes 64 and 65, so keeping 64 bytes would split it; the text ends at 63 instead.
  QZMESSAGE m = RunOnExecutor({0, 0, 2, 0, 0, atLimit.c_str()});
  EXPECT_EQ(m.iLength, 63);
  EXPECT_EQ(std::string(m.acText), std::string(63, 'b'));
  m = RunOnExecutor({0, 0, 2, 0, 0, longText.c_str()});
  // Here the cut falls between two plain letters, so all 64 bytes are used. The two-byte character
  // at the end of the 302 bytes lies far behind the cut.
  EXPECT_EQ(m.iLength, 64);
  // albumout carries 512-byte payloads: the same text arrives whole.
  m = RunOnExecutor({0, 0, 4, 0, 5, longText.c_str()}, RecordQueueTableGet(IPC_OUTQ_ALBUMOUT, ctx->GetQueueTable()));
  EXPECT_EQ(m.iLength, static_cast<int32_t>(longText.size()));
  EXPECT_EQ(std::string(m.acText), longText);
}

TEST_F(AppContext, PostingToAStoppedHandlerIsRefusedAndTheTaskDestroyed) {
  std::atomic<int> destroyed{0};
  ctx->GetHandlerThread()->Stop();
  // Stop does not promise that the thread has already closed its queue when it returns, so the
  // test waits until it no longer accepts tasks. Posting earlier could still succeed.
  ASSERT_TRUE(kit::Eventually([&] { return ctx->GetHandlerThread()->IsAccepting() == 0; }));
  uint32_t id = 0;
  EXPECT_EQ(ctx->PostTask(new ShapedTask(&id, ctx.get(), {0, 0, -1, 0, 0, nullptr}, 1, &destroyed), 0), -1);
  EXPECT_NE(id, 0u);  // the id was handed out before the refusal
  // A refused task is destroyed by PostTask itself. The caller must not delete it, nor touch it
  // after the call, whatever PostTask returns.
  EXPECT_EQ(destroyed.load(), 1);
  EXPECT_EQ(ctx->PostTask(nullptr, 0), -1);
}

TEST_F(AppContext, AFullHandlerQueueRefusesInsteadOfOverwriting) {
  std::atomic<bool> open{false}, entered{false};
  ASSERT_EQ(ctx->PostTask(new ctxkit::GateTask(ctx.get(), &open, &entered), 0), 0);
  // The gate task must have left the queue and be blocking the handler before the queue is filled.
  // If it still held a place, the last of the kQueueCapacity posts below would be refused.
  ASSERT_TRUE(kit::Eventually([&] { return entered.load(); }));
  std::atomic<int> destroyed{0};
  std::vector<uint32_t> queued;
  for (int i = 0; i < IPCHANDLERTHREAD::kQueueCapacity; ++i) {
    uint32_t id = 0;
    ASSERT_EQ(ctx->PostTask(new ShapedTask(&id, ctx.get(), {0, 0, 0, i, 0, nullptr}, 1, &destroyed), 0), 0) << i;
    queued.push_back(id);
  }
  uint32_t refused = 0;
  // A full queue answers -3, the code whose text is "System is busy.", while a stopped handler
  // answers -1, so callers can tell the two refusals apart.
  EXPECT_EQ(ctx->PostTask(new ShapedTask(&refused, ctx.get(), {0, 0, 0, 0, 0, nullptr}, 1, &destroyed), 0), -3);
  // The gate is still closed, so none of the queued tasks can have run or been destroyed. The one
  // destruction counted is that of the refused task.
  EXPECT_EQ(destroyed.load(), 1);
  open = true;
  // Every queued task still runs: none was overwritten.
  for (uint32_t id : queued) {
    QZMESSAGE m;
    ASSERT_TRUE(log.WaitFor(id, &m)) << id;
  }
  EXPECT_EQ(log.Count(refused), 0);
}

TEST_F(AppContext, BackgroundSwitchDropsExecutorTasksWithMinus13AndSlowsTheThreads) {
  uint32_t id = 0;
  // This task does not finish by itself, so the message awaited below can only come from the mode
  // switch dropping it.
  ASSERT_EQ(ctx->PostTask(new ctxkit::EndlessTask(&id, ctx.get()), 1), 0);
  ASSERT_EQ(ctx->ChangeAppContextMode(1), 0);
  QZMESSAGE m;
  ASSERT_TRUE(log.WaitFor(id, &m, 8000));
  EXPECT_EQ(m.iParam0, -13);
  EXPECT_EQ(ctx->GetAppMode(), 1);
  // In background the executor, the flinger and the handler sleep 100 between rounds, but the comm
  // executor only 20. Both sleeps checked after the return to mode 0 are 1 again.
  EXPECT_EQ(ctx->GetExecutorThread()->GetSleepTime(), 100);
  EXPECT_EQ(ctx->GetEventFlinger()->GetSleepTime(), 100);
  EXPECT_EQ(ctx->GetHandlerThread()->GetSleepTime(), 100);
  EXPECT_EQ(ctx->GetCommExecutor()->GetSleepTime(), 20);
  // Still delivering in background, only slower.
  m = RunOnExecutor({0, 0, 0, 11, 0, nullptr});
  EXPECT_EQ(m.iParam1, 11);
  EXPECT_EQ(ctx->ChangeAppContextMode(1), 0);  // already there
  ASSERT_EQ(ctx->ChangeAppContextMode(0), 0);
  EXPECT_EQ(ctx->GetAppMode(), 0);
  EXPECT_EQ(ctx->GetExecutorThread()->GetSleepTime(), 1);
  EXPECT_EQ(ctx->GetCommExecutor()->GetSleepTime(), 1);
}

TEST_F(AppContext, CancelExecutorTaskReportsMinus13AndUnknownIdsFail) {
  uint32_t id = 0;
  ASSERT_EQ(ctx->PostTask(new ctxkit::EndlessTask(&id, ctx.get()), 1), 0);
  // The task may still be queued or already be running when the cancel arrives. Both must end in
  // one -13 message, so the test does not wait for it to begin.
  EXPECT_EQ(ctx->CancelExecutorTask(id), 0);
  QZMESSAGE m;
  ASSERT_TRUE(log.WaitFor(id, &m));
  EXPECT_EQ(m.iParam0, -13);
  EXPECT_EQ(ctx->CancelRequest(0x01FFFFFF), -1);
  uint32_t none[] = {0x01FFFFFE};
  EXPECT_NE(ctx->CancelHandlerTasks(none, 1), 0);
}

TEST_F(AppContext, DrainCallbackWithIdleCheckReplacesTheDefaultDrain) {
  struct Drain {
    std::atomic<int> calls{0};
    std::atomic<int> idleAnswers{0};
    static int32_t OnDrain(RecordQueueTable* table, void* user) {
      Drain* d = static_cast<Drain*>(user);
      QZMESSAGE m;
      QZMessageClear(&m);
      // Take returns 0 when it has fetched a message. The drain is also called while the queue is
      // empty, and those calls must not count, or the check for exactly one call would fail.
      if (RecordQueueTableTake(&m, IPC_OUTQ_APPOUT, table) == 0) ++d->calls;
      return 0;
    }
    static int32_t IsIdle(void* user) {
      Drain* d = static_cast<Drain*>(user);
      ++d->idleAnswers;
      return 0;  // always work: the flinger keeps calling the drain
    }
  } drain;
  // Set before the flinger runs anything of it: a fresh context.
  ctx.reset(new IPCAPPCONTEXT());
  // This context is not attached to the fixture's log, so the test watches the counters in drain
  // instead of waiting for a message id.
  ctx->SetEventCallbackWithIdleCheck(&Drain::OnDrain, nullptr, &Drain::IsIdle, &drain);
  uint32_t id = 0;
  ASSERT_EQ(ctx->PostTask(new ShapedTask(&id, ctx.get(), {0, 0, 0, 1, 0, nullptr}), 1), 0);
  EXPECT_TRUE(kit::Eventually([&] { return drain.calls.load() == 1; }));
  EXPECT_GT(drain.idleAnswers.load(), 0);
  // The flinger calls into drain, which is a local of this test. The context has to go before the
  // end of this scope; leaving it to TearDown would let the thread use a dead object.
  ctx.reset();
}

TEST_F(AppContext, TaskProgressList) {
  // Builds an entry whose progress part repeats the key and the state. Checking iParam1 later
  // shows that the progress is replaced together with the state, not left over from an earlier
  // update.
  auto info = [](int32_t key, int64_t sub, int32_t state) {
    TASKINFO t;
    memset(&t, 0, sizeof(t));
    t.iTaskKey = key;
    t.llSubKey = sub;
    t.iState = state;
    memcpy(&t.progress, &key, sizeof(key));
    t.progress.iParam1 = state;
    return t;
  };
  TASKINFO out;
  TASKINFO a = info(5, 1, 1);
  ASSERT_EQ(ctx->UpdateTaskInfo(&a), 0);  // a finished one is never stored
  ctx->GetTaskInfo(5, &out, -1);
  // State 1 means finished, and it is also the answer for a key that is not in the list. A reader
  // therefore cannot tell a finished task from an unknown one.
  EXPECT_EQ(out.iState, 1);
  a = info(5, 1, 3);
  ctx->UpdateTaskInfo(&a);
  ctx->GetTaskInfo(5, &out, 1);
  EXPECT_EQ(out.iState, 3);
  a = info(5, 1, 4);  // same key and sub-key: overwritten
  ctx->UpdateTaskInfo(&a);
  TASKINFO b = info(6, 2, 2);
  ctx->UpdateTaskInfo(&b);
  ctx->GetTaskInfo(5, &out, -1);  // any sub-key
  EXPECT_EQ(out.iState, 4);
  EXPECT_EQ(out.progress.iParam1, 4);
  ctx->GetTaskInfo(5, &out, 9);  // another sub-key: nothing
  EXPECT_EQ(out.iState, 1);
  a = info(5, 1, 1);  // finished: removed
  ctx->UpdateTaskInfo(&a);
  ctx->GetTaskInfo(5, &out, -1);
  EXPECT_EQ(out.iState, 1);
  ctx->GetTaskInfo(6, &out, 2);
  // Removing the entry of key 5 must leave that of key 6 in place.
  EXPECT_EQ(out.iState, 2);
}

TEST_F(AppContext, ErrorStashTextsByNumber) {
  IPCERRORMESSAGESTASH* stash = ctx->GetErrorMessageStash();
  int32_t numbers[40];
  for (int i = 0; i < 40; ++i) {
    std::string t = "text " + std::to_string(i);
    numbers[i] = stash->Stash(-i, i * 10, t.c_str());
    // Stash numbers are positive, so FetchErrorMessage can take either one of them or a plain
    // negative result code in the same argument.
    ASSERT_GT(numbers[i], 0);
    EXPECT_EQ(SequenceIdTag(static_cast<uint32_t>(numbers[i])), 1u);
  }
  char text[512];
  int32_t code = 7, value = 7;
  // The last one, twice: fetching does not remove it.
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(ctx->FetchErrorMessage(text, &code, &value, numbers[39]), 0);
    EXPECT_STREQ(text, "text 39");
    EXPECT_EQ(code, -39);
    EXPECT_EQ(value, 390);
  }
  // The stash keeps the 32 newest texts. Of the 40 stored here, numbers[8] to numbers[39] remain,
  // and numbers[7] is the newest one lost.
  EXPECT_EQ(ctx->FetchErrorMessage(text, &code, &value, numbers[39 - 31]), 0);  // the 32nd-last is kept
  EXPECT_EQ(ctx->FetchErrorMessage(text, &code, &value, numbers[39 - 32]), -3);  // the 33rd-last is gone
  // A lost number still fills every output, with the generic failure, so the caller does not show
  // what its buffer held before.
  EXPECT_STREQ(text, "Failed");
  EXPECT_EQ(code, -1);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(ctx->FetchErrorMessage(text, nullptr, nullptr, numbers[0]), -3);
  std::string tooLong(512, 'z');
  // 512 characters and the terminator do not fit the 512-byte buffers that texts are fetched into.
  // Such a text is refused, not cut.
  EXPECT_EQ(stash->Stash(0, 0, tooLong.c_str()), -1);
}

TEST_F(AppContext, DefaultTextsOfPlainCodes) {
  struct Case {
    int32_t number;
    const char* text;
  } cases[] = {{-2, "Timeout"},
               {-3, "System is busy."},
               {-13, "Canceled"},
               {-15, "Failed to connect to the internet. Please try again later."},
               {-16, "Failed to verify network certificate, please check the network or time settings."},
               {-1, "Failed"},
               {-4, "Failed"},
               {-20651, "Failed"}};
  for (const Case& c : cases) {
    // The outputs start with stale values to prove that they are overwritten. For a plain code,
    // code and value come back as 0: the number itself was the code, and no sub-code was stashed
    // with it.
    char text[512] = "stale";
    int32_t code = 5, value = 5;
    EXPECT_EQ(ctx->FetchErrorMessage(text, &code, &value, c.number), 0) << c.number;
    EXPECT_STREQ(text, c.text) << c.number;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(value, 0);
  }
  char text[512];
  EXPECT_EQ(ctx->GetErrorMessageStash()->GetDefaultText(text, 0), 0);
  EXPECT_STREQ(text, "Success");
}

// A request object whose engine carries a schema with a server-error table.
class ErrorTableObject : public QZWCOMMHL {
 public:
  // The address is only there to satisfy Init, as no request is sent. The schema is borrowed from
  // the caller and has to outlive this object. EXPECT is used because ASSERT cannot be used in a
  // constructor.
  explicit ErrorTableObject(CommConfig* schema) {
    pComm = new QZWCOMMUNICATION();
    EXPECT_EQ(pComm->Init(schema, "127.0.0.1", 1, ""), 0);
  }
};

// Each row is a code, a level and the text, so "-50001 2 Alarm refused." has level 2. The single
// ping command gives the schema a minimal command table to go with its messages.
std::unique_ptr<CommConfig> SchemaWithErrors(const std::vector<std::string>& rows) {
  std::vector<std::string> messages = {"start serverErrorMessage"};
  messages.insert(messages.end(), rows.begin(), rows.end());
  messages.push_back("end serverErrorMessage");
  return CommSchemaFromLines({"start comm 1 1 1 1", "ping 3", "end comm", "start comm ping", "end comm ping"},
                             messages);
}

TEST_F(AppContext, ResultTextsByCode) {
  auto device = SchemaWithErrors({"-40209 1 Session expired.", "-7 1 device seven"});
  auto cloud = SchemaWithErrors({"-20651 1 Logged in elsewhere.", "-40209 1 cloud shadow"});
  auto findPwd = SchemaWithErrors({"-30001 1 Unknown account."});
  auto alarm = SchemaWithErrors({"-50001 2 Alarm refused."});
  auto order = SchemaWithErrors({"-60001 1 Order refused.", "-40209 1 order shadow"});
  ASSERT_TRUE(device && cloud && findPwd && alarm && order);
  ErrorTableObject cloudObject(cloud.get()), alarmObject(alarm.get()), orderObject(order.get());
  IPCCommObjects& objects = ctx->CommObjects();
  // The lookup finds its tables in two ways: directly as a schema, or through the engine of a
  // request object. -40209 stands in three of the tables with different texts, which shows which
  // table is asked first.
  objects.deviceSchema = device.get();
  objects.defaultCloud = &cloudObject;
  objects.findPwdSchema = findPwd.get();
  objects.msgAlarm = &alarmObject;
  objects.cloudOrder = &orderObject;

  // Success, failure and timeout are text numbers, of which the code selects one. A null text
  // means that the expected words are taken from the engine's text table by that number.
  struct Case {
    int32_t code, subCode, success, failure, timeout, order;
    const char* text;
  } cases[] = {
      {0, 0, 180, 181, 182, 0, nullptr},  // text 180
      {-2, 0, 180, 181, 182, 0, nullptr},
      {-1, 0, 180, 181, 182, 0, nullptr},
      {-4, 0, 180, 181, 182, 0, nullptr},
      {-8, 0, 180, 181, 182, 0, nullptr},
      {5, 0, 180, 181, 182, 0, nullptr},
      {-3, 0, 180, 181, 182, 0, "System is busy."},
      {-5, 0, 1, 2, 3, 0, nullptr},
      {-6, 0, 1, 2, 3, 0, "Device not found."},
      {-7, 0, 1, 2, 3, 0, "The number of devices has reached the upper limit."},
      {-9, 0, 1, 2, 3, 0, "This device already existed."},
      {-12, 0, 1, 2, 3, 0, "Insufficient user permissions."},
      {-13, 0, 1, 2, 3, 0, "Canceled"},
      {-14, 0, 1, 2, 3, 0, "Device version is too low."},
      {-15, 0, 1, 2, 3, 0, "Failed to connect to the internet. Please try again later."},
      {-16, 0, 1, 2, 3, 0, "Failed to verify network certificate, please check the network or time settings."},
      {-19, 0, 1, 2, 3, 0, "The device is offline, please refresh the device list."},
      {-20, 0, 1, 2, 3, 0, nullptr},
      {-21, 0, 1, 2, 3, 0, "You have already logged into this account, no need to log in again."},
      // Negative ids: the generic texts.
      {0, 0, -1, -1, -2, 0, "Success"},
      {-1, 0, 0, -1, -2, 0, "Failed"},
      {-2, 0, 0, -1, -2, 0, "Timeout"},
      // Ids above the table read its last text, 708.
      {0, 0, 900, 901, 902, 0, nullptr},
      {-1, 0, 900, 709, 902, 0, nullptr},
      {-2, 0, 900, 901, 709, 0, nullptr},
      // -10: the device schema, the cloud object, the find-password schema,
      // the message-alarm object, in turn.
      {-10, -40209, 1, 2, 3, 0, "Session expired."},
      {-10, -20651, 1, 2, 3, 0, "Logged in elsewhere."},
      {-10, -30001, 1, 2, 3, 0, "Unknown account."},
      {-10, -50001, 1, 2, 3, 0, "Alarm refused."},
      {-10, -99999, 1, 2, 3, 0, "Unknown Error: -99999"},
      // The order flag reads the cloud-order table only.
      {-10, -60001, 1, 2, 3, 1, "Order refused."},
      {-10, -40209, 1, 2, 3, 1, "order shadow"},
      {-10, -20651, 1, 2, 3, 1, "Unknown Error: -20651"},
      {-10, -60001, 1, 2, 3, 0, "Unknown Error: -60001"},
  };
  for (const Case& c : cases) {
    char text[512] = "stale";
    EXPECT_EQ(ctx->SetResultMessage(text, c.code, c.subCode, c.success, c.failure, c.timeout, c.order), 0);
    std::string expected;
    if (c.text) {
      expected = c.text;
    } else {
      // Mirrors the choice for rows without a fixed text: -5 and -20 have their own numbers, 187
      // and 553, whatever the caller passed, and other codes fall back to the failure number. For
      // {-1, 0, 900, 709, 902} that is 709, which the next line lowers to 708.
      int32_t n = c.code == 0 ? c.success : c.code == -2 ? c.timeout : c.code == -5 ? 187 : c.code == -20 ? 553 : c.failure;
      if (n > 708) n = 708;
      expected = EngineMessageText(0, n);
    }
    EXPECT_EQ(std::string(text), expected) << c.code << "/" << c.subCode;
  }
  EXPECT_EQ(ctx->SetResultMessage(nullptr, -1, 0, 1, 2, 3, 0), 0);

  char text[512];
  int32_t level = -1;
  // The code is passed as unsigned, but is matched and printed as the signed number, hence
  // "Unknown Error: -12345" below. An unknown code returns -1 and still fills in a text and level
  // 0.
  EXPECT_EQ(ctx->GetServerErrorText(static_cast<uint32_t>(-50001), text, &level), 0);
  EXPECT_EQ(level, 2);
  EXPECT_EQ(ctx->GetServerErrorText(static_cast<uint32_t>(-12345), text, &level), -1);
  EXPECT_STREQ(text, "Unknown Error: -12345");
  EXPECT_EQ(level, 0);
  // objects refers to the context's own slots, which point at locals of this test. They are
  // emptied so that the context destroyed in TearDown does not reach objects that are already
  // gone.
  objects = IPCCommObjects();
}

TEST_F(AppContext, StatisticsHooks) {
  EXPECT_EQ(ctx->AddTrackPhase(0, 0, "phase", 5, 0, "127.0.0.1"), -1);
  EXPECT_EQ(ctx->EndTrackEvent(0, 0, nullptr), -1);
  int32_t id = ctx->BeginTrackEvent("Kernel.Test", "someone");
  // BeginTrackEvent may return 0 for no event. As the first two checks show, calls with id 0 fail,
  // so the success path is tested only with a real id.
  if (id != 0) {
    EXPECT_EQ(ctx->AddTrackPhase(id, 1, "phase", 5, -1, "127.0.0.1"), 0);
    QZDataOptionMap options = {{"k", "v"}};
    EXPECT_EQ(ctx->EndTrackEvent(id, -1, &options), 0);
  }
  // This task lives on the stack and must not be posted, because the context destroys the tasks it
  // is given.
  ShapedTask t(nullptr, ctx.get(), {0, 0, -1, 0, 0, nullptr});
  EXPECT_EQ(t.SetStatisticsEvent(0, 0, "", 1), -1);
  EXPECT_EQ(t.SetStatisticsEvent(0, 0, nullptr, 1), -1);
  EXPECT_EQ(t.SetStatisticsEvent(42, 1, "Phase", 0), 0);
  EXPECT_EQ(t.iOwnEvent, 0);
  EXPECT_STREQ(t.acPhaseName, "Phase");
  EXPECT_EQ(t.ClearStatisticsEvent(), 0);
  EXPECT_EQ(t.EndStatisticsEvent(), -1);
  int32_t downloaded = 0, number = 0;
  EXPECT_EQ(ctx->SetDownloadResult(&downloaded, &number, -4), 0);
  // The download's -4 is turned into -17 for the caller, and the text for the user is left under
  // the returned number.
  EXPECT_EQ(downloaded, -17);
  char text[512];
  EXPECT_EQ(ctx->FetchErrorMessage(text, nullptr, nullptr, number), 0);
  EXPECT_STREQ(text, "Insufficient storage space");
}

TEST_F(AppContext, StoredPathsAndSettings) {
  char buffer[512];
  ASSERT_EQ(ctx->GetRouterConfigPath(buffer, sizeof(buffer)), 0);
  EXPECT_EQ(std::string(buffer), tmp.Path() + "/routerConfig.json");
  ASSERT_EQ(ctx->GetMultiVersionConfigPath(buffer, sizeof(buffer)), 0);
  EXPECT_EQ(std::string(buffer), tmp.Path() + "/multiVersionConfig.json");
  EXPECT_EQ(ctx->DeleteCloudConfigFiles(), 0);  // neither file exists
  std::string tooLong(512, 'p');
  EXPECT_EQ(ctx->SetDataPath(tooLong.c_str()), -1);
  // A refused path leaves the earlier one in force.
  EXPECT_STREQ(ctx->GetDataPath(), tmp.Path().c_str());
  ctx->SetNewestVersionFilePath("setup-1.2.3.exe");
  char name[IPC_INSTALLER_NAME_BYTES];
  ASSERT_EQ(ctx->GetNewestVersionFilePath(name, sizeof(name)), 0);
  EXPECT_STREQ(name, "setup-1.2.3.exe");
  // An installer name is read whole or not at all.
  const std::string longest(IPC_INSTALLER_NAME_BYTES - 1, 'n');
  ctx->SetNewestVersionFilePath(longest.c_str());
  ASSERT_EQ(ctx->GetNewestVersionFilePath(name, sizeof(name)), 0);
  EXPECT_EQ(std::string(name), longest);
  // The longest name needs the full size because of its terminator. One byte less gives an error
  // and an empty string, so a caller who ignores the result cannot use a shortened file name.
  EXPECT_EQ(ctx->GetNewestVersionFilePath(name, sizeof(name) - 1), -1);
  EXPECT_STREQ(name, "");
  // The update-host list likewise: a cut list would end in a host prefix.
  char hosts[IPC_UPDATE_ALLOW_LIST_BYTES];
  ASSERT_EQ(ctx->SetUpdateHostAllowList("update.example.test, 127.0.0.1"), 0);
  ASSERT_EQ(ctx->GetUpdateHostAllowList(hosts, sizeof(hosts)), 0);
  EXPECT_STREQ(hosts, "update.example.test, 127.0.0.1");
  EXPECT_EQ(ctx->GetUpdateHostAllowList(hosts, 12), -1);
  EXPECT_STREQ(hosts, "");
  ctx->SetPrivacyPolicyBaseUrl("https://www.example.invalid");
  struct Case {
    int32_t index;
    const char* url;
  } cases[] = {{0, "https://www.example.invalid/en/about-us/privacy/"},
               {15, "https://www.example.invalid/en/about-us/privacy/"},
               {2, "https://www.example.invalid/fr/about-us/privacy/"},
               {7, "https://www.example.invalid/mx/about-us/privacy/"}};
  for (const Case& c : cases) {
    ctx->SetLanguageIndex(c.index);
    ASSERT_EQ(ctx->GetPrivacyPolicyUrl(buffer, sizeof(buffer)), 0);
    EXPECT_STREQ(buffer, c.url);
  }
  // A buffer one byte short of the address gets nothing, not a cut address.
  char small[sizeof("https://www.example.invalid/mx/about-us/privacy/") - 1];
  // sizeof of the literal includes the terminator, so small has room for all the characters but
  // not for the ending zero.
  EXPECT_EQ(ctx->GetPrivacyPolicyUrl(small, sizeof(small)), IPC_ERR);
  EXPECT_STREQ(small, "");
  char shortPath[8];
  EXPECT_EQ(ctx->GetRouterConfigPath(shortPath, sizeof(shortPath)), IPC_ERR);
  EXPECT_STREQ(shortPath, "");
  // A channel's cover picture: named by device and channel, in a folder
  // that is made; a buffer that cannot hold the whole name gets nothing.
  ASSERT_EQ(ctx->GetTempCoverPath(0x020A0B000001LL, 3, sizeof(buffer), buffer), 0);
  // The device id appears in decimal: 0x020A0B000001 is 2242157477889, followed by the channel
  // number 3.
  EXPECT_EQ(std::string(buffer), tmp.Path() + "/cover/2242157477889_3.temp");
  struct stat folder;
  EXPECT_TRUE(stat((tmp.Path() + "/cover").c_str(), &folder) == 0 && S_ISDIR(folder.st_mode));
  // Computed now, because the failing call below empties the buffer. The length plus the
  // terminator is the smallest size that works, and both sides of that edge are tested.
  const int exact = (int)strlen(buffer) + 1;
  EXPECT_EQ(ctx->GetTempCoverPath(0x020A0B000001LL, 3, exact - 1, buffer), IPC_ERR);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(ctx->GetTempCoverPath(0x020A0B000001LL, 3, exact, buffer), 0);
}

TEST_F(AppContext, GlobalConfigValueIsTwiceTheLastNumber) {
  // The order of the rows matters, as they share one context. The last two are rejected and expect
  // 18, the value that "9" left before them: a failed read keeps the old value. Lines without a
  // number are skipped, and digits before other characters count, so "12abc" gives 24.
  struct Case {
    const char* content;
    int32_t result;
    int32_t value;
  } cases[] = {{"3\n7\n", 0, 14}, {"  5\n", 0, 10}, {"12abc\n", 0, 24}, {"9\nnot a number\n", 0, 18},
               {"", -1, 18}, {"99999999999\n", -1, 18}};
  std::string path = tmp.Path() + "/globalConfig.txt";
  for (const Case& c : cases) {
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(c.content, f);
    fclose(f);
    EXPECT_EQ(ctx->ReadGlobalConfigFrom(path.c_str()), c.result) << c.content;
    EXPECT_EQ(ctx->GetGlobalConfigValue(), c.value) << c.content;
  }
  EXPECT_EQ(ctx->ReadGlobalConfigFrom((tmp.Path() + "/missing.txt").c_str()), -1);
}

}  // namespace
