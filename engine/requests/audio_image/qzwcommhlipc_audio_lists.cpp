// The audio builders that carry lists: deletes and renames of audio files
// (one value per instance of the command's section), the alarm clock's
// table rows (plan_<n>: added, changed and deleted by their number) and the
// screen saver's picture deletes. A value the schema refuses refuses the
// whole request: the drawn id's values are dropped and nothing is sent.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>

#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Shared by the plan get, the row writer and the row delete, so that the three always address the
// same module.
const char kClockComm[] = "audio_alarm_clock";
// The four names are the keys SendPlan sets on the row. A field added to the plan has to be added
// both here and there.
const char kClockSpec[] = "plan ( enabled time audio_lib_id comment )";

// The OR of the setters stays negative once one refuses.
struct AudioListsValues {
  QZWCOMMUNICATION* e;
  int commId;
  const char* comm;
  const char* group;
  // Callers fill the four members above by position in a braced list and leave this one at 0, so a
  // new member must not be put between them. No setter puts it back to 0: a value accepted later
  // does not hide an earlier refusal.
  int result = 0;
  // Returns nothing on purpose of the loops: a builder sets its whole list without checking each
  // value, and SendValues looks at result once at the end.
  void Int(int v, int instance, const char* key) {
    if (e->SetGroupValueIntAt(commId, v, instance, key, group, comm) < 0) result = QZWCOMMHLIPC_ERR;
  }
  void Text(const char* v, int instance, const char* key) {
    if (e->SetGroupValueCharAt(commId, v, instance, key, group, comm) < 0) result = QZWCOMMHLIPC_ERR;
  }
};

}  // namespace

// Sends what was set, or drops it when a setter refused.
static int SendValues(QZWCOMMHLIPC* o, const AudioListsValues& v, int method, const char* spec, int timeout, RecordQueue* q,
                      DeviceRoute route) {
  // Relies on QZWCOMMHLIPC_ERR being negative. Each builder that sets values ends here, so none of
  // them has to clean up by itself.
  if (v.result < 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "device request [%s %s]: a value was refused\n", v.comm, v.group);
    // Values accepted before the refusal are still held under this id. Without the removal they
    // would stay in the request page with no send to use them up.
    v.e->requestPage.RemoveComm(v.commId);
    return v.result;
  }
  return o->SendDeviceRequest(method, spec, timeout, v.comm, q, v.commId, route);
}

