// The cloud requests of the login road and the cloud tasks (see the header).
#include "engine/context/ipc_cloud_calls.h"

#include "engine/comm/qzwcommhl.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/qzwcommhlcloud.h"
#include "engine/requests/qzwcommhlcloudservice.h"
#include "engine/requests/qzwcommhlipcdm.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

const char kBizTokenComm[] = "getBizToken";
const char kBizTokenPath[] = "biz/basicService/v1";
constexpr int kCloudTimeoutMs = 5000;

}  // namespace

namespace IPCCloudCalls {

int32_t RequestBizToken(QZWCOMMHL* service, RecordQueue* answers) {
  if (service == nullptr || service->GetComm() == nullptr) return IPC_ERR;
  QZWCOMMUNICATION* e = service->GetComm();
  int id = QZWCOMMUNICATION::GenCommID();
  if (e->SetValueChar(id, IPC_BIZ_SERVICE_ID, "bizServiceId", kBizTokenComm) < 0) return IPC_ERR;
  return e->CallMethodUrl(0, kBizTokenPath, "bizServiceId", kCloudTimeoutMs, answers, kBizTokenComm, id, nullptr);
}

int32_t ReadBizToken(QZWCOMMHL* service, int32_t commId, char* token, size_t size) {
  if (token == nullptr || size == 0) return IPC_ERR;
  token[0] = '\0';
  if (service == nullptr || service->GetComm() == nullptr) return IPC_ERR;
  char value[QZWCOMM_TEXT_SIZE] = {};
  int r = service->GetComm()->GetGroupValueChar(value, "bizToken", "result", commId, kBizTokenComm);
  if (r != 0) return r;
  // A cut token is another token: refuse it whole.
  return UtilCopyWholeText(token, size, value) == 0 ? 0 : IPC_ERR;
}

int32_t RequestAppConfig(QZWCOMMHL* service, const char* osText, int32_t versionCode, RecordQueue* answers) {
  (void)service;
  (void)osText;
  (void)versionCode;
  (void)answers;
  return IPC_ERR;
}

int32_t RequestLogin(QZWCOMMHL* cloud, const char* account, const char* password, RecordQueue* answers) {
  QZWCOMMHLCLOUD* c = dynamic_cast<QZWCOMMHLCLOUD*>(cloud);
  if (c == nullptr) return IPC_ERR;
  return c->Login(account, password, 0, answers);
}

int32_t RequestLogout(QZWCOMMHL* cloud, RecordQueue* answers) {
  (void)cloud;
  (void)answers;
  return IPC_ERR;
}

int32_t RequestGroupList(QZWCOMMHL* dm, RecordQueue* answers) {
  (void)dm;
  (void)answers;
  return IPC_ERR;
}

int32_t CountGroups(QZWCOMMHL* dm, int32_t commId) {
  (void)dm;
  (void)commId;
  return 0;
}

int32_t ReadGroup(QZWCOMMHL* dm, int32_t commId, int32_t index, IPCGroupListItem* out) {
  (void)dm;
  (void)commId;
  (void)index;
  (void)out;
  return IPC_ERR;
}

int32_t RequestDevicePage(QZWCOMMHL* dm, const char* groupId, const char* seqId, int32_t limit,
                          RecordQueue* answers) {
  (void)dm;
  (void)groupId;
  (void)seqId;
  (void)limit;
  (void)answers;
  return IPC_ERR;
}

int32_t RequestAlarmPage(QZWCOMMHL* dm, const char* groupId, int32_t modeId, const char* seqId, int32_t limit,
                         RecordQueue* answers) {
  (void)dm;
  (void)groupId;
  (void)modeId;
  (void)seqId;
  (void)limit;
  (void)answers;
  return IPC_ERR;
}

int32_t ReadGroupPage(QZWCOMMHL* dm, int32_t commId, int32_t alarms, IPCGroupPageItem* items, int32_t capacity,
                      int32_t* count, char* seqId) {
  (void)dm;
  (void)commId;
  (void)alarms;
  (void)items;
  (void)capacity;
  if (count != nullptr) *count = 0;
  (void)seqId;
  return IPC_ERR;
}

int32_t RequestUpdateAuthority(QZWCOMMHL* dm, const char* const* deviceIds, int32_t count, RecordQueue* answers) {
  (void)dm;
  (void)deviceIds;
  (void)count;
  (void)answers;
  return IPC_ERR;
}

}  // namespace IPCCloudCalls
