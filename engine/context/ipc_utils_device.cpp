/*
 * Reads and builds onboarding codes, and encrypts data for devices under one of two public keys
 * held for the whole process. The code readers first pass the text through one validity check and
 * then look at fixed character positions. A key must be stored before the matching encryption call
 * can succeed. Setting, querying and copying a key take the same mutex, while the encryption works
 * on a private copy outside it.
 */
#include "engine/context/ipc_utils_device.h"

#include <string.h>

#include <mutex>

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/rsa_crypt.h"

namespace {

// An onboarding code's text, or null when the text is none.
const char* ValidCode(const char* code) {
  if (code == nullptr) return nullptr;
  // The bound of 24 stops the scan one character past a full code, enough to tell that a text is
  // too long. Passing this check is what makes the fixed positions 19 to 21 readable in the
  // functions below.
  if (strnlen(code, IPC_ONBOARD_CODE_LENGTH + 1) != IPC_ONBOARD_CODE_LENGTH) return nullptr;
  return strncmp(code, "QZ1", 3) == 0 ? code : nullptr;
}

// The mutex guards both texts. An empty text means that the key is not set.
struct DeviceKeys {
  std::mutex mutex;
  char text[IPC_DEVICE_KEY_COUNT][RSA_PUBLIC_KEY_TEXT_MAX + 1] = {};
};

DeviceKeys& Keys() {
  static DeviceKeys keys;
  return keys;
}

// which indexes the key table without a check here, so callers must pass 0 or 1. The lock covers
// only the copying of the key, so a slow encryption does not hold up other threads.
int32_t EncryptWithKey(int32_t which, const char* data, int32_t length, char* out) {
  if (out != nullptr) out[0] = '\0';
  if (data == nullptr || out == nullptr || length < 1 || length > RSA_PLAIN_MAX) return IPC_ERR;
  // A copy, so a setting changed meanwhile cannot tear the text in use.
  char key[RSA_PUBLIC_KEY_TEXT_MAX + 1];
  {
    DeviceKeys& keys = Keys();
    std::lock_guard<std::mutex> hold(keys.mutex);
    memcpy(key, keys.text[which], sizeof key);
  }
  if (key[0] == '\0') {
    // Logged counting from 1, so index 0 appears as key 1.
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCUtils:: device public key %d is not set\n", which + 1);
    return IPC_ERR;
  }
  int32_t r = RsaPublicEncrypt(key, data, length, out);
  if (r < 0) {
    out[0] = '\0';
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCUtils:: encryption with device public key %d failed\n", which + 1);
    return IPC_ERR;
  }
  return r;
}

}  // namespace

