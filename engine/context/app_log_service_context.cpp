// The log-service context: set-up, client information and registration.
// The step that filters and uploads events: app_log_service_step.cpp.
#include "engine/context/app_log_service_context.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/comm/qzwcomm_executor.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"
#include "vms-libs/util/util_time.h"

// The log schema's line widths.
#define IPC_LOG_SCHEMA_COMM_WIDTH 256
#define IPC_LOG_SCHEMA_MESSAGE_WIDTH 512

// RegisterActivity also calls this directly for an activity the list did not take. The event may
// be null, as delete[] then does nothing.
void QZArrayListDispose(IPCAPPLOGSERVICEACTIVITY* activity) {
  if (activity == nullptr) return;
  delete[] activity->event;
  delete activity;
}

IPCAppLogServiceContext::IPCAppLogServiceContext(IPCAPPCONTEXT* context) : owner(context) {
  UtilMutexCreate(&lock);
  if (RecordQueueInit(1, 0, IPC_LOG_EVENT_QUEUE_RECORDS, static_cast<int32_t>(IPC_LOG_EVENT_PAYLOAD_BYTES),
                      &eventQueue) != 0 ||
      RecordQueueInit(1, 0, IPC_LOG_RESULT_QUEUE_RECORDS, IPC_LOG_QUEUE_PAYLOAD_BYTES, &commResultQueue) != 0 ||
      RecordQueueInit(1, 1, IPC_LOG_RESULT_QUEUE_RECORDS, IPC_LOG_QUEUE_PAYLOAD_BYTES, &uploadResultQueue) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppLogServiceContext:Failed to make its queues\n");
  }
  decoderInfo = MobileInfoGetDefault();
}

IPCAppLogServiceContext::~IPCAppLogServiceContext() { Deinit(); }

void IPCAppLogServiceContext::Deinit() {
  if (deinitDone) return;
  // Set before the work starts, so the destructor's call after an explicit Deinit does not destroy
  // the queues and the lock a second time.
  deinitDone = 1;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppLogServiceContext:deinit\n");
  RecordQueueDestroy(&eventQueue);
  // Has to run while the lock still exists, because it takes it, and before the result queues go,
  // because the comm was given commResultQueue to post its answers to.
  CleanupLogComm();
  RecordQueueDestroy(&commResultQueue);
  RecordQueueDestroy(&uploadResultQueue);
  UtilMutexDestroy(&lock);
  activities.Clear();
}

// Takes effect at the next SetupLogComm; a comm already made stays in use until then.
void IPCAppLogServiceContext::SetCommFactory(IPCAppLogCommFactory factory, void* user) {
  commFactory = factory;
  commFactoryUser = user;
}

int32_t IPCAppLogServiceContext::SetupLogComm(const char* host, int32_t port) {
  // Drops the previous comm and schema first, so a repeated set-up neither leaks them nor leaves
  // the old engine registered.
  CleanupLogComm();
  int32_t width = 0;
  const char* text = CommGetBuiltinCommText("log", &width);
  if (text == nullptr ||
      IPCAPPCONTEXT::LoadCommSchema(&logSchema, text, nullptr, width > 0 ? width : IPC_LOG_SCHEMA_COMM_WIDTH,
                                    IPC_LOG_SCHEMA_MESSAGE_WIDTH) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppLogServiceContext:Failed to load log config\n");
    return IPC_ERR;
  }
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppLogServiceContext:SetupLogComm, LogServer = %s, port = %d\n",
         host != nullptr ? host : "", port);
  if (commFactory == nullptr || host == nullptr) return IPC_ERR;
  // The context keeps ownership of the schema it hands over here, and frees it only after the
  // comm.
  logComm = commFactory(logSchema, host, port, commFactoryUser);
  if (logComm == nullptr) return IPC_ERR;
  QZWCOMMUNICATION* engine = logComm->Engine();
  // Without an engine or an owner there is nothing to register, and the comm counts as set up.
  if (engine == nullptr || owner == nullptr) return IPC_OK;
  return owner->GetCommExecutor()->RegisterComm(engine);
}

