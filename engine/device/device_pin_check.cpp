/*
 * Decides whether the key a device presents on a TLS connection is accepted. With a known id and a
 * store the store answers; otherwise the first hash is remembered here and later ones are compared
 * with it. SetDeviceId hands the remembered hash to the store, which ties the keys accepted before
 * the id was known to those checked after it.
 */
#include "engine/device/device_pin_check.h"

#include <string.h>

#include <utility>

#include "vms-libs/util/qzwlog.h"

DevicePinCheck::DevicePinCheck(std::shared_ptr<DevicePinStore> store, int64_t deviceId)
    : store_(std::move(store)), deviceId_(deviceId), seen_(false) {
  seenKey_.fill(0);
}

int DevicePinCheck::CheckPeerKey(const unsigned char* hash, const char* host, int port) {
  if (hash == nullptr) return -1;
  std::lock_guard<std::mutex> hold(mutex_);
  int32_t result = DEVICE_PIN_MATCHED;
  if (deviceId_ > 0 && store_ != nullptr) {
    result = store_->Check(deviceId_, hash);
  } else if (!seen_) {
    memcpy(seenKey_.data(), hash, DEVICE_PIN_HASH_BYTES);
    seen_ = true;
  } else if (memcmp(seenKey_.data(), hash, DEVICE_PIN_HASH_BYTES) != 0) {
    result = DEVICE_PIN_MISMATCH;
  }
  // Matched (0) and newly recorded (1) pass; a mismatch or an error is negative and refuses the
  // connection.
  if (result >= 0) return 0;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
         "DevicePins:: the device %lld at %s:%d presents another key than it was first trusted with: connection "
         "refused (remove the device and add it again to trust a replaced device)\n",
         static_cast<long long>(deviceId_), host != nullptr ? host : "", port);
  return -1;
}

void DevicePinCheck::SetDeviceId(int64_t deviceId) {
  std::lock_guard<std::mutex> hold(mutex_);
  deviceId_ = deviceId;
  // With no key seen there is nothing to record yet; the next CheckPeerKey goes to the store under
  // the new id.
  if (deviceId <= 0 || !seen_ || store_ == nullptr) return;
  // The key of the first login is the device's from now on, unless the
  // device was pinned before: then its own pin decides the next connection.
  if (store_->Check(deviceId, seenKey_.data()) == DEVICE_PIN_MISMATCH) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
           "DevicePins:: the device %lld was first trusted with another key: its next connection is refused\n",
           static_cast<long long>(deviceId));
  }
}

int64_t DevicePinCheck::DeviceId() {
  std::lock_guard<std::mutex> hold(mutex_);
  return deviceId_;
}
