/*
 * Keeps a registry as a folder tree: each key is a folder below its hive's folder, and its values
 * are lines of text in a ".values" file inside it. Public calls first turn hive and key path into
 * a folder, which also rejects bad names. Those that change something then take a lock file in the
 * root; setting or deleting a value reads the whole file, edits the list in memory and writes it
 * all back. Reading calls take no lock. The root comes from the environment and is worked out anew
 * on each call.
 */
#include "platform/plat_registry.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/plat_file.h"
#include "platform/plat_paths.h"
#include "platform/plat_result.h"

namespace {

// Indexed by the hive number, so the order must not change; the range checks for 0 to 3 rest on
// these four entries.
const char* const kHiveNames[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT",
                                  "HKEY_USERS"};
// The first line of every values file; a file that starts otherwise is read as having no values.
const char kRegistryHeader[] = "ORVEX-REGISTRY 1";
const size_t kMaxValueBytes = 1u << 20;

// One value in memory. An empty name is the key's default value; text is held without its closing
// NUL, and numbers as 4 or 8 bytes in the machine's own order.
struct Value {
  int type;
  std::string name;
  std::string data;  // raw bytes
};

// The first variable that is set and non-empty wins: the explicit root, then the configuration
// folder, then HOME, with /tmp in its place when there is no HOME.
std::string RootFolder() {
  const char* r = getenv("ORVEX_REGISTRY_ROOT");
  if (r && *r) return r;
  const char* x = getenv("XDG_CONFIG_HOME");
  if (x && *x) return std::string(x) + "/orvex/registry";
  const char* h = getenv("HOME");
  return std::string(h && *h ? h : "/tmp") + "/.config/orvex/registry";
}

// Refusing a leading dot shuts out "." and "..", so a key path cannot climb out of its hive, and
// keeps keys apart from the store's own ".values" and ".lock".
bool ValidKeyName(const std::string& n) {
  if (n.empty() || n[0] == '.') return false;
  for (unsigned char c : n)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// Folder of a key; false for a bad hive or key name.
bool KeyFolder(int hive, const char* keyPath, std::string* out, bool allowEmpty = false) {
  if (hive < 0 || hive > 3 || !keyPath) return false;
  std::string path = RootFolder() + "/" + kHiveNames[hive];
  std::string part;
  int parts = 0;
  for (const char* p = keyPath;; ++p) {
    if (*p == '\\' || *p == '/' || *p == 0) {
      // Empty parts are skipped, so "\A\\B/" and "A/B" name the same folder.
      if (!part.empty()) {
        if (!ValidKeyName(part)) return false;
        path += "/" + part;
        ++parts;
        part.clear();
      }
      if (*p == 0) break;
    } else {
      part += *p;
    }
  }
  // A path without any name would mean the hive itself, which is refused by default; this keeps a
  // delete from taking a whole hive.
  if (parts == 0 && !allowEmpty) return false;
  *out = path;
  return true;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a link to a folder does not count as a key.
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Serialises writers of every process that uses the same root.
class StoreLock {
 public:
  // Makes the root first, as the lock file lives in it. On failure the descriptor stays -1 and
  // ok() tells the caller to give up. Each object opens the file anew, so threads of one process
  // exclude each other too, and taking a second lock while holding one would wait forever.
  StoreLock() {
    std::string root = RootFolder();
    if (PlatPathMakeDirs(root.c_str(), 0700) != 0) return;
    fd_ = open((root + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0) {
      // A signal may interrupt the wait for the lock, so it is taken up again.
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~StoreLock() {
    if (fd_ >= 0) close(fd_);  // closing drops the flock
  }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Blanks separate the fields of a line, and '%' starts an escape. A lone '@' or '-' stands for an
// empty name or empty data, so the real characters must be escaped to stay distinct.
bool Escaped(unsigned char c) { return c < 0x21 || c > 0x7E || c == '%' || c == '@' || c == '-'; }

// Gives text free of blanks and line breaks: "a b" becomes "a%20b", and a value of "-" becomes
// "%2D".
std::string Encode(const std::string& s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (Escaped(c)) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += (char)c;
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return PLAT_ERR_FAILED;
}

bool Decode(const std::string& s, std::string* out) {
  out->clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      // Two digits must follow the '%': "%41" gives 'A', while "%4" is refused.
      if (i + 2 >= s.size()) return false;
      int a = HexDigit(s[i + 1]), b = HexDigit(s[i + 2]);
      if (a < 0 || b < 0) return false;
      *out += (char)(a * 16 + b);
      i += 2;
    } else {
      *out += s[i];
    }
  }
  return true;
}

// Null for an unknown type, which is how setting a value checks its type argument.
const char* TypeName(int type) {
  switch (type) {
    case PLAT_REG_SZ: return "sz";
    case PLAT_REG_DWORD: return "dword";
    case PLAT_REG_QWORD: return "qword";
    case PLAT_REG_BINARY: return "binary";
  }
  return nullptr;
}

// 0 marks an unknown name, so no type constant may be 0.
int TypeFromName(const std::string& n) {
  if (n == "sz") return PLAT_REG_SZ;
  if (n == "dword") return PLAT_REG_DWORD;
  if (n == "qword") return PLAT_REG_QWORD;
  if (n == "binary") return PLAT_REG_BINARY;
  return 0;
}

// Reads "type name data", split at the first two blanks: "dword Count 7" gives the four bytes of 7
// under the name Count. False means the line is malformed, and the content of v is then not to be
// used.
bool ParseLine(const std::string& line, Value* v) {
  size_t a = line.find(' ');
  if (a == std::string::npos) return false;
  size_t b = line.find(' ', a + 1);
  if (b == std::string::npos) return false;
  v->type = TypeFromName(line.substr(0, a));
  std::string name = line.substr(a + 1, b - a - 1);
  std::string data = line.substr(b + 1);
  if (!v->type || name.empty() || data.empty()) return false;
  if (name == "@") {
    v->name.clear();
  } else if (!Decode(name, &v->name) || v->name.empty()) {
    return false;
  }
  // A lone '-' is empty data, valid for text and binary; a number left empty fails the length
  // check further down.
  if (data == "-") data.clear();
  v->data.clear();
  if (v->type == PLAT_REG_SZ) return Decode(data, &v->data);
  if (v->type == PLAT_REG_BINARY) {
    if (data.size() % 2) return false;
    for (size_t i = 0; i < data.size(); i += 2) {
      int h = HexDigit(data[i]), l = HexDigit(data[i + 1]);
      if (h < 0 || l < 0) return false;
      v->data += (char)(h * 16 + l);
    }
    return true;
  }
  // The largest 64-bit number, 18446744073709551615, has 20 digits. The digit check that follows
  // matters because strtoull would also take blanks and a sign.
  if (data.empty() || data.size() > 20) return false;
  for (char c : data)
    if (c < '0' || c > '9') return false;
  // strtoull sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  unsigned long long n = strtoull(data.c_str(), nullptr, 10);
  if (errno) return false;
  if (v->type == PLAT_REG_DWORD) {
    if (n > 0xFFFFFFFFull) return false;
    uint32_t d = (uint32_t)n;
    v->data.assign((const char*)&d, 4);
  } else {
    uint64_t q = n;
    v->data.assign((const char*)&q, 8);
  }
  return true;
}

// The reverse of ParseLine. The type must be a known one and a number's data must hold its full 4
// or 8 bytes, as they are copied without a check; ParseLine and PlatRegSetValue see to both.
std::string FormatLine(const Value& v) {
  std::string line = TypeName(v.type);
  line += ' ';
  line += v.name.empty() ? "@" : Encode(v.name);
  line += ' ';
  std::string data;
  if (v.type == PLAT_REG_SZ) {
    data = Encode(v.data);
  } else if (v.type == PLAT_REG_BINARY) {
    static const char hex[] = "0123456789abcdef";
    for (unsigned char c : v.data) {
      data += hex[c >> 4];
      data += hex[c & 15];
    }
  } else if (v.type == PLAT_REG_DWORD) {
    uint32_t d;
    memcpy(&d, v.data.data(), 4);
    data = std::to_string(d);
  } else {
    uint64_t q;
    memcpy(&q, v.data.data(), 8);
    data = std::to_string(q);
  }
  line += data.empty() ? "-" : data;
  return line;
}

// A file that is missing or cannot be opened gives an empty list. Lines that do not parse are
// skipped, so the next write of the key leaves them out.
void ReadValues(const std::string& folder, std::vector<Value>* values) {
  values->clear();
  FILE* f = fopen((folder + "/.values").c_str(), "rbe");
  if (!f) return;
  std::string line;
  bool first = true, good = false;
  int c;
  for (;;) {
    c = fgetc(f);
    // The end of the file closes a line as well, so a last line without a line break still counts.
    if (c == '\n' || c == EOF) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (first) {
        good = line == kRegistryHeader;
        first = false;
      } else if (good && !line.empty()) {
        Value v;
        if (ParseLine(line, &v)) {
          bool dup = false;
          for (auto& e : *values)
            if (e.name == v.name) {  // the last line of a name wins
              // Overwritten in place, so the value keeps the position of its first line.
              e = v;
              dup = true;
            }
          if (!dup) values->push_back(v);
        }
      }
      line.clear();
      if (c == EOF || !good) break;
    } else {
      line += (char)c;
    }
  }
  fclose(f);
}

// Writes the full list, not a change to it. The temporary name is fixed per key, so callers hold
// the StoreLock to keep two writers from sharing it.
int WriteValues(const std::string& folder, const std::vector<Value>& values) {
  std::string text = std::string(kRegistryHeader) + "\n";
  for (const auto& v : values) text += FormatLine(v) + "\n";
  return PlatFileReplace((folder + "/.values").c_str(), (folder + "/.values.tmp").c_str(),
                         text.data(), text.size(), 0600);
}

bool HasSubkeys(const std::string& folder) {
  DIR* d = opendir(folder.c_str());
  if (!d) return false;
  bool found = false;
  while (struct dirent* e = readdir(d)) {
    // Skips ".", ".." and the values file; no key name can start with a dot.
    if (e->d_name[0] == '.') continue;
    if (IsFolder(folder + "/" + e->d_name)) {
      found = true;
      break;
    }
  }
  closedir(d);
  return found;
}

// Deletes a folder tree without following links: a link is unlinked itself.
int RemoveTree(const std::string& path) {
  struct stat st;
  // A path that is already gone counts as removed.
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : -1;
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0 ? 0 : -1;
  DIR* d = opendir(path.c_str());
  if (!d) return PLAT_ERR_FAILED;
  int rc = 0;
  // The names are collected and the folder closed before anything is deleted, so the listing is
  // not disturbed and deep trees do not hold a descriptor per level.
  std::vector<std::string> names;
  while (struct dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
  }
  closedir(d);
  // One failure does not stop the rest: what can be removed is removed, and the result still
  // reports the failure.
  for (const auto& n : names)
    if (RemoveTree(path + "/" + n) != 0) rc = -1;
  if (rmdir(path.c_str()) != 0) rc = -1;
  return rc;
}

// Removes a key with its values; with leafOnly, not one that has subkeys.
int DeleteKeyFolder(int hive, const char* keyPath, bool leafOnly) {
  std::string folder;
  if (!KeyFolder(hive, keyPath, &folder)) return PLAT_ERR_FAILED;
  // Taken before the checks, so no other writer can add a subkey between the test and the removal.
  StoreLock lock;
  if (!lock.ok()) return PLAT_ERR_FAILED;
  if (!IsFolder(folder)) return PLAT_ERR_NOT_FOUND;
  if (leafOnly && HasSubkeys(folder)) return PLAT_ERR_FAILED;
  return RemoveTree(folder);
}

}  // namespace

int PlatRegGetRoot(char* out, size_t size) {
  if (!out || size == 0) return PLAT_ERR_FAILED;
  std::string r = RootFolder();
  if (r.size() + 1 > size) return PLAT_ERR_NO_ROOM;
  memcpy(out, r.c_str(), r.size() + 1);
  return 0;
}

int PlatRegCreateKey(int hive, const char* keyPath) {
  std::string folder;
  if (!KeyFolder(hive, keyPath, &folder)) return PLAT_ERR_FAILED;
  StoreLock lock;
  if (!lock.ok()) return PLAT_ERR_FAILED;
  // Makes the missing parent keys too, and succeeds when the key already exists.
  return PlatPathMakeDirs(folder.c_str(), 0700);
}

int PlatRegKeyExists(int hive, const char* keyPath) {
  std::string folder;
  if (!KeyFolder(hive, keyPath, &folder)) return 0;
  return IsFolder(folder) ? 1 : 0;
}

int PlatRegSetValue(int hive, const char* keyPath, const char* name, int type, const void* data,
                    size_t size) {
  std::string folder;
  if (!KeyFolder(hive, keyPath, &folder) || !TypeName(type)) return PLAT_ERR_FAILED;
  if (size && !data) return PLAT_ERR_FAILED;
  if (size > kMaxValueBytes) return PLAT_ERR_FAILED;
  Value v;
  v.type = type;
  v.name = name ? name : "";
  v.data.assign((const char*)data, size);
  if (type == PLAT_REG_SZ) {
    // Text ends at its first NUL, whether or not the caller counted it: "ab" passed with size 3 is
    // stored as two bytes.
    size_t n = v.data.find('\0');
    if (n != std::string::npos) v.data.resize(n);
  }
  if ((type == PLAT_REG_DWORD && size != 4) || (type == PLAT_REG_QWORD && size != 8)) return PLAT_ERR_FAILED;
  StoreLock lock;
  // Setting a value creates its key if needed. The lock is held from here until the file is
  // written, so that changes by two processes to one key are not lost.
  if (!lock.ok() || PlatPathMakeDirs(folder.c_str(), 0700) != 0) return PLAT_ERR_FAILED;
  std::vector<Value> values;
  ReadValues(folder, &values);
  bool replaced = false;
  for (auto& e : values)
    if (e.name == v.name) {
      e = v;
      replaced = true;
    }
  if (!replaced) values.push_back(v);
  return WriteValues(folder, values);
}

// On entry *size is the room in data, on return the bytes needed. For the text "abc" that is 4
// with its NUL; null data just asks for this number. When the room is too small, type and size are
// still set but data is left untouched.
int PlatRegGetValue(int hive, const char* keyPath, const char* name, int* type, void* data,
                    size_t* size) {
  std::string folder;
  if (!KeyFolder(hive, keyPath, &folder) || !size) return PLAT_ERR_FAILED;
  if (!IsFolder(folder)) return PLAT_ERR_NOT_FOUND;
  std::vector<Value> values;
  ReadValues(folder, &values);
  std::string want = name ? name : "";
  for (const auto& v : values) {
    if (v.name != want) continue;
    size_t need = v.data.size() + (v.type == PLAT_REG_SZ ? 1 : 0);
    if (type) *type = v.type;
    if (!data) {
      *size = need;
      return 0;
    }
    if (*size < need) {
      *size = need;
      return PLAT_ERR_NO_ROOM;
    }
    memcpy(data, v.data.data(), v.data.size());
    if (v.type == PLAT_REG_SZ) ((char*)data)[v.data.size()] = 0;
    *size = need;
    return 0;
  }
  return PLAT_ERR_NOT_FOUND;
}

int PlatRegDeleteValue(int hive, const char* keyPath, const char* name) {
  std::string folder;
  if (!KeyFolder(hive, keyPath, &folder)) return PLAT_ERR_FAILED;
  StoreLock lock;
  if (!lock.ok()) return PLAT_ERR_FAILED;
  if (!IsFolder(folder)) return PLAT_ERR_NOT_FOUND;
  std::vector<Value> values;
  ReadValues(folder, &values);
  std::string want = name ? name : "";
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i].name == want) {
      values.erase(values.begin() + (long)i);
      // Removing the last value leaves a file with just the header, and the key itself stays.
      return WriteValues(folder, values);
    }
  }
  return PLAT_ERR_NOT_FOUND;
}

