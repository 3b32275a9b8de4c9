// IPCAPPCOMMHLLOG: the request class of the app's log and usage service:
// the upload of a player activity with its events ("activity_event"), the
// statistics the service wants ("query_switch") and the media limits of
// this client ("query_mobileInfo"). The log-service context calls the
// builders and, when the result messages come, the two parsers.
//
// Its requests go to "/stat", "/querySwitch" and "/queryMobileInfo" with the
// account token in the X-Token header (none on the mobile-info query).
//
// Threads: as every request class, the caller's; the engine guards itself.
#pragma once
#include <stdint.h>

#include "engine/comm/qzwcommhl.h"
#include "engine/requests/app_update/log_service_records.h"

class CommConfig;
struct RecordQueue;
struct MobileInfo;

// Log-service calls over the HTTPS pool.
#define IPCAPPCOMMHLLOG_PROTOCOL 0x40008
#define IPCAPPCOMMHLLOG_TIMEOUT_MS 5000

class IPCAPPCOMMHLLOG : public QZWCOMMHL {
 public:
  IPCAPPCOMMHLLOG(CommConfig* schema, const char* host, int port);
  ~IPCAPPCOMMHLLOG() override;

  int QuerySwitch(RecordQueue* outQueue);
  // Each "switch" entry whose "type" names one of the eight flags sets it
  // from its "status" ("disable" 0, anything else 1); other entries are
  // skipped and the flags they do not name stay as they were. -1 for null
  // flags, else 0.
  int OnQuerySwitch(int commId, QuerySwitchFlags* flags);
  int QueryMobileInfo(const char* deviceModel, const char* systemVersion, const char* buildNumber,
                      RecordQueue* outQueue);
  // The gain (180 when the reply has none) and each codec group whose five
  // values are all present into info: 0 when everything was present, else
  // -1 (the groups that were whole are stored still).
  int OnQueryMobileInfo(int commId, MobileInfo* info);
  // One upload of the activity's events (none: the client and activity
  // only). On its first send the client's model, system version, build
  // number and category, the activity's kinds, the network type and the
  // devices go too. Every value is checked against its rule before anything
  // is queued: the first refusal is returned and nothing is sent.
  int ActivityEvent(const char* version, const char* clientType, const char* networkType,
                    const IPCAppLogServiceClientInfo* client, const IPCAPPLOGSERVICEACTIVITY* activity,
                    RecordQueue* outQueue);

  // Time of an event after the activity's start, 0 when it lies before.
  static int64_t ClampedElapsed(int64_t eventTime, int64_t startTime);
};
