// The context's getters and setters of the app config keys. Each forms its
// key and calls the store: results 0 or -1 (a key that is not stored
// included); getters with a default give it when the key is not stored.
// Parts of keys that come from outside (account names, BSSIDs, service
// ids) are escaped so that they stay one key part (app_config_keys.h).
#include "engine/context/ipc_app_context.h"

#include <stdint.h>
#include <string.h>

#include "engine/context/ipc_result.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// "/dev%lld..." keys.
int32_t DeviceKeyText(char* out, const char* tail, int64_t deviceId) {
  // Device 12 with the tail "addPresetRemind" gives "/dev12/addPresetRemind". No size is passed
  // in, so out must have APP_CONFIG_KEY_BYTES bytes. The cast makes the argument match %lld on
  // platforms where int64_t is plain long.
  return AppConfigFormatKey(out, APP_CONFIG_KEY_BYTES, "/dev%lld/%s", static_cast<long long>(deviceId), tail);
}

int32_t ChannelKeyText(char* out, const char* tail, int64_t deviceId, int32_t channel) {
  // Device 12, channel 3 and "isCruising" give "/dev12/channel3/isCruising". As above, out must
  // hold APP_CONFIG_KEY_BYTES bytes.
  return AppConfigFormatKey(out, APP_CONFIG_KEY_BYTES, "/dev%lld/channel%d/%s", static_cast<long long>(deviceId),
                            channel, tail);
}

// A caller's buffer size as the store takes it.
int32_t StoreSize(size_t size) { return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size); }

// A text to store fits its named size (a null text is not stored at all):
// what is written is what every reader's buffer of that size holds whole.
bool FitsStored(const char* text, size_t bytes) { return text == nullptr || strnlen(text, bytes) < bytes; }

}  // namespace

// Puts the account into the pattern's single %s as an escaped key part. A null account stands for
// the name GetCloudUserName gives, and the call fails when there is none to be had. Getter and
// setter of a value must use the same pattern, or one will not find what the other stored.
int32_t IPCAPPCONTEXT::FormatAccountKey(char* buffer, size_t size, const char* pattern, const char* account) {
  if (buffer == nullptr || pattern == nullptr) return IPC_ERR;
  char user[APP_CONFIG_ACCOUNT_MAX + 1];
  if (account == nullptr) {
    if (GetCloudUserName(user, sizeof(user)) != 0) return IPC_ERR;
    // account now points at the local array, which is fine because the key is formed before this
    // method returns.
    account = user;
  }
  return AppConfigFormatPartKey(buffer, size, pattern, account);
}

// Any failed read gives the fallback, so the caller cannot tell a missing key from a stored value
// equal to it. Use appConfig.GetInt where that difference matters.
int32_t IPCAPPCONTEXT::ConfigGetIntOr(const char* key, int32_t fallback) {
  int32_t value = fallback;
  // The fallback is set again in case the failed read changed value.
  if (appConfig.GetInt(&value, key) != 0) value = fallback;
  return value;
}

// ---- Application ----

int32_t IPCAPPCONTEXT::GetExitMode() { return ConfigGetIntOr("/ExitMode", 0); }
int32_t IPCAPPCONTEXT::SetExitMode(int32_t mode) { return appConfig.SetInt(mode, "/ExitMode"); }

int32_t IPCAPPCONTEXT::GetExternalDataPathConfig(char* buffer, int32_t size) {
  return appConfig.GetString(buffer, size, "/externalDataPath");
}
int32_t IPCAPPCONTEXT::SetExternalDataPathConfig(const char* path) {
  return appConfig.SetString(path, "/externalDataPath");
}

// There is no default here: when the key is not stored the caller gets -1 and has to choose a
// value itself.
int32_t IPCAPPCONTEXT::GetTrayOnClose(int32_t* out) { return appConfig.GetInt(out, "/win/tray_on_close"); }
int32_t IPCAPPCONTEXT::SetTrayOnClose(int32_t value) { return appConfig.SetInt(value, "/win/tray_on_close"); }

