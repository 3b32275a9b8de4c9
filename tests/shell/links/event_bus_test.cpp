// orvex-test-label: tsan
// The engine event bus: the drain of the shell's four queues in order with
// both signals per message, the recent-message copy, subscriptions that do
// not double, delivery on the GUI thread from another thread and from the
// real engine's flinger, the stashed error text, and the cloud service
// manager's one combined report.
#include <gtest/gtest.h>
#include "engine/context/ipc_app_context.h"

#include <stdlib.h>
#include <string.h>

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <thread>
#include <vector>

#include "shell/startup/shell_globals_qt.h"
#include "tests/kit/temp_dir.h"
#include "tests/shell/shell_qt_app.h"

namespace {

// Follows messages from the engine's queues through the shell's event bus to slots on the GUI
// thread. The fixture makes ten new queues per test and enters them in a table; Send fills one,
// ShellEventCallback drains the shell's share into the bus, and two connections record the result
// in seen and texts. The bus belongs to the shell's global record and outlives a test, so SetUp
// flushes its recent messages, and the connections end with the fixture's receiver. Other tests
// publish to the bus directly, run a real engine, or give the cloud service manager fake requests.
struct Seen {
  int id, code, value;
  qlonglong payload;
  // Tells the two signals apart: true for the one that carries the whole QZMESSAGE, false for the
  // one with four plain values.
  bool full;
};

QZMESSAGE Message(int id, int code, const char* text = nullptr) {
  QZMESSAGE m;
  QZMessageClear(&m);
  m.iID = id;
  m.iParam0 = code;
  m.iParam1 = id * 10;
  // The shift puts the payload beyond 32 bits: id 1 gives 8589934592, which would arrive as 0 if
  // it were cut to 32 bits on the way.
  m.llParam = static_cast<int64_t>(id) << 33;
  if (text != nullptr) QZMessageSetText(text, &m);
  return m;
}

class EventBusTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::ShellQtApp(); }
  void SetUp() override {
    bus = ShellGlobalsRecord()->eventBus();
    RecordQueueFlush(bus->recentMessages());
    memset(&table, 0, sizeof(table));
    for (int i = 0; i < 10; ++i) {
      ASSERT_EQ(RecordQueueInit(1, 1, 16, 512, &queues[i]), 0);
      RecordQueueTableSet(&queues[i], i, &table);
    }
    // With receiver as its context the slot runs at once for a message published on this thread
    // and is queued for one from another thread, so seen is written on the GUI thread alone and
    // needs no lock.
    QObject::connect(bus, &IPCQtEventBus::signalMessageResponse, &receiver,
                     [this](int id, int code, int value, qlonglong payload) {
                       seen.push_back({id, code, value, payload, false});
                     });
    QObject::connect(bus, &IPCQtEventBus::signalFullMessgaeResponse, &receiver, [this](QZMESSAGE m) {
      seen.push_back({m.iID, m.iParam0, m.iParam1, m.llParam, true});
      texts.push_back(QString::fromUtf8(m.acText));
    });
  }
  void TearDown() override {
    for (int i = 0; i < 10; ++i) RecordQueueDestroy(&queues[i]);
  }
  // A failed ASSERT here returns from Send only; the calling test goes on.
  void Send(int queue, const QZMESSAGE& m) { ASSERT_EQ(QZMessageSend(&m, &queues[queue]), 0); }

  IPCQtEventBus* bus = nullptr;
  RecordQueue queues[10] = {};
  RecordQueueTable table;
  QObject receiver;
  std::vector<Seen> seen;
  std::vector<QString> texts;
};

