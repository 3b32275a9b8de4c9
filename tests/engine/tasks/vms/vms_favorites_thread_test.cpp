// orvex-test-label: tsan
// The VMS favorites and view requests against the stand-in cloud's VMS
// server, sent on the family's request object with the account's session:
// each as the server's table asks it (path, body), and what is read back
// compared with the server's table (folders, devices, windows, results of
// an add, refusals).
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/vms/vms_records.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/tasks/vms/vms_task_kit.h"
#include "vms-libs/util/record_queue.h"

namespace {

using VmsFavorites = vmskit::VmsFamilySends;

// Each step sends through Sent and hands the id it returns to the matching reader, which picks the
// reply by it. The readers of folders and children are also given the organization, and those of
// children and devices the folder, as they were in the request.
TEST_F(VmsFavorites, FoldersAndTheirDevices) {
  QZWCOMMHLCLOUD* rest = ctx->GetVmsFamilyComm();
  int id = Sent([&](QZWCOMMHLCLOUD* o) { return o->GetRootFavorites("org-1", &q.q); });
  QZArrayList<QZWFavorites_s> roots;
  EXPECT_EQ(0, rest->OnGetRootFavorites(id, &roots, "org-1"));
  // Fatal, since the entries are dereferenced below and a shorter list would have none to give.
  ASSERT_EQ(3, roots.Count());
  EXPECT_EQ(101, roots.Get(0)->id);
  EXPECT_STREQ("Entrances", roots.Get(0)->name);
  EXPECT_EQ(1, roots.Get(0)->hasChildren);
  EXPECT_EQ(1, roots.Get(0)->hasDevice);
  EXPECT_EQ(127u, strlen(roots.Get(1)->name));
  // This id does not fit in 32 bits (the largest there is 4294967295), so it arrives whole only if
  // parser and record both keep 64 bits.
  EXPECT_EQ(9000000000103LL, roots.Get(2)->id);
  // The organization is part of the path, not of a header or the body. Index 0 is the first
  // request recorded for this command.
  EXPECT_EQ("/api/v1/app/vms/org-1/favorites/getRootFavorites", Of("getRootFavorites")[0].path);

  id = Sent([&](QZWCOMMHLCLOUD* o) { return o->GetChildrenFavorites("org-1", 101, &q.q); });
  QZArrayList<QZWFavorites_s> children;
  EXPECT_EQ(0, rest->OnGetChildrenFavorites(id, &children, "org-1", 101));
  ASSERT_EQ(2, children.Count());
  // The child names the folder that was asked for as its parent.
  EXPECT_EQ(101, children.Get(0)->parentId);
  EXPECT_STREQ("Back door", children.Get(1)->name);

  // Rows with values missing are kept, the read says so.
  id = Sent([&](QZWCOMMHLCLOUD* o) { return o->GetRootFavorites("org-edge", &q.q); });
  // The list still holds the three folders of org-1; clearing it makes the count of 2 below speak
  // for this reply alone.
  roots.Clear();
  EXPECT_NE(0, rest->OnGetRootFavorites(id, &roots, "org-edge"));
  ASSERT_EQ(2, roots.Count());
  EXPECT_EQ(127u, strlen(roots.Get(0)->name));

  id = Sent([&](QZWCOMMHLCLOUD* o) { return o->GetDeviceInFavoritesToJson("org-1", 101, &q.q); });
  QZArrayList<QZWFavoritesDevice_s> devices;
  EXPECT_EQ(0, rest->OnGetDeviceInFavoritesToJson(id, 101, &devices));
  // A lower bound is enough here because only the first two entries are looked at.
  ASSERT_GE(devices.Count(), 2u);
  EXPECT_EQ(301, devices.Get(0)->id);
  // The record carries the folder it was listed under, the same 101 that went into the request.
  EXPECT_EQ(101, devices.Get(0)->favoritesId);
  EXPECT_EQ(7, devices.Get(0)->siteId);
  EXPECT_STREQ("Channel 1", devices.Get(0)->channelName);
  EXPECT_STREQ("Head office", devices.Get(0)->siteName);
  EXPECT_EQ(1, devices.Get(0)->online);
  EXPECT_EQ(1, devices.Get(0)->parentOnline);
  EXPECT_EQ(1, devices.Get(0)->supportCloudStorage);
  EXPECT_EQ(127u, strlen(devices.Get(1)->deviceName));
}

// Successful adds come first, then a refused delete, then an add that never leaves the client.
TEST_F(VmsFavorites, AddingAndRemoving) {
  QZWCOMMHLCLOUD* rest = ctx->GetVmsFamilyComm();
  int id = Sent([&](QZWCOMMHLCLOUD* o) { return o->AddFavorites("org-1", "Gates", 0, {301, 302}, &q.q); });
  // This struct is used again for the refused delete below. There -30102 must replace the 0 left
  // by this add, so a reader that wrote nothing would be noticed.
  QZWVMSResult_s status{};
  EXPECT_EQ(0, rest->OnAddFavorites(id, &status, "org-1"));
  EXPECT_EQ(0, status.errorCode);
  // A root folder: no parent sent.
  kit::CloudRequest added = Of("addFavorites")[0];
  // Looking for the bare key in the whole body shows that it is absent, not sent as 0.
  EXPECT_EQ(std::string::npos, added.body.find("parentId"));
  EXPECT_EQ("Gates", added.BodyValue("name"));

  id = Sent([&](QZWCOMMHLCLOUD* o) { return o->AddFavoritesDevice("org-1", 7, 101, {301, 302, 303}, &q.q); });
  QZWFavoritesAddResult_s result{};
  std::vector<QZWFavoritesDeviceResult_s> each;
  // A partly failed add still reads as 0. The summary counts 3 devices and 1 failure, and the
  // third entry, with -30103, is the one that failed.
  EXPECT_EQ(0, rest->OnAddFavoritesDevice(id, 101, &result, &each));
  EXPECT_EQ(3, result.totalNum);
  EXPECT_EQ(1, result.failNum);
  // One entry for each of the three devices sent; the assertion must hold before indexes 1 and 2
  // are used.
  ASSERT_EQ(3u, each.size());
  // Device names in this result may be longer than the 127 characters checked in the folder and
  // device lists.
  EXPECT_EQ(131u, strlen(each[1].name));
  EXPECT_EQ(-30103, each[2].errorCode);

  // A refusal: the server's word is read back.
  QZWCOMMHLCLOUD* o = ctx->GetVmsFamilyComm();
  // This request does not go through Sent, so the account's session has to be put on the object by
  // hand before the call.
  ASSERT_EQ(IPC_OK, ctx->SyncVmsSession(o));
  id = o->DeleteFavorites("org-1", 999, &q.q);
  RecordQueueHeader m;
  // The request reports to q, and its message has to be there before the reply is read. The wait
  // ends after 20 seconds at the latest.
  ASSERT_TRUE(kit::Eventually([&] { return q.Take(&m); }, 20000));
  EXPECT_EQ(0, rest->OnDeleteFavorites(id, "org-1", 999, &status));
  EXPECT_EQ(-30102, status.errorCode);
  EXPECT_STREQ("no such favorites folder", status.message);
  // One id above the limit, all of them 1. The number of ids is what gets the call refused, with
  // -7 and no request id.
  std::vector<int64_t> tooMany(QZW_VMS_DEVICE_IDS_MAX + 1, 1);
  EXPECT_EQ(-7, rest->AddFavorites("org-1", "x", 0, tooMany, &q.q));
}

TEST_F(VmsFavorites, TheWindowsOfAView) {
  QZWCOMMHLCLOUD* rest = ctx->GetVmsFamilyComm();
  int id = Sent([&](QZWCOMMHLCLOUD* o) { return o->GetViewDetail("org-1", 501, &q.q); });
  QZArrayList<QZWViewDevice_s> windows;
  EXPECT_EQ(0, rest->OnGetViewDetail(id, &windows, "org-1", 501));
  ASSERT_GE(windows.Count(), 2u);
  EXPECT_EQ(7, windows.Get(0)->siteId);
  EXPECT_EQ(301, windows.Get(0)->deviceId);
  // Windows are numbered from 0, so 0 is a real position and not a missing value.
  EXPECT_EQ(0, windows.Get(0)->windowNumId);
  EXPECT_EQ(1, windows.Get(0)->hasAuth);
  // A window carries two identifiers of its device, the number 301 and this text; neither replaces
  // the other.
  EXPECT_STREQ("D301", windows.Get(0)->devId);
  EXPECT_EQ(127u, strlen(windows.Get(1)->deviceName));
  id = Sent([&](QZWCOMMHLCLOUD* o) { return o->DeleteView("org-1", 501, &q.q); });
  QZWVMSResult_s status{};
  EXPECT_EQ(0, rest->OnDeleteView(id, &status, "org-1", 501));
  // BodyValue gives values as text, so the numeric id is compared with a string.
  EXPECT_EQ("501", Of("deleteView")[0].BodyValue("id"));
}

// The same two windows are sent in a new view and in a changed one, which shows the screen count
// once left out and once sent.
TEST_F(VmsFavorites, AViewAndItsWindows) {
  QZWCOMMHLCLOUD* rest = ctx->GetVmsFamilyComm();
  // The values of a window are site, device, window number and device text, in the order in which
  // they appear in the body: {7, 301, 0, "D301"} becomes "siteId":7, "deviceId":301,
  // "windowNumId":0, "devId":"D301".
  std::vector<QZWCOMMHLCLOUD::VmsViewWindow> windows = {{7, 301, 0, "D301"}, {71, 311, 1, "D311"}};
  // A negative screen count is left out; the request still goes.
  int id = Sent([&](QZWCOMMHLCLOUD* o) { return o->AddView("org-1", "Gate wall", 0, windows, -1, &q.q); });
  QZWVMSResult_s status{};
  EXPECT_EQ(0, rest->OnAddView(id, &status, "org-1"));
  kit::CloudRequest added = Of("addView")[0];
  // Comparing the whole body fixes the order of the keys and shows what is absent. The type and
  // window number of 0 are sent as values, while the screen count of -1 has no key.
  EXPECT_EQ(R"({"name":"Gate wall","type":0,"deviceList":[{"siteId":7,"deviceId":301,"windowNumId":0,"devId":"D301"},)"
            R"({"siteId":71,"deviceId":311,"windowNumId":1,"devId":"D311"}]})",
            added.body);
  // The id is beyond 32 bits on purpose, and must reach the body with all its digits. The count of
  // 4 is not negative, so this time screenNum is sent.
  id = Sent([&](QZWCOMMHLCLOUD* o) { return o->ModifyView("org-1", 9000000000501LL, "Gate", windows, 4, &q.q); });
  EXPECT_EQ(0, rest->OnModifyView(id, &status, "org-1", 9000000000501LL));
  EXPECT_EQ("9000000000501", Of("modifyView")[0].BodyValue("id"));
  EXPECT_EQ("4", Of("modifyView")[0].BodyValue("screenNum"));
}

// One query object is changed step by step and sent three times, for a full page object, a partial
// one and none. What a step does not change is still set from the step before.
TEST_F(VmsFavorites, AlarmMessagesPageByPage) {
  QZWCOMMHLCLOUD* rest = ctx->GetVmsFamilyComm();
  QZWAlarmPageQuery_s query;
  query.size = 2;
  query.number = 1;
  query.sortNames = {"time"};
  query.sortDirections = {"DESC"};
  query.types = {4097, 4098};
  query.sourceIds = {301};
  // 0 is a filter value of its own and is sent as "readStatus":0.
  query.readStatus = 0;
  int id = Sent([&](QZWCOMMHLCLOUD* o) { return o->GetAlarmMessagePage("org-1", query, &q.q); });
  QZArrayList<QZWAlarm_s> alarms;
  QZArrayList<QZWPageInfo_s> pages;
  EXPECT_EQ(0, rest->OnGetAlarmMessagePage(id, &alarms, &pages, "org-1"));
  kit::CloudRequest asked = Of("alarm-messages-page")[0];
  // The whole text is compared, so the order sort, page, query and the order of the keys inside
  // them are part of what is checked.
  EXPECT_EQ(R"({"sort":[{"name":"time","sortDirection":"DESC"}],"page":{"size":2,"number":1},)"
            R"("query":{"types":[4097,4098],"sourceIds":[301],"readStatus":0}})",
            asked.body);
  ASSERT_EQ(2, alarms.Count());
  EXPECT_STREQ("Nothing else", alarms.Get(0)->sourceName);
  EXPECT_STREQ(QZW_VMS_NO_RESOURCE, alarms.Get(0)->resource);  // resources that are no list
  EXPECT_EQ(8003, alarms.Get(1)->id);
  ASSERT_EQ(1, pages.Count());
  // Pages count from 0. Five alarms at two a page make three pages, 0 to 2, so page 1 is neither
  // the first nor the last.
  EXPECT_EQ(0, pages.Get(0)->first);
  EXPECT_EQ(0, pages.Get(0)->last);
  EXPECT_EQ(1, pages.Get(0)->number);
  EXPECT_EQ(2, pages.Get(0)->numberOfElements);
  EXPECT_EQ(2, pages.Get(0)->size);
  EXPECT_EQ(5, pages.Get(0)->totalElements);
  EXPECT_EQ(3, pages.Get(0)->totalPages);

  // A page with some keys: the others take their defaults; no page at all:
  // no page record. No source ids: none sent.
  query.sourceIds.clear();
  query.number = 3;
  id = Sent([&](QZWCOMMHLCLOUD* o) { return o->GetAlarmMessagePage("org-1", query, &q.q); });
  // Index 1 is the second request of this command in this test; the first one, which had source
  // ids, stays at index 0.
  EXPECT_EQ(std::string::npos, Of("alarm-messages-page")[1].body.find("sourceIds"));
  // Only the page list is checked from here on, so it is cleared before each read and the alarm
  // list is not.
  pages.Clear();
  EXPECT_EQ(0, rest->OnGetAlarmMessagePage(id, &alarms, &pages, "org-1"));
  ASSERT_EQ(1, pages.Count());
  EXPECT_EQ(3, pages.Get(0)->number);
  // The defaults differ by key: a missing first becomes 0, while missing counts become -1 and so
  // cannot be taken for an empty page.
  EXPECT_EQ(0, pages.Get(0)->first);
  EXPECT_EQ(-1, pages.Get(0)->numberOfElements);
  EXPECT_EQ(-1, pages.Get(0)->totalPages);
  query.number = 9;
  id = Sent([&](QZWCOMMHLCLOUD* o) { return o->GetAlarmMessagePage("org-1", query, &q.q); });
  pages.Clear();
  EXPECT_EQ(0, rest->OnGetAlarmMessagePage(id, &alarms, &pages, "org-1"));
  // A reply without a page object is still a successful read, so a caller has to check the list
  // before taking its first entry.
  EXPECT_TRUE(pages.IsEmpty());
  // Fewer directions than names would read past the list: refused.
  query.sortNames = {"time", "id"};
  // The directions still hold the single "DESC" from above, so the second name, "id", has no
  // partner.
  EXPECT_EQ(-7, rest->GetAlarmMessagePage("org-1", query, &q.q));
}

TEST_F(VmsFavorites, ViewsPageByPage) {
  QZWCOMMHLCLOUD* rest = ctx->GetVmsFamilyComm();
  // The direction comes before the name it sorts by. The numbers after them are type 0, page size
  // 2 and page number 1, as the body checks below show.
  int id = Sent([&](QZWCOMMHLCLOUD* o) { return o->GetViewPage("org-1", "DESC", "name", 0, 2, 1, &q.q); });
  QZArrayList<QZWView_s> views;
  QZWViewPageInfo_s page{};
  EXPECT_EQ(0, rest->OnGetViewPage(id, &views, &page, "org-1"));
  // Three views at two a page make two pages; page 1, counted from 0, is the second and holds the
  // one view left over.
  EXPECT_EQ(1, page.number);
  EXPECT_EQ(1, page.numberOfElements);
  EXPECT_EQ(2, page.size);
  EXPECT_EQ(3, page.totalElements);
  EXPECT_EQ(2, page.totalPages);
  ASSERT_EQ(1, views.Count());
  EXPECT_EQ(503, views.Get(0)->id);
  EXPECT_STREQ("Parking", views.Get(0)->name);
  EXPECT_EQ(9, views.Get(0)->screenNum);
  kit::CloudRequest asked = Of("getViewPage")[0];
  // A dotted name reaches into nested objects of the body: this is the number inside page.
  EXPECT_EQ("1", asked.BodyValue("page.number"));
  EXPECT_EQ("2", asked.BodyValue("page.size"));
  EXPECT_EQ("0", asked.BodyValue("query.type"));
  // The sort is an array, so its text is searched for directly; the body is printed if it is not
  // found.
  EXPECT_NE(std::string::npos, asked.body.find(R"("sort":[{"name":"name","sortDirection":"DESC"}])")) << asked.body;
  // Size 0 and number -1 send neither page value.
  id = Sent([&](QZWCOMMHLCLOUD* o) { return o->GetViewPage("org-1", "", "", -1, 0, -1, &q.q); });
  // The search covers the whole body, so neither key may appear in any part of it.
  EXPECT_EQ(std::string::npos, Of("getViewPage")[1].body.find("size")) << Of("getViewPage")[1].body;
  EXPECT_EQ(std::string::npos, Of("getViewPage")[1].body.find("number"));
}

}  // namespace