// Reads the record of a downloaded installer. The name, file name and MD5 may each be null to skip
// them. Reading goes on after a failure, so on IPC_ERR some outputs may already be filled and none
// should be relied on.
int32_t IPCAPPCONTEXT::GetAppVersionDownload(int32_t* code, char* name, size_t nameSize, char* fileName,
                                             size_t fileNameSize, char* md5, size_t md5Size) {
  int32_t rc = appConfig.GetInt(code, "/appVersionDownload/versionCode");
  if (name != nullptr) rc |= appConfig.GetString(name, StoreSize(nameSize), "/appVersionDownload/versionName");
  // The file name and its MD5 are of no use cut: they name and vouch for
  // the installer that is started.
  if (fileName != nullptr) {
    rc |= appConfig.GetWholeString(fileName, StoreSize(fileNameSize), "/appVersionDownload/versionFilename");
  }
  if (md5 != nullptr) rc |= appConfig.GetWholeString(md5, StoreSize(md5Size), "/appVersionDownload/versionFileMD5");
  // The results are joined with |, which keeps 0 only if all reads gave 0: 0 | -1 | 0 is -1. The
  // sum is then turned into one plain IPC_ERR.
  return rc != 0 ? IPC_ERR : 0;
}

int32_t IPCAPPCONTEXT::SetAppVersionDownload(int32_t code, const char* name, const char* fileName, const char* md5) {
  // All three texts are measured before the first write, so one that is too long leaves the stored
  // record as it was.
  if (!FitsStored(name, IPC_APP_VERSION_NAME_BYTES) || !FitsStored(fileName, IPC_INSTALLER_NAME_BYTES) ||
      !FitsStored(md5, IPC_MD5_TEXT_BYTES)) {
    return IPC_ERR;
  }
  // The four values are written one by one, not as a unit: if a later write fails, the earlier
  // ones stay. A null text keeps the value stored before, which then stands beside the new code.
  int32_t rc = appConfig.SetInt(code, "/appVersionDownload/versionCode");
  if (name != nullptr) rc |= appConfig.SetString(name, "/appVersionDownload/versionName");
  if (fileName != nullptr) rc |= appConfig.SetString(fileName, "/appVersionDownload/versionFilename");
  if (md5 != nullptr) rc |= appConfig.SetString(md5, "/appVersionDownload/versionFileMD5");
  return rc != 0 ? IPC_ERR : 0;
}

// Empty texts are passed rather than null, because null would leave the old names and MD5 in the
// store. The keys remain, with code 0 and empty values.
int32_t IPCAPPCONTEXT::ClearAppVersionDownload() { return SetAppVersionDownload(0, "", "", ""); }

// Uses the same version code and name keys as GetAppVersionRemindFlag; the two differ just in the
// last value, a date here and bRemind there.
int32_t IPCAPPCONTEXT::GetAppVersionRemind(int32_t* code, char* name, size_t nameSize, int32_t* remindDate) {
  int32_t rc = appConfig.GetInt(code, "/appVersionRemind/versionCode");
  if (name != nullptr) rc |= appConfig.GetString(name, StoreSize(nameSize), "/appVersionRemind/versionName");
  rc |= appConfig.GetInt(remindDate, "/appVersionRemind/remindDate");
  return rc != 0 ? IPC_ERR : 0;
}

int32_t IPCAPPCONTEXT::SetAppVersionRemind(int32_t code, const char* name, int32_t remindDate) {
  // Tested before the code is written, so a refused name does not leave a new code beside the old
  // name.
  if (!FitsStored(name, IPC_APP_VERSION_NAME_BYTES)) return IPC_ERR;
  int32_t rc = appConfig.SetInt(code, "/appVersionRemind/versionCode");
  if (name != nullptr) rc |= appConfig.SetString(name, "/appVersionRemind/versionName");
  rc |= appConfig.SetInt(remindDate, "/appVersionRemind/remindDate");
  return rc != 0 ? IPC_ERR : 0;
}

