// Devices, capability blocks and channels in dev.db.
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>

#include "engine/device/ipc_device_list.h"
#include "engine/device/ipc_sqlite.h"
#include "engine/device/field_codec.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// The additional data of a credential's seal: table, column and device, so
// a sealed value copied into another row or column does not open.
std::string SealContext(const char* column, int64_t deviceId) {
  return std::string("IPCDEVICE.") + column + "." + std::to_string(deviceId);
}

// The sealed text of a credential; empty (asked for again after a restart)
// when it cannot be sealed, never the clear text.
std::string SealCredential(IPCDeviceSecrets* secrets, const char* column, const IPCDEVICE* d, const char* clear) {
  std::string sealed;
  if (secrets->Seal(clear, SealContext(column, d->GetDeviceID()), &sealed) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCSqlite:: the %s of device %lld is not stored: it cannot be sealed\n",
           column, static_cast<long long>(d->GetDeviceID()));
  }
  return sealed;
}

// Opens a stored credential into field (fieldSize bytes); a value that does
// not open reads as empty and is named in the log without its text.
void OpenCredential(IPCDeviceSecrets* secrets, const IPCSqliteRow& row, const char* column, int64_t deviceId,
                    char* field, size_t fieldSize) {
  int32_t length = 0;
  const char* stored = row.Get(column, &length);
  if (secrets->Open(stored, stored != nullptr ? static_cast<size_t>(length) : 0, SealContext(column, deviceId),
                    field, fieldSize) == IPC_SECRET_UNREADABLE) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
           "IPCSqlite:: the stored %s of device %lld cannot be read (another key, or damaged): it is asked for "
           "again\n",
           column, static_cast<long long>(deviceId));
  }
}

std::string Hex(const void* block, size_t size) { return StoredBlockToHex(block, size); }
#define HEX(field) Hex(&(field), sizeof(field))

// Decodes a stored block column into the field (refused when its length is
// another layout's).
#define READ_BLOCK(row, column, field)                    \
  do {                                                    \
    int32_t len_ = 0;                                     \
    const char* text_ = (row).Get(column, &len_);         \
    STORED_BLOCK_READ(text_, static_cast<size_t>(len_), field, column); \
  } while (0)

// Runs the per-device select once for every device of the list, the row
// reader filling that device, in one read transaction under the mutex. -1
// when any device's read failed.
int32_t ReadEachDevice(IPCSqlite* sql, IPCDEVICELIST* list, const char* select, IPCSqliteRowReader reader) {
  if (list == nullptr || !sql->IsOpen()) return -1;
  int32_t failed = 0;
  sql->Lock();
  sql->Exec("begin");
  {
    IPCSqliteStatement statement(sql, select);
    for (int32_t i = 0; i < list->Count(); i++) {
      IPCDEVICE* d = list->Get(i);
      if (d != nullptr) failed |= statement.Run({IPCSqliteArg::Int(d->GetDeviceID())}, reader, d);
    }
  }
  sql->Exec("commit");
  sql->Unlock();
  return failed != 0 ? -1 : 0;
}

// Runs write for every device of the list whose details were loaded (one
// never asked for them has none worth storing); the failures or-ed.
int32_t EachLoadedDevice(IPCDEVICELIST* list, const std::function<int32_t(IPCDEVICE*)>& write) {
  int32_t failed = 0;
  for (int32_t i = 0; i < list->Count(); i++) {
    IPCDEVICE* d = list->Get(i);
    if (d != nullptr && d->GetDataLoaded() != 0) failed |= write(d);
  }
  return failed;
}

}  // namespace

int32_t IPCSqlite::SaveDeviceList(IPCDEVICELIST* list) {
  if (list == nullptr) return -1;
  std::vector<int64_t> removed;
  int32_t rc = Transaction([&] { return WriteDeviceRows(list, &removed); });
  if (rc == 0) DropPins(removed);
  return rc;
}

int32_t IPCSqlite::SaveDeviceCapability(IPCDEVICELIST* list) {
  if (list == nullptr) return -1;
  return Transaction([&] { return WriteCapabilityRows(list); });
}

int32_t IPCSqlite::SaveChannelInfo(IPCDEVICELIST* list) {
  if (list == nullptr) return -1;
  return Transaction([&] { return WriteChannelRows(list); });
}

// One save of the list is one transaction over its three tables: a save
// cut short (a failing row, a killed process) leaves the previous one whole
// in all of them, never a device row of one save beside the channels of
// another.
int32_t IPCSqlite::SaveDeviceListWhole(IPCDEVICELIST* list) {
  if (list == nullptr) return -1;
  std::vector<int64_t> removed;
  int32_t rc = Transaction([&] {
    int32_t failed = WriteDeviceRows(list, &removed);
    if (failed == 0) failed = WriteCapabilityRows(list);
    if (failed == 0) failed = WriteChannelRows(list);
    return failed;
  });
  if (rc == 0) DropPins(removed);
  return rc;
}

