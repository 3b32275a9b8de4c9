// The log of one comm engine: every line goes to the log module as module
// "communication core". Lines of the info and debug levels pass only up to
// the engine's own log level; every level passes the log module's filter.
// Callers prefix their lines with "(0x%p): " and the engine's address, and
// never put a secret value into one (see comm_secret_mask.h and
// comm_log_mask.h for the masking of whole texts).
#pragma once
#include <stdarg.h>
#include <stdint.h>

class QZWCOMMUNICATION;

// Whether a line of this level would be written: worth asking before a line
// whose arguments cost something to compute (masking, formatting).
bool CommEngineLogs(const QZWCOMMUNICATION* engine, int32_t level);
// One line of the engine; a null engine passes only the module's filter.
void CommEngineLog(const QZWCOMMUNICATION* engine, int32_t level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void CommEngineLogV(const QZWCOMMUNICATION* engine, int32_t level, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