// The code and name read here may have been written by SetAppVersionRemind, since both pairs share
// those keys. A missing bRemind makes the whole call fail even when the version was read.
int32_t IPCAPPCONTEXT::GetAppVersionRemindFlag(int32_t* code, char* name, size_t nameSize, int32_t* remind) {
  int32_t rc = appConfig.GetInt(code, "/appVersionRemind/versionCode");
  if (name != nullptr) rc |= appConfig.GetString(name, StoreSize(nameSize), "/appVersionRemind/versionName");
  rc |= appConfig.GetInt(remind, "/appVersionRemind/bRemind");
  return rc != 0 ? IPC_ERR : 0;
}

// Also replaces the version that GetAppVersionRemind reports, while the stored remindDate stays as
// it is and then belongs to the new version.
int32_t IPCAPPCONTEXT::SetAppVersionRemindFlag(int32_t code, const char* name, int32_t remind) {
  if (!FitsStored(name, IPC_APP_VERSION_NAME_BYTES)) return IPC_ERR;
  int32_t rc = appConfig.SetInt(code, "/appVersionRemind/versionCode");
  if (name != nullptr) rc |= appConfig.SetString(name, "/appVersionRemind/versionName");
  rc |= appConfig.SetInt(remind, "/appVersionRemind/bRemind");
  return rc != 0 ? IPC_ERR : 0;
}

// Download mode and the track tip go to the store's own methods, so their keys and defaults are
// not set here.
int32_t IPCAPPCONTEXT::GetDownloadMode() { return appConfig.GetDownloadMode(); }
int32_t IPCAPPCONTEXT::SetDownloadMode(int32_t mode) { return appConfig.SetDownloadMode(mode); }
int32_t IPCAPPCONTEXT::GetFirstTrackTipShown() { return appConfig.GetFirstTrackTipShown(); }

int32_t IPCAPPCONTEXT::GetDownloadSuccessRemind(int32_t* out) {
  return appConfig.GetInt(out, "/downloadSuccessRemind");
}
int32_t IPCAPPCONTEXT::SetDownloadSuccessRemind(int32_t value) {
  return appConfig.SetInt(value, "/downloadSuccessRemind");
}

int32_t IPCAPPCONTEXT::GetDecodeMode() { return ConfigGetIntOr("/DecodeMode", 0); }
int32_t IPCAPPCONTEXT::SetDecodeMode(int32_t mode) { return appConfig.SetInt(mode, "/DecodeMode"); }

int32_t IPCAPPCONTEXT::GetIsCoverRenamed() { return ConfigGetIntOr("/IsCoverRenamed", 0); }
int32_t IPCAPPCONTEXT::SetIsCoverRenamed(int32_t value) { return appConfig.SetInt(value, "/IsCoverRenamed"); }

// Either pointer may be null to skip that value. Values not stored read as 0 for enable and 5 for
// the threshold, so this call has no failure to report.
int32_t IPCAPPCONTEXT::GetCellularRemind(int32_t* enable, int32_t* threshold) {
  if (enable != nullptr) *enable = ConfigGetIntOr("/CellularRemindEnable", 0);
  if (threshold != nullptr) *threshold = ConfigGetIntOr("/CellularRemindThreshold", 5);
  return 0;
}

int32_t IPCAPPCONTEXT::SetCellularRemind(int32_t enable, int32_t threshold) {
  int32_t rc = appConfig.SetInt(enable, "/CellularRemindEnable");
  // The threshold is written even when writing the enable value failed; the result is 0 only if
  // both succeeded.
  rc |= appConfig.SetInt(threshold, "/CellularRemindThreshold");
  return rc != 0 ? IPC_ERR : 0;
}

// ---- Per account ----

