// The walker of the family's requests over several sections.
#include "engine/requests/system_storage/system_request_table.h"

#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Sends one device request whose values may lie in several sections. Each given value is stored
// under a fresh comm id in its own field's section, and the request goes out under that id once
// none has been refused. The setter is chosen by the field's kind and by whether a row instance is
// named; an unknown kind gives -1, which counts as a refusal.
int WriteField(QZWCOMMUNICATION* e, int commId, const char* module, const SysSectionField& f, const DevFieldValue& v,
               int instance) {
  if (instance >= 0) {
    switch (f.kind) {
      case DEV_FIELD_TEXT:
        return e->SetGroupValueCharAt(commId, v.text, instance, f.key, f.section, module);
      case DEV_FIELD_INT:
        return e->SetGroupValueIntAt(commId, (int)v.number, instance, f.key, f.section, module);
      case DEV_FIELD_LONG:
        return e->SetGroupValueLongAt(commId, v.number, instance, f.key, f.section, module);
    }
    return -1;
  }
  switch (f.kind) {
    case DEV_FIELD_TEXT:
      return e->SetGroupValueChar(commId, v.text, f.key, f.section, module);
    case DEV_FIELD_INT:
      return e->SetGroupValueInt(commId, (int)v.number, f.key, f.section, module);
    case DEV_FIELD_LONG:
      return e->SetGroupValueLong(commId, v.number, f.key, f.section, module);
  }
  return -1;
}

}  // namespace

int SysSendSections(QZWCOMMHLIPC* ipc, const SysSectionSpec& spec, const DevFieldValue* values,
                    RecordQueue* replyQueue, DeviceRoute route, int instance) {
  QZWCOMMUNICATION* e = ipc != nullptr ? ipc->GetComm() : nullptr;
  if (e == nullptr || values == nullptr) return QZWCOMMHLIPC_ERR;
  int commId = QZWCOMMUNICATION::GenCommID();
  // values runs parallel to spec.fields, so the caller must pass at least fieldCount entries,
  // marking unused ones as not given.
  for (int i = 0; i < spec.fieldCount; ++i) {
    if (values[i].given == 0) continue;
    int r = WriteField(e, commId, spec.module, spec.fields[i], values[i], instance);
    if (r < 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "device request %s: value of [%s] in [%s] refused (%d)\n", spec.name,
             spec.fields[i].key, spec.fields[i].section, r);
      // Nothing has been sent yet, so the values already stored under this id are dropped here
      // before the refusal's code is returned.
      e->requestPage.RemoveComm(commId);
      return r;
    }
  }
  return ipc->SendDeviceRequest(spec.method, spec.fieldSpec, spec.timeout, spec.module, replyQueue, commId, route);
}
