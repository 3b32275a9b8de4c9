// The face gallery's and the people gallery's further handler tasks.
#include "engine/tasks/ptz_gallery/ipc_gallery_face_tasks.h"

#include <string.h>

namespace {

// Each task here turns its fields into one gallery request and, when the device answers without
// error, reads the answer by iCommRequestId. Send goes through SendWith, so the request object,
// queue and route are picked up under the device-list lock. OnResponse leaves a failed iErrorCode
// as it is and otherwise replaces it with the outcome of the read, while tasks with their own
// ReportResult add a count or a day to the posted result. Seconds drops the fraction of a
// millisecond time, so 1999 goes out as 1.
int64_t Seconds(int64_t ms) { return ms / 1000; }

}  // namespace

int32_t IPCAPPDevGetFaceGallerySelectedFamilyFaceTask::Send() {
  return SendWith(
      [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->GetFamilyFace(faceNumber, q, r); });
}
int32_t IPCAPPDevGetFaceGallerySelectedFamilyFaceTask::OnResponse() {
  // The answer is looked up with the faceNumber that Send asked for, so the field must not change
  // while the request is out.
  if (Answered()) iErrorCode = pContext->PeekSelectedFamilyFace(&iSubCode, device, iCommRequestId, faceNumber);
  return iErrorCode;
}

int32_t IPCAPPDevGetStrangerFaceByIdTask::Send() {
  return SendWith(
      [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->GetStrangeFaceById(strangerFaceId, q, r); });
}

int32_t IPCAPPDevGetFaceGalleryCalendarDateListTask::Send() {
  return SendWith([&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    // The same call with 0, 0 in place of -1, -1 asks for the recordings themselves, as
    // IPCAPPGetFaceGalleryFaceEventTask does.
    return ipc->GetFaceVideoList(-1, -1, Seconds(startMs), Seconds(endMs), q, r);
  });
}

int32_t IPCAPPDevGetSpecificFaceGalleryCalendarDateListTask::Send() {
  return SendWith([&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    return ipc->GetFaceVideoListByFace(family, faceNumber, -1, -1, Seconds(startMs), Seconds(endMs), q, r);
  });
}

int32_t IPCAPPGetFaceGalleryFaceEventTask::Send() {
  return SendWith([&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    // With kind set, family and faceNumber are ignored. The times are already in seconds and must
    // not pass through Seconds again.
    return kind != 0 ? ipc->GetFaceVideoList(0, 0, startTime, endTime, q, r)
                     : ipc->GetFaceVideoListByFace(family, faceNumber, 0, 0, startTime, endTime, q, r);
  });
}
int32_t IPCAPPGetFaceGalleryFaceEventTask::OnResponse() {
  if (!Answered()) return iErrorCode;
  // The reader has to match the request Send chose, so kind must stay the same between the two
  // calls. Either reader fills eventCount for ReportResult.
  iErrorCode = kind != 0 ? pContext->PeekFaceGalleryFaceEvent(&iSubCode, device, iCommRequestId, &eventCount)
                         : pContext->PeekFaceGalleryFaceEventDates(&iSubCode, device, iCommRequestId, &eventCount);
  return iErrorCode;
}
int32_t IPCAPPGetFaceGalleryFaceEventTask::ReportResult() {
  return PostResultFormatted(ENGINE_TEXT_SUCCESS, ENGINE_TEXT_FAILED, ENGINE_TEXT_TIMEOUT, 1, -1, eventCount,
                             nullptr);
}

int32_t IPCAPPDevSetFaceGalleryFaceCommentTask::Send() {
  return SendWith([&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    return family != 0 ? ipc->SetFamilyFaceComment(faceNumber, comment, q, r)
                       : ipc->SetStrangeFaceComment(faceNumber, comment, q, r);
  });
}

int32_t IPCAPPAddFaceGalleryFamilyFaceFromStrangeFaceTask::Send() {
  return SendWith([&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    // The flag tells the request whether the camera reported a family-face maximum: 50 gives 1,
    // while 0 or a negative value gives 0. It is read inside the lambda so that the device is
    // queried under the lock.
    int32_t reported = device->GetFamilyFaceMaxNum(-1) > 0 ? 1 : 0;
    return ipc->AddFamilyFaceFromStranger(strangerIds.data(), (int)strangerIds.size(), forceAdd, reported, q, r);
  });
}

