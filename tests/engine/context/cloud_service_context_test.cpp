// The cloud-service cache: service records per device, channel and kind,
// the service list's paging counts, the event lists with their look-ups,
// the calendar merge, the device and company-share lists, and the visitors
// of the two comparison lists.
#include <gtest/gtest.h>

#include "engine/context/cloud_service_context.h"

#include <string.h>

#include <string>
#include <vector>

#include "engine/context/engine_messages.h"

namespace {

// Every field but the two given is zero, so a test sees only the stamps and durations it chose.
QZWCloudStorageEvent_s Event(int64_t stamp, int32_t duration = 0) {
  QZWCloudStorageEvent_s e{};
  e.timestamp = stamp;
  e.duration = duration;
  return e;
}

QZWCloudServiceInfo_s Service(const char* id, int32_t productId) {
  QZWCloudServiceInfo_s s{};
  strcpy(s.serviceId, id);
  s.productId = productId;
  return s;
}

// Gives the stamps in stored order, so one comparison checks both the content and the order of a
// list.
std::vector<int64_t> Stamps(const QZArrayList<QZWCloudStorageEvent_s>& list) {
  std::vector<int64_t> out;
  for (int32_t i = 0; i < list.Count(); i++) out.push_back(list.Get(i)->timestamp);
  return out;
}

TEST(CloudService, RecordsAreMadeOnFirstUseAndReadAsZero) {
  CloudServiceContext ctx;
  // The look-up itself creates the record, and asking again with the same device, channel and kind
  // gives the same pointer rather than a second record.
  IPCChannelCloudInfo_s* a = ctx.FindChannelCloudInfo("DEV-1", 2, CLOUD_SERVICE_STORAGE);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->channel, 2);
  EXPECT_EQ(ctx.FindChannelCloudInfo("DEV-1", 2, CLOUD_SERVICE_STORAGE), a);
  // Another kind looks in the other list; kind 1 and kind 4 share it.
  EXPECT_NE(ctx.FindChannelCloudInfo("DEV-1", 2, CLOUD_SERVICE_PAID_SHARE), a);
  EXPECT_EQ(ctx.FindChannelCloudInfo("DEV-1", 2, CLOUD_SERVICE_PAID_SHARE),
            ctx.FindChannelCloudInfo("DEV-1", 2, CLOUD_SERVICE_VIP_PREVIEW));
  // A null device id makes no record and gives null.
  EXPECT_EQ(ctx.FindDeviceCloudInfo(nullptr, 0), nullptr);
  // A long id is cut to its field and found again by its cut form.
  std::string longId(100, 'd');
  IPCDeviceCloudInfo_s* d = ctx.FindDeviceCloudInfo(longId.c_str(), 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(strlen(d->deviceId), IPC_CLOUD_DEVICE_ID_BYTES - 1u);
  // Getters for a device never stored answer 0 instead of an error, so a caller cannot tell an
  // unknown device from one whose value is 0.
  EXPECT_EQ(ctx.GetDayEventListTime("NEW", 0), 0);
  EXPECT_EQ(ctx.GetChannelServiceTotal("NEW", 0, 0), 0);
}

TEST(CloudService, ServiceInfoPerKindAndTheAccountRecord) {
  CloudServiceContext ctx;
  QZWCloudServiceInfo_s info = Service("SVC-1", 0);
  info.availPackageNum = 3;
  // The four values after the info are the remaining time, the end time, the present flag and the
  // kind, as the reads below give them back.
  ASSERT_EQ(ctx.SetChannelServiceInfo("DEV-1", 0, &info, 1000, 2000, 1, CLOUD_SERVICE_STORAGE), 0);
  QZWCloudServiceInfo_s out{};
  int64_t remain = 0, end = 0;
  int32_t present = 0;
  // A channel below 0 reads channel 0.
  ASSERT_EQ(ctx.GetChannelServiceInfo(&out, &remain, &end, &present, "DEV-1", -1, CLOUD_SERVICE_STORAGE), 0);
  EXPECT_STREQ(out.serviceId, "SVC-1");
  // The stored info had isCurrent 0; the record comes back marked as the current service.
  EXPECT_EQ(out.isCurrent, 1);
  EXPECT_EQ(remain, 1000);
  EXPECT_EQ(end, 2000);
  EXPECT_EQ(present, 1);
  EXPECT_EQ(ctx.GetChannelAvailPackageNum("DEV-1", 0, CLOUD_SERVICE_STORAGE), 3);
  EXPECT_EQ(ctx.GetChannelRemainTime("DEV-1", 0, CLOUD_SERVICE_STORAGE), 1000);
  // No info: only the present flag changes.
  ASSERT_EQ(ctx.SetChannelServiceInfo("DEV-1", 0, nullptr, 5, 6, 0, CLOUD_SERVICE_STORAGE), 0);
  // The end time is still 2000 and not the 6 just passed: without an info the times are ignored
  // too.
  EXPECT_EQ(ctx.GetChannelServiceEndTime("DEV-1", 0, CLOUD_SERVICE_STORAGE), 2000);

  // Kind 4 is the account's record whatever the device; the remain and
  // end getters read a channel record of the other-kind devices instead.
  ASSERT_EQ(ctx.SetChannelServiceInfo("ANY", 7, &info, 77, 88, 1, CLOUD_SERVICE_VIP_PREVIEW), 0);
  // Outputs that are not wanted may be null. The remaining time was 1000 before, so 77 proves that
  // it was read from the account's record, although device and channel differ from those stored.
  ASSERT_EQ(ctx.GetChannelServiceInfo(nullptr, &remain, nullptr, nullptr, "OTHER", 1, CLOUD_SERVICE_VIP_PREVIEW), 0);
  EXPECT_EQ(remain, 77);
  EXPECT_EQ(ctx.GetChannelRemainTime("ANY", 7, CLOUD_SERVICE_VIP_PREVIEW), 0);

  struct Case {
    int32_t kind;
    int32_t value;
  } cases[] = {{CLOUD_SERVICE_STORAGE, 5}, {CLOUD_SERVICE_PAID_SHARE, 6}, {CLOUD_SERVICE_VIP_PREVIEW, 7}};
  for (const Case& c : cases) ASSERT_EQ(ctx.SetProbationState(c.value, c.kind), 0);
  // All three are written before any is read, so a kind that overwrote another's state would show.
  // Paid share and VIP preview share a device list but keep separate states.
  for (const Case& c : cases) EXPECT_EQ(ctx.GetProbationState(c.kind), c.value) << c.kind;
  // Kinds other than 4 keep it on channel -1 of the device with no id.
  EXPECT_EQ(ctx.FindChannelCloudInfo("", -1, CLOUD_SERVICE_PAID_SHARE)->probationState, 6);
  ASSERT_EQ(ctx.SetDeviceProbationState("DEV-9", 2, CLOUD_SERVICE_STORAGE), 0);
  EXPECT_EQ(ctx.GetDeviceProbationState("DEV-9", CLOUD_SERVICE_STORAGE), 2);
  // The state was set for storage only. Paid share looks in the other device list, where DEV-9 has
  // nothing, and reads 0.
  EXPECT_EQ(ctx.GetDeviceProbationState("DEV-9", CLOUD_SERVICE_PAID_SHARE), 0);
}

TEST(CloudService, ServiceListPagingCounts) {
  CloudServiceContext ctx;
  // Each step takes its records from the start of this page, so no step may ask for more than 20.
  std::vector<QZWCloudServiceInfo_s> page(20, Service("S", 0));
  struct Step {
    int32_t count;
    int32_t total;
    int32_t clear;
    int32_t loaded;
    int32_t storedTotal;
  } steps[] = {
      {20, 33, 0, 20, 33},
      {13, 33, 0, 33, 33},
      {0, -1, 1, 0, 33},  // clear empties; total -1 keeps the stored one
      {2, 40, 0, 2, 40},
  };
  // The steps build on one another: a call without clear adds its count to what is loaded, 20 + 13
  // = 33, and a total that is not -1 replaces the stored one.
  for (const Step& s : steps) {
    ASSERT_EQ(ctx.SetChannelServiceList("DEV", 1, s.total, page.data(), s.count, s.clear, CLOUD_SERVICE_STORAGE), 0);
    EXPECT_EQ(ctx.GetChannelServiceState("DEV", 1, CLOUD_SERVICE_STORAGE), s.loaded);
    EXPECT_EQ(ctx.GetChannelServiceTotal("DEV", 1, CLOUD_SERVICE_STORAGE), s.storedTotal);
  }
}

TEST(CloudService, ServiceListNamesKindsAndCurrentFlag) {
  // The product names come from the engine's message table, so one has to be selected before any
  // name can be looked up.
  ASSERT_EQ(SelectEngineMessageTable(0), 0);
  CloudServiceContext ctx;  // no owner: an unknown product is not asked for
  // The engine texts name products 57..80 as "name_id".
  const char* text = EngineMessageText(0, IPC_PRODUCT_TEXT_FIRST);
  ASSERT_NE(text, nullptr);
  // The expected name is the part before the first underscore. The text must contain one, or
  // strchr gives null and the subtraction is meaningless.
  std::string expected(text, strchr(text, '_') - text);
  // A and C have the same product on purpose: only the service id can tell which of them is the
  // current one. B's product has no text, so its name stays empty.
  QZWCloudServiceInfo_s infos[3] = {Service("A", 57), Service("B", 9999), Service("C", 57)};
  ASSERT_EQ(ctx.SetChannelServiceList("DEV", 0, 3, infos, 3, 1, CLOUD_SERVICE_PAID_SHARE), 0);
  // C becomes the current service after the list was stored, and the copy still shows it, so the
  // flag does not depend on what the list held when it was set.
  ASSERT_EQ(ctx.SetChannelServiceInfo("DEV", 0, &infos[2], 0, 0, 1, CLOUD_SERVICE_PAID_SHARE), 0);
  std::vector<QZWCloudServiceInfo_s> out;
  ASSERT_EQ(ctx.CopyChannelServiceList(&out, "DEV", 0, CLOUD_SERVICE_PAID_SHARE), 0);
  ASSERT_EQ(out.size(), 3u);
  struct Expect {
    const char* name;
    int32_t current;
  } expect[] = {{expected.c_str(), 0}, {"", 0}, {expected.c_str(), 1}};
  for (size_t i = 0; i < 3; i++) {
    EXPECT_STREQ(out[i].productName, expect[i].name) << i;
    EXPECT_EQ(out[i].isCurrent, expect[i].current) << i;
    EXPECT_EQ(out[i].serviceKind, CLOUD_SERVICE_PAID_SHARE) << i;
  }
  // An unknown product leaves the caller's name alone.
  char name[8] = "keep";
  CloudServiceContext::LookupProductName(name, sizeof(name), 12345);
  EXPECT_STREQ(name, "keep");
  // A missing output is refused with -1.
  EXPECT_EQ(ctx.CopyChannelServiceList(nullptr, "DEV", 0, 0), -1);
}

TEST(CloudService, EventListsPagesAndClearing) {
  CloudServiceContext ctx;
  QZWCloudStorageEvent_s page1[2] = {Event(10), Event(20)};
  QZWCloudStorageEvent_s page2[1] = {Event(30)};
  // The 21 is stored as the list's time next to the events. Every page brings a new one, so after
  // A's second page the list reads 31.
  ASSERT_EQ(ctx.SetEventListByTime("A", 0, page1, 2, 21, 0), 0);
  ASSERT_EQ(ctx.SetEventListByTime("B", 0, page1, 2, 21, 0), 0);
  // Without clear the page is added to A's earlier two events, giving three, even though B was
  // filled in between.
  ASSERT_EQ(ctx.SetEventListByTime("A", 0, page2, 1, 31, 0), 0);
  EXPECT_EQ(ctx.GetDayEventListTime("A", 0), 31);
  std::vector<QZWCloudStorageEvent_s> copy;
  ASSERT_EQ(ctx.CopyEventList(&copy, "A", 0), 0);
  EXPECT_EQ(copy.size(), 3u);
  copy.clear();
  // Both ends of the range count: of 10, 20 and 30 the range 20 to 30 gives two events.
  ASSERT_EQ(ctx.CopyEventListInRange(&copy, "A", 0, 20, 30), 0);
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy[0].timestamp, 20);
  // clear empties that list on every channel of every device.
  ASSERT_EQ(ctx.SetEventListByTime("A", 1, page2, 1, 0, 1), 0);
  EXPECT_EQ(ctx.GetDayEventList("A", 0)->Count(), 0);
  EXPECT_EQ(ctx.GetDayEventList("B", 0)->Count(), 0);
  EXPECT_EQ(ctx.GetDayEventList("A", 1)->Count(), 1);

