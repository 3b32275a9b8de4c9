/*
 * Turns queued commands into calls on the owner's tasks. Requests by id look each id up in the
 * task list when Execute runs, not when they were queued; requests by type walk the whole list.
 * Both hand matching tasks to a lambda that calls Stop, Restart or Remove, which record the wish
 * for the task's own next step, so no entry leaves the list during a walk. A submit request passes
 * its infos to the owner instead.
 */
#include "vms-libs/qzdownloader/qz_download_request.h"

#include <string.h>

#include <new>

#include "vms-libs/qzdownloader/qz_download_task_list.h"
#include "vms-libs/qzdownloader/qz_downloader.h"

namespace {

// Runs on the stepping thread, the only one that changes the list, so the
// walks need no lock.
QZDOWNLOADTASK* FirstWithId(QZDOWNLOADER* owner, int32_t id) {
  QZDOWNLOADTASKLIST* list = owner->GetTaskList();
  for (int32_t i = 0; i < list->Count(); i++) {
    QZDOWNLOADTASK* task = list->Get(i);
    if (task->GetTaskId() == id) return task;
  }
  return nullptr;
}

template <class Command>
void ForEachId(QZDOWNLOADER* owner, const int32_t* ids, int32_t count, Command command) {
  for (int32_t i = 0; i < count; i++) {
    QZDOWNLOADTASK* task = FirstWithId(owner, ids[i]);
    if (task != nullptr) command(task);
  }
}

template <class Command>
void ForEachOfType(QZDOWNLOADER* owner, int32_t type, Command command) {
  QZDOWNLOADTASKLIST* list = owner->GetTaskList();
  for (int32_t i = 0; i < list->Count(); i++) {
    QZDOWNLOADTASK* task = list->Get(i);
    if (task->GetType() == type) command(task);
  }
}

}  // namespace

QZDOWNLOADSUBMITREQUEST::QZDOWNLOADSUBMITREQUEST(QZDOWNLOADER* owner, QZDOWNLOADTASKINFO* infos,
                                                 int32_t count)
    : QZDOWNLOADBASEREQUEST(owner), infos(infos), count(count) {}

// Gives the reservation back whether or not Execute ran, so count must keep the value it was
// constructed with.
QZDOWNLOADSUBMITREQUEST::~QZDOWNLOADSUBMITREQUEST() {
  delete[] infos;
  owner->ReleaseSubmitReservation(count);
}

int32_t QZDOWNLOADSUBMITREQUEST::Execute() { return owner->ExecuteSubmit(infos, count); }

QZDOWNLOADIDSREQUEST::QZDOWNLOADIDSREQUEST(QZDOWNLOADER* owner, const int32_t* source, int32_t n)
    : QZDOWNLOADBASEREQUEST(owner), ids(nullptr), count(0) {
  // A null source or n below 1 leaves ids null and count 0: IsValid is false and Execute loops
  // zero times.
  if (source == nullptr || n < 1) return;
  ids = new (std::nothrow) int32_t[n];
  if (ids == nullptr) return;
  memcpy(ids, source, sizeof(int32_t) * static_cast<size_t>(n));
  // Set last, so a failed allocation cannot leave a count without an array behind it.
  count = n;
}

QZDOWNLOADIDSREQUEST::~QZDOWNLOADIDSREQUEST() { delete[] ids; }

int32_t QZDOWNLOADSTOPREQUEST::Execute() {
  ForEachId(owner, ids, count, [](QZDOWNLOADTASK* t) { t->Stop(); });
  return 0;
}

int32_t QZDOWNLOADRESTARTREQUEST::Execute() {
  ForEachId(owner, ids, count, [](QZDOWNLOADTASK* t) { t->Restart(); });
  return 0;
}

int32_t QZDOWNLOADREMOVEREQUEST::Execute() {
  ForEachId(owner, ids, count, [](QZDOWNLOADTASK* t) { t->Remove(); });
  return 0;
}

int32_t QZDOWNLOADSTOPALLREQUEST::Execute() {
  ForEachOfType(owner, type, [](QZDOWNLOADTASK* t) { t->Stop(); });
  return 0;
}

int32_t QZDOWNLOADRESTARTALLREQUEST::Execute() {
  // Restart's -1 for a task in mid-transfer is dropped; that task simply carries on.
  ForEachOfType(owner, type, [](QZDOWNLOADTASK* t) { t->Restart(); });
  return 0;
}

int32_t QZDOWNLOADREMOVEALLREQUEST::Execute() {
  ForEachOfType(owner, type, [](QZDOWNLOADTASK* t) { t->Remove(); });
  return 0;
}
