/*
 * Fetches the cloud's service addresses and makes them the default ones, both in memory and in the
 * database. OnStart ends the task when the context has no default cloud object, Send queues the
 * one request, and OnResponse reads the reply into a local struct, converts it to a
 * ServiceUrlTable and hands that to the context. The table is replaced only after the whole reply
 * was read without error. Errors gather in iErrorCode and iSubCode until OnStop posts the result.
 */
#include "engine/tasks/cloud_account/ipc_cloud_service_urls_task.h"

#include <string.h>

#include <mutex>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_service_url_table.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Looked up again at each use rather than kept in the task. Null comes back for a missing context
// as well as for a missing cloud object, so one test in OnStart covers both.
QZWCOMMHLCLOUD* ServiceUrlsCloud(IPCAPPCONTEXT* context) {
  return context != nullptr ? static_cast<QZWCOMMHLCLOUD*>(context->GetDefaultCloudComm()) : nullptr;
}

void ServiceUrlsCopyEndpoint(IPCServiceEndpoint* to, const QZWServiceAddress_s& from) {
  UtilCopyText(to->url, sizeof(to->url), from.address);
  UtilCopyText(to->host, sizeof(to->host), from.host);
  to->port = from.port;
}

// The reply's addresses in the layout of the context's tables and dev.db.
void ServiceUrlsToTable(const QZWServiceUrls_s& u, ServiceUrlTable* t) {
  // Zeroed first, so bytes behind the shorter texts do not carry stack contents into the stored
  // table.
  memset(t, 0, sizeof(*t));
  struct Text {
    char* to;
    size_t size;
    const char* from;
  } texts[] = {{t->stun, sizeof(t->stun), u.stun},
               {t->newCaRelay, sizeof(t->newCaRelay), u.newCaRelay},
               {t->newCaRelays, sizeof(t->newCaRelays), u.newCaRelays},
               {t->relay, sizeof(t->relay), u.relay},
               {t->relays, sizeof(t->relays), u.relays},
               {t->relayMaster, sizeof(t->relayMaster), u.relayMaster},
               {t->storage, sizeof(t->storage), u.storage},
               {t->hls, sizeof(t->hls), u.hls},
               {t->stat, sizeof(t->stat), u.stat}};
  // Each copy is bounded by its target's own size, taken with sizeof in the rows above; a new text
  // field needs a row there.
  for (const Text& x : texts) UtilCopyText(x.to, x.size, x.from);
  ServiceUrlsCopyEndpoint(&t->deviceManager, u.deviceManager);
  ServiceUrlsCopyEndpoint(&t->msg, u.msg);
  ServiceUrlsCopyEndpoint(&t->msgPush, u.msgPush);
  ServiceUrlsCopyEndpoint(&t->wifi, u.wifi);
  ServiceUrlsCopyEndpoint(&t->msgAlarm, u.msgAlarm);
}

}  // namespace

IPCCloudGetServiceURLsTask::IPCCloudGetServiceURLsTask(uint32_t* outRequestId, IPCAPPCONTEXT* context)
    : IPCSimpleBaseExecutorTask(outRequestId, context, nullptr, -1) {}

int32_t IPCCloudGetServiceURLsTask::OnStart() {
  if (ServiceUrlsCloud(pContext) == nullptr) {
    iErrorCode = IPC_ERR;
    SetStep(-1);
  }
  return 0;
}

int32_t IPCCloudGetServiceURLsTask::Send(int32_t) {
  // Relies on OnStart having found a cloud object: there is no null test here.
  return ServiceUrlsCloud(pContext)->GetAllServiceUrls(pContext->GetCommOutQueue(1));
}

int32_t IPCCloudGetServiceURLsTask::OnResponse(int32_t) {
  if (iErrorCode == 0) {
    QZWServiceUrls_s urls;
    memset(&urls, 0, sizeof(urls));
    iSubCode = ServiceUrlsCloud(pContext)->OnGetAllServiceUrls(iCommRequestId, &urls);
    if (iSubCode != 0) {
      iErrorCode = IPC_ERR;
    } else {
      ServiceUrlTable table;
      ServiceUrlsToTable(urls, &table);
      if (pContext->StoreDefaultServiceUrls(table) != 0) iErrorCode = IPC_ERR;
    }
  }
  SetStep(-1);
  return 0;
}

int32_t IPCCloudGetServiceURLsTask::OnStop() { return PostResultFormatted(537, 538, 540, -1, -1, -1, nullptr); }

int32_t IPCAPPCONTEXT::StoreDefaultServiceUrls(const ServiceUrlTable& table) {
  {
    // The lock covers only the table's assignment; the database write below runs after it is
    // released, so users of the mutex do not wait for the disk.
    std::lock_guard<std::mutex> hold(loginHostMutex);
    serviceUrls[IPC_REGION_DEFAULT] = table;
  }
  // A closed database is not an error: the new table then lives in memory only and IPC_OK is
  // returned. If the save fails, the table in memory stays replaced although IPC_ERR is returned.
  if (sqlContext.IsOpen() && sqlContext.SaveServiceURLs(&table) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to store the service addresses\n");
    return IPC_ERR;
  }
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::CloudReqGetServiceURLs(uint32_t* outId) {
  return PostTask(new IPCCloudGetServiceURLsTask(outId, this), 1);
}
