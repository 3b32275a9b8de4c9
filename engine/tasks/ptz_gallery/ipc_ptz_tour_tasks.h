// The tour tasks of a device channel: the tour list, one tour added,
// changed or started, tours read by number, the tour switch and the scan
// tour. Tours have no texts of their own in the engine's message table:
// see ptztext for the ones each reports with.
//
// Threads: the handler thread.
#pragma once
#include <stdint.h>

#include "engine/requests/ptz_gallery/qzwcommhlipc_ptz_records.h"
#include "engine/tasks/ptz_gallery/ipc_ptz_task_base.h"

class IPCAPPDEVGETTOURTASK : public IPCPtzRemoteTask {
 public:
  IPCAPPDEVGETTOURTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t channelIndex);
  int32_t Send() override;
  int32_t OnResponse() override;
};

// Tour number 1..QZW_TOUR_MAX with a name; listed in id order once added.
class IPCAPPDEVADDTOURTASK : public IPCPtzRemoteTask {
 public:
  IPCAPPDEVADDTOURTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t channelIndex,
                       int32_t tourNumber, const char* name);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t tourNumber;
  char name[QZW_PTZ_NAME_SIZE];
};

class IPCAPPDEVMODIFYTOURTASK : public IPCPtzRemoteTask {
 public:
  IPCAPPDEVMODIFYTOURTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t channelIndex,
                          const TourDetailInfo& tour);
  int32_t Send() override;
  TourDetailInfo tour;
};

// The tours of the numbers (copied; at most QZW_TOUR_MAX) into the tour
// list; each tour with its spots is kept in details for the task's life.
class IPCAPPDEVGETSPECIFICTOURTASK : public IPCPtzRemoteTask {
 public:
  IPCAPPDEVGETSPECIFICTOURTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                               int32_t channelIndex, const int32_t* tourNumbers, int32_t count);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t count;
  int32_t tourNumbers[QZW_TOUR_MAX];
  TourDetailInfo details[QZW_TOUR_MAX];
};

// action 0 start, 1 stop, 2 pause.
class IPCAPPDEVDOTOUROPERATIONTASK : public IPCPtzRemoteTask {
 public:
  IPCAPPDEVDOTOUROPERATIONTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                               int32_t channelIndex, int32_t tourId, int32_t action);
  int32_t Send() override;
  int32_t tourId, action;
};

class IPCAPPDEVGETTOURINFOTASK : public IPCPtzRemoteTask {
 public:
  IPCAPPDEVGETTOURINFOTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  int32_t Send() override;
  int32_t OnResponse() override;
};

class IPCAPPDEVSETTOURINFOTASK : public IPCPtzRemoteTask {
 public:
  IPCAPPDEVSETTOURINFOTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t enabled,
                           int32_t tourType);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t enabled, tourType;
};

class IPCAPPDEVGETSCANTOURTASK : public IPCPtzRemoteTask {
 public:
  IPCAPPDEVGETSCANTOURTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  int32_t Send() override;
  int32_t OnResponse() override;
};

class IPCAPPDEVSETSCANTOURTASK : public IPCPtzRemoteTask {
 public:
  IPCAPPDEVSETSCANTOURTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                           const ScanTourInfo& scan);
  int32_t Send() override;
  int32_t OnResponse() override;
  ScanTourInfo scan;
};
