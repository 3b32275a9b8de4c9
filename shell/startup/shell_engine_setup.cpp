/*
 * Builds the shell's folders, starts the log, and hands the engine its paths, event callback and
 * client information. SetupAppContext drives it all, and the first failed step, kept in
 * ShellSetupFailure, stops the steps that depend on it. The context goes into the record early,
 * because the client information is fetched and sent through that record. Missing client texts are
 * only logged, while an engine call that refuses them ends the set-up.
 */
#include "shell/startup/shell_engine_setup.h"

#include <stdio.h>
#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "platform/plat_debugger.h"
#include "platform/plat_paths.h"
#include "shell/startup/ipc_string_constant.h"
#include "shell/startup/shell_deployment_settings.h"
#include "shell/startup/shell_globals_qt.h"
#include "vms-libs/runtime/shell_globals.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_crash_report.h"
#include "vms-libs/util/util_sysinfo.h"

namespace {

void DeleteContext(IPCAPPCONTEXT* context) { delete context; }

// The tail is appended without a separator, so the folder must already end with one. snprintf
// returns the full length without the terminator: 259 characters fit, 260 do not. After false, out
// may hold a cut path and must not be used.
bool Join(char* out, const char* folder, const char* tail) {
  int n = snprintf(out, SHELL_PATH_BYTES, "%s%s", folder, tail);
  return n >= 0 && n < SHELL_PATH_BYTES;
}

// Records the first failed step; the result of the step.
int32_t Step(ShellSetupFailure* failure, const char* step, int32_t code) {
  // Later failures do not replace the first one. A positive code is stored as -1 (5 becomes -1, -3
  // stays -3), so the stored code of a failed step is negative.
  if (code != 0 && failure->step == nullptr) {
    failure->step = step;
    failure->code = code < 0 ? code : -1;
  }
  return code;
}

// Mode 0700 gives a new folder to its owner alone.
void MakeFolder(const char* path) {
  char native[SHELL_PATH_BYTES];
  if (PlatPathToNative(path, native, sizeof(native)) == 0) PlatPathMakeDirs(native, 0700);
}

}  // namespace

// The data folder comes first, since the others are derived from it or fall back to it. With data
// "/x/" the log folder is "/x/log/" and the cache folder "/x/cache/".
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
  // Without a data folder this is skipped, and the log and cache texts stay empty from the memset.
  if (result == 0 && Join(folders->log, folders->data, "log/")) {
    MakeFolder(folders->log);
  } else {
    result = -1;
  }
  if (result == 0 && Join(folders->cache, folders->data, "cache/")) {
    MakeFolder(folders->cache);
  } else {
    result = -1;
  }
  return result;
}

// struct tm counts years from 1900 and months from 0, so tm_year 124 prints as 2024 and tm_mon 0
// as 01. A null platform or version leaves its place in the name empty.
int32_t FormatLogFileName(char* out, size_t size, const char* dataFolder, const char* platform,
                          const char* version, const struct tm* t) {
  if (out == nullptr || size == 0 || dataFolder == nullptr || t == nullptr) return -1;
  int n = snprintf(out, size, "%slog\\QZCustoviaUtility_%s_%s_%d%02d%02d_%02d%02d%02d.log", dataFolder,
                   platform != nullptr ? platform : "", version != nullptr ? version : "", t->tm_year + 1900,
                   t->tm_mon + 1, t->tm_mday, t->tm_hour, t->tm_min, t->tm_sec);
  // A cut name is cleared rather than returned, as it would name a different file.
  if (n < 0 || static_cast<size_t>(n) >= size) {
    out[0] = '\0';
    return -1;
  }
  return 0;
}

