// IPCAppCloudGetVisitorListForTypeTask: the visitors of one comparison list
// of a camera's face service, read into the cloud-service context page by
// page. The start empties the context's list of that type; each page is
// appended as it comes, until the cloud names "0" as the next page. A page
// that cannot be read ends the task with IPC_ERR and stores nothing, so a
// cursor that was never read is never asked for; the task's lifetime bounds
// the paging.
#pragma once
#include <stdint.h>

#include "engine/requests/cloud_services/cloud_service_records.h"
#include "engine/tasks/cloud_services/ipc_cloud_service_executor_task.h"

// Visitors a page asks for.
#define IPC_VISITOR_TYPE_PAGE_LIMIT 50

class IPCAppCloudGetVisitorListForTypeTask : public IPCCloudServiceBaseExecutorTask {
 public:
  // comparisonType 0 or 1; selector 0 the face-album service, any other the
  // visitor service.
  IPCAppCloudGetVisitorListForTypeTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* cloudDeviceId,
                                       int32_t channel, int32_t comparisonType, int32_t selector);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;

  const char* GetSequenceId() const { return acSequenceId; }

 private:
  int32_t iComparisonType = 0;
  int32_t iSelector = 0;
  char acSequenceId[QZW_VISITOR_SEQUENCE_ID_BYTES] = "0";
};
