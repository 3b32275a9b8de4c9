// orvex-test-label: tsan
// The cloud-storage event requests of the cloud-service class over HTTPS
// against a loopback responder: every builder's path and exact body (the
// sharer form where a share id is given, the optional values left out below
// 0, a later deletion batch sending its own times), what the builders refuse
// before queuing, and the readers over full, empty, over-long and
// over-capacity replies.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>

#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "tests/engine/requests/cloud_services/cloud_service_request_kit.h"

namespace cloudserviceevents {

// Sends event requests through Send with a small builder lambda, then hands the id Send returns to
// the matching On reader, which parses the stored reply. The id ties a reader to its reply, so
// Send comes first, but one id can be read by several readers in turn. Builder checks compare the
// recorded request from Last, while refusal checks call the builders directly and watch the
// responder's request count. Buffers and counters start from filler values, so a field the reader
// left alone can be told from one it wrote.
class CloudServiceEventsTest : public servicekit::CloudServiceRequestTest {};

// A success with nothing in it. It completes the round trip where the request alone matters, and
// it also serves as the empty reply for the deletion and count readers, which treat it
// differently: no failed deletions is a success, a missing count is not.
const char kOk[] = R"({"error_code":0,"result":{}})";
const char kIndexPath[] = "/qcss/index/v1/";

// Builds the expected request target. The shared form swaps the bizToken parameter for a share id
// and the sharer's token, so Target("getFileAuths", true) ends in
// "getFileAuths?shareId=sh-1&sharerBizToken=biz-1". The "sh-1" here has to match the share id the
// lambdas pass.
std::string Target(const char* comm, bool shared = false) {
  return std::string(kIndexPath) + comm + (shared ? "?shareId=sh-1&sharerBizToken=biz-1" : "?bizToken=biz-1");
}

// The limit is the varying part: 10 is sent, while 0 and 101 are refused. Both times need more
// than 32 bits, so a narrowing on the way into the body would show in the compared text.
QZWEventListPage ListPage(int limit) {
  QZWEventListPage p;
  p.deviceId = "dev-1";
  p.channelId = 2;
  p.startTimestamp = 1797724800000LL;
  p.endTimestamp = 1797728399999LL;
  p.limit = limit;
  return p;
}

// The three parameters are the optional values of an index request. Below 0 one is left out of the
// body, while 0 counts as given and is sent.
QZWEventIndexPage IndexPage(int start, int64_t from, int maxOffset) {
  QZWEventIndexPage p;
  p.deviceId = "dev-1";
  p.channelId = 0;
  // The same field goes out under two names: "timestamp" in the event index request and
  // "alarmTimestamp" in the alarm index request.
  p.timestamp = 1797724800000LL;
  p.start = start;
  p.startTimestamp = from;
  p.maxOffset = maxOffset;
  p.limit = 50;
  return p;
}

// Distinct values, so the body shows which slice was sent. DeleteEvents takes the whole array with
// a first index and a count: 3 and 2 select 4000 and 5000.
const int64_t kStamps[] = {1000, 2000, 3000, 4000, 5000};
const char* const kUrls[] = {"https://store.test/a.ts", "https://store.test/b.ts"};

// Bodies are compared as text, so the order of the fields and the quoting count too: 64-bit times
// travel as quoted decimals, while channel, limit, start and maxOffset are bare numbers. A
// reordered field fails here even if the JSON means the same.
TEST_F(CloudServiceEventsTest, BuildersSendTheirPathAndBody) {
  const struct Case {
    const char* name;
    servicekit::Build build;
    std::string target;
    const char* body;
  } cases[] = {
      {"calendar of a shared device",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->GetEventCalendar("dev-1", 0, "2026-12-01", "2026-12-31", "sh-1", q);
       },
       Target("getEventCalendar", true),
       R"({"deviceId":"dev-1","channelId":0,"startDate":"2026-12-01","endDate":"2026-12-31"})"},
      {"count of a date",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetEventCountOfDate("dev-1", 1, "2026-12-20", nullptr, q); },
       Target("getEventCountOfDate"), R"({"deviceId":"dev-1","channelId":1,"date":"2026-12-20"})"},
      {"a page: the times as decimal texts",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetEventListByPage(ListPage(10), nullptr, q); },
       Target("getEventListByPage"),
       R"({"deviceId":"dev-1","channelId":2,"startTimestamp":"1797724800000","endTimestamp":"1797728399999","limit":10})"},
      {"the first deletion batch",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->DeleteEvents("dev-1", 0, kStamps, 0, 2, q); },
       Target("deleteEvents"), R"({"deviceId":"dev-1","channelId":0,"timestampList":["1000","2000"]})"},
      {"a later batch sends its own times",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->DeleteEvents("dev-1", 0, kStamps, 3, 2, q); },
       Target("deleteEvents"), R"({"deviceId":"dev-1","channelId":0,"timestampList":["4000","5000"]})"},
      {"event indexes without the optional values",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         // The 7 is a usable maxOffset, yet the event index body must not contain it; the alarm
         // index request does send its 30. Start and startTimestamp are missing because both are
         // -1.
         return s->GetEventIndexesByPage(IndexPage(-1, -1, 7), "sh-1", q);
       },
       Target("getEventIndexesByPage", true),
       R"({"deviceId":"dev-1","channelId":0,"timestamp":"1797724800000","limit":50})"},
      {"event indexes from a time, no start",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         // Start and startTimestamp are left out independently: with start at -1 the time 1000 is
         // still sent, placed after the limit.
         return s->GetEventIndexesByPage(IndexPage(-1, 1000, -1), nullptr, q);
       },
       Target("getEventIndexesByPage"),
       R"({"deviceId":"dev-1","channelId":0,"timestamp":"1797724800000","limit":50,"startTimestamp":"1000"})"},
      {"alarm indexes with every optional value",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetAlarmIndexesByPage(IndexPage(0, 0, 30), nullptr, q); },
       Target("getAlarmIndexesByPage"),
       R"({"deviceId":"dev-1","channelId":0,"alarmTimestamp":"1797724800000","limit":50,"start":0,)"
       R"("startTimestamp":"0","maxOffset":30})"},
      {"alarm images take no share id",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetAlarmImages("dev-1", 3, 1797724800123LL, q); },
       Target("getAlarmImages"), R"({"deviceId":"dev-1","channelId":3,"alarmTimestamp":"1797724800123"})"},
      {"file authorisations",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetFileAuths("dev-1", 0, kUrls, 2, "sh-1", q); },
       Target("getFileAuths", true),
       R"({"deviceId":"dev-1","channelId":0,"urls":["https://store.test/a.ts","https://store.test/b.ts"]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The returned id is dropped because the reply is not read in this test; the responder's
    // record of the request is what gets checked.
    Send(kOk, c.build);
    EXPECT_EQ(c.target, Last().target);
    EXPECT_EQ(c.body, Last().body);
  }
}

