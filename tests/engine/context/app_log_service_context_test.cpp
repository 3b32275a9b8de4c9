// The log-service context over a recording stand-in of the log request
// object: registration, the switch and mobile-info queries, which events
// are kept, the upload with its resends, and the removal of activities.
#include <gtest/gtest.h>

#include "engine/context/app_log_service_context.h"

#include <string.h>

#include <string>
#include <vector>

#include "platform/plat_clock.h"
#include "tests/engine/context/log_event_kit.h"
#include "vms-libs/util/record_queue.h"

namespace {

// Records what the context asks and answers as the test tells it.
class FakeLogComm : public IPCAppLogServiceComm {
 public:
  // Each query takes its id from the one counter, so no two share an id and a test can tell from a
  // changed id that a new query went out. The queue is kept because the answer has to be posted
  // there.
  int32_t QuerySwitch(RecordQueue* out) override {
    switchQueue = out;
    return switchId = ++nextId;
  }
  int32_t QueryMobileInfo(const char* model, const char*, const char*, RecordQueue* out) override {
    mobileModel = model;
    mobileQueue = out;
    return mobileId = ++nextId;
  }
  int32_t ActivityEvent(const char* version, const char* clientType, const char* network,
                        const IPCAppLogServiceClientInfo*, const IPCAPPLOGSERVICEACTIVITY* activity,
                        RecordQueue* out) override {
    // The call is recorded before a refusal is decided, so a refused send still counts in uploads,
    // while uploadId keeps the id of the last accepted one.
    uploads.push_back(std::string(version) + "/" + clientType + "/" + network + "/" + activity->event[0].type);
    uploadSessions.push_back(activity->event[0].sessionID);
    uploadQueue = out;
    if (refuseSend) return -1;
    return uploadId = ++nextId;
  }
  // Hands out whatever replySwitches holds when the context parses the answer, not when it asked,
  // so a test may change the switches up to that step.
  int32_t OnQuerySwitch(int32_t, QuerySwitchFlags* flags) override {
    *flags = replySwitches;
    return 0;
  }
  int32_t OnQueryMobileInfo(int32_t, MobileInfo* info) override {
    mobileParsed++;
    (void)info;
    return 0;
  }
  int32_t SetToken(const char*) override { return 0; }
  QZWCOMMUNICATION* Engine() override { return nullptr; }

  // Builds the comm as a copy of the prototype passed in as user, and leaves its address in the
  // prototype's owned. What is set on the prototype before this call is copied along; later
  // changes must be made on the copy, since that is the object the context calls.
  static IPCAppLogServiceComm* Make(CommConfig* schema, const char*, int32_t, void* user) {
    FakeLogComm* fake = static_cast<FakeLogComm*>(user);
    fake->schemaGiven = schema != nullptr;
    return fake->owned = new FakeLogComm(*fake);
  }

  // The first id handed out is 101, so 0 in one of the id fields below means that the query was
  // not made yet.
  int32_t nextId = 100;
  int32_t switchId = 0, mobileId = 0, uploadId = 0;
  RecordQueue* switchQueue = nullptr;
  RecordQueue* mobileQueue = nullptr;
  RecordQueue* uploadQueue = nullptr;
  std::string mobileModel;
  std::vector<std::string> uploads;
  std::vector<std::string> uploadSessions;
  int32_t mobileParsed = 0;
  bool refuseSend = false;
  bool schemaGiven = false;
  QuerySwitchFlags replySwitches{1, 1, 1, 1, 1, 1, 1, 1};
  FakeLogComm* owned = nullptr;
};

void Answer(RecordQueue* queue, int32_t id, int32_t code, int32_t value) {
  ASSERT_EQ(RecordQueuePost(id, 0, code, value, 0, queue), 0);
}

// An event record as producers post it: an IPCAppLogServiceEvent, or its
// leading part when bytes is smaller.
void PostEvent(IPCAppLogServiceContext* ctx, int64_t activity, const char* type, const char* session = "s-1",
               size_t bytes = sizeof(IPCAppLogServiceEvent)) {
  logkit::EventRecord record = logkit::MakeEvent(activity, type, bytes);
  strcpy(record.event.version, "1.0");
  strncpy(record.event.sessionID, session, sizeof(record.event.sessionID) - 1);
  ASSERT_EQ(RecordQueueSend(&record, ctx->GetEventQueue()), 0);
}

// Starts each test logged in, with a comm in place, the switch query answered and all switches on.
// Time stands still unless a test advances it.
class LogService : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatClockSetManual(1);
    // The factory has to be in place before SetupLogComm, which fails without one.
    ctx.SetCommFactory(&FakeLogComm::Make, &proto);
    ASSERT_EQ(ctx.SetupLogComm("127.0.0.1", 0), 0);
    // This is the copy the context works with, not proto; tests steer and read this one.
    comm = proto.owned;
    ASSERT_NE(comm, nullptr);
    ctx.SetLoggedIn(1);
    // The first step asks for the switches; they come back all on.
    ctx.Step();
    ASSERT_NE(comm->switchId, 0);
    Answer(comm->switchQueue, comm->switchId, 0, 0);
    ctx.Step();
  }
  void TearDown() override { PlatClockSetManual(0); }
  int64_t Register(const char* type) {
    int64_t id = 0;
    // A function that returns a value cannot use ASSERT_EQ, so a failed registration is reported
    // here and the test goes on with id 0.
    EXPECT_EQ(ctx.RegisterActivity(&id, "owner", type, nullptr, 0), 0);
    return id;
  }

  FakeLogComm proto;
  FakeLogComm* comm = nullptr;
  IPCAppLogServiceContext ctx{nullptr};
};