// The order matters: the engine leaves the executor, then the comm is deleted, then the schema the
// comm was made on. It also works when nothing was set up, since deleting a null schema does
// nothing.
int32_t IPCAppLogServiceContext::CleanupLogComm() {
  if (logComm != nullptr) {
    QZWCOMMUNICATION* engine = logComm->Engine();
    if (engine != nullptr && owner != nullptr) owner->GetCommExecutor()->UnregisterComm(engine);
    delete logComm;
    logComm = nullptr;
  }
  delete logSchema;
  logSchema = nullptr;
  // The activities stay; what they held for the old comm goes.
  UtilMutexHold hold(&lock);
  for (int32_t i = 0; i < activities.Count(); i++) {
    IPCAPPLOGSERVICEACTIVITY* a = activities.Get(i);
    delete[] a->event;
    a->event = nullptr;
    // Goes to 0 together with the buffer, so the count never speaks of events that were freed.
    a->eventCount = 0;
  }
  return IPC_OK;
}

// A token that cannot be fetched does not stop the login: the comm then keeps the token it had,
// and the flag is set all the same.
int32_t IPCAppLogServiceContext::SetLoggedIn(int32_t flag) {
  if (flag && logComm != nullptr && owner != nullptr) {
    char token[QZWCOMM_TOKEN_SIZE] = {};
    if (owner->GetCloudToken(token, sizeof(token)) == 0) logComm->SetToken(token);
    // Wipes the token from the stack. A plain memset on a buffer that is not read again may be
    // optimised away; this call is not.
    explicit_bzero(token, sizeof(token));
  }
  loggedIn = flag ? 1 : 0;
  return IPC_OK;
}

void IPCAppLogServiceContext::SendMobileInfoQuery() {
  // A non-zero id means a query is still waiting for its answer, so at most one is out at a time.
  if (mobileInfoQueryId != 0 || logComm == nullptr) return;
  int32_t id = logComm->QueryMobileInfo(clientInfo.model, clientInfo.systemVersion, clientInfo.buildNumber,
                                        &commResultQueue);
  // A failed send leaves the id at 0, so the next call may try again.
  if (id <= 0) return;
  mobileInfoQueryId = id;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppLogServiceContext:queryMobileInfo, commID = %d\n", id);
}

// A null argument keeps the earlier text, so a caller can change one field alone. The query that
// follows uses the stored texts, not the arguments.
int32_t IPCAppLogServiceContext::SetMobileInfo(const char* systemModel, const char* systemVersion,
                                               const char* buildNumber, const char* appId, const char* appCategory) {
  IPCAppLogServiceClientInfo& c = clientInfo;
  if (systemModel != nullptr) UtilCopyText(c.model, sizeof(c.model), systemModel);
  if (systemVersion != nullptr) UtilCopyText(c.systemVersion, sizeof(c.systemVersion), systemVersion);
  if (buildNumber != nullptr) UtilCopyText(c.buildNumber, sizeof(c.buildNumber), buildNumber);
  if (appId != nullptr) UtilCopyText(c.appID, sizeof(c.appID), appId);
  if (appCategory != nullptr) UtilCopyText(c.appCategory, sizeof(c.appCategory), appCategory);
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO,
         "IPCAppLogServiceContext:SystemModel = %s, SystemVersion = %s, BuildNumber = %s, AppID = %s, AppCategory = "
         "%s\n",
         c.model, c.systemVersion, c.buildNumber, c.appID, c.appCategory);
  SendMobileInfoQuery();
  return IPC_OK;
}

int32_t IPCAppLogServiceContext::SetNetworkType(const char* name) {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppLogServiceContext:IPCAppLogServiceContext::SetNetworkType = %s\n",
         name != nullptr ? name : "(null)");
  // Null means no change; it does not bring back the initial "none".
  if (name == nullptr || strcmp(name, networkType) == 0) return IPC_OK;
  UtilCopyText(networkType, sizeof(networkType), name);
  return IPC_OK;
}

