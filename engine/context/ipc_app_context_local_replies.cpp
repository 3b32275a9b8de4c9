// The reply cells of the local server's utility requests: what the last
// answer of the local server held, written by the tasks on the executor
// thread and copied out by the shell under one lock. The request functions
// are the task library's (engine/tasks/ipc_app_context_local_requests.cpp).
#include "engine/context/ipc_app_context.h"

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

void IPCAPPCONTEXT::SetDownloadPathReply(int32_t code) {
  std::lock_guard<std::mutex> hold(localReplyMutex);
  downloadPathReply = code;
}
