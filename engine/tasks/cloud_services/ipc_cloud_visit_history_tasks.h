// The visit-history tasks of a camera channel on the visitor service's
// history (visit history, or face history by the service selector): pages
// of the history (of the channel or of one visitor) into the cloud-service
// context's visit-history list, calendars into its dates, counts, the
// visitors seen in the history (overall, at most about ten, or on one
// date) and the deletion of history entries. One class serves the eleven
// requests: each is a row of ipc_cloud_visit_history_tasks.cpp.
//
// Results go to appout with the cloud-service texts (537 done, 538 failed,
// 540 timed out); a count posts its value, a deletion the number the cloud
// refused, as the payload of a kind-1 result and only on success. A page
// or calendar that cannot be read ends the task with IPC_ERR and stores
// nothing, so no cursor that was never read is asked for.
//
// Threads: the executor thread; the context's setters take its lock.
#pragma once
#include <stdint.h>

#include <vector>

#include "engine/requests/cloud_services/cloud_service_records.h"
#include "engine/tasks/cloud_services/ipc_cloud_service_executor_task.h"

// Entries a history page asks for, visitors a visitor page.
#define IPC_VISIT_HISTORY_PAGE_LIMIT 20
#define IPC_HISTORY_VISITOR_PAGE_LIMIT 50
// The history visitors read: no page is asked for after this many.
#define IPC_HISTORY_VISITORS_WANTED 10
#define IPC_VISIT_DATE_BYTES 16

class IPCCloudVisitHistoryTask : public IPCCloudServiceBaseExecutorTask {
 public:
  enum Command {
    kCalendar,               // dates with visits between two dates
    kCountOfDate,            // visits of a date (payload)
    kSinglePage,             // one visitor's visits, page by page
    kSingleDates,            // one visitor's dates
    kPage,                   // the channel's visits, page by page
    kSingleCountOfDate,      // one visitor's visits of a date (payload)
    kSingleCount,            // one visitor's visits (payload)
    kVisitorCountOfDate,     // visitors of a date (payload)
    kHistoryVisitors,        // visitors seen in the history, about ten
    kHistoryVisitorsOfDate,  // visitors seen on a date, every page
    kDelete,                 // history entries (payload: the refused ones)
    kCommandCount
  };
  struct Args {
    const char* cloudDeviceId = nullptr;
    int32_t channel = 0;
    int32_t selector = 1;
    const char* visitorId = nullptr;
    const char* date = nullptr;
    const char* endDate = nullptr;
    int64_t start = 0;
    int64_t end = 0;
    const int64_t* timestamps = nullptr;
    int32_t count = 0;
  };
  IPCCloudVisitHistoryTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, Command command, const Args& args);

  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  int32_t ReadHistoryPage(int32_t step);
  int32_t ReadVisitorPage(int32_t step);
  int32_t ReadCalendar();

  Command eCommand;
  int32_t iSelector = 1;
  char acVisitorId[QZW_VISITOR_ID_BYTES] = {};
  char acDate[IPC_VISIT_DATE_BYTES] = {};
  char acEndDate[IPC_VISIT_DATE_BYTES] = {};
  int64_t llStart = 0;
  int64_t llEnd = 0;
  std::vector<int64_t> timestamps;
  char acSequenceId[QZW_VISITOR_SEQUENCE_ID_BYTES] = "0";
  int32_t iVisitorsRead = 0;
  int32_t iValue = 0;  // the count, or the refused entries of a deletion
};