int32_t IPCAppLogServiceContext::RegisterActivity(int64_t* outActivityId, const char* userType,
                                                  const char* activityType, const IPCAppLogServiceDevice* devices,
                                                  int32_t deviceCount) {
  // Held from the check of the list's size to the append, so producers registering at the same
  // time cannot push the list past its limit together.
  UtilMutexHold hold(&lock);
  if (!loggedIn || !uploadsEnabled || activities.Count() >= IPC_LOG_MAX_ACTIVITIES) return 1;
  IPCAPPLOGSERVICEACTIVITY* a = new (std::nothrow) IPCAPPLOGSERVICEACTIVITY();
  if (a == nullptr) return 1;
  a->firstSend = 1;
  a->startTick = static_cast<int64_t>(GetTickMs());
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppLogServiceContext:llStartTime = %lld\n",
         static_cast<long long>(a->startTick));
  // The count is at most 511 here, as a full list was refused above, so it fits the low 9 bits
  // freed by the multiplication. At microsecond 1000 with 3 activities held the id is 1000 * 512 +
  // 3 = 512003, and a second registration in that same microsecond gets 512004.
  a->activityId = static_cast<int64_t>(GetMicroseconds()) * 512 + activities.Count();
  // Written before the append, so the id is only good when the result is 0.
  if (outActivityId != nullptr) *outActivityId = a->activityId;
  UtilCopyText(a->userType, sizeof(a->userType), userType);
  UtilCopyText(a->activityType, sizeof(a->activityType), activityType);
  if (devices != nullptr && deviceCount > 0) {
    // Devices beyond the array's size are dropped without an error; deviceCount then holds the
    // number kept.
    int32_t n = deviceCount < IPC_LOG_ACTIVITY_MAX_DEVICES ? deviceCount : IPC_LOG_ACTIVITY_MAX_DEVICES;
    for (int32_t i = 0; i < n; i++) {
      IPCAppLogServiceDevice& d = a->devices[i];
      UtilCopyTextN(d.devID, sizeof(d.devID), devices[i].devID, sizeof(devices[i].devID));
      UtilCopyTextN(d.firmwareVersion, sizeof(d.firmwareVersion), devices[i].firmwareVersion,
                    sizeof(devices[i].firmwareVersion));
      UtilCopyTextN(d.devModel, sizeof(d.devModel), devices[i].devModel, sizeof(devices[i].devModel));
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO,
             "IPCAppLogServiceContext:deviceID = %s, firmwareVersion = %s, deviceModel = %s\n", d.devID,
             d.firmwareVersion, d.devModel);
    }
    a->deviceCount = n;
  }
  if (activities.Append(a) != 0) {
    // The list did not take the activity, so it is still owned here and must be freed.
    QZArrayListDispose(a);
    return 1;
  }
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO,
         "IPCAppLogServiceContext:RegisterActivity successfully, list size = %d, ActivityID = %lld\n",
         activities.Count(), static_cast<long long>(a->activityId));
  return 0;
}

// The caller holds the lock, as CopyActivity does. The index is good only as long as the lock is
// held, because a removal may change the list.
int32_t IPCAppLogServiceContext::IndexOfActivity(int64_t activityId) {
  for (int32_t i = 0; i < activities.Count(); i++)
    if (activities.Get(i)->activityId == activityId) return i;
  return -1;
}

int32_t IPCAppLogServiceContext::ActivityCount() {
  UtilMutexHold hold(&lock);
  return activities.Count();
}

int32_t IPCAppLogServiceContext::CopyActivity(int64_t activityId, IPCAPPLOGSERVICEACTIVITY* out) {
  if (out == nullptr) return IPC_ERR;
  UtilMutexHold hold(&lock);
  int32_t at = IndexOfActivity(activityId);
  if (at < 0) return IPC_ERR;
  *out = *activities.Get(at);
  // The struct copy took over the pointer to a buffer the list's activity owns. Clearing it keeps
  // the caller from reading or freeing memory that can go once the lock is released; eventCount
  // keeps its copied value.
  out->event = nullptr;
  return IPC_OK;
}
