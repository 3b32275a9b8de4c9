// ShellGlobals: the desktop shell's global record, made before main by the
// process start-up (process_globals.h) and reached through one pointer.
//
// Members in order: the engine context (owned, null at start), the
// application (not owned), the translator (null at start; the shell makes it
// on first use), the hidden-to-tray flag (false) and the local web-server
// port (8100). The shell's Qt members (event bus, cloud service manager,
// push client manager) join the record with the shell itself.
//
// Teardown, after main: the engine context is deleted first, so its
// shutdown lines still reach the log; then the log file is closed and the
// global pointer cleared.
#pragma once
#include <stddef.h>
#include <stdint.h>

class IPCAPPCONTEXT;
class QApplication;
class QObject;
class QString;
class QTranslator;
class IPCQtEventBus;
class IPCCloudServiceManager;
// The shell's Qt members of the record (event bus, cloud service manager),
// defined by the shell (shell/shell_globals_qt.h).
struct ShellQtObjects;

class ShellGlobals {
 public:
  typedef void (*ContextDeleter)(IPCAPPCONTEXT* context);

  // The record; null before start-up and after teardown.
  static ShellGlobals* instance();

  IPCAPPCONTEXT* appContext() const { return engineContext; }
  // Hands the context to the record; deleter destroys it at teardown (the
  // context's class is not known at this level).
  void setAppContext(IPCAPPCONTEXT* context, ContextDeleter deleter);
  QApplication* application() const { return app; }
  void setApplication(QApplication* application) { app = application; }
  QTranslator* translator() const { return translatorObject; }
  void setTranslator(QTranslator* translator) { translatorObject = translator; }
  bool isHiddenToTray() const { return hiddenToTray != 0; }
  void setHiddenToTray(bool hidden) { hiddenToTray = hidden ? 1 : 0; }
  int32_t serverPort() const { return webServerPort; }
  void setServerPort(int32_t port) { webServerPort = port; }

  // Reads "GUID" from folder's "config.db" (QZSqlite table QZNVRAM, no
  // NVRAM store); when absent makes one, formats it as
  // "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X" and stores it.
  // 0, or -1 when no GUID can be read or made (out empty).
  static int32_t LoadClientGuidIn(const char* folder, char* out, size_t size);
  // The same in the program's data folder.
  static int32_t LoadClientGuid(char* out, size_t size);

  // ---- The shell's part (defined in the shell library) ----
  // Hands the shell's Qt objects to the record: deleter destroys them at
  // teardown, after the engine context and after the log is closed.
  void setShellObjects(ShellQtObjects* objects, void (*deleter)(ShellQtObjects* objects));
  ShellQtObjects* shellObjects() const { return qtObjects; }
  IPCQtEventBus* eventBus();
  IPCCloudServiceManager* cloudServiceManager();
  bool isCloudLoggedOut() const;
  static QString errorText(int32_t number);
  static void connectMessageResponse(int32_t requestId, QObject* receiver, const char* slot);
  static void connectFullMessageResponse(int32_t requestId, QObject* receiver, const char* slot);
  static bool findDownloadedInstaller(char* outPath);

  // Start-up and exit steps of the process globals.
  static void Create();
  static void Destroy();

 private:
  ShellGlobals() = default;
  ~ShellGlobals() = default;

  IPCAPPCONTEXT* engineContext = nullptr;
  ContextDeleter engineContextDeleter = nullptr;
  QApplication* app = nullptr;
  QTranslator* translatorObject = nullptr;
  uint8_t hiddenToTray = 0;
  int32_t webServerPort = 8100;
  ShellQtObjects* qtObjects = nullptr;
  void (*qtObjectsDeleter)(ShellQtObjects* objects) = nullptr;
};

// The data folder below the user's application-data folder.
#define SHELL_DATA_SUBFOLDER "\\Korvat\\Orvex Config Tool\\"
#define SHELL_GUID_KEY "GUID"
#define SHELL_CONFIG_DB "config.db"
