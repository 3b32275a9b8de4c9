// The one builder and the one reader of the device request tables.
#include "engine/requests/device_request_table.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Stores one value under commId through the setter that matches the field's kind, at group level
// when the row has a section and at module level otherwise. The setter's result is passed back,
// and the caller takes a negative one as a refusal.
int SetField(QZWCOMMUNICATION* e, int commId, const DevRequestSpec& spec, const DevRequestField& f,
             const DevFieldValue& v) {
  const char* comm = spec.module;
  const char* group = spec.section;
  switch (f.kind) {
    case DEV_FIELD_TEXT:
      return group != nullptr ? e->SetGroupValueChar(commId, v.text, f.key, group, comm)
                              : e->SetValueChar(commId, v.text, f.key, comm);
    // The value travels as 64 bits and is narrowed here, so a number beyond 32 bits needs
    // DEV_FIELD_LONG.
    case DEV_FIELD_INT:
      return group != nullptr ? e->SetGroupValueInt(commId, (int)v.number, f.key, group, comm)
                              : e->SetValueInt(commId, (int)v.number, f.key, comm);
    case DEV_FIELD_LONG:
      return group != nullptr ? e->SetGroupValueLong(commId, v.number, f.key, group, comm)
                              : e->SetValueLong(commId, v.number, f.key, comm);
  }
  // Reached only by a kind outside the enum, which then counts as a refused value.
  return -1;
}

// "section ( a b )", "section", or "a b" for module-level fields; false when
// it does not fit.
bool MakeSpec(const DevRequestSpec& spec, const DevFieldValue* values, char* out, size_t size) {
  // With section "media_encrypt" and "enabled" given, the result is "media_encrypt ( enabled )".
  // With no value given, the section name stands alone.
  std::string text = spec.section != nullptr ? spec.section : "";
  std::string names;
  for (int i = 0; i < spec.fieldCount; ++i) {
    if (values[i].given == 0) continue;
    if (!names.empty()) names += ' ';
    names += spec.fields[i].key;
  }
  if (spec.section == nullptr) {
    text = names;
  } else if (!names.empty()) {
    text += " ( " + names + " )";
  }
  // Equal length is refused as well, because the copy below includes the terminating NUL: those 25
  // characters need a size of at least 26.
  if (text.size() >= size) return false;
  memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

// Counts the given values, stores them under a fresh id, settles the field spec and hands both to
// SendDeviceRequest. The values array must hold at least spec.fieldCount entries, in the order of
// spec.fields.
int QZWCOMMHLIPC::SendTableRequest(const DevRequestSpec& spec, const DevFieldValue* values, RecordQueue* replyQueue,
                                   DeviceRoute route, int* outPassthroughId) {
  if (pComm == nullptr || (spec.fieldCount > 0 && values == nullptr)) return QZWCOMMHLIPC_ERR;
  int given = 0;
  for (int i = 0; i < spec.fieldCount; ++i) given += values[i].given != 0 ? 1 : 0;
  // A request without values lets the send path draw its id.
  int commId = given > 0 ? QZWCOMMUNICATION::GenCommID() : -1;
  int first = 0;
  // The loop goes on after a refusal, so every refused field gets its log line, while first keeps
  // the earliest error code for the return.
  for (int i = 0; i < spec.fieldCount; ++i) {
    if (values[i].given == 0) continue;
    int r = SetField(pComm, commId, spec, spec.fields[i], values[i]);
    if (r < 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "device request %s: value of [%s] refused (%d)\n", spec.name,
             spec.fields[i].key, r);
      if (first == 0) first = r;
    }
  }
  // Values accepted before the refusal are already stored under commId, so they are removed before
  // returning. Without DEV_REQ_CHECKED a refusal is only logged and the request goes on.
  if (first < 0 && (spec.flags & DEV_REQ_CHECKED) != 0) {
    pComm->requestPage.RemoveComm(commId);
    return first;
  }
  char text[QZWCOMMHLIPC_SPEC_SIZE];
  const char* fieldSpec = spec.fieldSpec;
  if (fieldSpec == nullptr) {
    if (!MakeSpec(spec, values, text, sizeof(text))) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "device request %s: field spec does not fit\n", spec.name);
      // An id exists only if some value was given; with -1 there is nothing stored to drop.
      if (commId > 0) pComm->requestPage.RemoveComm(commId);
      return QZWCOMMHLIPC_ERR;
    }
    // Points into the local buffer, so it is valid only until this function returns.
    fieldSpec = text;
  }
  return SendDeviceRequest(
      spec.method, fieldSpec, spec.timeout, spec.module, replyQueue, commId, route,
      DevSendOptions()
          .Passthrough(outPassthroughId)
          .AltDeviceId((spec.flags & DEV_REQ_ALT_DEVICE_ID) != 0)
          .ToCpe((spec.flags & DEV_REQ_CPE) != 0));
}

