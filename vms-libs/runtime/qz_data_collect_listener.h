// Statistics collector: follows one stepped operation (a download task, for
// instance) as one usage-statistics event whose phases are the steps.
//
// A concrete collector implements Start and Finish (calling Begin and End),
// names the phase that a step starts (PhaseNameFor) and adds its end
// options (FillEndOptions). One thread drives a collector at a time.
#pragma once
#include <stdint.h>

#include "vms-libs/runtime/qz_data_event.h"

class QZKernelDataCollectListener {
 public:
  QZKernelDataCollectListener();
  // Cancels the open event when eventId and active are both set.
  virtual ~QZKernelDataCollectListener();
  QZKernelDataCollectListener(const QZKernelDataCollectListener&) = delete;
  QZKernelDataCollectListener& operator=(const QZKernelDataCollectListener&) = delete;

  virtual int32_t Start() = 0;
  virtual int32_t Finish(int32_t error, const QZDataOptionMap* extra) = 0;
  virtual int32_t Reserved3() { return 0; }
  virtual int32_t Reserved4() { return 0; }
  // The name of the phase that this step starts, or null (the step is not
  // tracked). The text must outlive the phase (a literal, or a member).
  virtual const char* PhaseNameFor(int32_t step, int32_t result, const QZDataOptionMap* extra);
  virtual void FillEndOptions(QZDataOptionMap* options);

  // eventId = the module's BeginEvent(eventName, userName).
  void Begin();
  // Closes the running phase (when the tick moved since it began) and makes
  // the step's phase the running one. -1 without an open event, else 0.
  int32_t Step(int32_t step, int32_t result, const QZDataOptionMap* extra);
  // Ends the event with the filled end options. -1 without an open event.
  int32_t End(int32_t error, const QZDataOptionMap* options);
  // Cancels the event when active is set.
  void Cancel();

  int32_t eventId;
  int32_t active;
  char eventName[288];
  char userName[288];
  char clip[48];  // sent with the next phase, then cleared
  int64_t lastPhaseTick;
  const char* pendingPhase;
};
