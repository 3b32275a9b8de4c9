// The engine objects that exist once per process: the id generators, the
// host-name cache, the TLS context registry, the settings records and the
// shell's global record.
//
// They are made before main, in a fixed order, by QZProcessGlobalsStartup
// (run by a static initialiser of this unit and, for code that runs even
// earlier, by the first call of any accessor below). Each object registers
// its exit routine right after it is made, so they are torn down after main
// returns in the reverse order. Every accessor is valid from start-up to
// exit; the objects guard themselves (generators, cache and registry with
// their own mutex).
//
// Order of creation:
//   1. statistics event generator   QZProcessGlobalsMakeStatistics hook
//   2. host-name cache              QZHostInfo::Instance
//   3. TLS context registry         SslContextRegistry::Instance
//   4. error-stash id generator     tag 1
//   5. comm id generator            tag 1
//   6. four settings records        {1, 0, 0, 10000, 10000}
//   8. broadcast id generator       tag 255
//   9. task id generator            tag 1
//  12. share request id generator   tag 5
//  14. the shell's global record    ShellGlobals (shell_globals.h)
// The Qt objects of the list (toast dialog lock, compiled-in resources) and
// the current message-text pointers of the comm modules belong to units
// that register themselves when they exist.
#pragma once
#include <stdint.h>

#include "vms-libs/util/sequence_id.h"

#define QZ_SETTINGS_RECORD_COUNT 4

struct QZSettingsRecord {
  int32_t values[5];
};

// Idempotent; the order above on the first call.
void QZProcessGlobalsStartup();

// Step 1, the statistics objects: the statistics unit defines this hook; it
// makes the event generator and registers its exit routine (atexit) there,
// so the generator is made first and destroyed last. Not defined (the unit
// not linked): the step is skipped.
void QZProcessGlobalsMakeStatistics() __attribute__((weak));

SequenceIdGenerator* QZStashIdGenerator();
SequenceIdGenerator* QZCommIdGenerator();
SequenceIdGenerator* QZBroadcastIdGenerator();
SequenceIdGenerator* QZTaskIdGenerator();
SequenceIdGenerator* QZShareIdGenerator();
// index 0..3; null outside.
QZSettingsRecord* QZGlobalSettingsRecord(int32_t index);
