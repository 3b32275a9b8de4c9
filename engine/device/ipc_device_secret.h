// IPCDeviceSecrets: the sealing of the device credentials that dev.db keeps.
//
// A restarted tool logs in to its devices again with the user name and
// password it was given, so the device row keeps them, but never in clear:
// each is stored as AES-256-GCM ciphertext under a key that lives in a file
// of its own beside dev.db (IPC_SECRET_KEY_FILE, mode 0600, never in the
// database). A copied or stolen dev.db alone gives nothing away.
//
// The stored text is IPC_SECRET_PREFIX followed by the hexadecimal digits of
// nonce (12 bytes), ciphertext and tag (16 bytes). The column, the device
// id and the table are the additional data of the seal, so a value moved to
// another row or column does not open.
//
// The key file is made on the first seal (an empty text needs none) and
// read on the first open; both are kept in memory until Forget. A text
// that does not open (another key, a damaged value, a key file gone, a
// clear text of an old file) reads as the empty text: the credential is then
// asked for again. Neither the clear nor the stored text reaches a log line.
//
// Threads: not locked; IPCSqlite calls it under its own mutex.
// Results: 0 done, -1 failure, unless an operation says otherwise.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

#define IPC_SECRET_KEY_FILE "dev.key"
#define IPC_SECRET_KEY_BYTES 32
#define IPC_SECRET_NONCE_BYTES 12
#define IPC_SECRET_TAG_BYTES 16
#define IPC_SECRET_PREFIX "gcm1:"
// The longest clear text sealed: the widest credential field of a device.
#define IPC_SECRET_MAX_CLEAR 256

// What Open found.
enum IPCSecretOpenResult : int32_t {
  IPC_SECRET_OPENED = 0,
  IPC_SECRET_NONE = 1,        // no stored text: nothing to open
  IPC_SECRET_UNREADABLE = -1  // not a seal of this key: read as empty
};

class IPCDeviceSecrets {
 public:
  IPCDeviceSecrets();
  ~IPCDeviceSecrets();
  IPCDeviceSecrets(const IPCDeviceSecrets&) = delete;
  IPCDeviceSecrets& operator=(const IPCDeviceSecrets&) = delete;

  // The key file's path; a loaded key is forgotten. Empty: no key (every
  // seal fails, every open reads empty).
  void SetKeyPath(const std::string& path);
  const std::string& KeyPath() const { return keyPath; }
  // The key file beside a database file: the folder of dbPath (the working
  // folder for a bare name) and IPC_SECRET_KEY_FILE.
  static std::string KeyPathBeside(const char* dbPath);

  // Seals clear (null or empty: out empty, 0) for the row and column that
  // context names. -1 when no key can be had or the text is longer than
  // IPC_SECRET_MAX_CLEAR: out is then empty, so nothing in clear is ever
  // written in its place.
  int32_t Seal(const char* clear, const std::string& context, std::string* out);
  // Opens a stored text into out (outSize bytes, always terminated, empty
  // unless opened; a longer clear text is refused whole): an
  // IPCSecretOpenResult.
  int32_t Open(const char* stored, size_t length, const std::string& context, char* out, size_t outSize);
  // Wipes the key from memory (the file stays).
  void Forget();
  bool HasKey() const { return loaded; }

 private:
  // Reads the key file; with create set, makes it when it is missing.
  int32_t LoadKey(bool create);
  int32_t ReadKeyFile();
  int32_t CreateKeyFile();
  int32_t CreateKeyFileOnce();
  // Removes what a tool killed while making the key left beside it: files
  // named as CreateKeyFile's temporary ones (the key file's name, a dot and
  // six letters or digits), regular, ours, never through a symlink. Each
  // holds a whole key in clear.
  void RemoveStaleTemporaryKeys();

  std::string keyPath;
  unsigned char key[IPC_SECRET_KEY_BYTES];
  bool loaded;
};
