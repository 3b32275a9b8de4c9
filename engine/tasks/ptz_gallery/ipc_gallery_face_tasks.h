// Handler tasks of the face gallery beyond its switches and lists: one
// family face, a stranger by id, the recording dates (of the gallery or of
// one face), the recordings of a face, comments, strangers made family
// faces and family faces deleted. Times given in milliseconds are sent in
// whole seconds. Results: texts 537, 538, 540.
#pragma once
#include <stdint.h>

#include <vector>

#include "engine/tasks/ptz_gallery/ipc_gallery_device_tasks.h"

class IPCAPPDevGetFaceGallerySelectedFamilyFaceTask : public IPCGalleryDeviceTask {
 public:
  using IPCGalleryDeviceTask::IPCGalleryDeviceTask;
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t faceNumber = 0;
};

class IPCAPPDevGetStrangerFaceByIdTask : public IPCGalleryDeviceTask {
 public:
  using IPCGalleryDeviceTask::IPCGalleryDeviceTask;
  int32_t Send() override;
  int32_t strangerFaceId = 0;
};

class IPCAPPDevGetFaceGalleryCalendarDateListTask : public IPCGalleryDeviceTask {
 public:
  using IPCGalleryDeviceTask::IPCGalleryDeviceTask;
  int32_t Send() override;
  int64_t startMs = 0;
  int64_t endMs = 0;
};

class IPCAPPDevGetSpecificFaceGalleryCalendarDateListTask : public IPCAPPDevGetFaceGalleryCalendarDateListTask {
 public:
  using IPCAPPDevGetFaceGalleryCalendarDateListTask::IPCAPPDevGetFaceGalleryCalendarDateListTask;
  int32_t Send() override;
  int32_t family = 0;
  int32_t faceNumber = 0;
};

// kind set: the recordings of the whole gallery; else those of one face.
// The result's payload is the number of recordings read.
class IPCAPPGetFaceGalleryFaceEventTask : public IPCGalleryDeviceTask {
 public:
  using IPCGalleryDeviceTask::IPCGalleryDeviceTask;
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t ReportResult() override;
  int32_t kind = 0;
  int32_t family = 0;
  int32_t faceNumber = 0;
  int64_t startTime = 0;  // seconds
  int64_t endTime = 0;
  int32_t eventCount = 0;
};

class IPCAPPDevSetFaceGalleryFaceCommentTask : public IPCGalleryDeviceTask {
 public:
  using IPCGalleryDeviceTask::IPCGalleryDeviceTask;
  int32_t Send() override;
  int32_t faceNumber = 0;
  int32_t family = 0;
  char comment[QZW_GALLERY_COMMENT_SIZE] = {};
};

// The ids are the task's own copy.
class IPCAPPAddFaceGalleryFamilyFaceFromStrangeFaceTask : public IPCGalleryDeviceTask {
 public:
  using IPCGalleryDeviceTask::IPCGalleryDeviceTask;
  int32_t Send() override;
  std::vector<int32_t> strangerIds;
  int32_t forceAdd = 0;
};

class IPCAPPDeleteFaceGalleryFamilyFaceTask : public IPCGalleryDeviceTask {
 public:
  using IPCGalleryDeviceTask::IPCGalleryDeviceTask;
  int32_t Send() override;
  std::vector<int32_t> faceNumbers;
};

// ---- people gallery ----

// Peek-forwarding tasks: the result's payload is the number of entries the
// reply held (attribute values, dates, people).
class IPCGalleryPeopleQueryTask : public IPCGalleryDeviceTask {
 public:
  using IPCGalleryDeviceTask::IPCGalleryDeviceTask;
  int32_t ReportResult() override;
  int32_t entryCount = 0;
};

class IPCAPPDevGetPeopleGalleryAttrCapabilityTask : public IPCGalleryPeopleQueryTask {
 public:
  using IPCGalleryPeopleQueryTask::IPCGalleryPeopleQueryTask;
  int32_t Send() override;
  int32_t OnResponse() override;
};

class IPCAPPDevGetPeopleGalleryDateByPeopleDetectedTask : public IPCGalleryPeopleQueryTask {
 public:
  using IPCGalleryPeopleQueryTask::IPCGalleryPeopleQueryTask;
  int32_t Send() override;
  int32_t OnResponse() override;
  int64_t startDate = 0;
  int64_t endDate = 0;
  int32_t startIndex = -1;
  int32_t maxNum = 0;
};

class IPCAPPDevGetPeopleGalleryDateByPeopleIdTask : public IPCAPPDevGetPeopleGalleryDateByPeopleDetectedTask {
 public:
  using IPCAPPDevGetPeopleGalleryDateByPeopleDetectedTask::IPCAPPDevGetPeopleGalleryDateByPeopleDetectedTask;
  int32_t Send() override;
  char peopleId[QZW_GALLERY_COMMENT_SIZE] = {};
};

class IPCAPPDevGetPeopleGalleryPeopleListByAttrTask : public IPCGalleryPeopleQueryTask {
 public:
  using IPCGalleryPeopleQueryTask::IPCGalleryPeopleQueryTask;
  int32_t Send() override;
  int32_t OnResponse() override;
  QZWPeopleAttr_s filter = {};
  int64_t startTime = 0;
  int64_t endTime = 0;
  int32_t startIndex = -1;
  int32_t maxNum = 0;
};

// The latest day with people: the result (kind 5) carries the total as its
// value and the day as its text.
class IPCAPPDevGetPeopleGalleryLatestDayTask : public IPCGalleryDeviceTask {
 public:
  using IPCGalleryDeviceTask::IPCGalleryDeviceTask;
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t ReportResult() override;
  int32_t total = 0;
  char day[QZW_GALLERY_DAY_SIZE] = {};
};

// The people gallery switch into the device model.
class IPCAPPDevGetPeopleGallerySwitchTask : public IPCGalleryDeviceTask {
 public:
  using IPCGalleryDeviceTask::IPCGalleryDeviceTask;
  int32_t Send() override;
  int32_t OnResponse() override;
};
