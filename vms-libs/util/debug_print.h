// Console print: printf-style output to standard output, echoed to a file
// once one is opened. The settings are process-wide.
#pragma once
#include <stdint.h>
#include <stdio.h>

enum DebugPrintMode { DEBUG_PRINT_NONE = 0, DEBUG_PRINT_CONSOLE = 1, DEBUG_PRINT_FILE = 3 };

// Mode 0, option 0, flags 0, no file (an open file is closed first); 0.
[[nodiscard]] int32_t DebugPrintInit(void);
// The process's standard output is its console here: makes it unbuffered,
// mode 1. -1 when standard output is not open, else the setvbuf result.
[[nodiscard]] int32_t DebugPrintOpenConsole(void);
// The same binding of standard output, without changing the mode.
int32_t AttachStdoutToConsole(void);
// Mode 3; opens path "wb" (a file already open is closed first). The
// stream, or null on failure.
[[nodiscard]] FILE* DebugPrintOpenFile(const char* path);
void DebugPrintSetOption(int32_t value);
int32_t DebugPrintGetMode(void);
// Formats to the file (mode 3 with a file open) and to standard output;
// returns the standard-output result. The location arguments are not
// printed.
int32_t DebugPrint(int32_t module, int32_t level, const char* file, int32_t line, const char* function,
                   int32_t flags, const char* format, ...) __attribute__((format(printf, 7, 8)));
// Flushes and closes the file; 0.
int32_t DebugPrintClose(void);
