/*
 * Looks up the user's known folders into one struct and builds the tool's data folder from it. A
 * failed lookup leaves empty text, and an empty appData yields an empty data folder rather than a
 * path that starts at the root.
 */
#include "uninstall/uninstall_folders.h"

#include "platform/plat_known_folder.h"
#include "uninstall/uninstall_names.h"

namespace {

std::string Known(int id) {
  char buf[4096];
  return PlatKnownFolderGet(id, buf, sizeof buf) == 0 ? buf : "";
}

}  // namespace

bool UninstallInitFolders(UninstallFolders* f) {
  f->appData = Known(PLAT_KNOWN_FOLDER_APPDATA);
  f->programs = Known(PLAT_KNOWN_FOLDER_PROGRAMS);
  f->startMenu = Known(PLAT_KNOWN_FOLDER_START_MENU);
  f->desktop = Known(PLAT_KNOWN_FOLDER_DESKTOP);
  f->downloads = Known(PLAT_KNOWN_FOLDER_DOWNLOADS);
  f->temp = Known(PLAT_KNOWN_FOLDER_TEMP);
  return !f->appData.empty();
}

std::string UninstallDataFolder(const UninstallFolders& f) {
  return f.appData.empty() ? "" : f.appData + "/" + UNINSTALL_DATA_SUBFOLDER;
}
