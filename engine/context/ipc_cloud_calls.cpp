// The cloud requests of the login road and the cloud tasks (see the header).
#include "engine/context/ipc_cloud_calls.h"

#include <string.h>

#include <memory>

#include "engine/comm/qzwcommhl.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "engine/requests/cloud_devices/qzwcommhlipcdm.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// RequestAppConfig passes a literal count of 1 with this array, so a name added here is not asked
// for until that count grows with it.
const char* const kAppConfigNames[] = {"showMallConfig"};

// The three casts give null both for a null object and for an object of another class. Callers can
// therefore pass whatever request object they hold: a mismatch ends as IPC_ERR, or as 0 groups in
// CountGroups, before anything is sent.
QZWCommHLCloudService* ServiceOf(QZWCOMMHL* o) { return dynamic_cast<QZWCommHLCloudService*>(o); }
QZWCOMMHLCLOUD* CloudOf(QZWCOMMHL* o) { return dynamic_cast<QZWCOMMHLCLOUD*>(o); }
QZWCOMMHLIPCDM* DmOf(QZWCOMMHL* o) { return dynamic_cast<QZWCOMMHLIPCDM*>(o); }

}  // namespace

namespace IPCCloudCalls {

int32_t RequestBizToken(QZWCOMMHL* service, RecordQueue* answers) {
  QZWCommHLCloudService* s = ServiceOf(service);
  return s != nullptr ? s->GetBizToken(IPC_BIZ_SERVICE_ID, answers) : IPC_ERR;
}

// The token is emptied before the service is looked at, so once the buffer itself is valid, each
// later failure leaves an empty string and not the caller's former text.
int32_t ReadBizToken(QZWCOMMHL* service, int32_t commId, char* token, size_t size) {
  if (token == nullptr || size == 0) return IPC_ERR;
  token[0] = '\0';
  QZWCommHLCloudService* s = ServiceOf(service);
  if (s == nullptr) return IPC_ERR;
  char value[QZW_BIZ_TOKEN_SIZE] = {};
  // The reader also delivers an address and a lifetime; both are dropped here, and only the token
  // goes on to the caller.
  char url[QZW_BIZ_URL_SIZE] = {};
  int expireIn = 0;
  int r = s->OnGetBizToken(value, &expireIn, url, commId);
  if (r == 0 && value[0] == '\0') r = IPC_ERR;  // no token is no renewal
  // A cut token is another token: refuse it whole.
  if (r == 0) r = UtilCopyWholeText(token, size, value) == 0 ? 0 : IPC_ERR;
  // Reached after a failed read or copy as well as a good one. Unlike a plain memset of a buffer
  // about to go out of scope, this call is not optimised away.
  explicit_bzero(value, sizeof(value));
  return r;
}

int32_t StoreBizToken(QZWCOMMHL* service, int32_t commId) {
  char token[IPC_BIZ_TOKEN_BYTES] = {};
  int32_t r = ReadBizToken(service, commId, token, sizeof(token));
  // Only a complete, non-empty token gets here, so a failed renewal does not overwrite the one the
  // service object holds.
  if (r == 0 && service != nullptr) service->SetBizToken(token);
  explicit_bzero(token, sizeof(token));
  return r;
}

int32_t RequestAppConfig(QZWCOMMHL* service, const char* osText, int32_t versionCode, RecordQueue* answers) {
  QZWCommHLCloudService* s = ServiceOf(service);
  return s != nullptr ? s->GetConfig(osText, versionCode, kAppConfigNames, 1, answers) : IPC_ERR;
}

int32_t RequestComparisonType(QZWCOMMHL* service, const char* deviceId, int32_t channel, RecordQueue* answers) {
  QZWCommHLCloudService* s = ServiceOf(service);
  return s != nullptr ? s->GetComparisonType(deviceId, channel, answers) : IPC_ERR;
}

// When the cast fails, *type keeps the caller's value; only the result tells that nothing was
// read.
int32_t ReadComparisonType(QZWCOMMHL* service, int32_t commId, int32_t* type) {
  QZWCommHLCloudService* s = ServiceOf(service);
  return s != nullptr ? s->OnGetComparisonType(commId, type) : IPC_ERR;
}

int32_t RequestVisitorPageOfType(QZWCOMMHL* service, int32_t selector, int32_t type, const char* seqId,
                                 int32_t limit, const char* deviceId, int32_t channel, RecordQueue* answers) {
  QZWCommHLCloudService* s = ServiceOf(service);
  return s != nullptr ? s->GetVisitorListOfComparisonByPage(selector, type, seqId, limit, deviceId, channel, answers)
                      : IPC_ERR;
}

// The seqId written here is the cursor to hand to the next RequestVisitorPageOfType. When the cast
// fails, seqId, records and *count all stay as they were, whereas ReadGroupPage sets *count to 0
// first.
int32_t ReadVisitorPageOfType(QZWCOMMHL* service, int32_t commId, char* seqId, QZWVisitor_s* records,
                              int32_t capacity, int32_t* count) {
  QZWCommHLCloudService* s = ServiceOf(service);
  return s != nullptr ? s->OnGetVisitorListOfComparisonByPage(commId, seqId, records, capacity, count) : IPC_ERR;
}

int32_t RequestLogin(QZWCOMMHL* cloud, const char* account, const char* password, RecordQueue* answers) {
  QZWCOMMHLCLOUD* c = CloudOf(cloud);
  return c != nullptr ? c->Login(account, password, 0, answers) : IPC_ERR;
}

int32_t RequestLogout(QZWCOMMHL* cloud, RecordQueue* answers) {
  QZWCOMMHLCLOUD* c = CloudOf(cloud);
  return c != nullptr ? c->Logout(answers) : IPC_ERR;
}

int32_t RequestGroupList(QZWCOMMHL* dm, RecordQueue* answers) {
  QZWCOMMHLIPCDM* d = DmOf(dm);
  return d != nullptr ? d->GetDeviceGroupList(answers) : IPC_ERR;
}

// Negative reader codes become 0, so a loop calling ReadGroup for each index below the count
// simply does not run.
int32_t CountGroups(QZWCOMMHL* dm, int32_t commId) {
  QZWCOMMHLIPCDM* d = DmOf(dm);
  int n = d != nullptr ? d->GetDeviceGroupCount(commId) : 0;
  return n > 0 ? n : 0;
}

// The id decides the result, not the reader's code. With id "7" and a reader code of -1 the group
// is returned with 0; with an empty id and code 0 the result is IPC_ERR. The fields of out are
// written in both cases.
int32_t ReadGroup(QZWCOMMHL* dm, int32_t commId, int32_t index, IPCGroupListItem* out) {
  QZWCOMMHLIPCDM* d = DmOf(dm);
  if (d == nullptr || out == nullptr) return IPC_ERR;
  QZWDeviceGroup_s g;
  // A field the reader does not fill must read as empty text or 0, since the id is tested below
  // even after a failed read.
  memset(&g, 0, sizeof(g));
  int r = d->OnGetDeviceGroupList(&g, index, commId);
  UtilCopyText(out->id, sizeof(out->id), g.deviceGroupId);
  UtilCopyText(out->name, sizeof(out->name), g.deviceGroupName);
  out->activeMode = g.activeMode;
  out->deviceNumber = g.deviceNumber;
  // A group is named by its id; a missing name or count does not drop it.
  return g.deviceGroupId[0] != '\0' ? 0 : (r != 0 ? r : IPC_ERR);
}

int32_t RequestDevicePage(QZWCOMMHL* dm, const char* groupId, const char* seqId, int32_t limit,
                          RecordQueue* answers) {
  QZWCOMMHLIPCDM* d = DmOf(dm);
  return d != nullptr ? d->GetDeviceListInDeviceGroupByPage(groupId, seqId, limit, answers) : IPC_ERR;
}

int32_t RequestAlarmPage(QZWCOMMHL* dm, const char* groupId, int32_t modeId, const char* seqId, int32_t limit,
                         RecordQueue* answers) {
  QZWCOMMHLIPCDM* d = DmOf(dm);
  return d != nullptr ? d->GetDeviceAlarmConfigByPage(groupId, modeId, seqId, limit, answers) : IPC_ERR;
}

// alarms has to match the request behind commId: nonzero for RequestAlarmPage, 0 for
// RequestDevicePage.
int32_t ReadGroupPage(QZWCOMMHL* dm, int32_t commId, int32_t alarms, IPCGroupPageItem* items, int32_t capacity,
                      int32_t* count, char* seqId) {
  if (count != nullptr) *count = 0;
  QZWCOMMHLIPCDM* d = DmOf(dm);
  if (d == nullptr || items == nullptr || count == nullptr || seqId == nullptr || capacity <= 0) return IPC_ERR;
  // The reader fills its own record type, so the page is read whole and then copied field by
  // field. The capacity check above must stay ahead of this allocation, which takes its size from
  // it.
  std::unique_ptr<QZWDEVICEGROUPDEVICEINFO_s[]> page(new QZWDEVICEGROUPDEVICEINFO_s[capacity]);
  // new[] alone does not clear plain records; zeroed, a switch bitmap that the reader leaves out
  // is copied as empty text.
  memset(page.get(), 0, sizeof(QZWDEVICEGROUPDEVICEINFO_s) * capacity);
  char last[QZW_DEVICE_GROUP_TEXT_SIZE] = {};
  int n = 0;
  int r = alarms != 0 ? d->OnGetDeviceAlarmConfigByPage(page.get(), capacity, &n, last, commId)
                      : d->OnGetDeviceListInDeviceGroupByPage(page.get(), capacity, &n, last, commId);
  // The count comes from the reader and bounds the loop over both arrays, so it is held to
  // 0..capacity: with a capacity of 128, 130 becomes 128 and -1 becomes 0.
  if (n < 0) n = 0;
  if (n > capacity) n = capacity;
  for (int i = 0; i < n; ++i) {
    IPCGroupPageItem& it = items[i];
    // Clears what an earlier page left in a reused item; items from n on are not touched.
    memset(&it, 0, sizeof(it));
    UtilCopyText(it.deviceId, sizeof(it.deviceId), page[i].deviceId);
    UtilCopyText(it.channelBitmap, sizeof(it.channelBitmap), page[i].channelBitmap);
    UtilCopyText(it.alarmSwitch, sizeof(it.alarmSwitch), page[i].alarmSwitch);
    UtilCopyText(it.cameraAlarmSwitch, sizeof(it.cameraAlarmSwitch), page[i].cameraAlarmSwitch);
    UtilCopyText(it.videoBlockSwitch, sizeof(it.videoBlockSwitch), page[i].videoBlockSwitch);
  }
  *count = n;
  // The size is a fixed constant, not a parameter: the caller's buffer must hold
  // IPC_GROUP_SEQ_ID_BYTES.
  UtilCopyText(seqId, IPC_GROUP_SEQ_ID_BYTES, last);
  // The answer was a success: a page without devices or without a paging
  // key is an empty or a last page, not a failure.
  (void)r;
  return 0;
}

// count is passed on unchecked and must not exceed the entries of deviceIds.
int32_t RequestUpdateAuthority(QZWCOMMHL* dm, const char* const* deviceIds, int32_t count, RecordQueue* answers) {
  QZWCOMMHLIPCDM* d = DmOf(dm);
  return d != nullptr ? d->UpdateAuthorityData(deviceIds, count, answers) : IPC_ERR;
}

}  // namespace IPCCloudCalls
