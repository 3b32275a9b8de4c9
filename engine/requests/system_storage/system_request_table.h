// Requests of the system and network family whose values lie in more than
// one section ("wan ( wan_type ) static ( ipaddr ... )"), or in one row of
// a section: the one-section walker (device_request_table.h) names a
// single section per request, so these name the section per field. Values
// are checked against the schema as they are written; a refused one
// refuses the request (nothing sent) and is logged by its key, never its
// value (PPPoE passwords and access point keys travel here).
#pragma once
#include <stddef.h>

#include "engine/device/device_route.h"
#include "engine/requests/device_request_table.h"

class QZWCOMMHLIPC;
struct RecordQueue;

struct SysSectionField {
  const char* section;
  const char* key;
  DevFieldKind kind;
};

struct SysSectionSpec {
  const char* name;  // the member, for log lines
  int method;
  const char* module;
  const char* fieldSpec;
  int timeout;
  const SysSectionField* fields;
  int fieldCount;
};

// The number of fields of a reply table.
template <size_t N>
int CountOf(const DevReplyField (&)[N]) {
  return (int)N;
}

// Writes the given values (row instance, -1: not a row) and sends the
// request: the comm id, or the first refused value's code, or the send
// path's code.
int SysSendSections(QZWCOMMHLIPC* ipc, const SysSectionSpec& spec, const DevFieldValue* values,
                    RecordQueue* replyQueue, DeviceRoute route, int instance = -1);
