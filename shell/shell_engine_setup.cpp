/*
 * Prepares the engine's surroundings at start: folders, log file, crash dump path and the context
 * that receives them. SetupAppContext runs the whole sequence and ends with SendClientInfo, which
 * describes this machine and program to the context. The order matters, because the log and dump
 * names are built from the data folder, and the client GUID is looked up under the data path set
 * on the context.
 */
#include "shell/shell_engine_setup.h"

#include <stdio.h>
#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "platform/plat_debugger.h"
#include "platform/plat_paths.h"
#include "shell/ipc_string_constant.h"
#include "shell/shell_deployment_settings.h"
#include "shell/shell_globals_qt.h"
#include "vms-libs/runtime/shell_globals.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_crash_report.h"
#include "vms-libs/util/util_sysinfo.h"

namespace {

void DeleteContext(IPCAPPCONTEXT* context) { delete context; }

// snprintf returns the length it wanted to write, so a result equal to SHELL_PATH_BYTES already
// means the end was cut off. out must hold that many bytes, and its text is not to be used after
// false.
bool Join(char* out, const char* folder, const char* tail) {
  int n = snprintf(out, SHELL_PATH_BYTES, "%s%s", folder, tail);
  return n >= 0 && n < SHELL_PATH_BYTES;
}

// Mode 0700 keeps the folder to this user. A failure is not reported to the caller.
void MakeFolder(const char* path) {
  char native[SHELL_PATH_BYTES];
  if (PlatPathToNative(path, native, sizeof(native)) == 0) PlatPathMakeDirs(native, 0700);
}

}  // namespace

// Returns -1 when the data folder cannot be found; log and cache then stay empty from the memset.
// A missing save folder is no error, as the data folder stands in for it, which is why data is
// resolved first.
int32_t BuildShellFolders(ShellFolders* folders) {
  memset(folders, 0, sizeof(*folders));
  int32_t result = 0;
  if (GetSpecialFolderPath(folders->data, SHELL_DATA_SUBFOLDER, PLAT_CSIDL_APPDATA) != 0) {
    folders->data[0] = '\0';
    result = -1;
  }
  if (GetSpecialFolderPath(folders->save, SHELL_DATA_SUBFOLDER, PLAT_CSIDL_PERSONAL) != 0) {
    memcpy(folders->save, folders->data, sizeof(folders->save));
  }
  // With an empty data folder the join would give "log/", a path relative to the working
  // directory, hence the check on result.
  if (result == 0 && Join(folders->log, folders->data, "log/")) MakeFolder(folders->log);
  if (result == 0 && Join(folders->cache, folders->data, "cache/")) MakeFolder(folders->cache);
  return result;
}

// dataFolder must end with its separator. "D/", "x", "1.2" and 5 March 2024 07:08:09 give
// D/log\QZCustoviaUtility_x_1.2_20240305_070809.log. A bad argument leaves out untouched; a name
// that does not fit empties it.
int32_t FormatLogFileName(char* out, size_t size, const char* dataFolder, const char* platform,
                          const char* version, const struct tm* t) {
  if (out == nullptr || size == 0 || dataFolder == nullptr || t == nullptr) return -1;
  int n = snprintf(out, size, "%slog\\QZCustoviaUtility_%s_%s_%d%02d%02d_%02d%02d%02d.log", dataFolder,
                   platform != nullptr ? platform : "", version != nullptr ? version : "", t->tm_year + 1900,
                   t->tm_mon + 1, t->tm_mday, t->tm_hour, t->tm_min, t->tm_sec);
  if (n < 0 || static_cast<size_t>(n) >= size) {
    out[0] = '\0';
    return -1;
  }
  return 0;
}

int32_t SetupAppContext(ShellGlobals* globals) {
  IPCAPPCONTEXT* context = new IPCAPPCONTEXT();
  // Handed over at once, since the later steps fetch the context from the globals; DeleteContext
  // goes along as its deleter.
  globals->setAppContext(context, DeleteContext);

  ShellFolders folders;
  BuildShellFolders(&folders);

  char platform[8] = {}, version[SHELL_INFO_BYTES] = {};
  GetPlatformText(platform);
  GetFileVersionText(version);
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char logFile[512];
  int32_t named = FormatLogFileName(logFile, sizeof(logFile), folders.data, platform, version, &local);

  QZWLogSetTimePrefix(1);
  QZWLogSetTimeMode(4);
  QZWLogSetLevel(2);
  QZWLogSetModule(1, 1);
  QZWLogSetModule(1, 4);
  QZWLogSetModule(1, 5);
  QZWLogSetModule(1, 6);
  // A log file that cannot be opened leaves the console output.
  if (named == 0) QZWLogSetFile(logFile);
  QZWLogSetOutput(PlatDebuggerPresent() ? QZWLOG_OUT_CONSOLE | QZWLOG_OUT_FILE | QZWLOG_OUT_DEBUGGER
                                        : QZWLOG_OUT_CONSOLE | QZWLOG_OUT_FILE);

  char dump[SHELL_PATH_BYTES];
  if (Join(dump, folders.data, "log\\crash.dmp")) SetCrashDumpPath(dump);

  // The data path must be set before SendClientInfo, whose GUID lookup reads it back.
  context->SetDataPath(folders.data);
  context->SetExternalDataPath(folders.save);
  context->SetCachePath(folders.cache);
  context->SetEventCallback(ShellEventCallback, nullptr, globals->eventBus());
  ApplyDeploymentSettings();
  return SendClientInfo(globals);
}

int32_t LoadOrCreateClientGuid(char* out, size_t size) {
  if (out == nullptr || size == 0) return -1;
  // Emptied first, so a caller that ignores a failure for want of a context still has a terminated
  // string.
  out[0] = '\0';
  IPCAPPCONTEXT* context = ShellGlobalsRecord()->appContext();
  if (context == nullptr) return -1;
  return ShellGlobals::LoadClientGuidIn(context->GetDataPath(), out, size);
}

// A failed lookup does not stop the rest: its buffer started zeroed and the info is sent anyway.
// The results are OR-ed, so 0 means that every lookup returned 0.
int32_t SendClientInfo(ShellGlobals* globals) {
  IPCAPPCONTEXT* context = globals->appContext();
  if (context == nullptr) return -1;
  char guid[SHELL_INFO_BYTES] = {};
  int32_t result = LoadOrCreateClientGuid(guid, sizeof(guid));
  char model[SHELL_INFO_BYTES] = {}, osVersion[SHELL_INFO_BYTES] = {}, osBuild[SHELL_INFO_BYTES] = {};
  char appVersion[SHELL_INFO_BYTES] = {};
  result |= GetOsNameText(model);
  result |= GetOsVersionText(osVersion);
  result |= GetOsBuildText(osBuild);
  result |= GetFileVersionText(appVersion);
  char extra[SHELL_INFO_BYTES];
  snprintf(extra, sizeof(extra), "%d", context->GetGlobalConfigValue());
  // Kept in a variable because constData points into it until SetClientInfo has been called.
  QByteArray appName = IPCStringConstant::tr("IPCAPP_NAME_CN").toUtf8();
  SetCrashVersion(appVersion);
  context->SetClientInfo(model, osVersion, osBuild, appName.constData(), appVersion, extra, guid, nullptr, nullptr);
  context->SetNetworkType(1, nullptr);
  return result;
}
