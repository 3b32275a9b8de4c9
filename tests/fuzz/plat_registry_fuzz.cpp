// Fuzz target: the registry store's .values file, which the shell and the
// uninstaller both read and either may have left half-written or a user may
// have edited. The input's first line is a key path (the path checks and the
// 32-bit view map take it); the rest is the file of one key. Every value the
// file names is read into buffers too small and exactly large, then another
// value is stored, which rewrites the file, and every value must read back
// as it read before.
// orvex-fuzz-libs: orvex_platform orvex_util
// orvex-fuzz-options: -max_len=4096
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/fuzz/fuzz_input.h"
#include "platform/plat_registry.h"

namespace {

std::string g_root;
std::string g_values;  // the .values file of key "Fuzz" in HKEY_CURRENT_USER
const char kKey[] = "Fuzz";

void RemoveStore() {
  unlink(g_values.c_str());
  unlink((g_values + ".tmp").c_str());
  rmdir((g_root + "/HKEY_CURRENT_USER/Fuzz").c_str());
  rmdir((g_root + "/HKEY_CURRENT_USER").c_str());
  unlink((g_root + "/.lock").c_str());
  rmdir(g_root.c_str());
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value names the file's lines give ("@" the unnamed one), decoded.
std::vector<std::string> NamesOf(const std::string& file) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start < file.size() && names.size() < 64) {
    size_t end = file.find('\n', start);
    if (end == std::string::npos) end = file.size();
    std::string line = file.substr(start, end - start);
    start = end + 1;
    size_t a = line.find(' ');
    if (a == std::string::npos) continue;
    size_t b = line.find(' ', a + 1);
    std::string raw = line.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    std::string name;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '%' && i + 2 < raw.size() && Hex(raw[i + 1]) >= 0 && Hex(raw[i + 2]) >= 0) {
        name += static_cast<char>(Hex(raw[i + 1]) * 16 + Hex(raw[i + 2]));
        i += 2;
      } else {
        name += raw[i];
      }
    }
    names.push_back(raw == "@" ? std::string() : name);
  }
  return names;
}

struct Read {
  int result;
  int type;
  std::string data;
};

Read ReadValue(const std::string& name, size_t small) {
  Read r{-9, 0, std::string()};
  size_t need = 0;
  if (PlatRegGetValue(PLAT_REG_HKCU, kKey, name.c_str(), &r.type, nullptr, &need) != 0) {
    r.result = PlatRegGetValue(PLAT_REG_HKCU, kKey, name.c_str(), &r.type, nullptr, &need);
    return r;
  }
  // Too small a buffer: -3 and the size asked for, nothing written past it.
  if (small < need) {
    std::vector<uint8_t> tight(small > 0 ? small : 1);
    size_t size = small;
    if (PlatRegGetValue(PLAT_REG_HKCU, kKey, name.c_str(), nullptr, tight.data(), &size) != -3 || size != need) abort();
  }
  std::vector<uint8_t> exact(need > 0 ? need : 1);
  size_t size = need;
  r.result = PlatRegGetValue(PLAT_REG_HKCU, kKey, name.c_str(), &r.type, exact.data(), &size);
  if (r.result != 0 || size != need) abort();
  if (r.type == PLAT_REG_SZ && (need == 0 || exact[need - 1] != 0)) abort();
  r.data.assign(reinterpret_cast<const char*>(exact.data()), size);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  g_root = fuzz::MakeRunFolder("registry");
  setenv("ORVEX_REGISTRY_ROOT", g_root.c_str(), 1);
  if (PlatRegCreateKey(PLAT_REG_HKCU, kKey) != 0) abort();
  g_values = g_root + "/HKEY_CURRENT_USER/Fuzz/.values";
  atexit(RemoveStore);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  fuzz::Input in(data, size);
  std::string path = fuzz::Text(in.Until('\n'));
  const size_t small = in.Below(16);
  std::string file = in.Rest();

  // The key path checks; the fuzzer's path is only looked at, never made.
  char mapped[512];
  PlatRegView32Path(PLAT_REG_HKLM, path.c_str(), mapped, sizeof(mapped));
  PlatRegView32Path(PLAT_REG_HKLM, path.c_str(), mapped, 8);
  PlatRegKeyExists(PLAT_REG_HKCU, path.c_str());

  FILE* f = fopen(g_values.c_str(), "wb");
  if (f == nullptr) abort();
  fwrite(file.data(), 1, file.size(), f);
  fclose(f);

  std::vector<std::string> names = NamesOf(file);
  std::vector<Read> before;
  for (const std::string& name : names) before.push_back(ReadValue(name, small));

  // A store of another value rewrites the file: what was readable stays so.
  const char* added = "fuzz%added";
  if (PlatRegSetValue(PLAT_REG_HKCU, kKey, added, PLAT_REG_SZ, "x y", 3) != 0) abort();
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == added) continue;
    Read after = ReadValue(names[i], small);
    if (after.result != before[i].result || after.type != before[i].type || after.data != before[i].data) abort();
  }
  Read mine = ReadValue(added, 0);
  if (mine.result != 0 || mine.type != PLAT_REG_SZ || mine.data != std::string("x y", 4)) abort();
  PlatRegDeleteValue(PLAT_REG_HKCU, kKey, added);
  return 0;
}
