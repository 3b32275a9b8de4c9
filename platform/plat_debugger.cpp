/*
 * Reads the process status text and reports whether its TracerPid line names a tracer.
 */
#include "platform/plat_debugger.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int PlatDebuggerPresentInStatus(const char* statusText) {
  if (statusText == nullptr) return 0;
  for (const char* line = statusText; line != nullptr && *line != '\0';) {
    // The key is matched only at the start of a line; a value of 0 means no tracer.
    if (strncmp(line, "TracerPid:", 10) == 0) return strtol(line + 10, nullptr, 10) > 0 ? 1 : 0;
    line = strchr(line, '\n');
    if (line != nullptr) ++line;
  }
  return 0;
}

int PlatDebuggerPresent(void) {
  FILE* file = fopen("/proc/self/status", "r");
  if (file == nullptr) return 0;
  char text[8192];
  // One byte is held back for the NUL written below.
  size_t n = fread(text, 1, sizeof(text) - 1, file);
  fclose(file);
  text[n] = '\0';
  return PlatDebuggerPresentInStatus(text);
}
