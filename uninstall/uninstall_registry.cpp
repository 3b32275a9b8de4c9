/*
 * Reads and removes the registry items of an installation. Each path is first mapped to the 32-bit
 * view, and an empty mapping ends the call as failed or not registered before the registry is
 * touched. Reading accepts only a text of limited length, and its output is written only on
 * success.
 */
#include "uninstall/uninstall_registry.h"

#include "platform/plat_registry.h"
#include "uninstall/uninstall_names.h"

namespace {

// The path this program sees for hive and keyPath.
std::string Viewed(int hive, const std::string& keyPath) {
  char out[1024];
  return PlatRegView32Path(hive, keyPath.c_str(), out, sizeof out) == 0 ? out : "";
}

// -2 stands for an item that is not there, which is the goal already reached, so a repeated
// removal reports no error.
int Removed(int rc) { return (rc == 0 || rc == -2) ? 0 : -1; }

}  // namespace

std::string UninstallProductKey(const std::string& product) {
  // An empty product would leave the common root with a trailing backslash, which is why the
  // functions here test for it first.
  return std::string(UNINSTALL_KEY_ROOT) + "\\" + product;
}

bool UninstallHasLegacyProductKey() {
  return UninstallIsProductRegistered(UNINSTALL_LEGACY_PRODUCT_NAME);
}

bool UninstallIsProductRegistered(const std::string& product) {
  if (product.empty()) return false;
  std::string key = Viewed(PLAT_REG_HKLM, UninstallProductKey(product));
  return !key.empty() && PlatRegKeyExists(PLAT_REG_HKLM, key.c_str()) == 1;
}

bool UninstallReadInstallLocation(const std::string& product, std::string* location) {
  if (product.empty() || !location) return false;
  std::string key = Viewed(PLAT_REG_HKLM, UninstallProductKey(product));
  if (key.empty()) return false;
  // The value lives in a buffer of 260 characters.
  char buf[260 * 4];
  // 260 * 4 bytes hold 260 characters even at four UTF-8 bytes each. The call sets size to the
  // stored length with the ending zero, which is dropped below.
  size_t size = sizeof buf;
  int type = 0;
  if (PlatRegGetValue(PLAT_REG_HKLM, key.c_str(), UNINSTALL_INSTALL_LOCATION, &type, buf, &size) != 0 ||
      type != PLAT_REG_SZ || size == 0)
    return false;
  std::string text(buf, size - 1);
  size_t chars = 0;
  // The limit is in characters, not bytes: 200 two-byte letters take 400 bytes, count as 200 and
  // pass.
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++chars;  // UTF-8 lead bytes: one per character
  if (text.empty() || chars > 259) return false;
  *location = text;
  return true;
}

int UninstallRegDeleteTree(int hive, const char* keyPath) {
  std::string key = Viewed(hive, keyPath);
  return key.empty() ? -1 : Removed(PlatRegDeleteTree(hive, key.c_str()));
}

int UninstallRegDeleteKey(int hive, const char* keyPath) {
  std::string key = Viewed(hive, keyPath);
  return key.empty() ? -1 : Removed(PlatRegDeleteKey(hive, key.c_str()));
}

int UninstallRegDeleteValue(int hive, const char* keyPath, const char* name) {
  std::string key = Viewed(hive, keyPath);
  return key.empty() ? -1 : Removed(PlatRegDeleteValue(hive, key.c_str(), name));
}
