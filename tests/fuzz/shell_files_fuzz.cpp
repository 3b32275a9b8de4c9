// Fuzz target: the shell's own files as it reads them back, any of which a
// user, another program or a half-written save may have left: Language.ini
// and LanguageSetup.ini (a language id on the first line), url.txt of the
// installation folder (the page address override) and the local server's
// app.pid. The readers take their bytes from a file, as at a start; only
// reading is done (never a signal to a pid read).
//
// Input: one byte choosing the file, then its bytes.
// orvex-fuzz-libs: orvex_shell
// orvex-fuzz-options: -max_len=8192
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <QString>

#include "shell/window/local_server_process.h"
#include "shell/window/page_address.h"
#include "shell/startup/shell_globals_qt.h"
#include "shell/startup/shell_language_table.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

std::string g_root;  // the installation folder and data folder of the run

void Remove() {
  for (const char* name : {"/Language.ini", "/LanguageSetup.ini", "/url.txt", "/server/app.pid"}) {
    unlink((g_root + name).c_str());
  }
  rmdir((g_root + "/server").c_str());
  rmdir(g_root.c_str());
}

void Put(const char* name, const std::string& bytes) {
  FILE* f = fopen((g_root + name).c_str(), "wb");
  if (f == nullptr) abort();
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  g_root = fuzz::MakeRunFolder("shell-files");
  if (mkdir((g_root + "/server").c_str(), 0700) != 0) abort();
  atexit(Remove);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  fuzz::Input in(data, size);
  const uint32_t which = in.Below(4);
  const std::string bytes = in.Rest();
  const QString root = QString::fromStdString(g_root);
  if (which == 0 || which == 1) {
    // Language.ini first; LanguageSetup.ini when the first is missing.
    unlink((g_root + "/Language.ini").c_str());
    Put(which == 0 ? "/Language.ini" : "/LanguageSetup.ini", bytes);
    ReadLanguageId(root + "/Language.ini", root + "/LanguageSetup.ini");
    bool opened = false;
    const QString line = ShellReadFirstLine(root + (which == 0 ? "/Language.ini" : "/LanguageSetup.ini"), &opened);
    if (!opened || line.size() > SHELL_LANGUAGE_LINE_CHARS) abort();
    int id = -1;
    const int rc = ShellReadLanguageIni(root + "/Language.ini", &id);
    if (which == 0 && rc != 0 && id != -1) abort();
    if (rc == 0 && (id < 0 || id > 0xFFFF)) abort();
  } else if (which == 2) {
    Put("/url.txt", bytes);
    const QString line = ReadPageAddressOverride(root);
    const QString address = PageAddress(8100, QStringLiteral("en_US"), QStringLiteral("v"), line);
    // Either the built-in page or a loopback https page.
    if (!address.startsWith(QLatin1String("https://localhost")) && !address.startsWith(QLatin1String("https://127.0.0.1"))) {
      abort();
    }
  } else {
    Put("/server/app.pid", bytes);
    qint64 pid = -7;
    const int rc = LocalServerReadPid(root, &pid);
    if (rc != LOCAL_SERVER_OK && pid != -7) abort();  // nothing given on failure
  }
  return 0;
}
