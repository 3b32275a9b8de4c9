// Field specs of the device request object, by the route's channel and
// forward (the section rules of ipc_request_sections.h), the pieces builders
// join into their field lists, and the schema check of one entered value.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <string.h>

#include "engine/comm/comm_config.h"
#include "engine/requests/ipc_request_sections.h"
#include "engine/requests/ptz_gallery/ptz_request_table.h"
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

int QZWCOMMHLIPC::JoinOptionalFields(char* text, size_t size, int wantFirst, int wantSecond, const char* first,
                                     const char* second) {
  if (text == nullptr || (wantFirst == 0 && wantSecond == 0)) return QZWCOMMHLIPC_ERR;
  if ((wantFirst != 0 && first == nullptr) || (wantSecond != 0 && second == nullptr)) return QZWCOMMHLIPC_ERR;
  const size_t used = strnlen(text, size);
  if (used >= size) return QZWCOMMHLIPC_ERR;
  int n = snprintf(text + used, size - used, "%s%s%s", wantFirst != 0 ? first : "",
                   wantFirst != 0 && wantSecond != 0 ? " " : "", wantSecond != 0 ? second : "");
  if (n < 0 || static_cast<size_t>(n) >= size - used) {
    text[used] = '\0';  // a cut list would name another field
    return QZWCOMMHLIPC_ERR;
  }
  return QZWCOMMHLIPC_OK;
}

int QZWCOMMHLIPC::AppendNumberedNames(char* text, size_t size, const int* indexes, int n, const char* base) {
  return ::AppendNumberedNames(text, size, indexes, n, base);
}

int QZWCOMMHLIPC::SetFloatField(char* fields, size_t size, int commId, float value, const char* key,
                                const char* group, const char* comm) {
  PtzFloatText room;
  const DevFieldValue given = PtzFloat(value, &room);
  if (given.given == 0) return QZWCOMMHLIPC_OK;
  if (fields == nullptr || key == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  // The key is named only with its value set, so the list is checked first.
  const size_t used = strnlen(fields, size);
  if (used >= size || strlen(key) + 1 >= size - used) return QZWCOMMHLIPC_ERR;
  int r = pComm->SetGroupValueChar(commId, room.text, key, group, comm);
  snprintf(fields + used, size - used, "%s ", key);
  return r;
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
