// The request function of the face picture upload.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/tasks/cloud_services/ipc_upload_user_def_pic_task.h"

int32_t IPCAPPCONTEXT::CloudReqUploadUserDefPicByMultiPart(uint32_t* outId, const IPCAppUploadUserDefPicInfo& request) {
  // A text that does not end inside its field would name another file or
  // device: refused, never cut.
  if (memchr(request.picturePath, '\0', sizeof(request.picturePath)) == nullptr ||
      memchr(request.deviceId, '\0', sizeof(request.deviceId)) == nullptr || request.deviceId[0] == '\0')
    return IPC_ERR_ARGUMENT;
  IPCAppUploadUserDefPicInfo info = request;
  memset(info.uploadUrl, 0, sizeof(info.uploadUrl));
  strcpy(info.requestPath, IPCAppUploadUserDefPicByMultiPartTask::kUploadPath);
  auto* task = new IPCAppUploadUserDefPicByMultiPartTask(outId, this);
  task->SetUploadInfo(info);
  task->SetOutQueue(GetAppOutQueue(0));
  return PostTask(task, 1);
}
