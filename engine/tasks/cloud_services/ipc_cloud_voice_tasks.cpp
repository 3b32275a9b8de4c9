// The custom-voice tasks of the cloud-service family, and the request
// functions that post them.
#include "engine/tasks/cloud_services/ipc_cloud_voice_tasks.h"

#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "engine/tasks/cloud_services/ipc_cloud_biz_task_util.h"
#include "vms-libs/util/qzwlog.h"

namespace {

typedef IPCCloudVoiceTask VoiceTask;

}  // namespace

// Args only points at the caller's data, while the task outlives the call that posts it, so ids
// and texts are copied here. A null pointer leaves its member empty. The base class gets no device
// and channel 0, as these requests concern the account's voices and not a camera.
IPCCloudVoiceTask::IPCCloudVoiceTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, Command command, const Args& a)
    : IPCCloudServiceBaseExecutorTask(outRequestId, context, nullptr, 0),
      eCommand(command),
      iListType(a.listType),
      iState(a.state) {
  if (a.fileIds != nullptr) fileIds = *a.fileIds;
  if (a.fileId != nullptr) fileId = a.fileId;
  if (a.text != nullptr) text = a.text;
}

int32_t IPCCloudVoiceTask::Send(int32_t step) {
  (void)step;
  QZWCommHLCloudService* s = CloudBizService(pContext);
  if (s == nullptr) return IPC_ERR;
  RecordQueue* q = CommAnswerQueue();
  const std::vector<const char*> ids = CloudBizIdTexts(fileIds);
  switch (eCommand) {
    case kGetList:
      // iStart is the offset of the next page. ReadPage moves it on, so sending the same step
      // again asks for the following entries.
      return s->GetVoiceListByPage(iStart, IPC_VOICE_PAGE_LIMIT, iListType, q);
    case kGetDetails:
      return s->GetVoiceLocations(ids.data(), (int)ids.size(), q);
    case kDelete:
      return s->DeleteVoices(ids.data(), (int)ids.size(), q);
    case kRename:
      return s->ModifyVoiceText(fileId.c_str(), text.c_str(), q);
    case kNotifyState:
      return s->UploadNotify(fileId.c_str(), iState, q);
    case kCommandCount:
      // kCommandCount is no request; it leaves the switch and is answered with IPC_ERR like an
      // unknown value.
      break;
  }
  return IPC_ERR;
}

// Stores one page and chooses between another request and the end. It dereferences the service and
// the context unchecked, which relies on OnResponse having passed CloudBizReaders first. A failed
// read returns IPC_ERR without changing the step or iStart.
int32_t IPCCloudVoiceTask::ReadPage(int32_t step) {
  std::vector<QZWCloudVoiceEntry_s> page(IPC_VOICE_PAGE_LIMIT);
  int total = 0;
  int count = 0;
  if (CloudBizService(pContext)->OnGetVoiceListByPage(iCommRequestId, &total, &count, page.data(),
                                                      IPC_VOICE_PAGE_LIMIT) != 0) {
    return IPC_ERR;
  }
  // The last argument is 1 for the first page and 0 for later ones. It is worked out from iStart,
  // so this call must come before iStart moves on.
  pContext->GetCloudServiceContext()->SetCloudVoiceEntries(iListType, page.data(), count, iStart == 0 ? 1 : 0);
  // Advances by the entries received, not by the page limit. With a total of 70 and full pages of
  // 30, the requests start at 0, 30 and 60; the third brings 10, iStart becomes 70, and 70 < 70
  // fails, which ends the task.
  iStart += count;
  // An empty page ends the list whatever its total says.
  return SetStep(count > 0 && iStart < total ? step : -1);
}

