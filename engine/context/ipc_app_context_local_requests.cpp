// Request functions of the local server's utility interface and the reply
// cells their tasks fill.
#include <utility>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_thread_task.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Posts a made task to the executor thread (a refused one is deleted
// there); -1 when the table made none.
int32_t PostMade(IPCAPPCONTEXT* context, IPCThreadTask* task, const char* what) {
  // A null task means that no factory is set, that its table has no entry for this request, or
  // that the entry made nothing. All three end here with -1, so the request functions need no
  // error path of their own.
  if (task == nullptr) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: no task for %s\n", what);
    return -1;
  }
  return context->PostTask(task, 1);
}

}  // namespace

// Keeps the pointer, not a copy, so the table must outlive its use here. The release store pairs
// with the acquire loads below: a request that sees the pointer also sees the entries filled in
// before this call. Null turns the requests off, and each then returns -1.
int32_t IPCAPPCONTEXT::SetLocalServerTaskFactory(const LocalServerTaskFactory* factory) {
  localServerFactory.store(factory, std::memory_order_release);
  return 0;
}

int32_t IPCAPPCONTEXT::AppReqGetNetworkConfig(uint32_t* outId, const char* vmsId) {
  // Loaded once into a local, so the null checks and the call use the same table even if another
  // thread swaps the factory in between.
  const LocalServerTaskFactory* f = localServerFactory.load(std::memory_order_acquire);
  IPCThreadTask* task = f != nullptr && f->newGetNetworkConfig != nullptr ? f->newGetNetworkConfig(outId, this, vmsId)
                                                                          : nullptr;
  return PostMade(this, task, "get network config");
}

int32_t IPCAPPCONTEXT::AppReqSetNetworkConfig(uint32_t* outId, const char* vmsId, int32_t isDefault,
                                              std::vector<int64_t> starts, std::vector<int64_t> ends) {
  const LocalServerTaskFactory* f = localServerFactory.load(std::memory_order_acquire);
  // The vectors came in by value, so moving them passes the lists on without a second copy. When
  // no task can be made they are simply dropped with the call.
  IPCThreadTask* task = f != nullptr && f->newSetNetworkConfig != nullptr
                            ? f->newSetNetworkConfig(outId, this, vmsId, isDefault, std::move(starts), std::move(ends))
                            : nullptr;
  return PostMade(this, task, "set network config");
}

int32_t IPCAPPCONTEXT::AppReqSetDownloadPath(uint32_t* outId, const char* vmsId, int32_t isDefault,
                                             const char* folder) {
  const LocalServerTaskFactory* f = localServerFactory.load(std::memory_order_acquire);
  IPCThreadTask* task = f != nullptr && f->newSetDownloadPath != nullptr
                            ? f->newSetDownloadPath(outId, this, vmsId, isDefault, folder)
                            : nullptr;
  return PostMade(this, task, "set download path");
}

int32_t IPCAPPCONTEXT::AppReqMessageForward(uint32_t* outId, const char* vmsId, int32_t openModal,
                                            const char* messageTo, const char* messageType) {
  const LocalServerTaskFactory* f = localServerFactory.load(std::memory_order_acquire);
  IPCThreadTask* task = f != nullptr && f->newMessageForward != nullptr
                            ? f->newMessageForward(outId, this, vmsId, openModal, messageTo, messageType)
                            : nullptr;
  return PostMade(this, task, "message forward");
}

// Returns a copy made while the lock is held, so a caller cannot see a reply half overwritten by
// SetNetworkConfigReply.
QZWDiscoverConfig_s IPCAPPCONTEXT::GetNetworkConfigReply() {
  std::lock_guard<std::mutex> hold(localReplyMutex);
  return networkConfigReply;
}

int32_t IPCAPPCONTEXT::GetDownloadPathReply() {
  std::lock_guard<std::mutex> hold(localReplyMutex);
  return downloadPathReply;
}

void IPCAPPCONTEXT::SetNetworkConfigReply(const QZWDiscoverConfig_s& reply) {
  std::lock_guard<std::mutex> hold(localReplyMutex);
  networkConfigReply = reply;
}

// Keeps only the latest code: a second reply replaces the first, read or not.
void IPCAPPCONTEXT::SetDownloadPathReply(int32_t code) {
  std::lock_guard<std::mutex> hold(localReplyMutex);
  downloadPathReply = code;
}