// A refusal is a negative return with nothing reaching the responder. The page and batch cases sit
// just outside the accepted range, at 0 and at 101, and the date case is 19 characters long
// against a limit of 16.
TEST_F(CloudServiceEventsTest, BuildersRefuseWhatTheyCannotSend) {
  // One element longer than the batch limit, so the over-long case does not name elements past the
  // array. It is static because lambdas without captures can use static locals but not automatic
  // ones.
  static int64_t many[QZW_EVENT_BATCH_MAX + 1] = {};
  const struct Case {
    const char* name;
    servicekit::Build build;
  } cases[] = {
      {"no device", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetEventCalendar(nullptr, 0, "a", "b", nullptr, q); }},
      {"no end date", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetEventCalendar("d", 0, "a", nullptr, nullptr, q); }},
      {"a date over 16 characters",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetEventCountOfDate("d", 0, "2026-12-20T00:00:00", nullptr, q); }},
      {"a page of 101", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetEventListByPage(ListPage(101), nullptr, q); }},
      {"a page of 0", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetEventListByPage(ListPage(0), nullptr, q); }},
      {"a deletion of 101", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->DeleteEvents("d", 0, many, 0, 101, q); }},
      {"a deletion of none", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->DeleteEvents("d", 0, many, 0, 0, q); }},
      {"a deletion without times", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->DeleteEvents("d", 0, nullptr, 0, 1, q); }},
      {"a null address", [](QZWCommHLCloudService* s, RecordQueue* q) {
         // The null stands second, so a check of the first address alone would let this list
         // through.
         static const char* const urls[] = {"u", nullptr};
         return s->GetFileAuths("d", 0, urls, 2, nullptr, q);
       }},
  };
  const size_t before = https_.RequestCount();
  // The builders are called directly, not through Send, since a refused request gets no reply to
  // wait for. A negative code of any value passes, and the case name is printed on failure.
  for (const Case& c : cases) EXPECT_LT(c.build(service_.get(), &q_.q), 0) << c.name;
  EXPECT_EQ(before, https_.RequestCount());
}

// Makes one entry of an event list. The time and the size are quoted texts, while duration and
// type are bare numbers, and the snapshot address is derived from the stamp. Arguments go in
// without JSON escaping, so they must not contain quotes or backslashes.
std::string Event(const std::string& stamp, const std::string& base, const std::string& key,
                  const std::string& fileSize) {
  return R"({"timestamp":")" + stamp + R"(","baseUrl":")" + base + R"(","snapshotUrl":"https://snap.test/)" + stamp +
         R"(.jpg","duration":12000,"eventType":64,"encryptionKey":")" + key + R"(","fileSize":")" + fileSize + R"("})";
}