  // This list is kept apart from the by-time list. In FindEventByTime below, the last argument
  // chooses between them: 1 takes this one, 0 the by-time list.
  ASSERT_EQ(ctx.SetCloudStorageEventList("A", 0, page1, 2, 99, 1), 0);
  EXPECT_EQ(ctx.GetCloudStorageEventCursor("A", 0), 99);
  QZWCloudStorageEvent_s found{};
  EXPECT_EQ(ctx.FindEventByTime(&found, "A", 0, 20, 1), 1);
  EXPECT_EQ(ctx.FindEventByTime(&found, "A", 0, 20, 0), -1);  // the by-time list of channel 0 is empty
  copy.clear();
  ASSERT_EQ(ctx.CopyCloudStorageEventList(&copy, "A", 0), 0);
  EXPECT_EQ(copy.size(), 2u);
}

TEST(CloudService, EventAtATime) {
  CloudServiceContext ctx;
  // The events cover 100 to 150, 200 to 250 and 300 to 310. The end does not belong to the event,
  // which is why 150 already leads to the second one and 310 to none.
  QZWCloudStorageEvent_s events[3] = {Event(100, 50), Event(200, 50), Event(300, 10)};
  ASSERT_EQ(ctx.SetEventListByTime("A", 0, events, 3, 0, 1), 0);
  struct Case {
    int64_t time;
    int32_t index;
    int64_t stamp;
  } cases[] = {
      {0, 0, 100},    // before the first event: the first event
      {120, 0, 100},  // inside it
      {150, 1, 200},  // right at its end, in the gap: the next one's start
      {199, 1, 200},
      {260, 2, 300},
      {310, -1, -1},  // after the last end: none, stamp -1
  };
  for (const Case& c : cases) {
    // The output starts with a stamp that no row expects, so a call that left it untouched would
    // fail, also in the row that finds nothing.
    QZWCloudStorageEvent_s out = Event(12345);
    EXPECT_EQ(ctx.FindEventAtTime("A", 0, c.time, &out, 0), c.index) << c.time;
    EXPECT_EQ(out.timestamp, c.stamp) << c.time;
  }
  QZWCloudStorageEvent_s out{};
  // List kind 2 is neither the by-time list (0) nor the visit history (1), so nothing is found.
  EXPECT_EQ(ctx.FindEventAtTime("A", 0, 0, &out, 2), -1);
  ASSERT_EQ(ctx.SetVisitHistoryList(events, 3, 1), 0);
  // The visit history belongs to no device, so the device id may be null. Time 205 lies inside the
  // second event, which has index 1.
  EXPECT_EQ(ctx.FindEventAtTime(nullptr, 0, 205, &out, 1), 1);
  EXPECT_EQ(ctx.GetVisitHistoryEvent(&out, 300), 2);
}

