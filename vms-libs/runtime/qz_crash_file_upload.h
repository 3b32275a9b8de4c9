// Crash-log upload: for each crash ("exception") record, one HTTPS
// multipart POST of the record's crash files (the record's path field, one
// path or two separated by ";") and a JSON description, then the files are
// deleted; at the end the records leave the statistics cache and the object
// deletes itself. It runs alone on a detached thread "crash File upload";
// the creator never waits for it.
//
// Files are read and deleted only when their canonical path lies inside the
// configured crash folder; a record naming any other file is skipped. The
// final clean-up empties only that configured folder (regular files directly
// inside it), never a folder taken from the records.
//
// Failures back off 5 to 30 seconds (on the monotonic clock); after three
// failed attempts the record's files are deleted without being uploaded.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "vms-libs/runtime/qz_data_statistics_net_service.h"

struct ByteRing;

#define QZ_CRASH_BODY_SIZE 4194304
#define QZ_CRASH_BOUNDARY "--upload-crash-log-boundary--"
#define QZ_CRASH_SKIP (-5000)

enum QZCrashUploadState {
  QZ_CRASH_PREPARE = 1,
  QZ_CRASH_SEND = 2,
  QZ_CRASH_STREAM = 3,
  QZ_CRASH_DELETE = 5,
};

class QZCrashFileUploadNetService : public QZDataStatisticsNetService {
 public:
  // Copies up to 50 records and starts the thread last. crashFolderSetting
  // is the configured crash folder (empty: no file is read or deleted).
  // Once the thread runs the object belongs to it: *startedOut (when given)
  // says whether it does; the object must not be touched afterwards.
  QZCrashFileUploadNetService(const char* path, const char* serviceUrl,
                              const QZDataEventRecord* crashRecords, int32_t count,
                              int32_t servicePort, const char* access, const char* secret,
                              const char* crashFolderSetting, bool* startedOut = nullptr);
  // Describes one record: {"ct","uvi","usi","sr","srp","ep"?}.
  char* BuildBody(const QZDataEventRecord* records, int32_t count) override;
  ~QZCrashFileUploadNetService() override;

  // Makes an uploader and lets it run; one whose thread cannot start is
  // deleted again. 0, or -1 when it did not start.
  static int32_t Launch(const char* path, const char* serviceUrl,
                        const QZDataEventRecord* crashRecords, int32_t count, int32_t servicePort,
                        const char* access, const char* secret, const char* crashFolderSetting);

  // Process-wide state, for the statistics upload and for tests.
  static int32_t LiveCount();     // uploaders not yet finished
  static int32_t BackoffCount();  // uploaders sleeping in a back-off now
  // The monotonic deadline of the latest back-off in progress, 0 when none.
  static uint64_t BackoffDeadlineMs();
  static bool IsInFlight(const QZDataEventRecord& record);

  QZDataEventRecord records[QZDS_BATCH_SIZE];
  std::string filePaths[2];
  std::string crashFolder;    // the folder emptied at the end (empty until found)
  std::string allowedFolder;  // canonical configured crash folder
  char* paramsJson;
  FILE* file;
  char* body;
  int64_t bodyLength;
  ByteRing* sendRing;
  int64_t sent;
  int32_t recordCount;
  int32_t recordIndex;
  int32_t retries;
  int32_t state;
  int32_t fileCount;
  int32_t lastResult;

 private:
  static int64_t ThreadMain(void* argument);
  void Run();
  void Prepare();
  void BuildAndSend();
  void StreamStep();
  void DeleteFiles();
  int32_t BuildMultipart();
  bool AppendBody(const void* data, int64_t length);
  void Backoff();
  void NextRecord();
  // The canonical path of a file inside allowedFolder; empty when it is not
  // inside (or cannot be resolved: *error then holds errno).
  std::string Confined(const std::string& path, int* error);

  bool started;
};