namespace {

using VmsEvidences = VmsFavorites;

// Goes from one evidence to a page of them, then to a page of files and to the tags, mostly to see
// how missing values are told apart from real ones.
TEST_F(VmsEvidences, RecordsPagesAndTags) {
  QZWCOMMHLCLOUD* rest = ctx->GetVmsFamilyComm();
  int id = Sent([&](QZWCOMMHLCLOUD* o) { return o->GetEvidenceDetail("org-1", 5001, &q.q); });
  QZWEvidenceRecord record{};
  EXPECT_EQ(0, rest->OnGetEvidenceDetail(id, &record, "org-1"));
  EXPECT_EQ(5001, record.id);
  EXPECT_STREQ("Broken window", record.name);
  EXPECT_EQ(1, record.typeTagId);
  EXPECT_STREQ("Vandalism", record.typeTagName);
  EXPECT_EQ(11, record.resultTagId);
  EXPECT_STREQ("Reported", record.resultTagName);
  EXPECT_EQ(301, record.deviceId);
  EXPECT_EQ(1765000600000LL, record.updateTime);
  // The tags of an evidence are a single text with commas, not a list.
  EXPECT_STREQ("night,lobby", record.tags);
  ASSERT_EQ(2, record.fileList.Count());
  EXPECT_EQ(10485760, record.fileList.Get(0)->fileSize);
  EXPECT_STREQ("evidence/5001/photo.jpg", record.fileList.Get(1)->fileKey);
  // Texts at their field sizes arrive whole.
  id = Sent([&](QZWCOMMHLCLOUD* o) { return o->GetEvidenceDetail("org-1", 5002, &q.q); });
  QZWEvidenceRecord full{};
  EXPECT_EQ(0, rest->OnGetEvidenceDetail(id, &full, "org-1"));
  EXPECT_EQ(64u, strlen(full.name));
  EXPECT_EQ(32u, strlen(full.typeTagName));
  // The device link needs 64 bits as well, not only the ids of the records themselves.
  EXPECT_EQ(9000000000311LL, full.deviceId);

  // Only the fields set below reach the body. Those left alone, such as the tag filters, have no
  // key in the text compared after the send.
  QZWEvidencePageQuery_s query;
  query.number = 1;
  query.size = 2;
  query.deviceId = 301;
  query.sortNames = {"eventTime"};
  query.sortDirections = {"ASC"};
  id = Sent([&](QZWCOMMHLCLOUD* o) { return o->GetEvidencePage("org-1", query, &q.q); });
  EXPECT_EQ(R"({"sort":[{"name":"eventTime","sortDirection":"ASC"}],"page":{"size":2,"number":1},)"
            R"("query":{"queryDeviceId":301}})",
            Of("getEvidencePage")[0].body);
  QZArrayList<QZWEvidenceRecord> records;
  QZWPageInfo_s page{};
  EXPECT_EQ(0, rest->OnGetEvidencePage(id, &records, &page, "org-1"));
  // Three evidences at two a page put one on page 1, which makes it the last page but not the
  // first.
  EXPECT_EQ(1, page.last);
  EXPECT_EQ(0, page.first);
  EXPECT_EQ(3, page.totalElements);
  ASSERT_EQ(1, records.Count());
  EXPECT_STREQ("Only a name", records.Get(0)->name);
  // The row holds nothing but a name. It is kept in the list, and its id and time are -1.
  EXPECT_EQ(-1, records.Get(0)->id);
  EXPECT_EQ(-1, records.Get(0)->eventTime);

  // A file page without its page object: all seven values -1.
  id = Sent([&](QZWCOMMHLCLOUD* o) { return o->GetEvidenceFilePage("org-1", 9, 10, &q.q); });
  QZArrayList<QZWEvidenceSimpleRecord> files;
  EXPECT_EQ(0, rest->OnGetEvidenceFilePage(id, &files, &page, "org-1"));
  // The struct still holds the values of the evidence page read above, where first was 0, so -1
  // here shows that the reader resets it when the reply has no page.
  EXPECT_EQ(-1, page.first);
  EXPECT_EQ(-1, page.totalPages);
  ASSERT_EQ(1, files.Count());
  EXPECT_EQ(-1, files.Get(0)->id);

  QZArrayList<QZWEvidenceTag_s> types, results;
  id = Sent([&](QZWCOMMHLCLOUD* o) { return o->GetPredefinedTag("org-edge", &q.q); });
  // A tag of type "type" (lower case) is kept in neither list: -1.
  EXPECT_EQ(-1, rest->OnGetPredefinedTag(id, &types, &results));
  // The tags that could be sorted are delivered even though the read returned -1, so that value
  // does not mean the lists are empty.
  ASSERT_EQ(1, types.Count());
  ASSERT_EQ(1, results.Count());
  EXPECT_STREQ("Vandalism", types.Get(0)->name);
  EXPECT_STREQ("Reported", results.Get(0)->name);
  // One sort name without a direction is refused with -7, the same rule as for the alarm query.
  EXPECT_EQ(-7, rest->GetEvidencePage("org-1", QZWEvidencePageQuery_s{0, 0, 0, 0, 0, "", {"a"}, {}, 0, 1}, &q.q));
}

// Each evidence of a page owns its files, in the reply's order; the lists
// delete records and files together (the sanitizer tree sees a leak).
TEST_F(VmsEvidences, PageRecordsOwnTheirFilesInOrder) {
  QZWCOMMHLCLOUD* rest = ctx->GetVmsFamilyComm();
  QZWEvidencePageQuery_s query;
  query.number = 0;
  query.size = 2;
  int id = Sent([&](QZWCOMMHLCLOUD* o) { return o->GetEvidencePage("org-1", query, &q.q); });
  QZWPageInfo_s page{};
  // The list is on the heap so that it can be destroyed at a chosen point, with all its records
  // and their files.
  auto records = std::make_unique<QZArrayList<QZWEvidenceRecord>>();
  EXPECT_EQ(0, rest->OnGetEvidencePage(id, records.get(), &page, "org-1"));
  ASSERT_EQ(2, records->Count());
  // The second file size is 4294967296, which is 2 to the power of 32: kept in 32 bits it would
  // turn into 0.
  const struct {
    int64_t id;
    int32_t files;
    int64_t firstFileId;
    int64_t firstFileSize;
  } evidences[] = {{5001, 2, 6001, 10485760}, {5002, 1, 6003, 4294967296LL}};
  for (int32_t i = 0; i < 2; ++i) {
    const QZWEvidenceRecord* r = records->Get(i);
    EXPECT_EQ(evidences[i].id, r->id);
    // The number of files differs between the two evidences, so a file put under the wrong one
    // shows here before the first file is read.
    ASSERT_EQ(evidences[i].files, r->fileList.Count());
    EXPECT_EQ(evidences[i].firstFileId, r->fileList.Get(0)->fileId);
    EXPECT_EQ(evidences[i].firstFileSize, r->fileList.Get(0)->fileSize);
  }
  EXPECT_STREQ("photo.jpg", records->Get(0)->fileList.Get(1)->fileName);
  // Frees the records and their files before the next request, so the list read below shares
  // nothing with them.
  records.reset();

  id = Sent([&](QZWCOMMHLCLOUD* o) { return o->GetEvidenceFilePage("org-1", 0, 10, &q.q); });
  auto files = std::make_unique<QZArrayList<QZWEvidenceSimpleRecord>>();
  EXPECT_EQ(0, rest->OnGetEvidenceFilePage(id, files.get(), &page, "org-1"));
  ASSERT_EQ(2, files->Count());
  EXPECT_EQ(5001, files->Get(0)->id);
  EXPECT_STREQ("Broken window", files->Get(0)->name);
  // The simple records own their files in the same way, and this list is freed when the test ends.
  ASSERT_EQ(2, files->Get(0)->fileList.Count());
  EXPECT_EQ(6001, files->Get(0)->fileList.Get(0)->fileId);
  EXPECT_STREQ("evidence/5001/photo.jpg", files->Get(0)->fileList.Get(1)->fileKey);
  EXPECT_EQ(5002, files->Get(1)->id);
  // An evidence without files has an empty list that can be asked for its count. The same evidence
  // had one file in the evidence page above; each list reflects its own reply.
  EXPECT_EQ(0, files->Get(1)->fileList.Count());
}

}  // namespace