TEST(CloudService, NextEvent) {
  CloudServiceContext ctx;
  QZWCloudStorageEvent_s events[3] = {Event(10), Event(20), Event(30)};
  ASSERT_EQ(ctx.SetEventListByTime("A", 0, events, 3, 0, 1), 0);
  // The index is trusted only when the event there has the caller's stamp. At index 0 the list has
  // 10, so a caller holding 15 gets the first event later than 15, which is 20 at index 1.
  struct Case {
    int32_t index;
    int64_t callerStamp;
    int32_t next;
    int64_t stamp;
  } cases[] = {
      {-1, 999, 0, 10},  // below 0: the first
      {1, 20, 2, 30},    // the caller's own event: one on
      {0, 15, 1, 20},    // a different event: the first later one
      {2, 30, -1, 30},   // the last: none
      {0, 40, -1, 40},   // nothing later
  };
  for (const Case& c : cases) {
    // The event is input and output at once: its stamp is compared first, then replaced by the
    // next event. When there is none it keeps the caller's stamp.
    QZWCloudStorageEvent_s e = Event(c.callerStamp);
    EXPECT_EQ(ctx.NextEvent("A", 0, c.index, &e, 0, this), c.next) << c.index << " " << c.callerStamp;
    EXPECT_EQ(e.timestamp, c.stamp);
  }
  QZWCloudStorageEvent_s e = Event(0);
  // Index -1 would give the first event of a known list; with list kind 5 the result is -1.
  EXPECT_EQ(ctx.NextEvent("A", 0, -1, &e, 5, nullptr), -1);
}