// The text is read into a temporary first, so out stays untouched on failure and the full length
// is known before copying. With size 16 and whole set, 15 characters pass and 16 are refused.
int DevReadText(QZWCOMMUNICATION* e, int commId, const char* comm, const char* key, const char* group, int instance,
                char* out, size_t size, bool whole) {
  if (e == nullptr || out == nullptr || size == 0) return -1;
  std::string text;
  int r = group != nullptr ? e->GetGroupValueStringAt(&text, instance, key, group, commId, comm)
                           : (instance >= 0 ? e->GetValueStringAt(&text, instance, key, commId, comm)
                                            : e->GetValueString(&text, key, commId, comm));
  if (r != 0 || (whole && text.size() >= size)) return -1;
  UtilCopyText(out, size, text.c_str());
  return 0;
}

// Walks the table and writes each value at its offset in record, so the table must be built for
// the very type record points to. A missing value does not stop the walk; later fields are still
// read.
int DevReadReply(QZWCOMMUNICATION* e, int commId, const char* comm, const DevReplyField* fields, int count,
                 void* record, int instance) {
  if (e == nullptr || record == nullptr || (count > 0 && fields == nullptr)) return -1;
  char* base = static_cast<char*>(record);
  int result = 0;
  for (int i = 0; i < count; ++i) {
    const DevReplyField& f = fields[i];
    char* at = base + f.offset;
    int r = -1;
    switch (f.kind) {
      case DEV_FIELD_TEXT:
        r = DevReadText(e, commId, comm, f.key, f.group, instance, at, f.size);
        break;
      case DEV_FIELD_INT: {
        int32_t v = 0;
        r = f.group != nullptr ? e->GetGroupValueIntAt(&v, instance, f.key, f.group, commId, comm)
                               : e->GetValueIntAt(&v, instance, f.key, commId, comm);
        // The target is a plain byte address, so the number is copied as bytes, and only once
        // found, which keeps a default the caller put there.
        if (r == 0) memcpy(at, &v, sizeof(v));
        break;
      }
      case DEV_FIELD_LONG: {
        int64_t v = 0;
        r = f.group != nullptr ? e->GetGroupValueLongAt(&v, instance, f.key, f.group, commId, comm)
                               : e->GetValueLongAt(&v, instance, f.key, commId, comm);
        if (r == 0) memcpy(at, &v, sizeof(v));
        break;
      }
    }
    // Each read gives 0 or a negative code, so one miss makes the result negative and later
    // successes can't clear it.
    result |= r;
  }
  return result;
}

// With floor 0, a list of 3, 7, 5 gives 7; with floor 10 it gives 10. An element that can't be
// read is skipped.
int DevReadHighest(QZWCOMMUNICATION* e, int commId, const char* comm, const char* key, const char* group, int floor) {
  if (e == nullptr) return floor;
  int n = group != nullptr ? e->GetGroupValueCount(key, group, commId, comm) : e->GetValueCount(key, commId, comm);
  int best = floor;
  // A count of zero or below skips the loop, which leaves floor as the answer.
  for (int i = 0; i < n; ++i) {
    int32_t v = 0;
    // In a group, i is the element index and the instance stays -1; at module level, i itself is
    // passed as the instance.
    int r = group != nullptr ? e->GetGroupArrayValueInt(&v, -1, i, key, group, commId, comm)
                             : e->GetValueIntAt(&v, i, key, commId, comm);
    if (r == 0 && v > best) best = v;
  }
  return best;
}