// types and ids are parallel arrays of count entries. Here an id is a text and needs its type
// beside it, while the greeter and user audio deletes below take plain numbers.
int QZWCOMMHLIPC::DeleteAudioLibAudio(const int* types, const char* const* ids, int count, RecordQueue* q,
                                      DeviceRoute route) {
  if (types == nullptr || ids == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  AudioListsValues v{pComm, QZWCOMMUNICATION::GenCommID(), "audio_lib", "delete_audio"};
  for (int i = 0; i < count; ++i) {
    // A null id leaves a gap instead of moving later entries up: with ids {"5", null, "7"} the
    // instances 0 and 2 are set. The index i thus keeps each type on the same instance as its id.
    if (ids[i] == nullptr) continue;
    v.Int(types[i], i, "type");
    v.Text(ids[i], i, "id");
  }
  return SendValues(this, v, QZWCOMM_METHOD_DO, "delete_audio ( type id )", QZWCOMMHLIPC_LONG_TIMEOUT_MS, q, route);
}

// Common body of the two deletes by number; they differ in module and timeout. Being no member, it
// reaches the comm core through GetComm. The null checks come before GenCommID, so a refused call
// draws no id.
static int DeleteById(QZWCOMMHLIPC* o, const char* comm, const int* ids, int count, int timeout, RecordQueue* q,
                      DeviceRoute route) {
  if (ids == nullptr || o->GetComm() == nullptr) return QZWCOMMHLIPC_ERR;
  AudioListsValues v{o->GetComm(), QZWCOMMUNICATION::GenCommID(), comm, "delete_audio"};
  for (int i = 0; i < count; ++i) v.Int(ids[i], i, "id");
  return SendValues(o, v, QZWCOMM_METHOD_DO, "delete_audio ( id )", timeout, q, route);
}

int QZWCOMMHLIPC::DeleteGreeterAudio(const int* ids, int count, RecordQueue* q, DeviceRoute route) {
  return DeleteById(this, "greeter", ids, count, QZWCOMMHLIPC_LONG_TIMEOUT_MS, q, route);
}

int QZWCOMMHLIPC::DeleteUserDefAudio(const int* ids, int count, RecordQueue* q, DeviceRoute route) {
  return DeleteById(this, "usr_def_audio_alarm", ids, count, QZWCOMMHLIPC_TIMEOUT_MS, q, route);
}

// Common body of the two renames. As in DeleteAudioLibAudio, an entry without a text is skipped
// together with its id, and its instance number stays unused.
static int Rename(QZWCOMMHLIPC* o, const char* comm, const int* ids, const char* const* names, int count,
                  RecordQueue* q, DeviceRoute route) {
  if (ids == nullptr || names == nullptr || o->GetComm() == nullptr) return QZWCOMMHLIPC_ERR;
  AudioListsValues v{o->GetComm(), QZWCOMMUNICATION::GenCommID(), comm, "modify_audio"};
  for (int i = 0; i < count; ++i) {
    if (names[i] == nullptr) continue;
    v.Int(ids[i], i, "id");
    v.Text(names[i], i, "name");
  }
  return SendValues(o, v, QZWCOMM_METHOD_DO, "modify_audio ( id name )", QZWCOMMHLIPC_TIMEOUT_MS, q, route);
}

int QZWCOMMHLIPC::ModifyAudioLibName(const int* ids, const char* const* names, int count, RecordQueue* q,
                                     DeviceRoute route) {
  return Rename(this, "audio_lib", ids, names, count, q, route);
}

int QZWCOMMHLIPC::ModifyUserDefAudioName(int greeter, const int* ids, const char* const* names, int count,
                                         RecordQueue* q, DeviceRoute route) {
  // Any non-zero greeter picks the greeter's files, 0 the user's alarm sounds; the request is
  // otherwise the same.
  return Rename(this, greeter != 0 ? "greeter" : "usr_def_audio_alarm", ids, names, count, q, route);
}

// A get carries no values, so -1 stands in place of a drawn comm id.
int QZWCOMMHLIPC::GetAudioAlarmClockCapability(RecordQueue* q, DeviceRoute route) {
  return SendDeviceRequest(QZWCOMM_METHOD_GET, "capability", QZWCOMMHLIPC_LONG_TIMEOUT_MS,
                           "audio_alarm_clock_capability", q, -1, route);
}

int QZWCOMMHLIPC::GetAudioAlarmClockPlans(RecordQueue* q, DeviceRoute route) {
  return SendDeviceRequest(QZWCOMM_METHOD_GET, "plan", QZWCOMMHLIPC_LONG_TIMEOUT_MS, kClockComm, q, -1, route);
}

// One plan as row plan_<planNumber>: the comm core writes an add as
// {"table": "plan", "name": "plan_<n>", "para": {...}} and a set as
// {"plan_<n>": {...}}.
static int SendPlan(QZWCOMMHLIPC* o, int method, const QZWAudioAlarmClockPlan_s* plan, RecordQueue* q,
                    DeviceRoute route) {
  // The plan number becomes the instance of the row, so it must not be negative: the readers of
  // these replies use instance -1 for "not a row".
  if (plan == nullptr || o->GetComm() == nullptr || plan->planNumber < 0) return QZWCOMMHLIPC_ERR;
  AudioListsValues v{o->GetComm(), QZWCOMMUNICATION::GenCommID(), kClockComm, "plan"};
  int n = plan->planNumber;
  // Brings any non-zero flag to 1 before it is set. All four fields go out for an add and for a
  // set alike, so a caller that modifies a plan has to fill in the whole record, not just the
  // field that changed.
  v.Int(plan->enabled != 0 ? 1 : 0, n, "enabled");
  v.Text(plan->time, n, "time");
  v.Text(plan->audioLibId, n, "audio_lib_id");
  v.Text(plan->comment, n, "comment");
  return SendValues(o, v, method, kClockSpec, QZWCOMMHLIPC_LONG_TIMEOUT_MS, q, route);
}

int QZWCOMMHLIPC::AddAudioAlarmClockPlan(const QZWAudioAlarmClockPlan_s* plan, RecordQueue* q, DeviceRoute route) {
  return SendPlan(this, QZWCOMM_METHOD_ADD, plan, q, route);
}

int QZWCOMMHLIPC::ModifyAudioAlarmClockPlan(const QZWAudioAlarmClockPlan_s* plan, RecordQueue* q,
                                            DeviceRoute route) {
  return SendPlan(this, QZWCOMM_METHOD_SET, plan, q, route);
}

// Sets no values: the rows are named in the method text itself, which is why no id is drawn and
// nothing has to be dropped on the early returns.
int QZWCOMMHLIPC::DeleteAudioAlarmClockPlans(const int* planNumbers, int count, RecordQueue* q, DeviceRoute route) {
  if (planNumbers == nullptr || count < 1 || count > QZWCOMM_MAX_INSTANCES) return QZWCOMMHLIPC_ERR;
  // "plan : 1 4" names the rows; the comm core writes {"name": ["plan_1", "plan_4"]}.
  std::string spec = "plan :";
  for (int i = 0; i < count; ++i) {
    // One negative number refuses the whole delete. Nothing has been handed to the core yet, so
    // the valid numbers before it are not deleted either.
    if (planNumbers[i] < 0) return QZWCOMMHLIPC_ERR;
    spec += ' ';
    spec += std::to_string(planNumbers[i]);
  }
  // The comparison keeps one place for the terminator: the longest text that passes has
  // QZWCOMM_METHOD_TEXT_SIZE - 1 characters. A longer one is refused, since a cut number could
  // name another row.
  if (spec.size() >= QZWCOMM_METHOD_TEXT_SIZE) return QZWCOMMHLIPC_ERR;
  return SendDeviceRequest(QZWCOMM_METHOD_DELETE, spec.c_str(), QZWCOMMHLIPC_LONG_TIMEOUT_MS, kClockComm, q, -1,
                           route);
}

int QZWCOMMHLIPC::DelScreenSaverPics(const int* picIds, int count, RecordQueue* q, DeviceRoute route) {
  if (picIds == nullptr || count < 1 || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  AudioListsValues v{pComm, QZWCOMMUNICATION::GenCommID(), "display", "screen_saver_del_pic"};
  // Each picture id is one instance of the same key, counted from 0 without gaps. An empty list
  // was refused above, so at least one id is set.
  for (int i = 0; i < count; ++i) v.Int(picIds[i], i, "pic_list");
  return SendValues(this, v, QZWCOMM_METHOD_DO, "screen_saver_del_pic ( pic_list )", QZWCOMMHLIPC_LONG_TIMEOUT_MS, q,
                    route);
}