TEST(CloudService, RemoveAndSort) {
  CloudServiceContext ctx;
  QZWCloudStorageEvent_s two[2] = {Event(5), Event(7)};
  ASSERT_EQ(ctx.SetEventListByTime("A", 0, two, 2, 0, 1), 0);
  ASSERT_EQ(ctx.SetCloudStorageEventList("A", 0, two, 2, 0, 1), 0);
  // The same stamp is given twice; the second finds nothing left to remove, and that is no error.
  int64_t gone[2] = {5, 5};
  ASSERT_EQ(ctx.RemoveCloudEvents("A", 0, gone, 2), 0);
  EXPECT_EQ(Stamps(*ctx.GetDayEventList("A", 0)), std::vector<int64_t>({7}));
  std::vector<QZWCloudStorageEvent_s> copy;
  // One call removed the event from both lists, the by-time list and the storage list.
  ctx.CopyCloudStorageEventList(&copy, "A", 0);
  ASSERT_EQ(copy.size(), 1u);

  struct Case {
    std::vector<int64_t> in;
    std::vector<int64_t> sorted;
  } cases[] = {
      {{30, 10, 20, 10}, {10, 10, 20, 30}},
      {{}, {}},
      {{1}, {1}},
  };
  for (const Case& c : cases) {
    QZArrayList<QZWCloudStorageEvent_s> list;
    for (int64_t s : c.in) list.AppendCopy(Event(s));
    // The bounds are both inclusive. For the empty list the last index is -1, and the sort must
    // accept that range and return 0.
    ASSERT_EQ(CloudServiceContext::SortEvents(&list, 0, list.Count() - 1), 0);
    EXPECT_EQ(Stamps(list), c.sorted);
  }
}

