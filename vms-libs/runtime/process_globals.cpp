#include "vms-libs/runtime/process_globals.h"

#include <stdlib.h>

#include "vms-libs/runtime/host_info.h"
#include "vms-libs/runtime/shell_globals.h"
#include "vms-libs/runtime/ssl_context_registry.h"

namespace {

// Plain pointers and numbers only: zero before any constructor runs, so an
// accessor called by another unit's static initialiser finds a defined state.
struct Globals {
  SequenceIdGenerator* stashIds;
  SequenceIdGenerator* commIds;
  QZSettingsRecord settings[QZ_SETTINGS_RECORD_COUNT];
  SequenceIdGenerator* broadcastIds;
  SequenceIdGenerator* taskIds;
  SequenceIdGenerator* shareIds;
};
Globals g;

void ExitStashAndCommIds() {
  delete g.commIds;
  g.commIds = nullptr;
  delete g.stashIds;
  g.stashIds = nullptr;
}

void ExitLaterIds() {
  delete g.shareIds;
  g.shareIds = nullptr;
  delete g.taskIds;
  g.taskIds = nullptr;
  delete g.broadcastIds;
  g.broadcastIds = nullptr;
}

void ExitShellGlobals() { ShellGlobals::Destroy(); }

void RunStartup() {
  // 1. The statistics objects, first, so that they are the last to go.
  if (QZProcessGlobalsMakeStatistics != nullptr) QZProcessGlobalsMakeStatistics();

  // 2, 3. Function-local statics: their destructors run after every exit
  //    routine registered below.
  QZHostInfo::Instance();
  SslContextRegistry::Instance();

  // 4 to 6.
  g.stashIds = new SequenceIdGenerator(1);
  g.commIds = new SequenceIdGenerator(1);
  for (QZSettingsRecord& record : g.settings) record = QZSettingsRecord{{1, 0, 0, 10000, 10000}};
  atexit(ExitStashAndCommIds);

  // 7 (the toast dialog lock, a QMutex) belongs to the widget library and
  // is made there.

  // 8, 9, 12.
  g.broadcastIds = new SequenceIdGenerator(255);
  g.taskIds = new SequenceIdGenerator(1);
  g.shareIds = new SequenceIdGenerator(5);
  atexit(ExitLaterIds);

  // 10, 11 (current message texts of the comm modules and the engine
  // message table) point into the message tables, which set their own
  // language-0 defaults; 13 (compiled-in Qt resources) is the shell's.

  // 14.
  ShellGlobals::Create();
  atexit(ExitShellGlobals);
}

// Runs the start-up before main even when nothing calls an accessor early.
const bool kStartedBeforeMain = (QZProcessGlobalsStartup(), true);

}  // namespace

void QZProcessGlobalsStartup() {
  static const bool started = (RunStartup(), true);
  (void)started;
  (void)kStartedBeforeMain;
}

SequenceIdGenerator* QZStashIdGenerator() {
  QZProcessGlobalsStartup();
  return g.stashIds;
}

SequenceIdGenerator* QZCommIdGenerator() {
  QZProcessGlobalsStartup();
  return g.commIds;
}

SequenceIdGenerator* QZBroadcastIdGenerator() {
  QZProcessGlobalsStartup();
  return g.broadcastIds;
}

SequenceIdGenerator* QZTaskIdGenerator() {
  QZProcessGlobalsStartup();
  return g.taskIds;
}

SequenceIdGenerator* QZShareIdGenerator() {
  QZProcessGlobalsStartup();
  return g.shareIds;
}

QZSettingsRecord* QZGlobalSettingsRecord(int32_t index) {
  QZProcessGlobalsStartup();
  if (index < 0 || index >= QZ_SETTINGS_RECORD_COUNT) return nullptr;
  return &g.settings[index];
}
