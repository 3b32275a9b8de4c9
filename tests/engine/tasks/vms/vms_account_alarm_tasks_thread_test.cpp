// orvex-test-label: tsan
// The VMS account and alarm tasks end to end against the stand-in cloud's
// VMS server: each request function posts one task with one result, and
// its context then holds what the server's tables say; refusals, lapsed
// sessions and unreadable replies leave the Part's defaults, never an
// earlier answer.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/context/alarm_list_contexts.h"
#include "engine/context/enterprise_list_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "tests/engine/tasks/vms/vms_task_kit.h"

namespace {

using vmskit::VmsTasks;

using VmsAccountAlarmTasks = VmsTasks;

TEST_F(VmsAccountAlarmTasks, TheUsersOrganisations) {
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->VMSReqGetEnterpriseInfoList(id); });
  ASSERT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  ASSERT_EQ(1u, Of("getUserVmsList").size());
  EXPECT_EQ("/api/v1/app/vms/getUserVmsList", Of("getUserVmsList")[0].path);
  std::vector<IPCAppEnterprise_s> list;
  ASSERT_EQ(5, ctx->GetEnterpriseListContext()->CopyEnterpriseList(&list));
  EXPECT_STREQ("org-1", list[0].vmsId);
  EXPECT_EQ(0, list[0].local);
  EXPECT_EQ(1, list[0].dstEnable);
  EXPECT_EQ(3600, list[0].dstOffset);
  EXPECT_EQ(10, list[0].dstEndMonth);
  EXPECT_EQ(30, list[0].dstEndMinute);
  EXPECT_EQ(1, list[1].local);
  EXPECT_EQ(127u, strlen(list[1].vmsName));
  EXPECT_EQ(1, list[2].local);  // "CLOUD" is not "cloud"
  EXPECT_STREQ("", list[3].vmsId);  // a number id is no id
  EXPECT_EQ(127u, strlen(list[4].vmsName));  // 128 characters cut to the field
  char first[128] = {};
  EXPECT_TRUE(ctx->GetEnterpriseListContext()->CopyCurrentEnterpriseId(first, sizeof(first)));
  EXPECT_STREQ("org-1", first);
}

TEST_F(VmsAccountAlarmTasks, TheCurrentUsersRole) {
  struct Case {
    const char* vmsId;
    int32_t result;
    const char* role;
    int32_t code;
    const char* message;
  } cases[] = {
      {"org-1", IPC_OK, "Administrator", 0, "success"},
      {"org-edge", IPC_OK, "", 0, "success"},
      // A refusal: the request's own result, and the service's default
      // outcome in place of the earlier answer.
      {"org-refused", IPC_ERR_SERVER, "", -1, IPC_VMS_REQUEST_ERROR_TEXT},
      {"org-2", IPC_OK, nullptr, 0, "success"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vmsId);
    QZMESSAGE m = Run([&](uint32_t* id) { return ctx->VMSReqGetCurrentUserInfo(id, c.vmsId); });
    EXPECT_EQ(c.result, m.iParam0) << TextOf(m);
    std::string role = ctx->GetEnterpriseListContext()->CopyUserRole();
    if (c.role != nullptr) {
      EXPECT_EQ(c.role, role);
    } else {
      EXPECT_EQ(127u, role.size());
    }
    IPCVmsRequestError error = ctx->GetEnterpriseListContext()->CopyRequestError();
    EXPECT_EQ(c.code, error.code);
    EXPECT_EQ(c.message, error.message);
  }
}

TEST_F(VmsAccountAlarmTasks, ATemporaryKeyAndTheMakerInformation) {
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->VMSReqGetTempkey(id); });
  ASSERT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  std::string key = ctx->GetEnterpriseListContext()->CopyTempKey();
  EXPECT_FALSE(key.empty());
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "tempkey", "fault": "session_expired"}]})"));
  m = Run([&](uint32_t* id) { return ctx->VMSReqGetTempkey(id); });
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0);
  EXPECT_EQ("", ctx->GetEnterpriseListContext()->CopyTempKey());
  ASSERT_TRUE(cloud.ClearFaults());
  ASSERT_EQ(Login(loginkit::kUser, loginkit::kPassword, 0).iParam0, 0);
  // The maker information ends with its answer and one result.
  m = Run([&](uint32_t* id) { return ctx->VMSReqGetKorvatInfo(id); });
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  ASSERT_EQ(1u, Of("info").size());
  EXPECT_EQ("GET", Of("info")[0].method);
  EXPECT_EQ("/api/v1/vms/korvatIds/info", Of("info")[0].path);
}