TEST(CloudService, CalendarPagesReplaceTheirMonth) {
  CloudServiceContext ctx;
  IPCCloudDate_s first[2] = {{"20260105"}, {"20260203"}};
  IPCCloudDate_s page[1] = {{"20260120"}};
  ASSERT_EQ(ctx.SetEventCalendarDates("A", 0, first, 2), 0);
  // The page holds only January, so January 5 goes and February 3 stays. The new date is added at
  // the end, which leaves February before January: the list is not sorted by date.
  ASSERT_EQ(ctx.SetEventCalendarDates("A", 0, page, 1), 0);
  std::vector<IPCCloudDate_s> out;
  ASSERT_EQ(ctx.CopyEventCalendarDates(&out, "A", 0), 0);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_STREQ(out[0].date, "20260203");
  EXPECT_STREQ(out[1].date, "20260120");
  EXPECT_EQ(ctx.HasEventOnDate("A", 0, "20260120"), 1);
  EXPECT_EQ(ctx.HasEventOnDate("A", 0, "20260105"), 0);
  EXPECT_EQ(ctx.HasEventOnDate("A", 0, nullptr), 0);

  // The second date is far longer than the eight digits of a normal one, and the call still
  // succeeds.
  ASSERT_EQ(ctx.SetVisitHistoryDates({"20260101", std::string(40, '9')}), 0);
  ASSERT_EQ(ctx.SetVisitHistoryDates({"20260301", "20260302"}), 0);  // always emptied first
  EXPECT_EQ(ctx.HasVisitHistoryOnDate("20260301"), 1);
  EXPECT_EQ(ctx.HasVisitHistoryOnDate("20260101"), 0);
  EXPECT_EQ(ctx.HasVisitHistoryOnDate(nullptr), 0);
}