namespace IPCUtils {

int32_t DeviceTypeToKind(const char* text) { return IPCDeviceTypeTextToCode(text); }

int32_t SplitStreamType(int32_t* flagOut, int32_t* typeOut, int32_t type) {
  return IPCDeviceSplitTypeCode(flagOut, typeOut, type);
}

int32_t CheckOnboardCode(const char* code) { return ValidCode(code) != nullptr ? 0 : -1; }

int32_t OnboardCodeBrand(const char* code) { return ValidCode(code) != nullptr ? 1 : -1; }

int32_t OnboardCodeModelDigit(const char* code) {
  if (ValidCode(code) == nullptr) return -1;
  char c = code[19];
  // '9' is not a model digit here and gives -1, like a letter.
  return c >= '0' && c <= '8' ? c - '0' : -1;
}

int32_t OnboardCodeDeviceKind(const char* code) {
  if (ValidCode(code) == nullptr) return -1;
  // The letter is tested before the digit and wins: a code with '7' at 19 and 'A' at 20 gives 1,
  // not 4.
  if (code[20] == 'A' || code[20] == 'B') return 1;
  switch (code[19]) {
    case '6':
      return 1;
    case '7':
      return 4;
    case '8':
      return 3;
    default:
      return 0;
  }
}

int32_t OnboardCodeBandClass(const char* code) {
  if (ValidCode(code) == nullptr) return -1;
  char c = code[21];
  // Only upper-case letters are matched; a lower-case 'd' falls through to -1.
  if ((c >= '0' && c <= '4') || (c >= 'D' && c <= 'F')) return 0;
  if (c >= '5' && c <= '8') return 1;
  if (c == '9' || (c >= 'A' && c <= 'C')) return 2;
  return -1;
}

int32_t OnboardCodeNeedsPassword(const char* code) {
  if (ValidCode(code) == nullptr) return -1;
  char c = code[21];
  // A valid code with '0' here gets the same -1 as an invalid one, so callers cannot tell the two
  // apart by this result.
  if (c == '0') return -1;
  // strchr would also find a NUL character, but c cannot be NUL because the code was checked to
  // have 23 characters.
  return strchr("12569A", c) != nullptr ? 0 : 1;
}

int32_t MakeOnboardCode(char* out, const char* deviceId) {
  if (out != nullptr) out[0] = '\0';
  if (out == nullptr || deviceId == nullptr) return IPC_ERR;
  // The caller's buffer holds a code; an id that could not make one is
  // refused instead of written past it.
  size_t n = strnlen(deviceId, IPC_ONBOARD_ID_LENGTH + 2);
  if (n > IPC_ONBOARD_ID_LENGTH + 1) return IPC_ERR;
  memcpy(out, "QZ1", 3);
  memcpy(out + 3, deviceId, n);
  // The padding brings both id lengths to 23 characters: 3 + 16 + 4 or 3 + 17 + 3. The copy below
  // includes the terminator and so fills the 24-byte buffer exactly.
  const char* pad = n == IPC_ONBOARD_ID_LENGTH + 1 ? "000" : "0000";
  memcpy(out + 3 + n, pad, strlen(pad) + 1);
  return 0;
}

int32_t OnboardCodeToId(char* out, const char* code) {
  if (out != nullptr) out[0] = '\0';
  if (out == nullptr || code == nullptr) return IPC_ERR;
  size_t n = strnlen(code, IPC_ONBOARD_CODE_TEXT_MAX + 1);
  // A short text has no 16 characters after the prefix to copy.
  if (n > IPC_ONBOARD_CODE_TEXT_MAX || n < 3 + IPC_ONBOARD_ID_LENGTH) return IPC_ERR;
  memcpy(out, code + 3, IPC_ONBOARD_ID_LENGTH);
  out[IPC_ONBOARD_ID_LENGTH] = '\0';
  return 0;
}

int32_t SetDevicePublicKey(int32_t which, const char* keyText) {
  if (which < 0 || which >= IPC_DEVICE_KEY_COUNT) return IPC_ERR;
  if (keyText == nullptr) keyText = "";
  // The length is settled before the lock is taken, so a refused text leaves the stored key as it
  // was.
  size_t n = strnlen(keyText, RSA_PUBLIC_KEY_TEXT_MAX + 1);
  if (n > RSA_PUBLIC_KEY_TEXT_MAX) return IPC_ERR;
  DeviceKeys& keys = Keys();
  std::lock_guard<std::mutex> hold(keys.mutex);
  memcpy(keys.text[which], keyText, n);
  keys.text[which][n] = '\0';
  return 0;
}

int32_t HasDevicePublicKey(int32_t which) {
  if (which < 0 || which >= IPC_DEVICE_KEY_COUNT) return 0;
  DeviceKeys& keys = Keys();
  std::lock_guard<std::mutex> hold(keys.mutex);
  return keys.text[which][0] != '\0' ? 1 : 0;
}

int32_t RsaEncryptWithDeviceKey(const char* data, int32_t length, char* out) {
  return EncryptWithKey(0, data, length, out);
}

int32_t RsaEncryptWithDeviceKey2(const char* data, int32_t length, char* out) {
  return EncryptWithKey(1, data, length, out);
}

}  // namespace IPCUtils