int32_t IPCSqlite::SaveDeviceDetails(IPCDEVICELIST* list) {
  if (list == nullptr) return -1;
  return Transaction([&] {
    int32_t failed = WriteCapabilityRows(list);
    return failed == 0 ? WriteChannelRows(list) : failed;
  });
}

int32_t IPCSqlite::SaveDevicesWithDetails(IPCDEVICELIST* devices, IPCDEVICELIST* list) {
  if (devices == nullptr || list == nullptr) return -1;
  std::vector<int64_t> removed;
  int32_t rc = Transaction([&] {
    int32_t failed = WriteDeviceRows(devices, &removed);
    if (failed == 0) failed = WriteCapabilityRows(list);
    return failed == 0 ? WriteChannelRows(list) : failed;
  });
  if (rc == 0) DropPins(removed);
  return rc;
}

int32_t IPCSqlite::WriteDeviceRows(IPCDEVICELIST* list, std::vector<int64_t>* removed) {
  IPCSqliteStatement remove(this, "DELETE FROM IPCDEVICE WHERE DeviceID = ?1");
  // HttpsSupport is stored too: without it a device would come back as a
  // plain-HTTP device after every restart.
  IPCSqliteStatement insert(this,
                            "INSERT OR REPLACE INTO IPCDEVICE (DeviceID, Type, HttpPort, VideoPort, VoiceCallMode, IP, "
                            "Alias, Username, Password, Mac, State, SSID, QRCode, HideInactive, ChannelsHidden, "
                            "DevModel, AddMode, SubType, CloudDeviceID, HttpsSupport) VALUES (?1, ?2, ?3, ?4, ?5, "
                            "?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20)");
  int32_t failed = 0;
  for (int32_t i = 0; i < list->Count(); i++) {
    IPCDEVICE* d = list->Get(i);
    if (d == nullptr) continue;
    int32_t word = d->GetListState();
    // The transient lists are never stored.
    d->SetListOnline(-1, IPC_LIST_TRANSIENT_A);
    d->SetListOnline(-1, IPC_LIST_TRANSIENT_B);
    int32_t stored = d->GetListState();
    d->SetListState(word);
    if (stored == 0) {
      failed |= remove.Run({IPCSqliteArg::Int(d->GetDeviceID())});
      // In no stored list any more (removed from every list): its pinned
      // TLS key goes too once the write holds, so adding it again trusts
      // the key of a replaced device.
      removed->push_back(d->GetDeviceID());
      continue;
    }
    std::string hidden(d->GetChannelsHidden(), IPC_DEVICE_CHANNELS_HIDDEN);
    // Username and Password are written sealed, so a restarted tool logs in
    // again; the file alone never gives them away.
    const std::string username = SealCredential(&secrets, "Username", d, d->GetUsername());
    const std::string password = SealCredential(&secrets, "Password", d, d->GetPassword());
    failed |= insert.Run({IPCSqliteArg::Int(d->GetDeviceID()), IPCSqliteArg::Int(d->GetDeviceType()),
                          IPCSqliteArg::Int(d->GetHttpPort()), IPCSqliteArg::Int(d->GetVideoPort()),
                          IPCSqliteArg::Int(d->GetVoiceCallMode()), IPCSqliteArg::Text(d->GetIP()),
                          IPCSqliteArg::Text(d->GetAlias()), IPCSqliteArg::Text(username), IPCSqliteArg::Text(password),
                          IPCSqliteArg::Text(d->GetMac()), IPCSqliteArg::Int(stored),
                          IPCSqliteArg::Text(d->GetSSID()), IPCSqliteArg::Text(d->GetQRCode()),
                          IPCSqliteArg::Int(d->GetHideInactive()), IPCSqliteArg::Text(hidden),
                          IPCSqliteArg::Text(d->GetDevModel()), IPCSqliteArg::Int(d->GetAddMode()),
                          IPCSqliteArg::Int(d->GetSubType()), IPCSqliteArg::Text(d->GetCloudDeviceID()),
                          IPCSqliteArg::Int(d->GetHttpsSupport())});
  }
  return failed;
}