TEST(CloudService, TransferListLeavesOutRunningDevices) {
  struct Case {
    int32_t online;
    int32_t bound;
    int32_t pause;
    bool listed;
  } cases[] = {
      {1, 1, 0, false}, {1, 1, 1, true}, {0, 1, 0, true}, {1, 0, 0, true}, {1, 2, 0, true},
  };
  for (const Case& c : cases) {
    // Each row starts with an empty context, so the count is 0 or 1 for that device alone.
    CloudServiceContext ctx;
    QZWCloudStorageDeviceForServiceTransfer_s d{};
    strcpy(d.deviceId, "DEV");
    d.isOnline = c.online;
    d.boundStatus = c.bound;
    d.isPause = c.pause;
    // A device is left out only when it is online, has bound status 1 and is not paused. Changing
    // any one of the three, also to bound status 2, gets it listed.
    ASSERT_EQ(ctx.SetDevicesForTransferList(&d, 1, 0), 0);
    EXPECT_EQ(ctx.GetDevicesForTransferList()->Count(), c.listed ? 1 : 0)
        << c.online << c.bound << c.pause;
  }
  CloudServiceContext ctx;
  QZWCloudStorageDeviceForServiceTransfer_s d{};
  ctx.SetDevicesForTransferList(&d, 1, 0);
  // The last argument set to 1 adds to the list. The same device is not recognised as a repeat, so
  // the count becomes 2.
  ctx.SetDevicesForTransferList(&d, 1, 1);
  EXPECT_EQ(ctx.GetDevicesForTransferList()->Count(), 2);
  // The total is a number of its own: it reads 9 while the list holds 2.
  ctx.SetDevicesForTransferTotal(9);
  EXPECT_EQ(ctx.GetDevicesForTransferTotal(), 9);
}