TEST_F(EventBusTest, DrainsTheFourQueuesInOrder) {
  // Sent first but expected last: the order of the queues decides, not the order of sending.
  Send(9, Message(3, 0, "download"));
  Send(0, Message(1, -5, "first"));
  Send(0, Message(2, 0));
  Send(7, Message(4, 0));  // alertout is not the shell's
  EXPECT_EQ(ShellEventCallback(&table, bus), 0);
  // Three messages with two signals each; the one in queue 7 adds nothing.
  ASSERT_EQ(seen.size(), 6u);
  const int order[] = {1, 2, 3};
  for (int i = 0; i < 3; ++i) {
    for (int half = 0; half < 2; ++half) {
      // The two signals of a message stand side by side, four values first: for i = 2 and half = 1
      // this is seen[5], the whole message with id 3.
      const Seen& s = seen[static_cast<size_t>(i * 2 + half)];
      EXPECT_EQ(s.id, order[i]);
      EXPECT_EQ(s.full, half == 1);
      EXPECT_EQ(s.value, order[i] * 10);
      EXPECT_EQ(s.payload, static_cast<qlonglong>(order[i]) << 33);
    }
  }
  EXPECT_EQ(seen[0].code, -5);
  EXPECT_EQ(texts, (std::vector<QString>{"first", "", "download"}));
  EXPECT_EQ(RecordQueueIsEmpty(1, &queues[0]), 1);
  EXPECT_EQ(RecordQueueIsEmpty(1, &queues[9]), 1);
  EXPECT_EQ(RecordQueueIsEmpty(1, &queues[7]), 0);
  // Every delivered message has its copy.
  EXPECT_EQ(RecordQueueCount(bus->recentMessages()), 3);
  QZMESSAGE copy;
  QZMessageClear(&copy);
  // Index 2 counts from the oldest copy, so this is the third message delivered.
  ASSERT_EQ(RecordQueueReceiveNth(&copy, 2, 0, bus->recentMessages()), 0);
  EXPECT_EQ(copy.iID, 3);
  EXPECT_STREQ(copy.acText, "download");
  // Drained queues stay drained.
  seen.clear();
  EXPECT_EQ(DrainShellQueues(&table, bus), 0);
  EXPECT_TRUE(seen.empty());
}

TEST_F(EventBusTest, LongTextIsDeliveredButNotKept) {
  std::string text(300, 'x');
  // Queue 1 is another of the shell's queues. The text is too long for the recent-message store,
  // yet both signals must still go out with all 300 characters.
  Send(1, Message(5, 0, text.c_str()));
  ShellEventCallback(&table, bus);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(texts[0].size(), 300);
  EXPECT_EQ(RecordQueueCount(bus->recentMessages()), 0);
}

TEST_F(EventBusTest, RecentMessagesKeepTheNewest128) {
  for (int i = 1; i <= 130; ++i) {
    QZMESSAGE m = Message(i, 0);
    // Goes straight to the bus without a queue; the copy is stored on this path too.
    PublishMessageToBus(bus, &m);
  }
  EXPECT_EQ(RecordQueueCount(bus->recentMessages()), 128);
  QZMESSAGE oldest;
  QZMessageClear(&oldest);
  ASSERT_EQ(RecordQueueReceiveNth(&oldest, 0, 0, bus->recentMessages()), 0);
  // 130 messages into 128 places push out ids 1 and 2, so 3 is the oldest left.
  EXPECT_EQ(oldest.iID, 3);
}

TEST_F(EventBusTest, RepeatedSubscriptionIsOneConnection) {
  IPCCloudServiceManager manager;
  const char* slot = "slotCheckTrialStatus(int, int, int, long long)";
  ShellGlobals::connectMessageResponse(1, &manager, slot);
  // A different first argument does not make a second connection for the same object and slot.
  ShellGlobals::connectMessageResponse(2, &manager, slot);
  // deleteLater() serves only as a slot to connect. It must not run, since the manager is on the
  // stack, so nothing is published before the disconnect below.
  ShellGlobals::connectFullMessageResponse(1, &manager, "deleteLater()");
  // One connection each: the first disconnect finds it, the second none.
  const char* signal = SIGNAL(signalMessageResponse(int, int, int, qlonglong));
  EXPECT_TRUE(QObject::disconnect(bus, signal, &manager, SLOT(slotCheckTrialStatus(int, int, int, qlonglong))));
  EXPECT_FALSE(QObject::disconnect(bus, signal, &manager, SLOT(slotCheckTrialStatus(int, int, int, qlonglong))));
  EXPECT_TRUE(QObject::disconnect(bus, SIGNAL(signalFullMessgaeResponse(QZMESSAGE)), &manager, SLOT(deleteLater())));
}