int32_t IPCAPPCONTEXT::GetBiometricLogin(int32_t* out, const char* account) {
  char key[APP_CONFIG_ACCOUNT_KEY_BYTES];
  if (FormatAccountKey(key, sizeof(key), "/korvatID%s/biometricLogin", account) != 0) return IPC_ERR;
  return appConfig.GetInt(out, key);
}

int32_t IPCAPPCONTEXT::SetBiometricLogin(int32_t value, const char* account) {
  char key[APP_CONFIG_ACCOUNT_KEY_BYTES];
  if (FormatAccountKey(key, sizeof(key), "/korvatID%s/biometricLogin", account) != 0) return IPC_ERR;
  return appConfig.SetInt(value, key);
}

// The token is kept under the current cloud user's name, so after a change of user the same call
// reads another key.
int32_t IPCAPPCONTEXT::GetBizToken(char* buffer, int32_t size) {
  char key[APP_CONFIG_ACCOUNT_KEY_BYTES];
  if (FormatAccountKey(key, sizeof(key), "/korvatID%s/bizToken", nullptr) != 0) return IPC_ERR;
  return appConfig.GetString(buffer, size, key);
}

// The text goes to the store with no length check here, so a reader has to bring a buffer large
// enough for it.
int32_t IPCAPPCONTEXT::SetBizToken(const char* token) {
  char key[APP_CONFIG_ACCOUNT_KEY_BYTES];
  if (FormatAccountKey(key, sizeof(key), "/korvatID%s/bizToken", nullptr) != 0) return IPC_ERR;
  return appConfig.SetString(token, key);
}

int32_t IPCAPPCONTEXT::GetFindPwdPhoneNum(char* buffer, size_t size) {
  char key[APP_CONFIG_ACCOUNT_KEY_BYTES];
  if (FormatAccountKey(key, sizeof(key), "/korvatID%s/findPwdPhoneNum", nullptr) != 0) return IPC_ERR;
  // With GetString a buffer that is too small can give a cut number; one of IPC_PHONE_NUMBER_BYTES
  // holds whatever SetFindPwdPhoneNum accepted.
  return appConfig.GetString(buffer, StoreSize(size), key);
}

int32_t IPCAPPCONTEXT::SetFindPwdPhoneNum(const char* number) {
  // Checked before the key is formed, so a number that is too long is refused whatever the
  // account.
  if (!FitsStored(number, IPC_PHONE_NUMBER_BYTES)) return IPC_ERR;
  char key[APP_CONFIG_ACCOUNT_KEY_BYTES];
  if (FormatAccountKey(key, sizeof(key), "/korvatID%s/findPwdPhoneNum", nullptr) != 0) return IPC_ERR;
  return appConfig.SetString(number, key);
}

// Gives usable values in every case and returns 0: the mode falls back to 1 and the group to "-1".
int32_t IPCAPPCONTEXT::GetBigPictureModeAndLastGroup(int32_t* mode, char* lastGroup, size_t lastGroupSize) {
  char modeKey[APP_CONFIG_ACCOUNT_KEY_BYTES];
  char groupKey[APP_CONFIG_ACCOUNT_KEY_BYTES];
  int32_t keys = FormatAccountKey(modeKey, sizeof(modeKey), "/korvatID%s/isBigPictureMode", nullptr);
  keys |= FormatAccountKey(groupKey, sizeof(groupKey), "/korvatID%s/lastGroupID", nullptr);
  // A null mode is not read and counts as a failed read, which matters for the group below.
  int32_t modeRead = keys == 0 && mode != nullptr ? appConfig.GetInt(mode, modeKey) : -1;
  if (modeRead != 0 && mode != nullptr) *mode = 1;
  if (lastGroup != nullptr) {
    int32_t groupRead = keys == 0 ? appConfig.GetString(lastGroup, StoreSize(lastGroupSize), groupKey) : IPC_ERR;
    // The group is kept only when the mode was read too. With a stored group "7" but no stored
    // mode, the caller gets mode 1 and group "-1", not "7".
    if (modeRead != 0 || groupRead != 0) UtilCopyText(lastGroup, lastGroupSize, "-1");
  }
  return 0;
}