int32_t SetupAppContext(ShellGlobals* globals, ShellSetupFailure* failure) {
  ShellSetupFailure ignored;
  // A caller that passes null still needs the record of the first failure, because failure->step
  // is what decides below whether the next step runs.
  if (failure == nullptr) failure = &ignored;
  *failure = ShellSetupFailure();
  IPCAPPCONTEXT* context = new IPCAPPCONTEXT();
  // The record takes the context together with the function that deletes it, so it must not be
  // deleted here, not even when a later step fails.
  globals->setAppContext(context, DeleteContext);

  ShellFolders folders;
  Step(failure, "data folder", BuildShellFolders(&folders));

  char platform[8] = {}, version[SHELL_INFO_BYTES] = {};
  GetPlatformText(platform);
  GetFileVersionText(version);
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char logFile[512];
  // No log file and no dump path without a data folder: a name built on an
  // empty folder would land in the current folder.
  int32_t named = failure->step == nullptr
                      ? FormatLogFileName(logFile, sizeof(logFile), folders.data, platform, version, &local)
                      : -1;

  // The log is configured before the engine gets its paths, so a step that fails below is already
  // written to it.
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
  // A dump path that does not fit is left unset and does not fail the set-up.
  if (failure->step == nullptr && Join(dump, folders.data, "log\\crash.dmp")) SetCrashDumpPath(dump);

  // The engine is never given a folder that could not be built: an empty
  // data path would put its stores into whatever the current folder is.
  if (failure->step == nullptr) Step(failure, "engine data path", context->SetDataPath(folders.data));
  if (failure->step == nullptr) Step(failure, "engine save path", context->SetExternalDataPath(folders.save));
  if (failure->step == nullptr) Step(failure, "engine cache path", context->SetCachePath(folders.cache));
  if (failure->step == nullptr) {
    Step(failure, "engine event callback",
         context->SetEventCallback(ShellEventCallback, nullptr, globals->eventBus()));
  }
  if (failure->step != nullptr) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "CustoviaSystem:: set-up failed: %s: %d (data folder \"%s\")\n",
           failure->step, failure->code, folders.data);
    return failure->code;
  }
  // The counts these return are ignored: an installation without deployment settings still starts.
  ApplyDeploymentSettings();
  ApplyDeploymentUpdateSettings(context);
  int32_t handed = 0;
  const int32_t texts = SendClientInfo(globals, &handed);
  if (texts != 0) QZWLog(QZWLOG_MOD_COMM, QZWLOG_NOTICE, "CustoviaSystem:: client information incomplete: %d\n", texts);
  // No step has failed up to here, so a refusal by the engine is recorded as the first failure.
  // Codes that were ORed stay negative if one of them was, as in -1 | 0 = -1.
  if (Step(failure, "engine client information", handed) != 0) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "CustoviaSystem:: set-up failed: %s: %d\n", failure->step, failure->code);
    return failure->code;
  }
  return 0;
}

// The text is emptied before anything can fail. The context comes from the process's record and
// must have its data path by now, since the id is looked up there.
int32_t LoadOrCreateClientGuid(char* out, size_t size) {
  if (out == nullptr || size == 0) return -1;
  out[0] = '\0';
  IPCAPPCONTEXT* context = ShellGlobalsRecord()->appContext();
  if (context == nullptr) return -1;
  return ShellGlobals::LoadClientGuidIn(context->GetDataPath(), out, size);
}

// Without a context this returns -1 and leaves *handed untouched, so the caller should set it
// beforehand.
int32_t SendClientInfo(ShellGlobals* globals, int32_t* handed) {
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
  // Kept in a variable so that the bytes outlive the SetClientInfo call that gets a pointer to
  // them.
  QByteArray appName = IPCStringConstant::tr("IPCAPP_NAME_CN").toUtf8();
  SetCrashVersion(appVersion);
  int32_t given = context->SetClientInfo(model, osVersion, osBuild, appName.constData(), appVersion, extra, guid,
                                         nullptr, nullptr);
  given |= context->SetNetworkType(1, nullptr);
  if (handed != nullptr) *handed = given;
  return result;
}