TEST_F(EventBusTest, MessagesFromAnotherThreadReachTheGuiThread) {
  QThread* gui = QThread::currentThread();
  std::vector<QThread*> threads;
  QObject::connect(bus, &IPCQtEventBus::signalMessageResponse, &receiver,
                   [&](int, int, int, qlonglong) { threads.push_back(QThread::currentThread()); });
  std::thread flinger([this] {
    for (int i = 0; i < 3; ++i) Send(0, Message(40 + i, 0));
    ShellEventCallback(&table, bus);
  });
  // Joined before the check, so all signals have been emitted by then and an empty list really
  // means that they are waiting.
  flinger.join();
  EXPECT_TRUE(threads.empty());  // queued: nothing runs before the GUI thread's loop
  // This test's own connection adds one entry per message, the fixture's two connections add two.
  ASSERT_TRUE(QTest::qWaitFor([&] { return threads.size() == 3 && seen.size() == 6; }, 5000));
  for (QThread* t : threads) EXPECT_EQ(t, gui);
  EXPECT_EQ(seen[0].id, 40);
  // seen[4] is the first entry of the third message, whose id is 40 + 2.
  EXPECT_EQ(seen[4].id, 42);
}

// The real engine: a request's result, posted by its task and handed out by
// the flinger thread, reaches a slot on the GUI thread.
TEST_F(EventBusTest, EngineResultReachesTheGuiThread) {
  kit::TempDir data("orvex-bus-engine-");
  IPCAPPCONTEXT* context = new IPCAPPCONTEXT();
  ASSERT_EQ(context->SetDataPath(data.Path().c_str()), 0);
  // Set before the engine starts, so that results from its first request on have somewhere to go.
  context->SetEventCallback(ShellEventCallback, nullptr, bus);
  uint32_t startId = 0;
  ASSERT_EQ(context->AppReqStart(&startId, 1, 0), 0);

  QThread* gui = QThread::currentThread();
  uint32_t id = 0;
  QThread* ranOn = nullptr;
  // Starts positive, so the check for a negative code passes only if the slot has stored one.
  int code = 1;
  QObject::connect(bus, &IPCQtEventBus::signalMessageResponse, &receiver, [&](int iID, int iParam0, int, qlonglong) {
    // Other results, such as that of the start, come through the same signal. Queued slots run
    // only inside the wait below, and id has been filled in by then.
    if (static_cast<uint32_t>(iID) != id) return;
    ranOn = QThread::currentThread();
    code = iParam0;
  });
  // A port nothing listens on: the check answers at once with a failure.
  ASSERT_EQ(context->AppReqCheckServerConnected(&id, "127.0.0.1", 1), 0);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ranOn != nullptr; }, 15000));
  EXPECT_EQ(ranOn, gui);
  EXPECT_LT(code, 0);

  // The stashed text of a failure, by its number.
  QZMESSAGE failed;
  QZMessageClear(&failed);
  // SetResult puts the text in the context's stash and returns the number under which errorText
  // finds it again.
  int32_t number = failed.SetResult(context->GetErrorMessageStash(), -1, 0, "no route to the recorder");
  ASSERT_GE(number, 0);
  ShellGlobals* record = ShellGlobalsRecord();
  EXPECT_EQ(ShellGlobals::errorText(number), QString());  // no engine in the record yet
  EXPECT_TRUE(record->isCloudLoggedOut());
  record->setAppContext(context, nullptr);
  EXPECT_EQ(ShellGlobals::errorText(number), QString("no route to the recorder"));
  EXPECT_TRUE(record->isCloudLoggedOut());

  // An installer of the newest version already in the data folder.
  kit::TempDir home("orvex-bus-home-");
  setenv("ORVEX_DATA_HOME", home.Path().c_str(), 1);
  std::string folder = home.Path() + "/Korvat/Orvex Config Tool/";
  // An empty file is enough: the installer is found by its name, not by its content.
  ASSERT_EQ(system(("mkdir -p '" + folder + "' && touch '" + folder + "Setup_2.1.0.bin'").c_str()), 0);
  QZWNewestVersionInfo_s newest{};
  strcpy(newest.versionName, "2.1.0");
  ASSERT_EQ(context->SetNewestVersionInfo(&newest), 0);
  struct Case {
    // The file name stored with the download. It counts only when it is the plain Setup_ name of
    // the newest version; an older version, an empty name, a path and another prefix are all
    // refused.
    const char* stored;
    bool found;
  } cases[] = {{"Setup_2.1.0.bin", true},  {"Setup_2.0.9.bin", false}, {"", false},
               {"../Setup_2.1.0.bin", false}, {"Other_2.1.0.bin", false}};
  for (const Case& c : cases) {
    ASSERT_EQ(context->SetAppVersionDownload(210, "2.1.0", c.stored, "0123456789abcdef0123456789abcdef"), 0);
    char path[260] = {};
    EXPECT_EQ(ShellGlobals::findDownloadedInstaller(path), c.found) << c.stored;
    if (c.found) {
      EXPECT_EQ(std::string(path), folder + c.stored);
    }
  }
  newest.versionName[0] = '\0';
  ASSERT_EQ(context->SetNewestVersionInfo(&newest), 0);
  // Without a newest version name nothing is found, and the path buffer may then be null.
  EXPECT_FALSE(ShellGlobals::findDownloadedInstaller(nullptr));
  unsetenv("ORVEX_DATA_HOME");
  // The record keeps the pointer it was given, so it is taken back before the context is deleted.
  record->setAppContext(nullptr, nullptr);

  uint32_t stopId = 0;
  EXPECT_EQ(context->AppReqStop(&stopId, 1), 0);
  delete context;  // joins every thread
}

