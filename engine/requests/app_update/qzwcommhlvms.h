// QZWCOMMHLVMS: the request class of the local web server that the shell
// starts beside the engine. It speaks the VMS REST dialect (login cookie,
// CSRF token, source type) over HTTPS on the shared cloud schema; the shell
// re-points it at the local server's address before its first request.
//
// This is the class frame: construction and re-pointing of the owned engine.
// The utility requests are members added beside it.
//
// Threads: as every request class, the caller's; the engine guards itself.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "engine/comm/qzwcommhl.h"
#include "engine/requests/app_update/cloud_version_records.h"
#include "engine/requests/app_update/local_server_records.h"

class CommConfig;
struct RecordQueue;

// VMS REST calls over the HTTPS pool.
#define QZWCOMMHLVMS_PROTOCOL 0x40800

class QZWCOMMHLVMS : public QZWCOMMHL {
 public:
  QZWCOMMHLVMS(CommConfig* schema, const char* host, int port);
  ~QZWCOMMHLVMS() override;

  // Re-points the engine: 0, or -1 when the engine refuses.
  [[nodiscard]] int Reinit(CommConfig* schema, const char* host, int port);

  // The older app-version chooser: the last entry of "appVersions" of a
  // "getAppVersions" reply into info. -1 for a null record, a JSON-null
  // result or an empty list (logged); 0 with the record unchanged when the
  // reply has no list.
  int OnGetAppVersions(int commId, QZWAppVersionInfo_s* info);

  // ---- utility requests (qzwcommhlvms_utility.cpp) ----
  // Each builder goes to "/api/v1/utility/<vmsId>[/devices]/<comm>" and
  // returns the comm id, or a negative code with nothing queued: -7 for a
  // VMS id that is empty or not a plain path segment (letters, digits, '-'
  // and '_'), or for unequal range lists; else the first setter that
  // failed. The lists and texts are taken over (released on every path).
  int GetDiscoverConfig(const char* vmsId, RecordQueue* outQueue);
  // Empties both lists, reads "errorCode" (left as it was when the reply
  // has none) and the ranges of "result"; isDefault is 1 unless "result"
  // says false. 0, or -1 without a "result" (or a JSON null one).
  int OnGetDiscoverConfig(int commId, QZWDiscoverConfig_s* config);
  int SetDiscoverConfig(const char* vmsId, bool isDefault, std::vector<int64_t> starts,
                        std::vector<int64_t> ends, RecordQueue* outQueue);
  // "errorCode" into *errorCode (unchanged without a reply); 0.
  int OnSetDiscoverConfig(int commId, int32_t* errorCode);
  int SetDownloadPath(const char* vmsId, bool isDefault, const char* folder, RecordQueue* outQueue);
  int OnSetDownloadPath(int commId, int32_t* errorCode);
  int MessageForward(const char* vmsId, bool openModal, std::string messageTo, std::string messageType,
                     RecordQueue* outQueue);
  // The reply's "errorCode" (0 when it has none): the server's verdict on
  // the forwarded message is returned, not dropped.
  int OnMessageForward(int commId);
  // ---- end utility requests ----
};
