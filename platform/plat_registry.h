// Key store with the shape of the Windows registry: hives, key paths and
// typed values. The desktop shell and the uninstaller are separate programs
// that share this store, so the on-disk format below is the contract between
// them; change it only together with every reader.
//
// Location
//   Root folder: $ORVEX_REGISTRY_ROOT when set and not empty, else
//   $XDG_CONFIG_HOME/orvex/registry, else $HOME/.config/orvex/registry.
//
// Layout
//   <root>/<HIVE>/<k1>/<k2>/.../<kn>/      one folder per key
//   <root>/<HIVE>/<k1>/.../<kn>/.values    the values of that key (optional)
//   <root>/.lock                           flock()ed around every change
//   HIVE is one of HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT,
//   HKEY_USERS. A key path is given with '\' (or '/') between its names,
//   e.g. "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool".
//   Key names are case-sensitive, non-empty, must not start with '.', and
//   contain no '/', '\' or control characters. Empty names in a path (a
//   leading, trailing or doubled separator) are skipped.
//
// .values file (UTF-8 text, LF line ends)
//   line 1:  "ORVEX-REGISTRY 1"
//   then one line per value:  <type> SP <name> SP <data>
//     type  "sz" (text), "dword" (uint32), "qword" (uint64), "binary"
//     name  "@" for the unnamed (default) value, else the name
//           percent-encoded (see below); names are case-sensitive
//     data  sz: the text percent-encoded (without its terminating NUL;
//           "-" for the empty text); dword/qword: decimal digits;
//           binary: lower-case hex digits, two per byte ("-" when empty)
//   Percent-encoding: every byte below 0x21, above 0x7E, and '%', '@', '-'
//   as "%XX" (upper-case hex); all other bytes as they are.
//   Lines that cannot be parsed are ignored by readers and dropped on the
//   next write. Writers replace the file atomically (temp file + rename).
#pragma once
#include <stddef.h>
#include <stdint.h>

enum PlatRegHive {
  PLAT_REG_HKLM = 0,  // HKEY_LOCAL_MACHINE
  PLAT_REG_HKCU = 1,  // HKEY_CURRENT_USER
  PLAT_REG_HKCR = 2,  // HKEY_CLASSES_ROOT
  PLAT_REG_HKU = 3,   // HKEY_USERS
};

// Type numbers as the registry numbers them.
enum PlatRegType {
  PLAT_REG_SZ = 1,
  PLAT_REG_BINARY = 3,
  PLAT_REG_DWORD = 4,
  PLAT_REG_QWORD = 11,
};

// The 32-bit registry view. A 32-bit program on 64-bit Windows sees
// HKEY_LOCAL_MACHINE "SOFTWARE\\<rest>" at "SOFTWARE\\WOW6432Node\\<rest>";
// programs that stand for 32-bit ones (the uninstaller, and whatever writes
// its Uninstall key) map their HKEY_LOCAL_MACHINE paths through this before
// every call. Other hives, paths outside SOFTWARE, and paths already under
// WOW6432Node stay as they are. "SOFTWARE" is matched without regard to
// case, as the registry does. 0 with the mapped path in out, -1 on a bad
// argument or a too small buffer.
int PlatRegView32Path(int hive, const char* keyPath, char* out, size_t size);

// Results: 0 success, -1 bad argument or I/O failure, -2 key or value not
// found, -3 the caller's buffer is too small (its size is set to the need).

// The root folder in use (not created here).
int PlatRegGetRoot(char* out, size_t size);
// Creates the key and every missing parent.
int PlatRegCreateKey(int hive, const char* keyPath);
// 1 when the key exists, 0 when not (or the path is not valid).
int PlatRegKeyExists(int hive, const char* keyPath);
// Stores a value, creating the key when needed. For PLAT_REG_SZ, data is the
// text and size its length (it ends at its first NUL, which is not stored);
// PLAT_REG_DWORD takes 4 bytes, PLAT_REG_QWORD 8 (host order).
int PlatRegSetValue(int hive, const char* keyPath, const char* name, int type, const void* data,
                    size_t size);
// Reads a value. *size is the buffer size on entry and the bytes stored on
// return; an sz value is returned with its NUL, which is counted. type may
// be null; data may be null to ask for the size (then 0 with *size set).
int PlatRegGetValue(int hive, const char* keyPath, const char* name, int* type, void* data,
                    size_t* size);
// Removes one value; -2 when it is not there.
int PlatRegDeleteValue(int hive, const char* keyPath, const char* name);
// Removes a key that has no subkeys (its values go with it); -1 when it has
// subkeys, -2 when it does not exist.
int PlatRegDeleteKey(int hive, const char* keyPath);
// Removes a key with all its subkeys and values; -2 when it does not exist.
// Symbolic links inside the tree are removed, never followed.
int PlatRegDeleteTree(int hive, const char* keyPath);
