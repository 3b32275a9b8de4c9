// The log of one comm engine.
#include "engine/comm/comm_engine_log.h"

#include "engine/comm/qzwcomm.h"
#include "vms-libs/util/qzwlog.h"

// Filters an engine's lines and passes them to the log module. The engine's own level holds back
// only info and more detailed lines, so errors depend on the module's filter alone. CommEngineLog
// forwards to CommEngineLogV, which checks before dispatching.
bool CommEngineLogs(const QZWCOMMUNICATION* engine, int32_t level) {
  if (engine != nullptr && level >= QZWLOG_INFO && engine->logLevel < level) return false;
  return QZWLogWouldPass(QZWLOG_MOD_COMM, level) != 0;
}

void CommEngineLogV(const QZWCOMMUNICATION* engine, int32_t level, const char* format, va_list args) {
  if (!CommEngineLogs(engine, level)) return;
  QZWLogDispatch(QZWLOG_MOD_COMM, level, format, args);
}

void CommEngineLog(const QZWCOMMUNICATION* engine, int32_t level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  CommEngineLogV(engine, level, format, args);
  va_end(args);
}