int32_t IPCAPPCONTEXT::SetBigPictureModeAndLastGroup(int32_t mode, const char* lastGroup) {
  if (!FitsStored(lastGroup, IPC_LAST_GROUP_BYTES)) return IPC_ERR;
  char modeKey[APP_CONFIG_ACCOUNT_KEY_BYTES];
  char groupKey[APP_CONFIG_ACCOUNT_KEY_BYTES];
  // Both keys are formed before anything is written, so a missing account name cannot leave just
  // one of the two values changed.
  if (FormatAccountKey(modeKey, sizeof(modeKey), "/korvatID%s/isBigPictureMode", nullptr) != 0 ||
      FormatAccountKey(groupKey, sizeof(groupKey), "/korvatID%s/lastGroupID", nullptr) != 0) {
    return IPC_ERR;
  }
  int32_t rc = appConfig.SetInt(mode, modeKey);
  // A null group keeps the one stored before, so the mode can be changed alone.
  if (lastGroup != nullptr) rc |= appConfig.SetString(lastGroup, groupKey);
  return rc != 0 ? IPC_ERR : 0;
}

// ---- Per device and channel ----

int32_t IPCAPPCONTEXT::GetAuthenticationCompleted(int64_t deviceId) {
  char key[APP_CONFIG_KEY_BYTES];
  // Gives 0 both when the flag is not stored and when the key cannot be formed, so a failure reads
  // as not completed.
  return DeviceKeyText(key, "IsAuthenticationCompleted", deviceId) == 0 ? ConfigGetIntOr(key, 0) : 0;
}

int32_t IPCAPPCONTEXT::SetAuthenticationCompleted(int32_t value, int64_t deviceId) {
  char key[APP_CONFIG_KEY_BYTES];
  if (DeviceKeyText(key, "IsAuthenticationCompleted", deviceId) != 0) return IPC_ERR;
  return appConfig.SetInt(value, key);
}

int32_t IPCAPPCONTEXT::ClearAuthenticationCompleted(int64_t deviceId) {
  char key[APP_CONFIG_KEY_BYTES];
  if (DeviceKeyText(key, "IsAuthenticationCompleted", deviceId) != 0) return IPC_ERR;
  // The key serves as a prefix, so longer keys that begin with it go as well. The slash after the
  // number keeps devices apart: "/dev1/..." is no prefix of "/dev12/...".
  return appConfig.DeleteByPrefix(key);
}

// A value that was not stored is reported as -1 rather than as a default, unlike
// GetAuthenticationCompleted.
int32_t IPCAPPCONTEXT::GetDetectDiskResultRemind(int32_t* out, int64_t deviceId) {
  char key[APP_CONFIG_KEY_BYTES];
  if (DeviceKeyText(key, "detectDiskResultRemind", deviceId) != 0) return IPC_ERR;
  return appConfig.GetInt(out, key);
}

int32_t IPCAPPCONTEXT::SetDetectDiskResultRemind(int32_t value, int64_t deviceId) {
  char key[APP_CONFIG_KEY_BYTES];
  if (DeviceKeyText(key, "detectDiskResultRemind", deviceId) != 0) return IPC_ERR;
  return appConfig.SetInt(value, key);
}

int32_t IPCAPPCONTEXT::GetFishEyeInstallStyle(int64_t deviceId) {
  char key[APP_CONFIG_KEY_BYTES];
  // The style is 2 when nothing is stored or no key can be formed; keep the two constants equal if
  // the default changes.
  return DeviceKeyText(key, "fishEyeIPCInstallStyle", deviceId) == 0 ? ConfigGetIntOr(key, 2) : 2;
}

int32_t IPCAPPCONTEXT::SetFishEyeInstallStyle(int32_t style, int64_t deviceId) {
  char key[APP_CONFIG_KEY_BYTES];
  if (DeviceKeyText(key, "fishEyeIPCInstallStyle", deviceId) != 0) return IPC_ERR;
  return appConfig.SetInt(style, key);
}

