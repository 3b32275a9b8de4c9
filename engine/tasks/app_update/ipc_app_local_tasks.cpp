/*
 * Carries out handler work against the engine context or the local disk and posts the outcome as
 * one result. Local mode and picture saving put their verdict in iErrorCode before posting,
 * because the post calls take no error argument. The picture task copies its paths in the
 * constructor, and an empty path is the mark by which Run refuses the job.
 */
#include "engine/tasks/app_update/ipc_app_local_tasks.h"

#include <string.h>

#include "engine/context/engine_messages.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "vms-libs/runtime/dir_scan.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Whole or not at all: a cut path would name another file.
void CopyPath(char* out, size_t size, const char* path) {
  out[0] = '\0';
  // The strict comparison leaves room for the terminator: a 260-byte field takes 259 characters,
  // while 260 leave it empty.
  if (path != nullptr && strlen(path) < size) memcpy(out, path, strlen(path) + 1);
}

}  // namespace

int32_t IPCAPPLOCALMODETASK::Run() {
  char text[ENGINE_TEXT_BYTES] = {};
  iErrorCode = IPC_OK;
  if (pContext == nullptr) {
    iErrorCode = IPC_ERR;
  } else {
    // Sign-out and load share iErrorCode, iSubCode and text, so a failed sign-out must skip the
    // load or its reason could be overwritten.
    if (pContext->IsCloudLoggedIn()) iErrorCode = pContext->CloudLogoutInternal(&iSubCode, text, 0, 1);
    if (iErrorCode == IPC_OK) iErrorCode = pContext->LoadLocalDeviceList(&iSubCode, text, 1, 1);
  }
  PostResult(text, -1, -1, -1, nullptr);
  return 0;
}

IPCAPPSAVEMESSAGEIMAGETASK::IPCAPPSAVEMESSAGEIMAGETASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                       const DeviceRef& ref, const char* image,
                                                       const char* destination)
    : IPCBaseDeviceTask(outRequestId, context, ref) {
  CopyPath(imagePath, sizeof(imagePath), image);
  CopyPath(destinationPath, sizeof(destinationPath), destination);
}

int32_t IPCAPPSAVEMESSAGEIMAGETASK::Run() {
  char freeName[kPathBytes] = {};
  iErrorCode = IPC_ERR;
  // iErrorCode already holds IPC_ERR, so an empty path, no free name or a failed copy needs no
  // branch of its own.
  if (imagePath[0] != '\0' && destinationPath[0] != '\0' && MakeUniqueFileName(destinationPath, freeName) == 0) {
    const int32_t copied = CopyFileInBlocks(imagePath, freeName);
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppHandler:: ---- QZFileManagerCopyFile # iRet: %d\n", copied);
    if (copied == 0) {
      const char* slash = strrchr(freeName, '/');
      CopyPath(savedName, sizeof(savedName), slash != nullptr ? slash + 1 : freeName);
      iErrorCode = IPC_OK;
    }
  }
  // Sent after a failed copy too, and ahead of the result.
  if (pContext != nullptr) pContext->PostBroadcast(kSavedBroadcastKind, 0, 1, 0);
  // The saved file's name travels as the message's text (type 2).
  PostResultFormatted(kTextSaved, kTextSaveFailed, ENGINE_TEXT_TIMEOUT, iErrorCode == IPC_OK ? 2 : -1, -1, -1,
                      savedName);
  return 0;
}

int32_t IPCAPPRECORDTEMPLATESAVETASK::Run() {
  PostResultFormatted(kTextSaved, kTextSaveFailed, ENGINE_TEXT_TIMEOUT, -1, -1, -1, nullptr);
  return 0;
}
