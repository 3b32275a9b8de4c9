// DevicePinStore: the table of pinned device keys and its file.
#include "engine/device/device_pin_store.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/plat_file.h"
#include "vms-libs/util/hex_codec.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Two digits for each byte: 32 bytes make 64 digits.
const size_t kPinHexDigits = DEVICE_PIN_HASH_BYTES * 2;

// Reads at most limit bytes of the regular file at path into out: 0, 1 when
// there is no file, -1 when it cannot be read.
int32_t PinReadFile(const std::string& path, size_t limit, std::vector<char>* out) {
  out->clear();
  // A symbolic link as the last part of the path makes open fail, which counts as unreadable (-1)
  // and not as a missing file (1).
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 1 : -1;
  struct stat st;
  int32_t rc = -1;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // Sized to the limit first and shrunk to the bytes really read below; a longer file is simply
    // cut at the limit.
    out->resize(limit);
    size_t got = 0;
    rc = 0;
    while (got < limit) {
      ssize_t n = read(fd, out->data() + got, limit - got);
      // A read interrupted by a signal is repeated; 0 bytes is the end of the file and leaves rc
      // at 0.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) rc = -1;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    out->resize(got);
  }
  close(fd);
  return rc;
}

}  // namespace

void DevicePinStore::SetPath(const std::string& path) {
  std::lock_guard<std::mutex> hold(mutex_);
  path_ = path;
  pins_.clear();
  // Nothing is read here: the next LoadLocked sees the cleared flag and reads the new path.
  loaded_ = false;
}

std::string DevicePinStore::Path() {
  std::lock_guard<std::mutex> hold(mutex_);
  return path_;
}

std::string DevicePinStore::PathBeside(const char* dbPath) {
  std::string path = dbPath != nullptr ? dbPath : "";
  size_t slash = path.rfind('/');
  // The slash is kept with the folder: "data/dev.db" gives "data/dev.pins", and "dev.db" gives
  // "dev.pins".
  return slash == std::string::npos ? std::string(DEVICE_PIN_FILE) : path.substr(0, slash + 1) + DEVICE_PIN_FILE;
}

int32_t DevicePinStore::ParseLine(const char* line, size_t length, int64_t* id, Hash* hash) {
  if (line == nullptr || id == nullptr || hash == nullptr || length >= DEVICE_PIN_LINE_BYTES) return -1;
  const char* blank = static_cast<const char*>(memchr(line, ' ', length));
  if (blank == nullptr) return -1;
  const size_t digits = static_cast<size_t>(blank - line);
  // The digits must fill the rest of the line exactly, so a line cut short at the read limit is
  // refused here.
  if (digits == 0 || digits > DEVICE_PIN_ID_DIGITS || length - digits - 1 != kPinHexDigits) return -1;
  uint64_t value = 0;
  for (size_t i = 0; i < digits; ++i) {
    if (line[i] < '0' || line[i] > '9') return -1;
    value = value * 10 + static_cast<uint64_t>(line[i] - '0');
    // Cannot wrap before this test: with at most 19 digits the value stays below 10^19, which fits
    // in 64 unsigned bits.
    if (value > static_cast<uint64_t>(INT64_MAX)) return -1;
  }
  // Check and Find take only ids above 0, so a pin for 0 could not be used.
  if (value == 0) return -1;
  // Decoded into a local first, so the caller's id and hash stay unchanged when a later digit is
  // bad.
  Hash bytes;
  const char* hex = blank + 1;
  for (size_t i = 0; i < DEVICE_PIN_HASH_BYTES; ++i) {
    int32_t high = HexDigitValue(static_cast<unsigned char>(hex[2 * i]));
    int32_t low = HexDigitValue(static_cast<unsigned char>(hex[2 * i + 1]));
    if (high < 0 || low < 0) return -1;
    // The first digit is the high half of the byte: "a" and "f" give 0xaf.
    bytes[i] = static_cast<unsigned char>(high << 4 | low);
  }
  *id = static_cast<int64_t>(value);
  *hash = bytes;
  return 0;
}

int32_t DevicePinStore::ParseText(const char* text, size_t length, Table* out) {
  if (out == nullptr) return 0;
  out->clear();
  if (text == nullptr) return 0;
  int32_t skipped = 0;
  size_t at = 0;
  while (at < length) {
    const char* start = text + at;
    const char* end = static_cast<const char*>(memchr(start, '\n', length - at));
    const size_t lineLength = end != nullptr ? static_cast<size_t>(end - start) : length - at;
    // Steps over the line end too. For a last line without one this passes length and ends the
    // loop.
    at += lineLength + 1;
    // Empty lines are passed over without counting as skipped.
    if (lineLength == 0) continue;
    int64_t id = 0;
    Hash hash;
    // A full table still accepts a line for an id it already holds, since that replaces a pin and
    // adds none.
    if (ParseLine(start, lineLength, &id, &hash) != 0 ||
        (out->size() >= DEVICE_PIN_COUNT_MAX && out->count(id) == 0)) {
      ++skipped;
      continue;
    }
    (*out)[id] = hash;
  }
  return skipped;
}