TEST(LogServiceBare, RegistrationNeedsLoginAndReleasesTheLock) {
  IPCAppLogServiceContext ctx(nullptr);
  int64_t id = 0;
  EXPECT_EQ(ctx.RegisterActivity(&id, "owner", "relay", nullptr, 0), 1);
  ctx.SetLoggedIn(1);
  // More devices are offered than the activity is expected to hold; the surplus is dropped and the
  // registration still succeeds.
  IPCAppLogServiceDevice devices[40] = {};
  strcpy(devices[0].devID, "DEV-1");
  memset(devices[1].devModel, 'm', sizeof(devices[1].devModel));  // no terminator of its own
  ASSERT_EQ(ctx.RegisterActivity(&id, "owner", "relay", devices, 40), 0);
  IPCAPPLOGSERVICEACTIVITY copy{};
  ASSERT_EQ(ctx.CopyActivity(id, &copy), 0);
  EXPECT_EQ(copy.deviceCount, IPC_LOG_ACTIVITY_MAX_DEVICES);
  EXPECT_STREQ(copy.devices[0].devID, "DEV-1");
  // The model filled to its last byte comes back one character shorter, which leaves room for the
  // terminator.
  EXPECT_EQ(strlen(copy.devices[1].devModel), IPC_LOG_MODEL_SIZE - 1u);
  EXPECT_EQ(copy.firstSend, 1);
  EXPECT_STREQ(copy.activityType, "relay");
  // Without a comm nothing is asked.
  ctx.SetCommFactory(nullptr, nullptr);
  EXPECT_EQ(ctx.SetupLogComm("127.0.0.1", 9), -1);
  ctx.Step();
  EXPECT_EQ(ctx.ActivityCount(), 1);
}

TEST(LogServiceBare, NetworkTypeAndClientTexts) {
  IPCAppLogServiceContext ctx(nullptr);
  EXPECT_STREQ(ctx.GetNetworkType(), "none");
  ctx.SetNetworkType("wifi");
  ctx.SetNetworkType(nullptr);
  EXPECT_STREQ(ctx.GetNetworkType(), "wifi");
  std::string longModel(100, 'x');
  // No comm exists here, so this only stores the texts; a null text is accepted.
  ctx.SetMobileInfo(longModel.c_str(), "10.0", nullptr, "APP", nullptr);
  EXPECT_EQ(strlen(ctx.GetClientInfo().model), IPC_LOG_TEXT_SIZE - 1u);
  EXPECT_STREQ(ctx.GetClientInfo().appID, "APP");
}