TEST(CloudService, DevicesWithEventRecords) {
  CloudServiceContext ctx;
  QZWCloudStorageDevsWithEventRecord_s r[2] = {};
  strcpy(r[0].deviceId, "A");
  strcpy(r[1].deviceId, "A");
  r[1].channelId = 1;
  ASSERT_EQ(ctx.SetDevsWithEventRecordList(r, 2, 0), 0);
  // Here 1 means append and 0 means replace, the reverse of the clear flag of the event and
  // service lists. Two records and one more make 3.
  ASSERT_EQ(ctx.SetDevsWithEventRecordList(r, 1, 1), 0);
  EXPECT_EQ(ctx.GetDevsWithEventRecordList()->Count(), 3);
  // Device and channel together select the record. Position 1 has channel 1 and gets the 12;
  // position 0 is the same device on channel 0 and stays at 0.
  ASSERT_EQ(ctx.SetDevEventRecordNum("A", 1, 12), 0);
  EXPECT_EQ(ctx.GetDevsWithEventRecordList()->Get(1)->eventRecordNum, 12);
  EXPECT_EQ(ctx.GetDevsWithEventRecordList()->Get(0)->eventRecordNum, 0);
  ASSERT_EQ(ctx.SetDevsWithEventRecordList(r, 1, 0), 0);
  EXPECT_EQ(ctx.GetDevsWithEventRecordList()->Count(), 1);
  ctx.SetDevsWithEventRecordState(3);
  EXPECT_EQ(ctx.GetDevsWithEventRecordState(), 3);
}

TEST(CloudService, ValidDevicesOfCompanyShare) {
  auto entry = [](const char* id, int32_t channel) {
    QZWCompanyShareDevice_s e{};
    strcpy(e.deviceId, id);
    e.channelId = channel;
    return e;
  };
  CloudServiceContext ctx;
  QZWCompanyShareDevice_s ab[2] = {entry("A", 0), entry("B", 0)};
  QZWCompanyShareDevice_s bc[2] = {entry("B", 0), entry("C", 0)};
  ASSERT_EQ(ctx.SetValidDevicesOfCompanyShare(ab, 2, 1), 0);
  // The second page is appended whole, so the positions are A 0, B 1, B 2, C 3. The look-up gives
  // B's later position, 2, while the count below is of different devices and therefore 3.
  ASSERT_EQ(ctx.SetValidDevicesOfCompanyShare(bc, 2, 0), 0);
  struct Case {
    const char* id;
    int32_t channel;
    int32_t position;
  } cases[] = {{"A", 0, 0}, {"B", 0, 2}, {"C", 0, 3}, {"A", 1, -1}, {nullptr, 0, -1}};
  for (const Case& c : cases) EXPECT_EQ(ctx.FindValidDeviceOfCompanyShare(c.id, c.channel), c.position);
  EXPECT_EQ(ctx.GetValidDeviceCount(), 3);
  // The whole channel is the key: 1 and 257 are two devices.
  QZWCompanyShareDevice_s x[3] = {entry("X", 1), entry("X", 2), entry("X", 257)};
  ASSERT_EQ(ctx.SetValidDevicesOfCompanyShare(x, 3, 1), 0);
  EXPECT_EQ(ctx.GetValidDeviceCount(), 3);
  EXPECT_EQ(ctx.FindValidDeviceOfCompanyShare("X", 1), 0);
  EXPECT_EQ(ctx.FindValidDeviceOfCompanyShare("X", 257), 2);
}

TEST(CloudService, CompanyShareServicesAndMall) {
  CloudServiceContext ctx;
  // Null until a service has been set for the first time, so callers have to check the pointer.
  EXPECT_EQ(ctx.GetCurCompanyShareService(), nullptr);
  QZWCompanyShareServiceInfo_s s{};
  s.deviceNum = 4;
  ASSERT_EQ(ctx.SetCurCompanyShareService(&s), 0);
  ASSERT_NE(ctx.GetCurCompanyShareService(), nullptr);
  EXPECT_EQ(ctx.GetCurCompanyShareService()->deviceNum, 4);
  // A null service is accepted but does not erase the current one.
  ASSERT_EQ(ctx.SetCurCompanyShareService(nullptr), 0);
  EXPECT_EQ(ctx.GetCurCompanyShareService()->deviceNum, 4);

  QZWCompanyShareServiceInfo_s list[2] = {s, s};
  ASSERT_EQ(ctx.SetCompanyShareServiceList(list, 2, 1), 0);
  ASSERT_EQ(ctx.SetCompanyShareServiceList(list, 1, 0), 0);
  // Null records add nothing, whatever the count says, and this is not an error: 2 + 1 + 0 gives
  // the 3 below.
  ASSERT_EQ(ctx.SetCompanyShareServiceList(nullptr, 5, 0), 0);
  EXPECT_EQ(ctx.GetCompanyShareServiceCount(), 3);
  std::vector<QZWCompanyShareServiceInfo_s> out;
  ASSERT_EQ(ctx.CopyCompanyShareServiceList(&out), 0);
  EXPECT_EQ(out.size(), 3u);
  EXPECT_EQ(ctx.CopyCompanyShareServiceList(nullptr), -1);
  ctx.SetNeedDisplayMall(1);
  EXPECT_EQ(ctx.GetNeedDisplayMall(), 1);
}

