// Usage-statistics event generator: keeps begun events open while phases are
// added, then turns each into one finished record.
//
// Events may be begun, extended and ended from any thread; the open-event
// map is guarded by the generator's mutex. Event ids come from the
// generator's own sequence ids (tag 6), so they wrap after 2^24 events; an id
// still open when its number comes up again is emptied and reused.
#pragma once
#include <stdint.h>

#include <map>
#include <memory>
#include <vector>

#include "vms-libs/runtime/qz_data_event.h"
#include "vms-libs/util/sequence_id.h"
#include "vms-libs/util/util_mutex.h"

class QZDataEventGenerator {
 public:
  QZDataEventGenerator();
  virtual ~QZDataEventGenerator();
  QZDataEventGenerator(const QZDataEventGenerator&) = delete;
  QZDataEventGenerator& operator=(const QZDataEventGenerator&) = delete;

  virtual int32_t BeginEvent(const char* eventName, const char* userName) = 0;
  virtual int32_t TrackPhase(int32_t id, int32_t replaceSameName, const char* phaseName,
                             int64_t dt, int32_t ec, const char* clip,
                             const QZDataOptionMap* extra) = 0;
  virtual bool EndEvent(QZDataEventRecord* out, int32_t id, int32_t error,
                        const QZDataOptionMap& options, int64_t duration) = 0;
  virtual int32_t CancelEvent(int32_t id) = 0;

  // Number of open events (for tests and diagnostics).
  size_t OpenCount();

 protected:
  // The open events: the begun record first, then its phases as added.
  std::map<int32_t, std::vector<std::shared_ptr<QZDataEvent>>> events;
  SequenceIdGenerator ids;
  UtilMutex mutex;
};

class QZDataKernelEventGenerator : public QZDataEventGenerator {
 public:
  // A new record (dty "core", sequenceId = the new id) opens the event.
  int32_t BeginEvent(const char* eventName, const char* userName) override;
  // With replaceSameName the newest element of that name (the begun record
  // included) is replaced and every later one dropped; else appended. An
  // unknown id does nothing. 0.
  int32_t TrackPhase(int32_t id, int32_t replaceSameName, const char* phaseName, int64_t dt,
                     int32_t ec, const char* clip, const QZDataOptionMap* extra) override;
  // Copies the begun record into out with ep = {"td","ec","op"?,"es"?}
  // (duration < 0: now - ct) and removes the event; false for an unknown id
  // or when the first element is not a record (the entry is removed then).
  bool EndEvent(QZDataEventRecord* out, int32_t id, int32_t error, const QZDataOptionMap& options,
                int64_t duration) override;
  int32_t CancelEvent(int32_t id) override;

 private:
  void RemoveLocked(int32_t id);
};

// The process-wide generator. The process-wide start-up (process_globals.h)
// creates it before main through QZProcessGlobalsMakeStatistics, defined
// here, and destroys it after main; Get creates it on first use when
// start-up has not (tests, tools). Create returns the existing one when
// there is one.
QZDataKernelEventGenerator* QZDataKernelEventGeneratorCreateGlobal(void);
QZDataKernelEventGenerator* QZDataKernelEventGeneratorGet(void);
void QZDataKernelEventGeneratorDestroyGlobal(void);