// The count reported is what the reply lists, not what was copied: with room for one of two events
// the reader still reports 2. A caller must therefore bound its loop by its own capacity as well
// as by the count. The next timestamp is delivered even with no room at all.
TEST_F(CloudServiceEventsTest, AnEventPageIsReadAsItsRecordsWithinTheirFields) {
  const std::string longBase(300, 'b'), longKey(80, 'k');
  // The first event fits its fields; the second has a base address and a key longer than theirs
  // and an empty size. The first size, 3221225472, is above the signed 32-bit maximum of
  // 2147483647, so it shows that sizes are kept in 64 bits.
  const std::string reply = R"({"error_code":0,"result":{"nextTimestamp":"1797724944000","eventList":[)" +
                            Event("1797724800000", "https://store.test/1", "key-1", "3221225472") + "," +
                            Event("1797724944000", longBase, longKey, "") + "]}}";
  const struct Case {
    const char* name;
    int capacity;
    int count;  // what the reply lists
    // The smaller of capacity and count, which is how many records may have been written: 4 and 2
    // give 2, 1 and 2 give 1, 0 and 2 give 0.
    int taken;
  } cases[] = {{"room for both", 4, 2, 2}, {"room for one: the second is left", 1, 2, 1}, {"no room", 0, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int id = Send(reply, [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetEventListByPage(ListPage(10), nullptr, q); });
    // One more than the largest capacity, so the record at index taken exists and can be checked
    // for stray writes.
    QZWCloudStorageEvent_s records[5];
    memset(records, 0x5a, sizeof(records));
    int count = -1;
    int64_t next = -1;
    EXPECT_EQ(0, service_->OnGetEventListByPage(records, c.capacity, &count, &next, id));
    EXPECT_EQ(c.count, count);
    EXPECT_EQ(1797724944000LL, next);
    if (c.taken >= 1) {
      EXPECT_EQ(1797724800000LL, records[0].timestamp);
      EXPECT_EQ(3221225472LL, records[0].fileSize);
      EXPECT_STREQ("https://store.test/1", records[0].baseUrl);
      EXPECT_EQ(12000, records[0].duration);
      EXPECT_EQ(64, records[0].eventType);
      // The reply has no such field. The filler would have left 0x5a5a5a5a here, so the 0 shows
      // that the reader sets it itself.
      EXPECT_EQ(0, records[0].keyKind);
    }
    if (c.taken >= 2) {
      // Cut to the room less one; an empty size is 0.
      EXPECT_EQ(std::string(QZW_EVENT_BASE_URL_BYTES - 1, 'b'), records[1].baseUrl);
      EXPECT_EQ(std::string(QZW_EVENT_KEY_BYTES - 1, 'k'), records[1].encryptionKey);
      EXPECT_EQ(0, records[1].fileSize);
    }
    // Nothing past the capacity is written.
    EXPECT_EQ(0x5a5a5a5a, records[c.taken].duration);
  }
}

// List readers take a missing list as zero entries and succeed, whereas the count reader needs its
// value and returns -1 without it.
TEST_F(CloudServiceEventsTest, TheListAndValueReadersOverFullAndEmptyReplies) {
  // The calendar, the failed deletions and the file authorisations.
  int id = Send(R"({"error_code":0,"result":{"dateList":["2026-12-20","2026-12-21","2026-12-22"]}})",
                [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetEventCalendar("d", 0, "a", "b", nullptr, q); });
  // Room for two of the three dates listed: the second row is filled and the count is still 3.
  char dates[2][QZW_EVENT_DATE_BYTES] = {};
  int count = -1;
  EXPECT_EQ(0, service_->OnGetEventCalendar(dates, 2, &count, id));
  EXPECT_EQ(3, count);
  EXPECT_STREQ("2026-12-21", dates[1]);
  id = Send(R"({"error_code":0,"result":{"failedTimestampList":["3000"]}})",
            [](QZWCommHLCloudService* s, RecordQueue* q) { return s->DeleteEvents("d", 0, kStamps, 0, 3, q); });
  // Failed deletions come back as texts, one per row, in the form the deletion request sends them.
  // The buffer is used again below, where the count alone tells that nothing failed.
  char failed[4][QZW_EVENT_STAMP_TEXT_BYTES] = {};
  EXPECT_EQ(0, service_->OnDeleteEvents(failed, 4, &count, id));
  EXPECT_EQ(1, count);
  EXPECT_STREQ("3000", failed[0]);
  id = Send(kOk, [](QZWCommHLCloudService* s, RecordQueue* q) { return s->DeleteEvents("d", 0, kStamps, 0, 3, q); });
  EXPECT_EQ(0, service_->OnDeleteEvents(failed, 4, &count, id));
  EXPECT_EQ(0, count);
  id = Send(R"({"error_code":0,"result":{"count":25}})",
            [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetEventCountOfDate("d", 0, "2026-12-20", nullptr, q); });
  int n = -1;
  EXPECT_EQ(0, service_->OnGetEventCountOfDate(&n, id));
  EXPECT_EQ(25, n);
  id = Send(kOk, [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetEventCountOfDate("d", 0, "2026-12-20", nullptr, q); });
  // A known value before a read that must fail; it has to be 7 afterwards, because the caller's
  // number is left alone when the reply has no count.
  n = 7;
  EXPECT_EQ(-1, service_->OnGetEventCountOfDate(&n, id));
  EXPECT_EQ(7, n);
  // The alarm's images: only the buffers given are read.
  id = Send(R"({"error_code":0,"result":{"snapshotUrl":"https://snap.test/a.jpg","liveUrl":"https://live.test/a"}})",
            [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetAlarmImages("d", 0, 1, q); });
  // The prefilled text has to be replaced by the live address although the other buffer is null.
  char live[QZW_ALARM_LIVE_URL_BYTES] = "kept";
  EXPECT_EQ(0, service_->OnGetAlarmImages(id, nullptr, live));
  EXPECT_STREQ("https://live.test/a", live);
  // Both buffers may be null: the reply is accepted and nothing is copied.
  EXPECT_EQ(0, service_->OnGetAlarmImages(id, nullptr, nullptr));
}

TEST_F(CloudServiceEventsTest, FrameIndexesAndTheAlarmsRecording) {
  // The frames come as parallel arrays, and the recording's own fields stand beside them in the
  // same result. Entry i is made from element i of each array, so entry 1 becomes time 20, offset
  // 4096, size 2048 and the second address and authorisation.
  const char* reply =
      R"({"error_code":0,"result":{"nextIndex":2,"timestamps":[10,20],"offsets":[0,4096],"sizes":[4096,2048],)"
      R"("frameTypes":[0,1],"urls":["https://store.test/1","https://store.test/2"],"auths":["a1","a2"],)"
      R"("baseUrl":"https://store.test/alarm","duration":9000,"encryptionKey":"alarm-key"}})";
  int id = Send(reply, [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetAlarmIndexesByPage(IndexPage(0, -1, -1), nullptr, q); });
  int next = -1, count = -1;
  EXPECT_EQ(0, service_->OnGetAlarmIndexesByPageNext(&next, id));
  EXPECT_EQ(2, next);
  QZWCloudStorageIndex_s entries[2] = {};
  EXPECT_EQ(0, service_->OnGetAlarmIndexesByPageEntries(entries, 2, &count, id));
  EXPECT_EQ(2, count);
  EXPECT_EQ(20, entries[1].timestamp);
  EXPECT_EQ(4096, entries[1].offset);
  EXPECT_EQ(2048, entries[1].size);
  EXPECT_EQ(QZW_FRAME_VI, entries[1].frameType);
  EXPECT_STREQ("https://store.test/2", entries[1].url);
  EXPECT_STREQ("a2", entries[1].auth);
  QZWCloudStorageEvent_s alarm;
  memset(&alarm, 0, sizeof(alarm));
  // The reply has neither a file size nor an event type. These starting values show that the
  // reader overwrites both, with -1 and 0, and does not leave what the caller had there. An event
  // page differs: its empty size text reads as 0.
  alarm.fileSize = 77;
  alarm.eventType = 5;
  EXPECT_EQ(0, service_->OnGetAlarmIndexesByPage(&alarm, id));
  EXPECT_STREQ("https://store.test/alarm", alarm.baseUrl);
  EXPECT_EQ(9000, alarm.duration);
  EXPECT_STREQ("alarm-key", alarm.encryptionKey);
  EXPECT_EQ(-1, alarm.fileSize);
  EXPECT_EQ(0, alarm.eventType);
  // An event page without its lists: no entries, and the reader says so.
  id = Send(R"({"error_code":0,"result":{"nextIndex":0}})",
            [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetEventIndexesByPage(IndexPage(-1, -1, -1), nullptr, q); });
  // Count and next still hold 2 from the alarm reply, so the zeros below can only come from this
  // read.
  EXPECT_EQ(0, service_->OnGetEventIndexesByPageEntries(entries, 2, &count, id));
  EXPECT_EQ(0, count);
  EXPECT_EQ(0, service_->OnGetEventIndexesByPageNext(&next, id));
  EXPECT_EQ(0, next);
}

}  // namespace cloudserviceevents
