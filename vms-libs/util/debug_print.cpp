/*
 * Sends printf-style text to standard output and, in file mode, to an open file as well. The
 * public calls hold g_lock while they use the shared g_settings, so a print cannot meet a file
 * that is half closed. The open calls choose the mode that DebugPrint tests before it writes to
 * the file.
 */
#include "vms-libs/util/debug_print.h"

#include <fcntl.h>
#include <stdarg.h>
#include <unistd.h>

#include <mutex>

#include "vms-libs/util/util_result.h"

namespace {

struct DebugPrintSettings {
  int32_t mode = DEBUG_PRINT_NONE;
  int32_t option = 0;
  uint32_t flags = 0;
  FILE* file = nullptr;
};

// Prints may come from any thread while another opens or closes the file.
std::mutex g_lock;
DebugPrintSettings g_settings;

// The caller must hold g_lock; std::mutex is not recursive, so it cannot be locked again here.
// Clearing the pointer makes a second close do nothing.
void ClosePrintFileLocked() {
  if (g_settings.file != nullptr) {
    fflush(g_settings.file);
    fclose(g_settings.file);
    g_settings.file = nullptr;
  }
}

int32_t BindStdout() {
  // F_GETFD fails on a closed descriptor, so that case ends before setvbuf is reached.
  if (fcntl(STDOUT_FILENO, F_GETFD) < 0) return UTIL_ERR_FAILED;
  return setvbuf(stdout, nullptr, _IONBF, 0);
}

}  // namespace

int32_t DebugPrintInit(void) {
  std::lock_guard<std::mutex> hold(g_lock);
  ClosePrintFileLocked();
  g_settings.mode = DEBUG_PRINT_NONE;
  g_settings.option = 0;
  g_settings.flags = 0;
  return 0;
}

int32_t DebugPrintOpenConsole(void) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_settings.mode = DEBUG_PRINT_CONSOLE;
  return BindStdout();
}

int32_t AttachStdoutToConsole(void) {
  std::lock_guard<std::mutex> hold(g_lock);
  return BindStdout();
}

FILE* DebugPrintOpenFile(const char* path) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_settings.mode = DEBUG_PRINT_FILE;
  ClosePrintFileLocked();
  if (path == nullptr) return nullptr;
  g_settings.file = fopen(path, "wb");
  // The stream still belongs to g_settings; a caller that closed it would leave a dangling pointer
  // for the next print or close.
  return g_settings.file;
}

void DebugPrintSetOption(int32_t value) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_settings.option = value;
}

int32_t DebugPrintGetMode(void) {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_settings.mode;
}

int32_t DebugPrint(int32_t module, int32_t level, const char* file, int32_t line, const char* function,
                   int32_t flags, const char* format, ...) {
  (void)module;
  (void)level;
  (void)file;
  (void)line;
  (void)function;
  (void)flags;
  if (format == nullptr) return UTIL_ERR_FAILED;
  std::lock_guard<std::mutex> hold(g_lock);
  va_list args;
  if (g_settings.mode == DEBUG_PRINT_FILE && g_settings.file != nullptr) {
    va_start(args, format);
    vfprintf(g_settings.file, format, args);
    va_end(args);
  }
  // vfprintf has used up the first args, so the list must be started again.
  va_start(args, format);
  int32_t result = vprintf(format, args);
  va_end(args);
  return result;
}

int32_t DebugPrintClose(void) {
  std::lock_guard<std::mutex> hold(g_lock);
  // The mode is kept; without a file, later prints reach standard output alone.
  ClosePrintFileLocked();
  return 0;
}