int32_t IPCSqlite::ReadDeviceRow(void* ctx, const IPCSqliteRow& row) {
  DeviceRowContext* context = static_cast<DeviceRowContext*>(ctx);
  IPCDEVICELIST* list = context->list;
  IPCDEVICE* d = new IPCDEVICE();
  d->SetDeviceID(row.Number("DeviceID"));
  d->SetDeviceType(static_cast<int32_t>(row.Number("Type")));
  d->SetHttpPort(static_cast<int32_t>(row.Number("HttpPort")));
  d->SetVideoPort(static_cast<int32_t>(row.Number("VideoPort")));
  d->SetIP(row.Get("IP"));
  d->SetAlias(row.Get("Alias"));
  // Only a seal of this database's key is taken in: an empty value of an
  // earlier build, or whatever else an older file holds there, reads empty.
  IPCDeviceBasicInfo* basic = d->GetBasicInfo();
  OpenCredential(context->secrets, row, "Username", d->GetDeviceID(), basic->username, sizeof(basic->username));
  OpenCredential(context->secrets, row, "Password", d->GetDeviceID(), basic->password, sizeof(basic->password));
  d->SetMac(row.Get("Mac"));
  d->SetListState(static_cast<int32_t>(row.Number("State")));
  d->SetSSID(row.Get("SSID"));
  d->SetQRCode(row.Get("QRCode"));
  d->SetHideInactive(static_cast<int32_t>(row.Number("HideInactive")));
  if (row.Get("ChannelsHidden") != nullptr) d->SetChannelsHidden(row.Get("ChannelsHidden"));
  const char* model = row.Get("DevModel");
  if (model != nullptr && model[0] != '\0') d->SetDevModel(model);
  d->SetAddMode(static_cast<int32_t>(row.Number("AddMode")));
  d->SetSubType(static_cast<int32_t>(row.Number("SubType")));
  if (row.Get("CloudDeviceID") != nullptr) d->SetCloudDeviceID(row.Get("CloudDeviceID"));
  d->SetHttpsSupport(static_cast<int32_t>(row.Number("HttpsSupport")));
  // The mode is applied once the row's sub-type is known, so a doorbell's
  // inverted mode reads back as it was saved.
  d->SetVoiceCallMode(static_cast<int32_t>(row.Number("VoiceCallMode")));
  if (list->Append(d) != 0) IPCDEVICE::Release(d);
  return 0;
}

int32_t IPCSqlite::LoadDeviceList(IPCDEVICELIST* list) {
  if (list == nullptr) return -1;
  DeviceRowContext context{list, &secrets};
  return LockedQuery("SELECT * FROM IPCDEVICE", {}, ReadDeviceRow, &context);
}

