/*
 * Keeps the single process-wide shell record and loads or creates the client GUID. Create
 * publishes the record and does nothing if one exists; Destroy takes it down in a fixed order,
 * using the deleters that were handed in with the engine context and the Qt objects. The GUID
 * functions do not touch the record: they work on a small database file, so they need no earlier
 * Create.
 */
#include "vms-libs/runtime/shell_globals.h"

#include <stdio.h>
#include <string.h>

#include "platform/plat_sysinfo.h"
#include "vms-libs/runtime/qz_sqlite.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_sysinfo.h"
#include "vms-libs/util/util_text.h"
#include "vms-libs/util/util_time.h"

namespace {

ShellGlobals* g_shellGlobals = nullptr;

}  // namespace

ShellGlobals* ShellGlobals::instance() { return g_shellGlobals; }

void ShellGlobals::setAppContext(IPCAPPCONTEXT* context, ContextDeleter deleter) {
  engineContext = context;
  engineContextDeleter = deleter;
}

void ShellGlobals::setShellObjects(ShellQtObjects* objects, void (*deleter)(ShellQtObjects* objects)) {
  qtObjects = objects;
  qtObjectsDeleter = deleter;
}

void ShellGlobals::Create() {
  if (g_shellGlobals != nullptr) return;
  ShellGlobals* record = new ShellGlobals();
  QZWLogReset();
  g_shellGlobals = record;
}

void ShellGlobals::Destroy() {
  ShellGlobals* record = g_shellGlobals;
  if (record == nullptr) return;
  // The context first: its shutdown lines must still reach the log file.
  if (record->engineContext != nullptr) {
    // The member is cleared before the deleter runs, so appContext() returns null during the
    // context's shutdown, while instance() still returns the record until the end of Destroy.
    IPCAPPCONTEXT* context = record->engineContext;
    record->engineContext = nullptr;
    if (record->engineContextDeleter != nullptr) record->engineContextDeleter(context);
  }
  QZWLogClose();
  // The shell's Qt objects last: the context's threads, which emit into
  // the event bus, are gone by now.
  if (record->qtObjects != nullptr && record->qtObjectsDeleter != nullptr) {
    ShellQtObjects* objects = record->qtObjects;
    record->qtObjects = nullptr;
    record->qtObjectsDeleter(objects);
  }
  delete record;
  g_shellGlobals = nullptr;
}

int32_t ShellGlobals::LoadClientGuidIn(const char* folder, char* out, size_t size) {
  if (out == nullptr || size == 0) return -1;
  out[0] = '\0';
  if (folder == nullptr) return -1;
  char path[260];
  size_t length = strlen(folder);
  // A folder that already ends in a slash of either kind gets no second one.
  const char* separator = (length > 0 && (folder[length - 1] == '/' || folder[length - 1] == '\\')) ? "" : "/";
  int n = snprintf(path, sizeof(path), "%s%s%s", folder, separator, SHELL_CONFIG_DB);
  if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) return -1;
  QZSqlite db;
  if (QZSqlite::Open(path, &db) != 0) return -1;
  char guid[64];
  int32_t result = -1;
  if (QZSqlite::GetString(guid, sizeof(guid), SHELL_GUID_KEY, &db) == 0 && guid[0] != '\0') {
    result = 0;
  } else if (MakeUuidText(guid, sizeof(guid), 1) == 0) {
    ToUpperInPlace(guid);  // the registry text form
    // A key present with an empty text is filled in, not duplicated.
    int32_t rc = QZSqlite::InsertString(guid, SHELL_GUID_KEY, &db);
    if (rc == QZSQLITE_KEY_EXISTS) rc = QZSqlite::UpdateString(guid, SHELL_GUID_KEY, &db);
    result = rc == 0 ? 0 : -1;
  }
  QZSqlite::Close(&db);
  // result is tested first because guid may hold no text after a failure. A new GUID is already
  // stored by now, so a call with too small a buffer fails, yet a later one with enough room reads
  // the same value.
  if (result != 0 || strlen(guid) + 1 > size) return -1;
  strcpy(out, guid);
  return 0;
}

int32_t ShellGlobals::LoadClientGuid(char* out, size_t size) {
  char folder[260];
  if (GetSpecialFolderPath(folder, SHELL_DATA_SUBFOLDER, PLAT_CSIDL_APPDATA) != 0) {
    // This path returns before LoadClientGuidIn can empty the buffer, so it is done here.
    if (out != nullptr && size > 0) out[0] = '\0';
    return -1;
  }
  return LoadClientGuidIn(folder, out, size);
}