// Failure to form the key and failure to read it both come back as a nonzero result, so test the
// result before using out.
int32_t IPCAPPCONTEXT::GetAddPresetRemind(int32_t* out, int64_t deviceId) {
  char key[APP_CONFIG_KEY_BYTES];
  if (DeviceKeyText(key, "addPresetRemind", deviceId) != 0) return IPC_ERR;
  return appConfig.GetInt(out, key);
}

int32_t IPCAPPCONTEXT::SetAddPresetRemind(int32_t value, int64_t deviceId) {
  char key[APP_CONFIG_KEY_BYTES];
  if (DeviceKeyText(key, "addPresetRemind", deviceId) != 0) return IPC_ERR;
  return appConfig.SetInt(value, key);
}

// A result of 0 means no time is known, be it for a bad key or one that is not stored; a stored 0
// looks the same.
int64_t IPCAPPCONTEXT::GetFirmwareUpgradeRemindTime(int64_t deviceId, int32_t channel) {
  char key[APP_CONFIG_KEY_BYTES];
  int64_t value = 0;
  if (ChannelKeyText(key, "firmwareUpgradeRemindTime", deviceId, channel) != 0) return 0;
  if (appConfig.GetInt64(&value, key) != 0) value = 0;
  return value;
}

int32_t IPCAPPCONTEXT::SetFirmwareUpgradeRemindTime(int64_t seconds, int64_t deviceId, int32_t channel) {
  char key[APP_CONFIG_KEY_BYTES];
  if (ChannelKeyText(key, "firmwareUpgradeRemindTime", deviceId, channel) != 0) return IPC_ERR;
  return appConfig.SetInt64(seconds, key);
}

// Tells whether to remind of this firmware version. One key carries two values, the version as
// text and the flag as a number. With "1.0.2" and 0 stored, asking for "1.0.2" gives 0, while
// asking for "1.0.3" gives 1.
int32_t IPCAPPCONTEXT::GetUpgradeRemind(int32_t* out, int64_t deviceId, int32_t channel, const char* version) {
  char key[APP_CONFIG_KEY_BYTES];
  char stored[128];
  if (out == nullptr || ChannelKeyText(key, "upgradeRemind", deviceId, channel) != 0) return IPC_ERR;
  int32_t rc = appConfig.GetString(stored, sizeof(stored), key);
  // Nothing stored for this channel is passed back as a failure with out untouched, not as a
  // reminder.
  if (rc != 0) return rc;
  // The number counts just for the version stored beside it. A null version matches nothing and so
  // leads to 1.
  if (version != nullptr && strcmp(stored, version) == 0) return appConfig.GetInt(out, key);
  *out = 1;  // another version: remind again
  return 0;
}

int32_t IPCAPPCONTEXT::SetUpgradeRemind(const char* version, int32_t value, int64_t deviceId, int32_t channel) {
  char key[APP_CONFIG_KEY_BYTES];
  if (version == nullptr || ChannelKeyText(key, "upgradeRemind", deviceId, channel) != 0) return IPC_ERR;
  // Text and number go under the same key and rely on the store keeping both. Each is needed:
  // GetUpgradeRemind compares the text first and reads the number only on a match.
  int32_t rc = appConfig.SetString(version, key);
  rc |= appConfig.SetInt(value, key);
  return rc != 0 ? IPC_ERR : 0;
}

int32_t IPCAPPCONTEXT::GetIsCruising(int64_t deviceId, int32_t channel) {
  char key[APP_CONFIG_KEY_BYTES];
  // A channel with no stored state counts as not cruising.
  return ChannelKeyText(key, "isCruising", deviceId, channel) == 0 ? ConfigGetIntOr(key, 0) : 0;
}