QZWVisitor_s VisitorOf(const char* id) {
  QZWVisitor_s v{};
  strcpy(v.visitorId, id);
  return v;
}

std::vector<std::string> VisitorIds(CloudServiceContext* ctx, int32_t type) {
  std::vector<QZWVisitor_s> out;
  // Reported without stopping, because a function that returns a value cannot use ASSERT_EQ.
  EXPECT_EQ(ctx->GetVisitorListForType(type, &out), 0);
  std::vector<std::string> ids;
  for (const QZWVisitor_s& v : out) ids.push_back(v.visitorId);
  return ids;
}

TEST(CloudService, VisitorListsOfTheTwoComparisonTypes) {
  CloudServiceContext ctx;
  const QZWVisitor_s page[2] = {VisitorOf("a"), VisitorOf("b")};
  ASSERT_EQ(ctx.SetVisitorListForType(1, page, 2, 1), 0);
  // Appended without a check for repeats, so visitor a is listed twice for type 1. Type 0 has a
  // list of its own, which this leaves alone.
  ASSERT_EQ(ctx.SetVisitorListForType(1, page, 1, 0), 0);
  ASSERT_EQ(ctx.SetVisitorListForType(0, &page[1], 1, 1), 0);
  EXPECT_EQ(VisitorIds(&ctx, 1), (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(VisitorIds(&ctx, 0), (std::vector<std::string>{"b"}));
  // Another type, a negative count or missing visitors change nothing.
  EXPECT_EQ(ctx.SetVisitorListForType(2, page, 2, 1), -1);
  EXPECT_EQ(ctx.SetVisitorListForType(-1, page, 2, 1), -1);
  // The refused calls also ask for clearing, yet three visitors remain afterwards: the arguments
  // are checked before anything is emptied.
  EXPECT_EQ(ctx.SetVisitorListForType(1, page, -1, 1), -1);
  EXPECT_EQ(ctx.SetVisitorListForType(1, nullptr, 2, 1), -1);
  EXPECT_EQ(VisitorIds(&ctx, 1).size(), 3u);
  std::vector<QZWVisitor_s> out;
  EXPECT_EQ(ctx.GetVisitorListForType(2, &out), -1);
  EXPECT_EQ(ctx.GetVisitorListForType(0, nullptr), -1);
  EXPECT_TRUE(out.empty());
  // Clearing with nothing to add empties the one list.
  ASSERT_EQ(ctx.SetVisitorListForType(1, nullptr, 0, 1), 0);
  EXPECT_TRUE(VisitorIds(&ctx, 1).empty());
  EXPECT_EQ(VisitorIds(&ctx, 0).size(), 1u);

  EXPECT_EQ(ctx.GetVisitAlarmConfig().comparisonType, 0);
  ASSERT_EQ(ctx.SetVisitAlarmComparisonType(1), 0);
  EXPECT_EQ(ctx.GetVisitAlarmConfig().comparisonType, 1);
  // Setting the comparison type leaves the enabled flag of the same configuration at 0.
  EXPECT_EQ(ctx.GetVisitAlarmConfig().enabled, 0);
}

}  // namespace