TEST_F(VmsAccountAlarmTasks, RealtimeAlarmsAsTheServerListsThem) {
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->VMSReqGetRealtimeAlarmList(id, "org-1", 1764990000000, 0); });
  ASSERT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  ASSERT_EQ(1u, Of("alarm-messages-list").size());
  EXPECT_EQ("1764990000000", Of("alarm-messages-list")[0].BodyValue("startTime"));
  EXPECT_EQ(std::string::npos, Of("alarm-messages-list")[0].body.find("endTime"));
  std::vector<IPCAppAlarm_s> alarms;
  ASSERT_EQ(4, ctx->GetAlarmListContext()->CopyRealtimeAlarms(&alarms));
  // An id in decimal digits beyond a double's precision stays exact.
  EXPECT_EQ(9007199254740993LL, alarms[0].id);
  EXPECT_EQ(7, alarms[0].siteId);
  EXPECT_EQ(1765000000000LL, alarms[0].time);
  EXPECT_EQ(301, alarms[0].sourceId);
  EXPECT_EQ(4097, alarms[0].typeCode);
  EXPECT_EQ(1, alarms[0].sourceType);
  EXPECT_EQ(1, alarms[0].channelNum);
  EXPECT_STREQ("alarm/301/1765000000000.jpg", alarms[0].fileKey);
  EXPECT_EQ(0, alarms[0].storageKind);
  EXPECT_STREQ("Entrance", alarms[0].sourceName);
  EXPECT_STREQ("Motion detection", alarms[0].type);
  EXPECT_EQ(1, alarms[0].readMark);
  EXPECT_STREQ("Head office/Floor 1", alarms[0].sitePath);
  EXPECT_STREQ("res-301-1", alarms[0].resource);
  EXPECT_EQ(1764999990000LL, alarms[0].startTime);
  EXPECT_EQ(15000, alarms[0].duration);
  // Only a storage id: that key, kind 1; no start time: time - 5; no
  // duration: 20000; a first resource that is null: the no-resource text.
  EXPECT_STREQ("storage-uuid-8001", alarms[1].fileKey);
  EXPECT_EQ(1, alarms[1].storageKind);
  EXPECT_EQ(995, alarms[1].startTime);
  EXPECT_EQ(20000, alarms[1].duration);
  EXPECT_STREQ(QZW_VMS_NO_RESOURCE, alarms[1].resource);
  EXPECT_EQ(127u, strlen(alarms[1].sourceName));
  EXPECT_EQ(399u, strlen(alarms[1].sitePath));
  // Nothing but a name: the missing values' defaults.
  EXPECT_EQ(-1, alarms[2].id);
  EXPECT_EQ(-1, alarms[2].time);
  EXPECT_EQ(-1, alarms[2].startTime);
  EXPECT_EQ(-1, alarms[2].sourceType);
  EXPECT_EQ(0, alarms[2].readMark);
  EXPECT_STREQ("", alarms[2].fileKey);
  EXPECT_STREQ("", alarms[2].resource);
  EXPECT_EQ(-5, alarms[3].startTime);

  // A result that is no list: an empty list, not the last one.
  m = Run([&](uint32_t* id) { return ctx->VMSReqGetRealtimeAlarmList(id, "org-edge", 0, 0); });
  EXPECT_EQ(IPC_OK, m.iParam0);
  alarms.clear();
  EXPECT_EQ(0, ctx->GetAlarmListContext()->CopyRealtimeAlarms(&alarms));
}

TEST_F(VmsAccountAlarmTasks, AlarmTypesAndUnreadCounts) {
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->VMSReqGetAlarmTypeList(id, "org-1"); });
  ASSERT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ("/api/v1/app/vms/org-1/alarm-events/get-types", Of("get-types")[0].path);
  std::vector<IPCAppAlarmType_s> types;
  ASSERT_EQ(3, ctx->GetAlarmTypeListContext()->CopyAlarmTypes(&types));
  EXPECT_EQ(4097, types[0].code);
  EXPECT_EQ(1, types[0].categories);
  EXPECT_STREQ("Motion detection", types[0].name);
  EXPECT_EQ(127u, strlen(types[1].name));
  EXPECT_STREQ("Device offline", types[2].name);
  // No types: -1 and an empty list.
  m = Run([&](uint32_t* id) { return ctx->VMSReqGetAlarmTypeList(id, "org-empty"); });
  EXPECT_EQ(IPC_ERR, m.iParam0);
  types.clear();
  EXPECT_EQ(0, ctx->GetAlarmTypeListContext()->CopyAlarmTypes(&types));

  m = Run([&](uint32_t* id) { return ctx->VMSReqGetUnreadAlarmNum(id, "org-1"); });
  ASSERT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  std::vector<IPCAppUnreadAlarmNum_s> counts;
  ASSERT_EQ(1, ctx->GetUnreadAlarmNumListContext()->CopyUnreadAlarmNums(&counts));
  EXPECT_EQ(12884901890LL, counts[0].value);
}