int32_t IPCSqlite::WriteCapabilityRows(IPCDEVICELIST* list) {
  IPCSqliteStatement insert(this,
                            "INSERT OR REPLACE INTO IPCDeviceCapability (DeviceID, FirmwareVersion, ModuleSpec, "
                            "AudioCapability, MotorCapability, PTZCapability, ImageCapability, SmartDetection, "
                            "ScaleCapability, FishEyeCapability, CommonModuleSpec, LinkageSupportType) VALUES (?1, "
                            "?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
  return EachLoadedDevice(list, [&](IPCDEVICE* d) {
    const IPCDeviceState& s = *d->GetState();
    std::string common = d->IsMultiSensor() ? HEX(s.commonModuleSpec) : std::string();
    return insert.Run({IPCSqliteArg::Int(d->GetDeviceID()), IPCSqliteArg::Text(d->GetSwVersion()),
                       IPCSqliteArg::Text(HEX(s.moduleSpec)), IPCSqliteArg::Text(HEX(s.settings.audioCapability)),
                       IPCSqliteArg::Text(HEX(s.settings.motorCapability)),
                       IPCSqliteArg::Text(HEX(s.settings.ptzCapability)),
                       IPCSqliteArg::Text(HEX(s.settings.imageCapability)),
                       IPCSqliteArg::Text(HEX(s.settings.smartDetection)),
                       IPCSqliteArg::Text(HEX(s.settings.scaleValues[0])),
                       IPCSqliteArg::Text(HEX(s.settings.fishEyeCapability)), IPCSqliteArg::Text(common),
                       IPCSqliteArg::Int(d->GetLinkageSupportType())});
  });
}

int32_t IPCSqlite::ReadDeviceCapabilityRow(void* ctx, const IPCSqliteRow& row) {
  IPCDEVICE* d = static_cast<IPCDEVICE*>(ctx);
  IPCDeviceState& s = *d->GetState();
  const char* firmware = row.Get("FirmwareVersion");
  if (firmware != nullptr) {
    d->SetSwVersion(firmware);
    d->GetRestoredFlags()[0] = d->GetRestoredFlags()[1] = 1;
  }
  READ_BLOCK(row, "ModuleSpec", s.moduleSpec);
  READ_BLOCK(row, "AudioCapability", s.settings.audioCapability);
  READ_BLOCK(row, "MotorCapability", s.settings.motorCapability);
  READ_BLOCK(row, "PTZCapability", s.settings.ptzCapability);
  READ_BLOCK(row, "ImageCapability", s.settings.imageCapability);
  READ_BLOCK(row, "SmartDetection", s.settings.smartDetection);
  READ_BLOCK(row, "ScaleCapability", s.settings.scaleValues[0]);
  READ_BLOCK(row, "FishEyeCapability", s.settings.fishEyeCapability);
  // After ModuleSpec, so the multi-sensor test sees the restored module document; the
  // common module document never lands in a single device's own module document.
  if (d->IsMultiSensor()) READ_BLOCK(row, "CommonModuleSpec", s.commonModuleSpec);
  d->SetLinkageSupportType(static_cast<int32_t>(row.Number("LinkageSupportType")));
  return 0;
}

int32_t IPCSqlite::LoadDeviceCapability(IPCDEVICELIST* list) {
  return ReadEachDevice(this, list, "SELECT * FROM IPCDeviceCapability WHERE DeviceID = ?1", ReadDeviceCapabilityRow);
}

int32_t IPCSqlite::WriteChannelRows(IPCDEVICELIST* list) {
  IPCSqliteStatement insert(this,
                            "INSERT OR REPLACE INTO IPCChannelInfo (DeviceID, ChannelID, ChannelBaseInfo, ModuleSpec, "
                            "MotorCapability, PTZCapability, ImageSwitchConfig, AICapability, FishEyeCapability, "
                            "ImageCapability, SmartDetection) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
  return EachLoadedDevice(list, [&](IPCDEVICE* d) {
    int32_t failed = 0;
    IPCChannelList* channels = d->GetChannelList();
    for (int32_t c = 0; c < channels->Count(); c++) {
      IPCChannel* ch = channels->Get(c);
      if (ch == nullptr) continue;
      const IPCChannelCapabilities& caps = *ch->GetCapabilities();
      failed |= insert.Run({IPCSqliteArg::Int(d->GetDeviceID()), IPCSqliteArg::Int(ch->GetChannelId()),
                            IPCSqliteArg::Text(HEX(*ch->GetBaseInfo())), IPCSqliteArg::Text(HEX(*ch->GetModuleSpec())),
                            IPCSqliteArg::Text(HEX(caps.motorCapability)),
                            IPCSqliteArg::Text(HEX(caps.ptzCapability)),
                            IPCSqliteArg::Text(HEX(caps.imageSwitchConfig)),
                            IPCSqliteArg::Text(HEX(caps.aiCapability)),
                            IPCSqliteArg::Text(HEX(caps.fishEyeCapability)),
                            IPCSqliteArg::Text(HEX(caps.imageCapability)),
                            IPCSqliteArg::Text(HEX(caps.smartDetection))});
    }
    return failed;
  });
}

int32_t IPCSqlite::ReadChannelInfoRow(void* ctx, const IPCSqliteRow& row) {
  IPCDEVICE* d = static_cast<IPCDEVICE*>(ctx);
  // The channel's index lives in its base info: without a readable base
  // info the row names no channel and is skipped.
  ChannelBaseInfo base;
  int32_t len = 0;
  const char* text = row.Get("ChannelBaseInfo", &len);
  if (StoredBlockFromHex(text, static_cast<size_t>(len), &base, sizeof(base), "ChannelBaseInfo") != 0) return 0;
  IPCChannel* ch = new IPCChannel();
  ch->SetBaseInfo(&base);
  IPCChannelCapabilities& caps = *ch->GetCapabilities();
  READ_BLOCK(row, "ModuleSpec", *ch->GetModuleSpec());
  READ_BLOCK(row, "MotorCapability", caps.motorCapability);
  READ_BLOCK(row, "PTZCapability", caps.ptzCapability);
  READ_BLOCK(row, "ImageSwitchConfig", caps.imageSwitchConfig);
  READ_BLOCK(row, "AICapability", caps.aiCapability);
  READ_BLOCK(row, "FishEyeCapability", caps.fishEyeCapability);
  READ_BLOCK(row, "ImageCapability", caps.imageCapability);
  READ_BLOCK(row, "SmartDetection", caps.smartDetection);
  if (d->GetChannelList()->Append(ch) != 0) {
    delete ch;
    return 0;
  }
  d->GetRestoredFlags()[0] = d->GetRestoredFlags()[1] = 1;
  return 0;
}

int32_t IPCSqlite::LoadChannelInfo(IPCDEVICELIST* list) {
  return ReadEachDevice(this, list, "SELECT * FROM IPCChannelInfo WHERE DeviceID = ?1", ReadChannelInfoRow);
}