int32_t IPCAPPDeleteFaceGalleryFamilyFaceTask::Send() {
  return SendWith([&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    return ipc->DeleteFamilyFaces(faceNumbers.data(), (int)faceNumbers.size(), q, r);
  });
}

// ---- people gallery ----

int32_t IPCGalleryPeopleQueryTask::ReportResult() {
  // The derived OnResponse fills entryCount; when the request fails first, it keeps its initial 0.
  return PostResultFormatted(ENGINE_TEXT_SUCCESS, ENGINE_TEXT_FAILED, ENGINE_TEXT_TIMEOUT, 1, -1, entryCount,
                             nullptr);
}

int32_t IPCAPPDevGetPeopleGalleryAttrCapabilityTask::Send() {
  return SendWith([](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->GetPeopleAttrCapability(q, r); });
}
int32_t IPCAPPDevGetPeopleGalleryAttrCapabilityTask::OnResponse() {
  if (Answered()) iErrorCode = pContext->PeekPeopleAttrCapability(&iSubCode, device, iCommRequestId, &entryCount);
  return iErrorCode;
}

int32_t IPCAPPDevGetPeopleGalleryDateByPeopleDetectedTask::Send() {
  return SendWith([&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    return ipc->GetDateByPeopleDetected(startDate, endDate, startIndex, maxNum, q, r);
  });
}
int32_t IPCAPPDevGetPeopleGalleryDateByPeopleDetectedTask::OnResponse() {
  // IPCAPPDevGetPeopleGalleryDateByPeopleIdTask inherits this reader, so a change here also
  // affects the answers for a single person.
  if (Answered()) iErrorCode = pContext->PeekPeopleGalleryDates(&iSubCode, device, iCommRequestId, &entryCount);
  return iErrorCode;
}

int32_t IPCAPPDevGetPeopleGalleryDateByPeopleIdTask::Send() {
  return SendWith([&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    return ipc->GetDateByPeopleId(startDate, endDate, peopleId, startIndex, maxNum, q, r);
  });
}

int32_t IPCAPPDevGetPeopleGalleryPeopleListByAttrTask::Send() {
  return SendWith([&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    // The filter is passed by address; the lambda runs before SendWith returns, while the task
    // still owns it.
    return ipc->GetPeopleListByAttr(&filter, startTime, endTime, startIndex, maxNum, q, r);
  });
}
int32_t IPCAPPDevGetPeopleGalleryPeopleListByAttrTask::OnResponse() {
  if (Answered()) iErrorCode = pContext->PeekPeopleListByAttr(&iSubCode, device, iCommRequestId, &entryCount);
  return iErrorCode;
}

int32_t IPCAPPDevGetPeopleGalleryLatestDayTask::Send() {
  return SendWith([](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->GetPeopleGalleryLatestDay(q, r); });
}
int32_t IPCAPPDevGetPeopleGalleryLatestDayTask::OnResponse() {
  if (!Answered()) return iErrorCode;
  // The answer is read straight from the request object rather than through a context peek, so the
  // task takes the lock itself.
  UnderLock([&] {
    QZWCOMMHLIPC* ipc = Requests();
    iSubCode = ipc != nullptr ? ipc->OnGetPeopleGalleryLatestDay(iCommRequestId, day, &total) : IPC_ERR;
  });
  // A non-zero sub code, including the IPC_ERR set when there is no request object, turns the
  // whole task into a failure.
  if (iSubCode != 0) iErrorCode = IPC_ERR;
  return iErrorCode;
}
int32_t IPCAPPDevGetPeopleGalleryLatestDayTask::ReportResult() {
  // The total sits in the argument before the -1, whereas the counting tasks put their count after
  // it.
  return PostResultFormatted(ENGINE_TEXT_SUCCESS, ENGINE_TEXT_FAILED, ENGINE_TEXT_TIMEOUT, 5, total, -1, day);
}

int32_t IPCAPPDevGetPeopleGallerySwitchTask::Send() {
  return SendWith([](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->GetPeopleGallery(q, r); });
}
int32_t IPCAPPDevGetPeopleGallerySwitchTask::OnResponse() {
  // No count comes back, so this task keeps the inherited ReportResult.
  if (Answered()) iErrorCode = pContext->PeekPeopleGallery(&iSubCode, device, iCommRequestId);
  return iErrorCode;
}
