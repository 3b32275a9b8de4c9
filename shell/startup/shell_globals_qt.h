// The shell's part of the process-wide ShellGlobals record
// (vms-libs/runtime/shell_globals.h): its Qt members, the local web
// server's port search, the interface language and the address table.
// Everything here runs on the GUI thread.
#pragma once
#include <stdint.h>

#include <QString>

#include "shell/links/ipc_cloud_service_manager.h"
#include "shell/links/ipc_qt_event_bus.h"
#include "vms-libs/runtime/shell_globals.h"

// The record's Qt members. Made on first use (main makes them before the
// application object, on the GUI thread, so they live on it) and destroyed
// at process exit after the engine context.
struct ShellQtObjects {
  IPCQtEventBus eventBus;
  IPCCloudServiceManager cloudServiceManager;
};

// The record, made when it is not there yet; never null.
ShellGlobals* ShellGlobalsRecord();

#define SHELL_FIRST_SERVER_PORT 8100
#define SHELL_LAST_PORT 65535
// The first port from first to last on which nothing on 127.0.0.1 accepts
// a connection; -1 when every one is taken (or the range is empty).
int32_t FindFreePortInRange(int32_t first, int32_t last);
// Moves the record's server port to the first free port from 8100 up. 0;
// -1 when no port up to 65535 is free: the port stays 8100 and the failure
// is logged (the local server then fails to start, with its own message).
int32_t FindFreeServerPort();

// The interface language id: the first line of languageIni read as a
// hexadecimal number; when that file does not open, the first line of
// setupIni read as a decimal number; 0 when neither opens or a number does
// not parse.
int ReadLanguageId(const QString& languageIni, const QString& setupIni);
// Reads the language id from "Language.ini" of the data folder or
// "LanguageSetup.ini" beside the program, loads its translation file into
// the record's translator (made on first use, owned by the application)
// and installs it, loaded or not.
void LoadTranslation();
// Loads the translation file of the language at index (the table's order)
// into the record's translator (made on first use) and installs it anew, so
// that it stands once in the application's list and every widget gets its
// language change; false, installing nothing, when the file does not load.
bool ShellInstallLanguage(int index);

// Copies the address table resource into the engine's cache folder
// ("<data folder>//cache//address.json"); CopyTextFile's result.
int CopyAddressJson();
