// Field specs of the device request object, by the route's channel and
// forward (the section rules of ipc_request_sections.h), and the schema check
// of one entered value.
#include <stdio.h>
#include <string.h>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/ipc_request_sections.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"

int QZWCOMMHLIPC::MakeChannelSectionName(char* out, const char* name, int channel, int forwarded) {
  return ::MakeChannelSectionName(out, name, channel, forwarded);
}

int QZWCOMMHLIPC::ExpandMethodString(char* out, size_t outSize, const char* module, const char* spec,
                                     const DeviceRoute& route) {
  if (spec == nullptr) return -1;
  CommConfig* schema = pComm != nullptr ? pComm->GetCommConfig() : nullptr;
  int r = ::ExpandMethodString(out, outSize, schema, module, spec, route.channel, route.nvrForward);
  return r < 0 ? -1 : 0;  // 1: nothing to append
}

int QZWCOMMHLIPC::SanityCheck(const char* value, const char* field, const char* group, const char* comm,
                              char* messageOut) {
  // The value is often a password: only where it was checked is logged.
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "device request: sanity check of %s,%s,%s\n", field != nullptr ? field : "",
         group != nullptr ? group : "", comm != nullptr ? comm : "");
  if (pComm == nullptr || value == nullptr || field == nullptr || comm == nullptr) return QZWCOMMHLIPC_ERR;
  return group != nullptr ? pComm->ValidateGroupChar(value, field, group, comm, messageOut)
                          : pComm->ValidateChar(value, field, comm, messageOut);
}
