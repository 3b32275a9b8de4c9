// Request bodies of the comm engine: the JSON text of a queued command
// method, built from the request values stored under its comm id, with the
// envelope that the comm's schema type, the method type and the engine's
// protocol bits ask for; and the URL query string of GET-with-query methods.
//
// These are operations of QZWCOMMUNICATION written over its public fields
// (object last). Every request value written is taken out of the engine's
// request page; after a successful CreateJSONRoot all request values of the
// method's comm id are gone.
//
// Threads: run by the comm executor (or by a request class that forwards a
// device request through another engine) on a method that no other thread
// changes meanwhile; the request page has its own lock.
#pragma once
#include <string>

#include "engine/comm/comm_value_page.h"
#include "engine/comm/qzwcomm_types.h"

class QZWCOMMUNICATION;
struct cJSON;

// Builds the JSON tree of the method into *rootOut (the caller deletes it
// with cJSON_Delete). 0, or -1: no comm, a comm missing from the schema, a
// combination of comms that only device comms allow, or no memory.
int Create_JSON(cJSON** rootOut, CommMethod* method, QZWCOMMUNICATION* engine);

// Whether the body of a method (QZWCOMM_METHOD_*) of a comm of schema type
// commType names its groups only: a device get or delete over the engine's
// request channel names each section, and the device answers (or drops) it
// whole, so a section named without a field list needs no field list.
bool CommBodyNamesGroupsOnly(const QZWCOMMUNICATION* engine, int commType, int methodType);

// The request text of the method in buffer (QZWCOMM_BUFFER_SIZE bytes):
// - the first comm "heartbeat": the push heartbeat frame, 2-byte big-endian
//   length 1 and "H" (3 bytes, no removal of values);
// - ring-channel protocol: {"type": "request", "seq", "params": tree} or, for
//   a push method, {"type": "notification", "params": tree};
// - a push method on any other protocol: 2-byte big-endian length and the
//   text, the tree carrying "id": the comm id unless the comm is "push" or
//   "pushMsg";
// - otherwise the unformatted text, NUL-terminated.
// 0, or -1 when the tree cannot be built or the text does not fit (nothing
// is placed then and the request values stay until they expire).
int CreateJSONRoot(char* buffer, CommMethod* method, QZWCOMMUNICATION* engine);
// The number of bytes CreateJSONRoot placed (frame length for push frames,
// text length without the NUL otherwise).
int RequestTextLength(const char* buffer, const CommMethod* method, const QZWCOMMUNICATION* engine);

// Writes the stored request value(s) of the tag into container (an object
// gets a member named by the entry, an array gets elements). An array entry
// outside rows (tag instance -1) takes all its elements; inside a row the
// elements of that row. 0, or -1 when the tag names no schema entry.
int WriteEntryJson(int commId, const Tag* tag, cJSON* container, QZWCOMMUNICATION* engine);

// The text of the tag's request value (the last one when several match),
// converted as for the body; each matching value is taken. 0 with the text,
// 1 when no value is stored, -1 when the tag names no schema entry.
// *encoded (may be null) tells whether the text is already percent-encoded.
int GetValue(int commId, const Tag* tag, std::string* out, QZWCOMMUNICATION* engine, int* encoded = nullptr);

// "?k=v&k2=v2" of the method's plain (non-array) keys that have a value,
// each value percent-encoded as a query component. Empty when none. 0.
int CreateQueryString(CommMethod* method, std::string* out, QZWCOMMUNICATION* engine);
