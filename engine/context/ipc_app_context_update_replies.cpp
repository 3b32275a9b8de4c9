// The reply blocks of the update road's version checks. The check tasks
// write them on the executor thread and the shell reads them on its own:
// each access is a copy of the whole block under one lock.
#include "engine/context/ipc_app_context.h"

#include <mutex>

#include "engine/context/ipc_result.h"

namespace {

template <typename Block>
int32_t CopyUnder(std::mutex* lock, Block* to, const Block* from) {
  if (to == nullptr || from == nullptr) return IPC_ERR_ARGUMENT;
  std::lock_guard<std::mutex> hold(*lock);
  *to = *from;
  return IPC_OK;
}

}  // namespace

int32_t IPCAPPCONTEXT::GetNewestVersionInfo(QZWNewestVersionInfo_s* out) {
  return CopyUnder(&updateReplyMutex, out, &newestVersionInfo);
}

int32_t IPCAPPCONTEXT::SetNewestVersionInfo(const QZWNewestVersionInfo_s* in) {
  return CopyUnder(&updateReplyMutex, &newestVersionInfo, in);
}

int32_t IPCAPPCONTEXT::GetAppVersionInfo(QZWAppVersionInfo_s* out) {
  return CopyUnder(&updateReplyMutex, out, &appVersionInfo);
}

int32_t IPCAPPCONTEXT::SetAppVersionInfo(const QZWAppVersionInfo_s* in) {
  return CopyUnder(&updateReplyMutex, &appVersionInfo, in);
}

int32_t IPCAPPCONTEXT::GetLatestSoftwareInfo(QZWLatestSoftwareInfo_s* out) {
  return CopyUnder(&updateReplyMutex, out, &latestSoftwareInfo);
}

int32_t IPCAPPCONTEXT::SetLatestSoftwareInfo(const QZWLatestSoftwareInfo_s* in) {
  return CopyUnder(&updateReplyMutex, &latestSoftwareInfo, in);
}