// Gives each fake request its own id from 101 on: never 0, which the manager holds when nothing is
// pending, and never one from an earlier case.
int32_t g_nextId = 100;
int32_t FakeProbation(uint32_t* outId, const char*, int32_t) {
  *outId = static_cast<uint32_t>(++g_nextId);
  return 0;
}
int32_t FakeServiceInfo(uint32_t* outId, const char*, int32_t index, int32_t) {
  *outId = static_cast<uint32_t>(++g_nextId);
  // Accepts index -1 alone, so a manager that asked for a different index would get a failed
  // request.
  return index == -1 ? 0 : -1;
}

TEST_F(EventBusTest, CloudServiceManagerReportsOnceAfterBothResults) {
  struct Case {
    int trialCode, serviceCode;
    bool serviceFirst, success;
  } cases[] = {{-1, 0, true, false}, {0, 0, false, true}, {0, -10, false, false}};
  for (const Case& c : cases) {
    IPCCloudServiceManager manager;
    manager.setRequests({FakeProbation, FakeServiceInfo});
    QSignalSpy finished(&manager, &IPCCloudServiceManager::signalGetTrialAndServiceFinished);
    manager.start(0);
    int trial = manager.trialRequestId, service = manager.serviceRequestId;
    ASSERT_NE(trial, 0);
    ASSERT_NE(service, 0);
    // Puts the two results in the order the case asks for. In the first case the service's 0
    // arrives before the trial's -1, so a good first result must not settle the answer.
    QZMESSAGE other = Message(7, 0), first = Message(c.serviceFirst ? service : trial, c.serviceFirst ? c.serviceCode : c.trialCode),
              second = Message(c.serviceFirst ? trial : service, c.serviceFirst ? c.trialCode : c.serviceCode);
    PublishMessageToBus(bus, &other);  // someone else's result
    PublishMessageToBus(bus, &first);
    // Publishing on this thread runs the slots directly, so the count is already final: one result
    // of two reports nothing.
    EXPECT_EQ(finished.count(), 0);
    PublishMessageToBus(bus, &second);
    PublishMessageToBus(bus, &second);  // a repeat changes nothing
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished[0][0].toBool(), c.success);
    EXPECT_EQ(manager.trialRequestId, 0);
    EXPECT_EQ(manager.serviceRequestId, 0);
  }
  // Without the cloud-service requests the answer is a failure, at once.
  IPCCloudServiceManager bare;
  QSignalSpy finished(&bare, &IPCCloudServiceManager::signalGetTrialAndServiceFinished);
  bare.start(0);
  ASSERT_EQ(finished.count(), 1);
  EXPECT_FALSE(finished[0][0].toBool());
}

}  // namespace
