/*
 * Keeps one download's description and state in a record whose texts live in fixed arrays inside
 * the object, so a copy shares no memory with its source and stays readable after the source is
 * gone.
 */
#include "vms-libs/qzdownloader/qz_download_task_info.h"

#include <string.h>

#include "vms-libs/util/util_text_copy.h"

QZDOWNLOADTASKINFO::QZDOWNLOADTASKINFO()
    : taskId(0),
      downloadedBytes(0),
      totalBytes(0),
      progress(0),
      stepValue0(0),
      stepValue1(0),
      status(0),
      type(0),
      errorCode(0),
      errorDetail(0),
      userValue0(0),
      completionValue(0),
      keepPartial(0),
      useTempFile(1),
      userValue1(0),
      skipCache(0),
      userValue2(0) {
  // The arrays are cleared one by one because a memset over the whole object would also wipe the
  // hidden pointer its virtual methods need.
  memset(name, 0, sizeof(name));
  memset(targetPath, 0, sizeof(targetPath));
  memset(finalPath, 0, sizeof(finalPath));
}

QZDOWNLOADTASKINFO::~QZDOWNLOADTASKINFO() {}

int32_t QZDOWNLOADTASKINFO::CopyFrom(const QZDOWNLOADTASKINFO* other) {
  if (other == nullptr) return -1;
  // Copying onto itself ends here, so UtilCopyText is not given one buffer as both source and
  // destination.
  if (other == this) return 0;
  taskId = other->taskId;
  UtilCopyText(name, QZ_DOWNLOAD_TEXT_SIZE, other->name);
  UtilCopyText(targetPath, QZ_DOWNLOAD_TEXT_SIZE, other->targetPath);
  UtilCopyText(finalPath, QZ_DOWNLOAD_TEXT_SIZE, other->finalPath);
  downloadedBytes = other->downloadedBytes;
  totalBytes = other->totalBytes;
  progress = other->progress;
  stepValue0 = other->stepValue0;
  stepValue1 = other->stepValue1;
  status = other->status;
  type = other->type;
  errorCode = other->errorCode;
  errorDetail = other->errorDetail;
  userValue0 = other->userValue0;
  completionValue = other->completionValue;
  keepPartial = other->keepPartial;
  useTempFile = other->useTempFile;
  userValue1 = other->userValue1;
  skipCache = other->skipCache;
  userValue2 = other->userValue2;
  return 0;
}
