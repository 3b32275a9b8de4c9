/*
 * Turns a series of steps into timed phases of one event held by the statistics module. Begin
 * stores the event's id and reads eventName and userName, which must be filled by then; Step sends
 * a phase only when a later named step closes it; End or Cancel finishes the event. An eventId of
 * 0 means that no event is open.
 */
#include "vms-libs/runtime/qz_data_collect_listener.h"

#include "vms-libs/runtime/qz_data_statistics_module.h"
#include "vms-libs/util/util_time.h"

QZKernelDataCollectListener::QZKernelDataCollectListener()
    : eventId(0), active(0), eventName{}, userName{}, clip{}, lastPhaseTick(0),
      pendingPhase(nullptr) {}

QZKernelDataCollectListener::~QZKernelDataCollectListener() {
  if (eventId != 0 && active != 0) QZDataStatisticsModule::CancelEvent(eventId);
}

const char* QZKernelDataCollectListener::PhaseNameFor(int32_t, int32_t, const QZDataOptionMap*) {
  return nullptr;
}

void QZKernelDataCollectListener::FillEndOptions(QZDataOptionMap*) {}

void QZKernelDataCollectListener::Begin() {
  eventId = QZDataStatisticsModule::BeginEvent(eventName, userName);
}

int32_t QZKernelDataCollectListener::Step(int32_t step, int32_t result, const QZDataOptionMap* extra) {
  if (eventId == 0) return -1;
  const char* phase = PhaseNameFor(step, result, extra);
  if (phase == nullptr) return 0;
  int64_t now = static_cast<int64_t>(GetTickMs());
  if (lastPhaseTick != 0) {
    // With ticks 100, 130 and 130, the second step sends the first phase with 30 ms; the third
    // sends nothing, and its phase replaces the second one's.
    if (now != lastPhaseTick) {
      QZDataStatisticsModule::TrackPhase(eventId, 0, pendingPhase, now - lastPhaseTick, result,
                                         clip, extra);
      lastPhaseTick = now;
    }
  } else {
    lastPhaseTick = now;
  }
  pendingPhase = phase;
  clip[0] = '\0';
  return 0;
}

int32_t QZKernelDataCollectListener::End(int32_t error, const QZDataOptionMap* options) {
  if (eventId == 0) return -1;
  QZDataOptionMap filled;
  if (options != nullptr) filled = *options;
  // The hook adds to a copy, so the caller's map stays unchanged.
  FillEndOptions(&filled);
  QZDataStatisticsModule::EndEvent(eventId, error, filled, -1);
  eventId = 0;
  lastPhaseTick = 0;
  pendingPhase = nullptr;
  return 0;
}

void QZKernelDataCollectListener::Cancel() {
  if (active != 0) QZDataStatisticsModule::CancelEvent(eventId);
}
