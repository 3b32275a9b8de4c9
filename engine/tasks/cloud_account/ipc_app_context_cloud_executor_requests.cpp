// Request functions of the account's single-request executor tasks and the
// login history they keep.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include <mutex>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_device_list_lock.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/cloud_account/ipc_cloud_executor_tasks.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Checks or gathers the input of the executor tasks, posts them with 1 as PostTask's second
// argument, and keeps the terminal login history. Texts from the caller must be non-null and fit
// their limit with the terminator: for a limit of 8 bytes, 7 characters pass and 8 do not.
// StoreTerminalLoginLogs and GetTerminalLoginLogs share terminalLoginLogMutex, so a reader gets
// entries and a count that belong together.
bool TextFits(const char* text, size_t bytes) { return text != nullptr && strlen(text) < bytes; }

int32_t PostCloudExecutorTask(IPCAPPCONTEXT* context, uint32_t* outId, CloudExecutorCommand command,
                              const CloudExecutorInput& input) {
  return context->PostTask(new IPCAppCloudExecutorTask(outId, context, command, input), 1);
}

}  // namespace

int32_t IPCAPPCONTEXT::CloudReqGetTerminalLoginLogs(uint32_t* outId) {
  return PostCloudExecutorTask(this, outId, CLOUD_EXEC_LOGIN_LOGS, CloudExecutorInput());
}

int32_t IPCAPPCONTEXT::CloudReqRefreshUserToken(uint32_t* outId, const char* account, const char* password) {
  // TextFits has to come first, as it rules out null before account[0] is read. The account must
  // not be empty; the password may be, but not null.
  if (!TextFits(account, IPC_CLOUD_EXEC_ACCOUNT_BYTES) || account[0] == '\0' ||
      !TextFits(password, IPC_CLOUD_EXEC_ACCOUNT_BYTES)) {
    return IPC_ERR_ARGUMENT;
  }
  CloudExecutorInput in;
  in.first = account;
  in.second = password;
  return PostCloudExecutorTask(this, outId, CLOUD_EXEC_REFRESH_TOKEN, in);
}

// The device is used only under the list lock, so its three ids are copied out and the task is
// posted after the lock is released. The copies last until this function returns, and no pointer
// to them may be kept beyond that.
int32_t IPCAPPCONTEXT::CloudReqCheckFutureSupportCloudStorage(uint32_t* outId, const IPCDeviceId* id) {
  if (id == nullptr) return IPC_ERR_ARGUMENT;
  char cloudId[IPC_CLOUD_EXEC_ID_BYTES] = {};
  char hwId[IPC_CLOUD_EXEC_ACCOUNT_BYTES] = {};
  char fwId[IPC_CLOUD_EXEC_ACCOUNT_BYTES] = {};
  {
    IPCDeviceListLock hold(this);
    IPCDeviceListContext* lists = GetDeviceListContext();
    // A missing list context is answered like an unknown device, with IPC_ERR_NO_DEVICE.
    IPCDEVICE* d = lists != nullptr ? lists->FindDevice(nullptr, id, 1) : nullptr;
    if (d == nullptr) return IPC_ERR_NO_DEVICE;
    UtilCopyText(cloudId, sizeof(cloudId), d->GetCloudDeviceID());
    UtilCopyText(hwId, sizeof(hwId), d->GetHwId());
    UtilCopyText(fwId, sizeof(fwId), d->GetFwId());
  }
  CloudExecutorInput in;
  in.first = cloudId;
  in.second = hwId;
  in.third = fwId;
  return PostCloudExecutorTask(this, outId, CLOUD_EXEC_FUTURE_CLOUD_STORAGE, in);
}

int32_t IPCAPPCONTEXT::CloudReqBindDeviceByQRCode(uint32_t* outId, const char* qrCode, const char* localUserName,
                                                  const char* localPassword) {
  // Only the QR code has to be non-empty. The local user name and password may be empty texts, but
  // null is refused.
  if (!TextFits(qrCode, IPC_CLOUD_EXEC_TEXT_BYTES) || qrCode[0] == '\0' ||
      !TextFits(localUserName, IPC_CLOUD_EXEC_TEXT_BYTES) || !TextFits(localPassword, IPC_CLOUD_EXEC_TEXT_BYTES)) {
    return IPC_ERR_ARGUMENT;
  }
  CloudExecutorInput in;
  in.first = qrCode;
  in.second = localUserName;
  in.third = localPassword;
  return PostCloudExecutorTask(this, outId, CLOUD_EXEC_BIND_BY_QR_CODE, in);
}

// Replaces the whole history. A null logs with a count of 0 is allowed and empties it.
int32_t IPCAPPCONTEXT::StoreTerminalLoginLogs(const QZWTerminalLoginLog_s* logs, int32_t count) {
  if (logs == nullptr && count > 0) return IPC_ERR_ARGUMENT;
  if (count < 0) count = 0;
  // Entries past the maximum are dropped from the end, and a negative count has already become 0.
  if (count > QZW_TERMINAL_LOGIN_LOG_MAX) count = QZW_TERMINAL_LOGIN_LOG_MAX;
  {
    std::lock_guard<std::mutex> hold(terminalLoginLogMutex);
    // Clears the full array first, so a shorter list leaves nothing old behind: after 5 entries
    // and then 2, the last three are zero.
    memset(terminalLoginLogs, 0, sizeof(terminalLoginLogs));
    if (count > 0) memcpy(terminalLoginLogs, logs, sizeof(terminalLoginLogs[0]) * (size_t)count);
    // The count with the entries, under the same lock the copy-out takes.
    return SetTerminalLoginLogCount(count);
  }
}

int32_t IPCAPPCONTEXT::GetTerminalLoginLogs(QZWTerminalLoginLog_s* out, int32_t capacity, int32_t* count) {
  if (out == nullptr || count == nullptr || capacity < 0) return IPC_ERR_ARGUMENT;
  std::lock_guard<std::mutex> hold(terminalLoginLogMutex);
  int32_t n = GetTerminalLoginLogCount();
  // With 8 entries stored and a capacity of 5, the first 5 are copied and *count is 5; the caller
  // is not told of the other 3. A capacity of 0 is valid and gives 0.
  if (n > capacity) n = capacity;
  if (n > 0) memcpy(out, terminalLoginLogs, sizeof(out[0]) * (size_t)n);
  *count = n;
  return IPC_OK;
}