int32_t IPCCloudVoiceTask::OnResponse(int32_t step) {
  if (iErrorCode != IPC_OK) return SetStep(-1);
  QZWCommHLCloudService* s = nullptr;
  CloudServiceContext* store = nullptr;
  // Past this line both s and store can be used without a null check. On failure the helper is
  // handed iErrorCode to report through.
  if (!CloudBizReaders(pContext, &s, &store, &iErrorCode)) return SetStep(-1);
  int32_t r = IPC_OK;
  switch (eCommand) {
    case kGetList:
      r = ReadPage(step);
      break;
    case kGetDetails: {
      // One slot for each id asked about, with the same number passed as the limit of the read.
      std::vector<QZWCloudVoice_s> voices(fileIds.size());
      int count = 0;
      if (s->OnGetVoiceLocations(iCommRequestId, voices.data(), (int)voices.size(), &count) != 0) {
        r = IPC_ERR;
        break;
      }
      store->SetCloudVoices(voices.data(), count, 0);
      r = SetStep(-1);
      break;
    }
    case kDelete: {
      // The cloud can refuse no more voices than were asked for, so this room is enough. The
      // refused ids are dropped and just their number is kept: if 2 of 5 voices are refused,
      // iValue becomes 2 and OnStop hands it on.
      std::vector<char[QZW_VOICE_FILE_ID_BYTES]> failed(fileIds.size());
      int count = 0;
      r = s->OnDeleteVoices(iCommRequestId, failed.data(), (int)failed.size(), &count) == 0 ? SetStep(-1) : IPC_ERR;
      iValue = count;
      break;
    }
    // Nothing is read from these answers: iErrorCode was already found to be IPC_OK above, and
    // that is the whole result.
    case kRename:
    case kNotifyState:
      r = SetStep(-1);
      break;
    case kCommandCount:
      r = IPC_ERR;
      break;
  }
  return CloudBizAnswerRead(this, r, "voice", (int32_t)eCommand);
}

// The flag marks a deletion as the one command whose iValue carries a result; for the others it is
// still 0.
int32_t IPCCloudVoiceTask::OnStop() { return CloudBizPostResult(this, eCommand == kDelete, iErrorCode, iValue); }

namespace {

int32_t PostVoiceTask(IPCAPPCONTEXT* context, uint32_t* outId, VoiceTask::Command command, const VoiceTask::Args& a) {
  return context->PostTask(new IPCCloudVoiceTask(outId, context, command, a), 1);
}

// 1..100 ids, none null.
bool CollectVoiceIds(const char* const* fileIds, int32_t count, std::vector<std::string>* out) {
  if (fileIds == nullptr || count < 1 || count > QZW_BIZ_LIST_MAX) return false;
  for (int32_t i = 0; i < count; ++i) {
    // A null id in the middle leaves the earlier ids in out. The callers return at once on false,
    // so the partial list is never posted.
    if (fileIds[i] == nullptr) return false;
    out->push_back(fileIds[i]);
  }
  return true;
}

}  // namespace

// One call fetches the whole list, not a single page: the task starts at offset 0 and repeats the
// request until ReadPage ends it.
int32_t IPCAPPCONTEXT::CloudReqGetCloudVoiceListByPage(uint32_t* outId, int32_t listType) {
  VoiceTask::Args a;
  a.listType = listType;
  return PostVoiceTask(this, outId, VoiceTask::kGetList, a);
}

int32_t IPCAPPCONTEXT::CloudReqGetCloudVoicesDetail(uint32_t* outId, const char* const* fileIds, int32_t count) {
  std::vector<std::string> ids;
  if (!CollectVoiceIds(fileIds, count, &ids)) return IPC_ERR_ARGUMENT;
  VoiceTask::Args a;
  // The address of a local is enough here, because the task's constructor copies the vector before
  // PostVoiceTask returns.
  a.fileIds = &ids;
  return PostVoiceTask(this, outId, VoiceTask::kGetDetails, a);
}

int32_t IPCAPPCONTEXT::CloudReqDeleteCloudVoices(uint32_t* outId, const char* const* fileIds, int32_t count) {
  std::vector<std::string> ids;
  if (!CollectVoiceIds(fileIds, count, &ids)) return IPC_ERR_ARGUMENT;
  VoiceTask::Args a;
  a.fileIds = &ids;
  return PostVoiceTask(this, outId, VoiceTask::kDelete, a);
}

int32_t IPCAPPCONTEXT::CloudReqModifyCloudVoiceName(uint32_t* outId, const char* fileId, const char* text) {
  // The constructor would turn a null into an empty string and the request would still go out, so
  // null is refused here. An empty string passes.
  if (fileId == nullptr || text == nullptr) return IPC_ERR_ARGUMENT;
  VoiceTask::Args a;
  a.fileId = fileId;
  a.text = text;
  return PostVoiceTask(this, outId, VoiceTask::kRename, a);
}

int32_t IPCAPPCONTEXT::CloudReqModifyConvertedTextVoiceState(uint32_t* outId, const char* fileId, int32_t state) {
  if (fileId == nullptr) return IPC_ERR_ARGUMENT;
  VoiceTask::Args a;
  a.fileId = fileId;
  a.state = state;
  return PostVoiceTask(this, outId, VoiceTask::kNotifyState, a);
}
