// The engine's set-up at start: the engine context with its folders, the
// log file, the crash report path, the shell's event callback, the
// deployment's device keys and the client information with the client id
// that "config.db" keeps.
//
// Folders (made with their parents when missing; each ends with '/'):
//   data  <application-data folder>/Korvat/Orvex Config Tool/
//   save  <documents folder>/Korvat/Orvex Config Tool/ (the data folder
//         when the documents folder cannot be had)
//   log   <data>log/     cache <data>cache/
// Main thread only, once, before the engine starts.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <ctime>

class ShellGlobals;

#define SHELL_PATH_BYTES 260
#define SHELL_INFO_BYTES 64

struct ShellFolders {
  char data[SHELL_PATH_BYTES];
  char save[SHELL_PATH_BYTES];
  char log[SHELL_PATH_BYTES];
  char cache[SHELL_PATH_BYTES];
};

// Builds and makes the folders. 0, or -1 when the data folder cannot be
// had or a folder's path inside it does not fit (its text is then empty;
// the save folder falls back to the data folder).
int32_t BuildShellFolders(ShellFolders* folders);
// "<data>log\QZCustoviaUtility_<platform>_<version>_<YYYYMMDD_hhmmss>.log"
// of a local time. 0, or -1 when it does not fit in size.
int32_t FormatLogFileName(char* out, size_t size, const char* dataFolder, const char* platform,
                          const char* version, const struct tm* localTime);

// The step of the set-up that failed, for the message that ends the start.
struct ShellSetupFailure {
  const char* step = nullptr;  // e.g. "data folder", "engine data path"; null when none failed
  int32_t code = 0;            // that step's result
};

// Creates the engine context in the record and sets it up (above). 0, or
// the negative result of the first set-up step that failed (the folders,
// the engine's paths, its event callback, the client information), with
// that step in *failure: the engine must not run on an empty or a cut
// folder. The client information's texts (SendClientInfo's OR) are only
// logged when missing.
int32_t SetupAppContext(ShellGlobals* globals, ShellSetupFailure* failure);
// The client id of "config.db" in the engine's data folder, made and
// stored on first use. 0, or -1 when none could be read or made.
int32_t LoadOrCreateClientGuid(char* out, size_t size);
// Hands the client information to the engine; the OR of the results of
// the client id and the four texts. *handed (when given): the results of
// the engine's SetClientInfo and SetNetworkType, ORed.
int32_t SendClientInfo(ShellGlobals* globals, int32_t* handed = nullptr);
