/*
 * Runs a table of path spellings through UninstallCheckInstallLocation and compares the result
 * code and, for accepted spellings, the canonical path. The sandbox first gets the tool planted in
 * places where it must not help. After the table come checks with another tool name and with HOME
 * moved onto the install folder.
 */
#include <gtest/gtest.h>

#include "uninstall/uninstall_install_location.h"

#include <stdlib.h>
#include <unistd.h>

#include "tests/uninstall/sandbox.h"
#include "uninstall/uninstall_safe_delete.h"

namespace {

TEST(InstallLocation, OnlyAFolderHoldingTheToolIsAccepted) {
  kit::UninstallSandbox box;
  box.InstallFiles();
  // With the tool present in both folders, PROTECTED can only come from the folder itself; a check
  // for the tool alone would accept them.
  kit::WriteText(box.known + "/Desktop/" UNINSTALL_TOOL_EXE, "x");
  kit::WriteText(box.appData + "/" UNINSTALL_TOOL_EXE, "x");
  std::filesystem::create_directories(box.install + "/../Empty");
  symlink((box.install + "/" UNINSTALL_TOOL_EXE).c_str(), (box.install + "/../Empty/" UNINSTALL_TOOL_EXE).c_str());
  symlink(box.install.c_str(), (box.temp + "/via-link").c_str());
  // getenv may return null, and a std::string must not be built from null.
  std::string home = getenv("HOME") ? getenv("HOME") : "/root";
  std::string slashes = box.install;
  for (auto& c : slashes)
    if (c == '/') c = '\\';
  struct Case {
    std::string value;
    int rc;
  } cases[] = {
      {box.install, UNINSTALL_LOCATION_OK},
      {box.install + "/", UNINSTALL_LOCATION_OK},
      {box.install + "/H5/..", UNINSTALL_LOCATION_OK},
      {slashes, UNINSTALL_LOCATION_OK},
      {box.temp + "/via-link", UNINSTALL_LOCATION_OK},  // resolved to the real folder
      {"", UNINSTALL_LOCATION_EMPTY},
      {"relative/folder", UNINSTALL_LOCATION_EMPTY},
      {"C:\\Program Files\\Orvex", UNINSTALL_LOCATION_EMPTY},
      {box.install + "/missing", UNINSTALL_LOCATION_MISSING},
      {box.install + "/" UNINSTALL_TOOL_EXE, UNINSTALL_LOCATION_MISSING},  // a file
      {"/", UNINSTALL_LOCATION_PROTECTED},
      {home, UNINSTALL_LOCATION_PROTECTED},
      {"/usr", UNINSTALL_LOCATION_PROTECTED},
      {"/etc", UNINSTALL_LOCATION_PROTECTED},
      {"/proc/self", UNINSTALL_LOCATION_PROTECTED},
      {box.known + "/Desktop", UNINSTALL_LOCATION_PROTECTED},
      {box.appData, UNINSTALL_LOCATION_PROTECTED},
      {box.install + "/..", UNINSTALL_LOCATION_NOT_THE_TOOL},
      {box.install + "/../Empty", UNINSTALL_LOCATION_NOT_THE_TOOL},  // the tool only as a link
  };
  std::string canonical;
  for (const auto& c : cases) {
    // Cleared for each case, so a path left by an earlier one cannot satisfy the comparison below.
    canonical.clear();
    EXPECT_EQ(UninstallCheckInstallLocation(c.value, UNINSTALL_TOOL_EXE, &canonical), c.rc) << c.value;
    if (c.rc == UNINSTALL_LOCATION_OK) {
      // The five accepted spellings, among them the backslash form and the link, must end as one
      // path.
      EXPECT_EQ(canonical, UninstallCanonicalPath(box.install)) << c.value;
    }
  }
  // The legacy product's folder holds the legacy tool's name.
  kit::WriteText(box.root() + "/Legacy/" UNINSTALL_LEGACY_TOOL_EXE, "x");
  EXPECT_EQ(UninstallCheckInstallLocation(box.root() + "/Legacy", UNINSTALL_LEGACY_TOOL_EXE, &canonical),
            UNINSTALL_LOCATION_OK);
  EXPECT_EQ(UninstallCheckInstallLocation(box.root() + "/Legacy", UNINSTALL_TOOL_EXE, &canonical),
            UNINSTALL_LOCATION_NOT_THE_TOOL);
  // Home refused even when it holds the tool.
  kit::UninstallSandbox inner;
  // The table accepted this folder, so the changed HOME alone turns the answer.
  inner.Set("HOME", box.install);
  EXPECT_EQ(UninstallCheckInstallLocation(box.install, UNINSTALL_TOOL_EXE, &canonical),
            UNINSTALL_LOCATION_PROTECTED);
}

}  // namespace
