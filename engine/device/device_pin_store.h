// DevicePinStore: the public keys the devices were first reached with over
// HTTPS, kept beside dev.db in a file of their own (DEVICE_PIN_FILE).
//
// Devices present self-signed certificates that no chain can verify. Trust
// on first use stands in for that: the first TLS connection to a device
// records the SHA-256 of its certificate's SubjectPublicKeyInfo under the
// device's id (the 64-bit id from its MAC that dev.db keys its rows by: it
// stays the same when the device moves to another address), and from then
// on only that key is accepted for the device. dev.db itself keeps its
// layout; the pins live as long as the device is in a stored list (IPCSqlite
// drops a device's pin with its rows, so removing a device and adding it
// again is how a replaced device is trusted).
//
// The file: one line per device, "<decimal id> <64 hexadecimal digits>\n".
// Every line is bounded (DEVICE_PIN_LINE_BYTES), and so are the count of
// pins and the bytes read; a line that is malformed or too long is skipped,
// never taken in part. The file is written whole (0600) to a temporary
// file of the same folder that is then renamed over it, so a reader sees
// the old table or the new one, never a mix.
//
// Threads: every read and write of the table and the file is under the
// store's mutex; the comm executor checks keys while the handler thread
// drops pins.
// Results: 0 done, -1 failure, unless an operation says otherwise.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <array>
#include <map>
#include <mutex>
#include <string>

#define DEVICE_PIN_FILE "dev.pins"
#define DEVICE_PIN_HASH_BYTES 32
// A line with its line end: up to 19 digits of an id, a blank, 64 digits.
#define DEVICE_PIN_LINE_BYTES 96
#define DEVICE_PIN_ID_DIGITS 19
// More pins than any device list holds; a longer file is read up to it.
#define DEVICE_PIN_COUNT_MAX 4096
#define DEVICE_PIN_FILE_MAX_BYTES (DEVICE_PIN_COUNT_MAX * DEVICE_PIN_LINE_BYTES)

// What Check found.
enum DevicePinResult : int32_t {
  DEVICE_PIN_MATCHED = 0,    // the key is the device's pinned one
  DEVICE_PIN_RECORDED = 1,   // the device had none: this key is its pin now
  DEVICE_PIN_ERR = -1,       // a bad argument: nothing checked
  DEVICE_PIN_MISMATCH = -2,  // another key than the pinned one: refuse it
};

class DevicePinStore {
 public:
  typedef std::array<unsigned char, DEVICE_PIN_HASH_BYTES> Hash;
  typedef std::map<int64_t, Hash> Table;

  DevicePinStore() = default;
  DevicePinStore(const DevicePinStore&) = delete;
  DevicePinStore& operator=(const DevicePinStore&) = delete;

  // The file's path; the table in memory is dropped and read again from
  // the file at the next use. Empty: pins are kept in memory only.
  void SetPath(const std::string& path);
  std::string Path();
  // The pin file beside a database file: the folder of dbPath (the working
  // folder for a bare name) and DEVICE_PIN_FILE.
  static std::string PathBeside(const char* dbPath);

  // Trust on first use of hash (DEVICE_PIN_HASH_BYTES) for a device id > 0:
  // a DevicePinResult. A first key is recorded and the file rewritten; it
  // stays pinned in memory when the file cannot be written (logged).
  int32_t Check(int64_t deviceId, const unsigned char* hash);
  // The device's pin into hash: 0, 1 when it has none, -1 for a bad argument.
  int32_t Find(int64_t deviceId, unsigned char* hash);
  // Drops the device's pin (0 also when it had none; -1 when the file
  // cannot be rewritten, the pin is then gone from memory all the same).
  int32_t Forget(int64_t deviceId);
  int32_t Count();

  // The reader of the file's text, for the store and its fuzz target: the
  // well-formed lines of text (length bytes, not terminated) into out, at
  // most DEVICE_PIN_COUNT_MAX of them (a later line of an id replaces an
  // earlier one). The number of lines skipped.
  static int32_t ParseText(const char* text, size_t length, Table* out);
  // One line without its line end: 0 with *id and hash set, or -1.
  static int32_t ParseLine(const char* line, size_t length, int64_t* id, Hash* hash);

 private:
  void LoadLocked();
  int32_t WriteLocked();

  std::mutex mutex_;
  std::string path_;
  bool loaded_ = false;
  Table pins_;
};