TEST_F(LogService, MobileInfoQueryOnClientChange) {
  ctx.SetMobileInfo("Model X", "10.0", "19045", "APP", "cat");
  ASSERT_NE(comm->mobileId, 0);
  EXPECT_EQ(comm->mobileModel, "Model X");
  int32_t first = comm->mobileId;
  ctx.SetMobileInfo("Model Y", nullptr, nullptr, nullptr, nullptr);  // one is pending: not asked again
  EXPECT_EQ(comm->mobileId, first);
  // The answer ends the pending query. Only after the step that reads it does another change of
  // model, to Model Z, lead to a new query with a new id.
  Answer(comm->mobileQueue, first, 0, 0);
  ctx.Step();
  EXPECT_EQ(comm->mobileParsed, 1);
  ctx.SetMobileInfo("Model Z", nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(comm->mobileId, first);
}

TEST_F(LogService, WhichEventsAreKept) {
  struct Case {
    const char* activityType;
    const char* event;
    int32_t p2pSwitch;
    int32_t kept;  // 1: the event goes up
    bool uploaded;
  } cases[] = {
      {"relay", "firstPlayTime", 1, 1, true},
      {"relay", "punch", 1, 1, true},
      {"relay", "relay", 1, 1, true},
      {"relay", "r2p", 1, 1, true},
      {"relay", "cloudStorage", 1, 1, true},
      {"relay", "hwDecode", 1, 1, true},
      {"relay", "finish", 1, 1, true},
      {"relay", "unknown", 1, 0, false},
      {"relay", "p2p", 0, 0, false},   // its switch is off
      {"p2p", "p2p", 0, 0, true},      // a p2p activity goes up all the same
      {"p2p", "finish", 1, 0, true},   // a p2p finish keeps nothing
  };
  // Each row first brings the switches to its own setting through a full query and answer, then
  // registers a new activity, so events of different rows never meet in one activity.
  for (const Case& c : cases) {
    QuerySwitchFlags s{1, 1, 1, c.p2pSwitch, 1, 1, 1, 1};
    comm->replySwitches = s;
    // One millisecond past the period, because a query is not yet due when exactly the period has
    // gone by.
    PlatClockAdvanceMs(IPC_LOG_SWITCH_QUERY_PERIOD_MS + 1);
    ctx.Step();
    Answer(comm->switchQueue, comm->switchId, 0, 0);
    ctx.Step();
    ASSERT_EQ(ctx.GetSwitches().p2p, c.p2pSwitch);
    size_t before = comm->uploads.size();
    int64_t id = Register(c.activityType);
    PostEvent(&ctx, id, c.event);
    ctx.Step();
    // One more upload is expected only where both kept and uploaded are set; with either one unset
    // the count must stay at before.
    EXPECT_EQ(comm->uploads.size(), before + (c.uploaded && c.kept ? 1 : 0)) << c.event;
    if (c.kept && comm->uploads.size() > before) {
      // The version sent is 1.2, not the 1.0 that PostEvent writes into the event, and the network
      // reads none because no type was set.
      EXPECT_EQ(comm->uploads.back(), std::string("1.2/app/none/") + c.event);
      EXPECT_EQ(comm->uploadSessions.back(), "s-1");
      // An upload left unanswered would hold back the events of the following rows.
      Answer(comm->uploadQueue, comm->uploadId, 0, 0);
      ctx.Step();
    }
    IPCAPPLOGSERVICEACTIVITY copy{};
    bool listed = ctx.CopyActivity(id, &copy) == 0;
    // A finished activity leaves once its upload is done; the others stay.
    EXPECT_EQ(listed, strcmp(c.event, "finish") != 0) << c.event;
    if (listed) { EXPECT_EQ(copy.eventCount, 0) << c.event; }
  }
}

TEST_F(LogService, OneEventHeldAtATime) {
  comm->refuseSend = true;  // uploads fail at once: the event is dropped
  int64_t id = Register("relay");
  PostEvent(&ctx, id, "firstPlayTime");
  ctx.Step();
  EXPECT_EQ(comm->uploads.size(), 1u);
  IPCAPPLOGSERVICEACTIVITY copy{};
  ASSERT_EQ(ctx.CopyActivity(id, &copy), 0);
  EXPECT_EQ(copy.eventCount, 0);
  // The first attempt clears firstSend even though the send was refused. Unlike a failed answer, a
  // refusal is not followed by a resend.
  EXPECT_EQ(copy.firstSend, 0);

  // A second event while one is held and in flight is not kept.
  comm->refuseSend = false;
  PostEvent(&ctx, id, "punch");
  ctx.Step();
  ASSERT_EQ(comm->uploads.size(), 2u);
  // A record posted short keeps zeros past what came.
  PostEvent(&ctx, id, "relay", "lost", 40);
  ctx.Step();  // the upload waits: the event stays queued
  EXPECT_EQ(comm->uploads.size(), 2u);
  Answer(comm->uploadQueue, comm->uploadId, 0, 0);
  ctx.Step();
  ctx.Step();  // now the relay event goes up
  ASSERT_EQ(comm->uploads.size(), 3u);
  EXPECT_EQ(comm->uploads.back(), "1.2/app/none/relay");
  // The session text was written beyond the 40 bytes posted, so it never reached the queue and
  // reads as empty.
  EXPECT_EQ(comm->uploadSessions.back(), "");
  // An event of an activity never registered is dropped.
  PostEvent(&ctx, 12345, "punch");
  // The relay upload is completed first; while it was in flight, no new upload would show whether
  // the unknown activity's event had been dropped.
  Answer(comm->uploadQueue, comm->uploadId, 0, 0);
  ctx.Step();
  ctx.Step();
  EXPECT_EQ(comm->uploads.size(), 3u);
}

TEST_F(LogService, FailedUploadIsSentAgainAfterThreeSecondsThreeTimesInAll) {
  int64_t id = Register("relay");
  PostEvent(&ctx, id, "punch");
  ctx.Step();
  ASSERT_EQ(comm->uploads.size(), 1u);
  // Traced: the first failure leaves 1 upload until the delay is full, then there are 2; the
  // second gives 3; the third stays at 3. The delay counts from the step that saw the failure and
  // is met at exactly IPC_LOG_RESEND_DELAY_MS.
  for (int send = 1; send <= 3; send++) {
    Answer(comm->uploadQueue, comm->uploadId, -1, 0);
    ctx.Step();  // the failure is seen
    PlatClockAdvanceMs(IPC_LOG_RESEND_DELAY_MS - 1);
    ctx.Step();
    EXPECT_EQ(comm->uploads.size(), static_cast<size_t>(send)) << send;
    PlatClockAdvanceMs(1);
    ctx.Step();
    EXPECT_EQ(comm->uploads.size(), static_cast<size_t>(send < 3 ? send + 1 : 3)) << send;
  }
  // The third failure drops the event; the activity stays, empty.
  IPCAPPLOGSERVICEACTIVITY copy{};
  ASSERT_EQ(ctx.CopyActivity(id, &copy), 0);
  EXPECT_EQ(copy.eventCount, 0);
  EXPECT_EQ(copy.uploadAttempts, 0);
}

TEST_F(LogService, RefusalOfTheServiceTurnsUploadsOff) {
  struct Case {
    int32_t code;
    int32_t value;
    // Uploads go off only when the value is IPC_LOG_UPLOADS_REFUSED and the code is -10 or 0. The
    // same value with code -1, or code -10 with the value -5, leaves them on.
    int32_t enabled;
  } cases[] = {{-10, IPC_LOG_UPLOADS_REFUSED, 0}, {0, IPC_LOG_UPLOADS_REFUSED, 0}, {-1, IPC_LOG_UPLOADS_REFUSED, 1},
               {-10, -5, 1}};
  for (const Case& c : cases) {
    // Each row gets a context of its own, so uploads turned off by one row cannot affect the next.
    IPCAppLogServiceContext fresh(nullptr);
    FakeLogComm proto2;
    fresh.SetCommFactory(&FakeLogComm::Make, &proto2);
    ASSERT_EQ(fresh.SetupLogComm("127.0.0.1", 0), 0);
    fresh.SetLoggedIn(1);
    fresh.Step();
    Answer(proto2.owned->switchQueue, proto2.owned->switchId, c.code, c.value);
    fresh.Step();
    EXPECT_EQ(fresh.UploadsEnabled(), c.enabled) << c.code << " " << c.value;
    int64_t id = 0;
    // With uploads off, registration returns 1, the same result as when nobody is logged in.
    EXPECT_EQ(fresh.RegisterActivity(&id, "owner", "relay", nullptr, 0), c.enabled ? 0 : 1);
  }
}

TEST_F(LogService, SwitchQueryOncePerDay) {
  int32_t first = comm->switchId;
  // Exactly one period after the query made in SetUp is still too early; the limit has to be
  // exceeded.
  PlatClockAdvanceMs(IPC_LOG_SWITCH_QUERY_PERIOD_MS);
  ctx.Step();
  EXPECT_EQ(comm->switchId, first);
  PlatClockAdvanceMs(1);
  ctx.Step();
  EXPECT_NE(comm->switchId, first);
}

TEST_F(LogService, UnfinishedActivitiesAgeOut) {
  int64_t id = Register("relay");
  // An activity exactly at the age limit stays; one millisecond more removes it, though it never
  // had an event or a finish.
  PlatClockAdvanceMs(IPC_LOG_ACTIVITY_MAX_AGE_MS);
  ctx.Step();
  EXPECT_EQ(ctx.ActivityCount(), 1);
  PlatClockAdvanceMs(1);
  ctx.Step();
  EXPECT_EQ(ctx.ActivityCount(), 0);
  IPCAPPLOGSERVICEACTIVITY copy{};
  EXPECT_EQ(ctx.CopyActivity(id, &copy), -1);
}

TEST_F(LogService, NothingHappensWhileLoggedOut) {
  ctx.SetLoggedIn(0);
  // The query would be due by now, so an unchanged id shows that being logged out is what holds it
  // back.
  PlatClockAdvanceMs(IPC_LOG_SWITCH_QUERY_PERIOD_MS + 1);
  int32_t before = comm->switchId;
  ctx.Step();
  EXPECT_EQ(comm->switchId, before);
  int64_t id = 0;
  EXPECT_EQ(ctx.RegisterActivity(&id, "owner", "relay", nullptr, 0), 1);
}

}  // namespace