// Unlike GetFirmwareUpgradeRemindTime, this reports a missing time as a failure instead of giving
// 0.
int32_t IPCAPPCONTEXT::GetManualAlarmEndTime(int64_t* out, int64_t deviceId, int32_t channel) {
  char key[APP_CONFIG_KEY_BYTES];
  if (ChannelKeyText(key, "ManualAlarmEndTime", deviceId, channel) != 0) return IPC_ERR;
  return appConfig.GetInt64(out, key);
}

int32_t IPCAPPCONTEXT::SetManualAlarmEndTime(int64_t endTime, int64_t deviceId, int32_t channel) {
  char key[APP_CONFIG_KEY_BYTES];
  if (ChannelKeyText(key, "ManualAlarmEndTime", deviceId, channel) != 0) return IPC_ERR;
  return appConfig.SetInt64(endTime, key);
}

// ---- Wi-Fi, services, VIP window ----

int32_t IPCAPPCONTEXT::GetWifiPassword(char* buffer, size_t size, const char* bssid) {
  char key[APP_CONFIG_KEY_BYTES];
  // The null test comes first so that a missing BSSID does not reach the formatter. The getter and
  // setter must share this pattern.
  if (bssid == nullptr || AppConfigFormatPartKey(key, sizeof(key), "/bssid%s/password", bssid) != 0) return IPC_ERR;
  return appConfig.GetString(buffer, StoreSize(size), key);
}

int32_t IPCAPPCONTEXT::SetWifiPassword(const char* password, const char* bssid) {
  // Refuses a password that a buffer of IPC_WIFI_PASSWORD_BYTES could not hold with its
  // terminator, so no cut password is stored.
  if (!FitsStored(password, IPC_WIFI_PASSWORD_BYTES)) return IPC_ERR;
  char key[APP_CONFIG_KEY_BYTES];
  if (bssid == nullptr || AppConfigFormatPartKey(key, sizeof(key), "/bssid%s/password", bssid) != 0) return IPC_ERR;
  return appConfig.SetString(password, key);
}

int32_t IPCAPPCONTEXT::GetServiceIdFlag(int32_t* out, const char* serviceId) {
  char key[APP_CONFIG_KEY_BYTES];
  // Here the id ends the key, with no tail after it: the id "abc" gives "/serviceIDabc".
  if (serviceId == nullptr || AppConfigFormatPartKey(key, sizeof(key), "/serviceID%s", serviceId) != 0) return IPC_ERR;
  return appConfig.GetInt(out, key);
}

int32_t IPCAPPCONTEXT::SetServiceIdFlag(int32_t value, const char* serviceId) {
  char key[APP_CONFIG_KEY_BYTES];
  if (serviceId == nullptr || AppConfigFormatPartKey(key, sizeof(key), "/serviceID%s", serviceId) != 0) return IPC_ERR;
  return appConfig.SetInt(value, key);
}

int32_t IPCAPPCONTEXT::GetVipWindow(int32_t* out, int32_t kind) {
  char key[APP_CONFIG_KEY_BYTES];
  // One kind is supported, and any other is refused before a key is formed. The kind is not part
  // of the key, so allowing a second one would make both share a single value.
  if (kind != IPC_VIP_PREVIEW_KIND || out == nullptr) return IPC_ERR;
  if (appConfig.FormatScopeKey(key, sizeof(key), "vipWindow", 0) != 0) return IPC_ERR;
  return appConfig.GetInt(out, key);
}

int32_t IPCAPPCONTEXT::SetVipWindow(int32_t value, int32_t kind) {
  char key[APP_CONFIG_KEY_BYTES];
  if (kind != IPC_VIP_PREVIEW_KIND) return IPC_ERR;
  // The name and the 0 must match those in GetVipWindow, or the value written here would not be
  // found there.
  if (appConfig.FormatScopeKey(key, sizeof(key), "vipWindow", 0) != 0) return IPC_ERR;
  return appConfig.SetInt(value, key);
}

// Does nothing and reports success; it neither reads nor changes the store.
int32_t IPCAPPCONTEXT::ReservedConfigOp() { return 0; }
