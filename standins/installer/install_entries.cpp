// orvex-install-entries: what the tool's installer leaves in the system,
// for an installation made by `cmake --install`. The installer proper is
// not part of this system; this program stands in for its last step, so
// that an installation holds everything the uninstaller looks for:
//   - the product's uninstall entry (registry stand-in, 32-bit view, as the
//     installer is a 32-bit program) with InstallLocation, DisplayName and
//     UninstallString;
//   - the desktop entry of the tool in the user's applications menu, with
//     the icon the installation shipped beside the program;
//   - with --autostart, the entry that starts the tool with the session.
//
//   orvex-install-entries --folder <installation folder> [--autostart]
//
// Exit code 0 when every entry was written, 1 on bad arguments, 2 when an
// entry could not be written (each failure on standard error).
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "platform/plat_autostart.h"
#include "platform/plat_desktop_entry.h"
#include "platform/plat_install_names.h"
#include "platform/plat_registry.h"

namespace {

int Usage() {
  fprintf(stderr, "usage: orvex-install-entries --folder <installation folder> [--autostart]\n");
  return 1;
}

bool SetText(const char* key, const char* name, const std::string& value) {
  if (PlatRegSetValue(PLAT_REG_HKLM, key, name, PLAT_REG_SZ, value.c_str(), value.size()) == 0) return true;
  fprintf(stderr, "orvex-install-entries: the uninstall entry's %s could not be written\n", name);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder;
  bool autostart = false;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--folder") == 0 && i + 1 < argc) {
      folder = argv[++i];
    } else if (strcmp(argv[i], "--autostart") == 0) {
      autostart = true;
    } else {
      return Usage();
    }
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::string tool = folder + "/" PLAT_INSTALL_TOOL_PROGRAM;
  struct stat st;
  if (folder.empty() || folder[0] != '/' || stat(tool.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    fprintf(stderr, "orvex-install-entries: %s holds no installation (no %s)\n", folder.c_str(),
            PLAT_INSTALL_TOOL_PROGRAM);
    return Usage();
  }
  bool ok = true;
  char key[1024];
  const std::string product = PLAT_INSTALL_UNINSTALL_KEY_ROOT "\\" PLAT_INSTALL_PRODUCT_NAME;
  if (PlatRegView32Path(PLAT_REG_HKLM, product.c_str(), key, sizeof key) != 0) {
    fprintf(stderr, "orvex-install-entries: the uninstall entry's key cannot be formed\n");
    ok = false;
  } else {
    ok &= SetText(key, PLAT_INSTALL_LOCATION_VALUE, folder);
    ok &= SetText(key, PLAT_INSTALL_DISPLAY_NAME_VALUE, PLAT_INSTALL_PRODUCT_NAME);
    ok &= SetText(key, PLAT_INSTALL_UNINSTALL_STRING_VALUE, folder + "/" PLAT_INSTALL_UNINSTALL_PROGRAM);
  }
  const std::string icon = folder + "/" PLAT_INSTALL_ICON_FILE;
  if (PlatDesktopEntrySet(PLAT_INSTALL_DESKTOP_ENTRY, PLAT_INSTALL_PRODUCT_NAME, tool.c_str(),
                          stat(icon.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? icon.c_str() : nullptr) != 0) {
    fprintf(stderr, "orvex-install-entries: the desktop entry could not be written\n");
    ok = false;
  }
  if (autostart && PlatAutostartSet(PLAT_INSTALL_AUTOSTART_NAME, tool.c_str()) != 0) {
    fprintf(stderr, "orvex-install-entries: the autostart entry could not be written\n");
    ok = false;
  }
  if (ok) printf("orvex-install-entries: %s registered\n", folder.c_str());
  return ok ? 0 : 2;
}