// Refuses a key that still has subkeys; its values go with it.
int PlatRegDeleteKey(int hive, const char* keyPath) { return DeleteKeyFolder(hive, keyPath, true); }

int PlatRegDeleteTree(int hive, const char* keyPath) { return DeleteKeyFolder(hive, keyPath, false); }

int PlatRegView32Path(int hive, const char* keyPath, char* out, size_t size) {
  if (hive < 0 || hive > 3 || !keyPath || !out || size == 0) return PLAT_ERR_FAILED;
  // Split into names the way key folders are made, so "\\SOFTWARE\\x" and
  // "SOFTWARE/x" map alike.
  std::vector<std::string> names;
  std::string part;
  for (const char* p = keyPath;; ++p) {
    if (*p == '\\' || *p == '/' || *p == 0) {
      if (!part.empty()) names.push_back(part);
      part.clear();
      if (*p == 0) break;
    } else {
      part += *p;
    }
  }
  // Inserts the 32-bit view's folder after SOFTWARE in the local machine hive: "SOFTWARE\App"
  // becomes "SOFTWARE\WOW6432Node\App". A path that already has it is not mapped twice, and other
  // hives just get their separators tidied.
  if (hive == PLAT_REG_HKLM && !names.empty() && strcasecmp(names[0].c_str(), "SOFTWARE") == 0 &&
      !(names.size() > 1 && strcasecmp(names[1].c_str(), "WOW6432Node") == 0))
    names.insert(names.begin() + 1, "WOW6432Node");
  // Built apart from the output and copied at the end, so out may be the same buffer as keyPath.
  std::string mapped;
  for (const auto& n : names) mapped += (mapped.empty() ? "" : "\\") + n;
  if (mapped.size() + 1 > size) return PLAT_ERR_FAILED;
  memcpy(out, mapped.c_str(), mapped.size() + 1);
  return 0;
}
