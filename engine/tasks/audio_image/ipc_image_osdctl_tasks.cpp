// The screen-saver picture task.
#include "engine/tasks/audio_image/ipc_image_osdctl_tasks.h"

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Reads a device's screen-saver settings and then its pictures page by page into the device's
// picture list. Step 10 asks for the settings, and their answer gives the first picture id and the
// count. Step 11 then repeats, each answer lowering picturesLeft and giving the id for the next
// request. Send ends the task when the count is used up or the next id is 0, and OnStop posts the
// result.
enum { kSaverStepSettings = 10, kSaverStepPage = 11 };

}  // namespace

IPCAppGetDisplaySaverPicTask::IPCAppGetDisplaySaverPicTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                           IPCDEVICE* device, int32_t listType)
    : IPCSystemExecutorTask(outRequestId, context, device, listType) {}

int32_t IPCAppGetDisplaySaverPicTask::OnStart() { return SetStep(kSaverStepSettings); }

int32_t IPCAppGetDisplaySaverPicTask::Send(int32_t step) {
  QZWCOMMHLIPC* ipc = Requests();
  if (ipc == nullptr) return IPC_ERR;
  if (step == kSaverStepSettings) return ipc->GetScreenSaver(CommAnswerQueue(), Route());
  // The normal end of the paging, also met at once when the settings give no pictures: step -1
  // stops the steps, and kNoRequest reports that nothing was sent.
  if (picturesLeft <= 0 || nextPicId == 0) {
    SetStep(-1);
    return kNoRequest;
  }
  // With 45 pictures and full pages the requests ask for 20, 20 and 5. ReadPage uses askedCount as
  // the limit for what it takes from the answer.
  askedCount = picturesLeft < kPageSize ? picturesLeft : kPageSize;
  return ipc->GetScreenSaverPicInfo(nextPicId, askedCount, CommAnswerQueue(), Route());
}

int32_t IPCAppGetDisplaySaverPicTask::OnResponse(int32_t step) {
  if (iErrorCode < 0) return SetStep(-1);
  return step == kSaverStepSettings ? ReadSettings() : ReadPage();
}

int32_t IPCAppGetDisplaySaverPicTask::ReadSettings() {
  // The peek takes the device-list lock itself.
  iErrorCode = pContext->PeekScreenSaver(&iSubCode, pDevice, iCommRequestId);
  if (iErrorCode != IPC_OK) return SetStep(-1);
  if (LockList()) {
    // Emptied before the first page because ReadPage only appends; without this a second read
    // would list the pictures twice.
    pDevice->GetSaverPictureList()->Clear();
    nextPicId = pDevice->GetDisplayWord(IPCDEVICE::DISPLAY_SAVER_BASE_PIC_ID);
    picturesLeft = pDevice->GetDisplayWord(IPCDEVICE::DISPLAY_SAVER_PIC_COUNT);
    UnlockList();
  }
  return SetStep(kSaverStepPage);
}

int32_t IPCAppGetDisplaySaverPicTask::ReadPage() {
  QZWCOMMHLIPC* ipc = Requests();
  if (ipc == nullptr) return SetStep(-1);
  int32_t n = ipc->GetGroupValueCount("pic_id", "screen_saver_pic_info", iCommRequestId, "display");
  // An answer without pictures ends the paging with iErrorCode unchanged, and the pages already
  // appended stay in the list.
  if (n <= 0) return SetStep(-1);
  // A device that sends more pictures than were asked for gets the page's
  // worth read: the page buffer holds no more.
  if (n > askedCount) n = askedCount;
  QZWSaverPicInfo_s page[kPageSize] = {};
  char path[QZW_DISPLAY_PATH_SIZE] = "";
  int32_t next = 0;
  if (ipc->OnGetScreenSaverPicInfo(iCommRequestId, path, page, n, &next) < 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorDev:: Failed to read screen saver pictures\n");
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  if (LockList()) {
    QZArrayList<QZWSaverPicInfo_s>* list = pDevice->GetSaverPictureList();
    for (int32_t i = 0; i < n; ++i) list->AppendCopy(page[i]);
    // The device's own path of its pictures, kept as text: nothing on this
    // computer is opened or written by it.
    pDevice->SetDisplaySaverPath(path);
    UnlockList();
  }
  picturesLeft -= n;
  nextPicId = next;
  return SetStep(kSaverStepPage);
}

int32_t IPCAppGetDisplaySaverPicTask::OnStop() { return PostResultFormatted(537, 538, 540, -1, 0, 0, nullptr); }
