// orvex-test-label: tsan
// The device lists of a VMS organisation's regions and sites against the
// stand-in VMS server, sent on the family's request object with the
// account's session: each request as the server recorded it (path, body),
// and what the region and played-device readers give back compared with
// the server's table (plain values, texts at and over their sizes, keys
// missing, a result that is no list).
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/vms/vms_device_list_records.h"
#include "engine/requests/vms/vms_region_device.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/tasks/vms/vms_task_kit.h"

namespace vms_device_lists_test {

using VmsDeviceLists = vmskit::VmsFamilySends;

// A text of the server's table: name, "-", its length and x up to it.
std::string Padded(const std::string& name, size_t length) {
  // The prefix names the field and the length, so a text that lands in the wrong field or is cut
  // short fails the comparison.
  std::string t = name + "-" + std::to_string(length) + "-";
  // Pads up to the length or cuts down to it, so the result has exactly that many characters.
  // Padded("username", 127) starts with the 13 characters "username-127-" and gets 114 x after
  // them.
  t.resize(length, 'x');
  return t;
}

// Passwords are compared without printing them.
bool SameSecret(const char* got, const char* want) { return strcmp(got, want) == 0; }

// The records read, as values to compare.
std::vector<QZWRegionDevice_s> RegionOf(QZWCOMMHLCLOUD* o, int id, int* count) {
  // The list lives only for this call, so the records are copied out by value before it goes.
  QZArrayList<QZWRegionDevice_s> list;
  // EXPECT rather than ASSERT, because gtest's fatal checks need a function returning void. After
  // a failed read the caller still gets whatever the list holds. The count comes from the reader
  // itself, apart from the list's own Count().
  EXPECT_EQ(0, o->OnGetDeviceInRegion(id, &list, count));
  std::vector<QZWRegionDevice_s> values;
  for (int32_t i = 0; i < list.Count(); ++i) values.push_back(*list.Get(i));
  return values;
}

// Works as RegionOf does, but this reader takes the organisation as well and reports no separate
// count.
std::vector<QZWPlayingDeviceBasicInfo_s> PlayingOf(QZWCOMMHLCLOUD* o, int id, const char* org) {
  QZArrayList<QZWPlayingDeviceBasicInfo_s> list;
  EXPECT_EQ(0, o->OnGetBasicInfos(id, &list, org));
  std::vector<QZWPlayingDeviceBasicInfo_s> values;
  for (int32_t i = 0; i < list.Count(); ++i) values.push_back(*list.Get(i));
  return values;
}

// Each row ties one send to the request expected at the server and to a check that reads the reply
// back by the request's id.
TEST_F(VmsDeviceLists, EachListAsTheServerAsksItAndReadBack) {
  // Static, so the row lambdas can use it while capturing only this. The second id does not fit in
  // 32 bits, which shows a narrowed id both in the sent body and in the records read back.
  static const int64_t kPlayed[] = {301, 9000000000402LL};
  const vmskit::VmsSentRow cases[] = {
      {"the devices of a region",
       [this](QZWCOMMHLCLOUD* o) { return o->GetDeviceInRegion("org-1", 1, 11, &q.q); }, "deviceInRegion",
       "/api/v1/app/vms/org-1/devices/deviceInRegion", R"({"regionId":11,"projectId":1})",
       [](QZWCOMMHLCLOUD* o, int id) {
         // Starts at -1, a value no count can have, so a reader that leaves it untouched is
         // noticed.
         int count = -1;
         std::vector<QZWRegionDevice_s> l = RegionOf(o, id, &count);
         EXPECT_EQ(4, count);
         // Fatal, since the lines below index up to l[3]. It ends only this row's check, not the
         // whole test.
         ASSERT_EQ(4u, l.size());
         EXPECT_EQ(301, l[0].id);
         EXPECT_STREQ("D301", l[0].devId);
         EXPECT_EQ(1, l[0].channel);
         EXPECT_STREQ("Entrance", l[0].deviceName);
         EXPECT_STREQ("C100", l[0].deviceModel);
         EXPECT_STREQ("IPC", l[0].deviceType);
         EXPECT_STREQ("V1.2.3", l[0].firmwareVersion);
         EXPECT_STREQ("H1.0", l[0].hardwareVersion);
         EXPECT_STREQ("0A:0B:0C:0D:0E:01", l[0].macAddress);
         EXPECT_STREQ("ONLINE", l[0].onlineStatus);
         EXPECT_STREQ("admin", l[0].username);
         EXPECT_TRUE(SameSecret(l[0].password, "Device-pass-1"));
         EXPECT_EQ(0, l[0].parentId);
         // Texts at their sizes, a 64-bit id, a recorder channel.
         EXPECT_EQ(9000000000402LL, l[1].id);
         // Padded gives a std::string, so EXPECT_EQ compares the characters and not the addresses.
         // One character lost at the end of the field would fail here.
         EXPECT_EQ(Padded("deviceName", 127), l[1].deviceName);
         EXPECT_EQ(Padded("deviceModel", 399), l[1].deviceModel);
         EXPECT_EQ(Padded("macAddress", 447), l[1].macAddress);
         EXPECT_EQ(Padded("username", 127), l[1].username);
         EXPECT_STREQ("OFFLINE", l[1].onlineStatus);
         EXPECT_EQ(401, l[1].parentId);
         // No username and no password: both empty, the record still read.
         EXPECT_EQ(303, l[2].id);
         EXPECT_STREQ("", l[2].username);
         EXPECT_STREQ("", l[2].password);
         // No devId: the username is emptied although the reply has one.
         EXPECT_EQ(304, l[3].id);
         EXPECT_STREQ("", l[3].devId);
         EXPECT_STREQ("", l[3].username);
       }},
      {"a region without devices",
       [this](QZWCOMMHLCLOUD* o) { return o->GetDeviceInRegion("org-1", 1, 12, &q.q); }, "deviceInRegion",
       "/api/v1/app/vms/org-1/devices/deviceInRegion", R"({"regionId":12,"projectId":1})",
       [](QZWCOMMHLCLOUD* o, int id) {
         int count = -1;
         // RegionOf has to run first: it fills count, and the 0 expected next differs from the
         // starting -1 only if the reader wrote it.
         EXPECT_TRUE(RegionOf(o, id, &count).empty());
         EXPECT_EQ(0, count);
       }},
      {"the played devices' basic information",
       [this](QZWCOMMHLCLOUD* o) { return o->GetBasicInfos("org-1", kPlayed, 2, &q.q); }, "getBasicInfos",
       "/api/v1/app/vms/org-1/devices/getBasicInfos", R"({"deviceIds":[301,9000000000402]})",
       [](QZWCOMMHLCLOUD* o, int id) {
         std::vector<QZWPlayingDeviceBasicInfo_s> l = PlayingOf(o, id, "org-1");
         // Two ids were asked for and five records come back: the reader hands over what the reply
         // lists and does not filter it by the ids sent.
         ASSERT_EQ(5u, l.size());
         EXPECT_EQ(301, l[0].deviceId);
         EXPECT_EQ(0, l[0].isDeleted);
         EXPECT_STREQ("PREVIEW,PLAYBACK", l[0].permission);
         // A deleted device takes no permission.
         EXPECT_EQ(9000000000402LL, l[1].deviceId);
         EXPECT_EQ(1, l[1].isDeleted);
         EXPECT_STREQ("", l[1].permission);
         EXPECT_EQ(403, l[2].deviceId);
         EXPECT_STREQ("", l[2].permission);
         // A record with the id -1 is still kept in its place in the list, and its permission is
         // read in full.
         EXPECT_EQ(-1, l[3].deviceId);
         EXPECT_EQ(Padded("permission", 127), l[3].permission);
         EXPECT_EQ(404, l[4].deviceId);
         EXPECT_EQ(0, l[4].isDeleted);
       }},
      {"a permission over its size",
       [this](QZWCOMMHLCLOUD* o) { return o->GetBasicInfos("org-over", kPlayed, 1, &q.q); }, "getBasicInfos",
       "/api/v1/app/vms/org-over/devices/getBasicInfos", R"({"deviceIds":[301]})",
       [](QZWCOMMHLCLOUD* o, int id) {
         std::vector<QZWPlayingDeviceBasicInfo_s> l = PlayingOf(o, id, "org-over");
         ASSERT_EQ(1u, l.size());
         // The text is cut to 127 characters and the record is kept, not dropped. strlen stopping
         // at 127 also shows that the cut text is terminated.
         EXPECT_EQ(127u, strlen(l[0].permission));
       }},
      {"a result that is no list",
       [this](QZWCOMMHLCLOUD* o) { return o->GetBasicInfos("org-edge", nullptr, 0, &q.q); }, "getBasicInfos",
       "/api/v1/app/vms/org-edge/devices/getBasicInfos", nullptr,
       [](QZWCOMMHLCLOUD* o, int id) { EXPECT_TRUE(PlayingOf(o, id, "org-edge").empty()); }},
      {"one device by its id",
       [this](QZWCOMMHLCLOUD* o) { return o->GetDeviceByDeviceId("org-1", 9000000000402LL, &q.q); },
       "getDeviceDetails", "/api/v1/app/vms/org-1/devices/getDeviceDetails", R"({"deviceId":9000000000402})",
       [](QZWCOMMHLCLOUD*, int) {}},
      {"page 3 of a site",
       [this](QZWCOMMHLCLOUD* o) { return o->GetDevicePage("org-1", 7, 3, &q.q); }, "getIpcPage",
       "/api/v1/app/vms/org-1/devices/getIpcPage",
       R"({"query":{"siteId":7},"page":{"size":10,"number":3},"sort":[{"name":"onlineStatus","sortDirection":"DESC"},)"
       R"({"name":"parentId","sortDirection":"DESC"},{"name":"channel","sortDirection":"ASC"}]})",
       [](QZWCOMMHLCLOUD*, int) {}},
  };
  // The count is taken from the array, so a new row is run without further change. The last two
  // rows have empty readers: for them only the sending is tested.
  RunRows(cases, sizeof(cases) / sizeof(cases[0]));
}

// Calls the request object directly and expects -7 at once from each call, with one argument wrong
// at a time.
TEST_F(VmsDeviceLists, RefusedBeforeAnythingIsQueued) {
  QZWCOMMHLCLOUD* rest = ctx->GetVmsFamilyComm();
  // One id more than the limit, each of them a plain 1, so that only the number of ids can be the
  // reason for the refusal.
  std::vector<int64_t> many(QZW_VMS_BASIC_INFO_IDS_MAX + 1, 1);
  EXPECT_EQ(-7, rest->GetBasicInfos("org-1", many.data(), (int)many.size(), &q.q));
  // A null array is refused here because the count says 2; with a count of 0 the table above sends
  // it.
  EXPECT_EQ(-7, rest->GetBasicInfos("org-1", nullptr, 2, &q.q));
  EXPECT_EQ(-7, rest->GetDevicePage("org-1", 7, -1, &q.q));
  EXPECT_EQ(-7, rest->GetDeviceInRegion("", 1, 11, &q.q));
  EXPECT_EQ(-7, rest->GetDeviceByDeviceId(nullptr, 301, &q.q));
  // The server's record of requests is empty for these two, so the refused calls never reached it.
  EXPECT_TRUE(Of("getBasicInfos").empty());
  EXPECT_TRUE(Of("getIpcPage").empty());
}

}  // namespace vms_device_lists_test
