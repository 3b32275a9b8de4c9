// QZDOWNLOADTASKINFO: the description and live state of one download, as a
// caller submits it and as the downloader copies it out again.
#pragma once
#include <stdint.h>

// Values of QZDOWNLOADTASKINFO::status.
enum {
  QZ_DOWNLOAD_STATUS_WAITING = 1,
  QZ_DOWNLOAD_STATUS_DOWNLOADING = 2,
  QZ_DOWNLOAD_STATUS_PAUSING = 3,  // a stop reached a transferring task
  QZ_DOWNLOAD_STATUS_STOPPED = 4,  // not notified
  QZ_DOWNLOAD_STATUS_FINISHED = 5,
  QZ_DOWNLOAD_STATUS_FAILED = 6,
  QZ_DOWNLOAD_STATUS_REMOVED = 7,  // not notified
};

#define QZ_DOWNLOAD_TEXT_SIZE 512

class QZDOWNLOADTASKINFO {
 public:
  // Everything zero except useTempFile (1).
  QZDOWNLOADTASKINFO();
  virtual ~QZDOWNLOADTASKINFO();
  // Copies every field of other; the texts are cut to fit and always end
  // in a terminator. -1 for null, else 0.
  virtual int32_t CopyFrom(const QZDOWNLOADTASKINFO* other);

  int32_t taskId;  // the caller's id; notifications carry it
  char name[QZ_DOWNLOAD_TEXT_SIZE];        // file-cache key; with type, the duplicate key
  char targetPath[QZ_DOWNLOAD_TEXT_SIZE];  // overwritten by the cache path when cached
  char finalPath[QZ_DOWNLOAD_TEXT_SIZE];   // where the finished file was actually put
  int64_t downloadedBytes;
  int64_t totalBytes;  // the free-space check compares against it
  int32_t progress;    // percent
  int64_t stepValue0;  // for the transfer step's own use; cleared by CloseTransfer
  int64_t stepValue1;
  int32_t status;
  int32_t type;  // the caller's kind of task; the "all tasks" commands select by it
  int32_t errorCode;
  int32_t errorDetail;
  int32_t userValue0;       // copied only
  int32_t completionValue;  // sent with the finished status
  int32_t keepPartial;      // a paused transfer keeps its partial file, moved into place
  int32_t useTempFile;      // download into a temporary file, moved into place at the end
  int32_t userValue1;       // copied only
  int32_t skipCache;        // neither look up in the cache nor move the finished file
  int32_t userValue2;       // copied only
};