void DevicePinStore::LoadLocked() {
  if (loaded_) return;
  // Set before reading, so the file is tried once per path, even when it is missing or unreadable.
  loaded_ = true;
  pins_.clear();
  if (path_.empty()) return;
  std::vector<char> text;
  int32_t rc = PinReadFile(path_, DEVICE_PIN_FILE_MAX_BYTES, &text);
  if (rc == 1) return;  // no device was pinned yet
  if (rc != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "DevicePins:: %s cannot be read: devices are pinned anew\n",
           path_.c_str());
    return;
  }
  int32_t skipped = ParseText(text.data(), text.size(), &pins_);
  if (skipped > 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "DevicePins:: %s: %d lines skipped, not pins\n", path_.c_str(),
           skipped);
  }
}

// The whole table to a temporary file of the same folder, then renamed over
// the old one: a crash or a full disk leaves the old file as it was.
int32_t DevicePinStore::WriteLocked() {
  // Without a path the table lives in memory only, and that counts as success.
  if (path_.empty()) return 0;
  std::string text;
  text.reserve(pins_.size() * DEVICE_PIN_LINE_BYTES);
  char line[DEVICE_PIN_LINE_BYTES];
  char hex[kPinHexDigits + 1];
  size_t lines = 0;
  for (const auto& pin : pins_) {
    // The map runs in ascending id order, so when memory holds more pins than the limit, those
    // with the lowest ids are written.
    if (lines++ >= DEVICE_PIN_COUNT_MAX) break;
    HexEncode(pin.second.data(), DEVICE_PIN_HASH_BYTES, hex);
    int n = snprintf(line, sizeof(line), "%lld %.*s\n", static_cast<long long>(pin.first),
                     static_cast<int>(kPinHexDigits), hex);
    if (n > 0 && static_cast<size_t>(n) < sizeof(line)) text.append(line, static_cast<size_t>(n));
  }
  std::string temp = path_ + ".XXXXXX";
  // mkstemp replaces the six X characters in place, so it needs a writable, terminated copy of the
  // name.
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());  // 0600
  // The data must reach the disk before the rename; otherwise a crash could leave the new name on
  // an incomplete file.
  bool written = fd >= 0 && fchmod(fd, 0600) == 0 && PlatFileWriteAll(fd, text.data(), text.size()) == 0 &&
                 fsync(fd) == 0;
  // Saved now, because close and unlink may change errno before it is logged.
  int error = errno;
  // Close can report a late write error, so it counts as a failure too, but it does not hide an
  // earlier one.
  if (fd >= 0 && close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && rename(name.data(), path_.c_str()) == 0) return 0;
  if (written) error = errno;
  // On failure the temporary file is removed and the old pin file stays.
  if (fd >= 0) unlink(name.data());
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "DevicePins:: cannot write %s: %s\n", path_.c_str(), strerror(error));
  return -1;
}

int32_t DevicePinStore::Check(int64_t deviceId, const unsigned char* hash) {
  if (deviceId <= 0 || hash == nullptr) return DEVICE_PIN_ERR;
  std::lock_guard<std::mutex> hold(mutex_);
  LoadLocked();
  auto found = pins_.find(deviceId);
  if (found != pins_.end()) {
    // A mismatch leaves the stored pin as it is; only Forget or a new path removes it.
    return memcmp(found->second.data(), hash, DEVICE_PIN_HASH_BYTES) == 0 ? DEVICE_PIN_MATCHED : DEVICE_PIN_MISMATCH;
  }
  // The file never holds more than its reader takes in again: past that a
  // device is pinned for this run only.
  const bool full = pins_.size() >= DEVICE_PIN_COUNT_MAX;
  Hash pin;
  memcpy(pin.data(), hash, DEVICE_PIN_HASH_BYTES);
  // Whether the table is full was decided before this insert: with 4095 pins this one is the
  // 4096th and is still written.
  pins_[deviceId] = pin;
  if (full) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "DevicePins:: the pin file is full: device %lld pinned in memory\n",
           static_cast<long long>(deviceId));
  } else {
    (void)WriteLocked();
  }
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "DevicePins:: device %lld pinned on first use\n",
         static_cast<long long>(deviceId));
  return DEVICE_PIN_RECORDED;
}

int32_t DevicePinStore::Find(int64_t deviceId, unsigned char* hash) {
  if (deviceId <= 0 || hash == nullptr) return -1;
  std::lock_guard<std::mutex> hold(mutex_);
  LoadLocked();
  auto found = pins_.find(deviceId);
  // A lookup pins nothing, unlike Check.
  if (found == pins_.end()) return 1;
  memcpy(hash, found->second.data(), DEVICE_PIN_HASH_BYTES);
  return 0;
}

int32_t DevicePinStore::Forget(int64_t deviceId) {
  std::lock_guard<std::mutex> hold(mutex_);
  LoadLocked();
  // Nothing was pinned, so the file needs no rewrite.
  if (pins_.erase(deviceId) == 0) return 0;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "DevicePins:: pin of device %lld dropped\n",
         static_cast<long long>(deviceId));
  return WriteLocked();
}

int32_t DevicePinStore::Count() {
  std::lock_guard<std::mutex> hold(mutex_);
  // Loads first, so pins from the file count even when no key has been checked yet.
  LoadLocked();
  return static_cast<int32_t>(pins_.size());
}