TEST_F(VmsAccountAlarmTasks, BatchDeleteAndMarkRead) {
  std::vector<int64_t> ids = {9007199254740993LL, 8001};
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->VMSReqBatchDeleteAlarm(id, "org-1", &ids); });
  ASSERT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_TRUE(ids.empty());
  ASSERT_EQ(1u, Of("batch-delete").size());
  EXPECT_EQ(R"({"ids":[9007199254740993,8001]})", Of("batch-delete")[0].body);
  IPCVmsBatchResult deleted = ctx->GetAlarmMessageListContext()->CopyBatchDeleteResult();
  EXPECT_EQ(0, deleted.code);
  EXPECT_EQ("success", deleted.message);

  ids = {5};
  m = Run([&](uint32_t* id) { return ctx->VMSReqBatchMarkReadAlarm(id, "org-refused", &ids); });
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0);
  EXPECT_EQ(-30302, SubCode(m));
  // A refusal that came back whole: the record is the server's word.
  IPCVmsBatchResult marked = ctx->GetAlarmMessageListContext()->CopyBatchMarkReadResult();
  EXPECT_EQ(-30302, marked.code);
  EXPECT_EQ("the alarms cannot be marked", marked.message);
  // The delete's record is its own.
  EXPECT_EQ(0, ctx->GetAlarmMessageListContext()->CopyBatchDeleteResult().code);

  // Over the bound: refused, and the list is taken all the same.
  std::vector<int64_t> many(QZW_VMS_ALARM_IDS_MAX + 1, 1);
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->VMSReqBatchDeleteAlarm(&id, "org-1", &many));
  EXPECT_TRUE(many.empty());
}

TEST_F(VmsAccountAlarmTasks, TheLatestClientSoftware) {
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->VMSReqGetLatestSoftware(id, "org-1", 1); });
  ASSERT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  QZWLatestSoftwareInfo_s info{};
  ASSERT_EQ(IPC_OK, ctx->GetLatestSoftwareInfo(&info));
  EXPECT_EQ(520, info.versionCode);
  EXPECT_EQ(500, info.forceVersionCode);
  EXPECT_EQ(104857600, info.fileSize);
  EXPECT_STREQ("5.2.0", info.version);
  EXPECT_STREQ("https://download.cloud.test/pc-client-5.2.0.exe", info.downloadUrl);
}

}  // namespace

namespace {

TEST_F(VmsAccountAlarmTasks, TheVmsKeptPasswordOfADevice) {
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->VMSReqUpdateDevicePassword(id, "org-1", 301, 7, "New-pass-77"); });
  ASSERT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  ASSERT_EQ(1u, Of("updateDevicePassword").size());
  kit::CloudRequest sent = Of("updateDevicePassword")[0];
  EXPECT_EQ("/api/v1/app/vms/org-1/sites/7/devices/updateDevicePassword", sent.path);
  EXPECT_EQ("301", sent.BodyValue("deviceId"));
  // The stand-in records the password masked: it was in the body.
  EXPECT_EQ(1u, sent.masked.count("devicePassword"));
  IPCDeviceListContext* lists = ctx->GetDeviceListContext();
  ASSERT_EQ(0, lists->LockVMSRequest());
  EXPECT_EQ(0, lists->GetVMSRequestError()->code);
  EXPECT_STREQ("success", lists->GetVMSRequestError()->text);
  lists->UnlockVMSRequest();

  m = Run([&](uint32_t* id) { return ctx->VMSReqUpdateDevicePassword(id, "org-1", 302, 7, "New-pass-77"); });
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0);
  EXPECT_EQ(-30504, SubCode(m));
  ASSERT_EQ(0, lists->LockVMSRequest());
  EXPECT_EQ(-30504, lists->GetVMSRequestError()->code);
  EXPECT_STREQ("no such device in this site", lists->GetVMSRequestError()->text);
  lists->UnlockVMSRequest();
  // The password reaches no log line.
  for (const auto& d : log->All()) EXPECT_EQ(nullptr, strstr(TextOf(d.message).c_str(), "New-pass-77"));
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->VMSReqUpdateDevicePassword(&id, "org-1", 301, 7, nullptr));
}

}  // namespace
