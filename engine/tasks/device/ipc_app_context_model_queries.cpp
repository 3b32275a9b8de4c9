// The app context's device-model accessors: one property of one listed
// device, read or written under the device-list lock.
#include <string.h>

#include "engine/comm/qzwcommhl.h"
#include "engine/context/engine_messages.h"
#include "engine/device/ipc_channel.h"
#include "engine/tasks/device/ipc_app_context_model_access.h"
#include "vms-libs/util/util_text_copy.h"

using ipcmodel::ListedDeviceAnswers;
using ipcmodel::WithListedDevice;

namespace {

// A text of the record copied whole into the caller's buffer; IPC_ERR (and
// an empty buffer) when it does not fit.
int32_t CopyWhole(char* out, size_t size, const char* text) {
  return UtilCopyWholeText(out, size, text) == 0 ? IPC_OK : IPC_ERR;
}

// One int of the device into *out.
template <typename Get>
int32_t ReadWord(IPCAPPCONTEXT* context, const IPCDeviceId* id, int32_t* out, Get get) {
  // Refused before the lookup, so a null target costs no lock.
  if (out == nullptr) return IPC_ERR;
  // Only a listed device reaches the lambda, so for an unlisted one *out keeps whatever the caller
  // had in it and the lookup's error is returned.
  return WithListedDevice(context, id, [&](IPCDEVICE* d) {
    *out = get(d);
    return static_cast<int32_t>(IPC_OK);
  });
}

// The unit words of the current language, copied before the device-list
// lock is taken.
struct DurationWords {
  char day[ENGINE_TEXT_BYTES];
  char hour[ENGINE_TEXT_BYTES];
  char minute[ENGINE_TEXT_BYTES];
  DurationWords() {
    GetEngineMessage(day, 530);
    GetEngineMessage(hour, 531);
    GetEngineMessage(minute, 532);
  }
  // The unknown text stays IPCDEVICE's "--": the table has no word for it.
  IPCDurationUnits Units() const { return IPCDurationUnits{day, hour, minute, nullptr}; }
};

using RecordTimeFormat = int32_t (IPCDEVICE::*)(char*, size_t, int32_t, const IPCDurationUnits*) const;

// Shared by the total and the free record time: format picks the IPCDEVICE member to run. Success
// is judged by whether that member left a text in out, not by its return value.
int32_t RecordTimeText(IPCAPPCONTEXT* context, const IPCDeviceId* id, int32_t disk, char* out, size_t size,
                       RecordTimeFormat format) {
  if (out == nullptr || size == 0) return IPC_ERR;
  // Emptied first because the test after formatting looks only at out[0]; an old text left here
  // would pass for an answer. It also leaves an empty text when the device is not listed.
  out[0] = '\0';
  DurationWords words;
  // The units are pointers into the buffers of words, so words has to outlive the formatting call
  // below.
  const IPCDurationUnits units = words.Units();
  return WithListedDevice(context, id, [&](IPCDEVICE* d) {
    // Without a known bit rate the device writes the unknown text and
    // answers -1; that is still an answer. Only a disk the device lacks
    // (or a space that is no size) leaves the text empty.
    (d->*format)(out, size, disk, &units);
    // With "--" in the buffer the result is IPC_OK although the formatter answered -1; an
    // untouched buffer gives IPC_ERR.
    return static_cast<int32_t>(out[0] != '\0' ? IPC_OK : IPC_ERR);
  });
}

}  // namespace

int32_t IPCAPPCONTEXT::UpdateDevice(const IPCDEVICE* record, const IPCDeviceId* id) {
  if (record == nullptr) return IPC_ERR;
  return WithListedDevice(this, id, [&](IPCDEVICE* d) {
    // The source comes first and the listed device second; swapping them would overwrite the
    // caller's record.
    IPCDEVICE::CopyFrom(record, d);
    return static_cast<int32_t>(IPC_OK);
  });
}

// Another name for UpdateDevice, with the same null check and result codes.
int32_t IPCAPPCONTEXT::CopyIntoDevice(const IPCDEVICE* record, const IPCDeviceId* id) {
  return UpdateDevice(record, id);
}

int32_t IPCAPPCONTEXT::GetCloudDeviceId(char* out, size_t size, int64_t deviceId, int32_t listType) {
  if (out == nullptr || size == 0) return IPC_ERR;
  // An unlisted device must not leave an earlier id in the buffer, so it is emptied before the
  // lookup.
  out[0] = '\0';
  const IPCDeviceId id{deviceId, listType, -1};
  // The text belongs to the device record, so it is copied inside the lambda, while the lock is
  // held, and no pointer to it gets out.
  return WithListedDevice(this, &id, [&](IPCDEVICE* d) { return CopyWhole(out, size, d->GetCloudDeviceID()); });
}

int32_t IPCAPPCONTEXT::GetOfflineTime(char* out, size_t size, const IPCDeviceId* id) {
  if (out == nullptr || size == 0) return IPC_ERR;
  out[0] = '\0';
  // As with the cloud id, the text is copied under the lock; one that does not fit gives IPC_ERR
  // and an empty buffer, never a cut time.
  return WithListedDevice(this, id, [&](IPCDEVICE* d) { return CopyWhole(out, size, d->GetOfflineTime()); });
}

// The result says only whether the read worked; the kind itself comes back through out, which is
// valid only on IPC_OK.
int32_t IPCAPPCONTEXT::GetDeviceKind(const IPCDeviceId* id, int32_t* out) {
  return ReadWord(this, id, out, [](IPCDEVICE* d) { return d->GetDeviceType(); });
}

int32_t IPCAPPCONTEXT::GetPlaybackSupport(const IPCDeviceId* id, int32_t* out) {
  return ReadWord(this, id, out, [](IPCDEVICE* d) { return d->GetPlaybackSupport(); });
}

int32_t IPCAPPCONTEXT::GetPreviewSupport(const IPCDeviceId* id, int32_t* out) {
  return ReadWord(this, id, out, [](IPCDEVICE* d) { return d->GetPreviewSupport(); });
}

// No size comes with out, so the caller has to supply the whole block that the device's own
// GetCPEWdsStatus fills.
int32_t IPCAPPCONTEXT::GetCPEWdsStatus(void* out, const IPCDeviceId* id) {
  if (out == nullptr) return IPC_ERR;
  return WithListedDevice(this, id, [&](IPCDEVICE* d) {
    d->GetCPEWdsStatus(out);
    return static_cast<int32_t>(IPC_OK);
  });
}

// The configuration is overwritten but the files are appended: entries already in the caller's
// list stay in front of the new ones.
int32_t IPCAPPCONTEXT::GetGreeterConfig(IPCGreeterConfig* config, QZArrayList<QZWGreeterFile_s>* files,
                                        const IPCDeviceId* id) {
  if (config == nullptr || files == nullptr) return IPC_ERR;
  return WithListedDevice(this, id, [&](IPCDEVICE* d) {
    IPCDEVICE::GreeterOut out;
    d->CopyGreeterConfig(&out);
    *config = out.config;
    for (int32_t i = 0; i < out.files.Count(); i++) {
      // Null entries are skipped. A failed append stops the copy with the configuration already
      // written and the earlier files kept: if the second of three fails, one new file is in the
      // list.
      if (out.files.Get(i) != nullptr && files->AppendCopy(*out.files.Get(i)) < 0) return static_cast<int32_t>(IPC_ERR);
    }
    return static_cast<int32_t>(IPC_OK);
  });
}

// Gives the stored code itself rather than a result, so 0 can mean a stored 0 or a device that is
// not listed.
int32_t IPCAPPCONTEXT::GetCheckFwVersionState(const IPCDeviceId* id) {
  int32_t code = 0;
  // The code is used only when ReadWord succeeded; its error would otherwise be taken for a
  // version check code.
  return ReadWord(this, id, &code, [](IPCDEVICE* d) { return d->GetSettings()->checkFwVersionResult.code; }) ==
                 IPC_OK
             ? code
             : 0;
}

// One return value carries both the login failure code and the errors of the lookup, so callers
// cannot treat it as a plain result code.
int32_t IPCAPPCONTEXT::DevGetCommStatus(const IPCDeviceId* id) {
  return WithListedDevice(this, id, [](IPCDEVICE* d) {
    int code = 0, time = 0, maxTime = 0;
    // The order matters: a device without a comm object must be caught before its login failure is
    // asked for. The time and maxTime values are needed for the call only and are dropped.
    if (d->GetComm() == nullptr || d->GetComm()->GetLoginFailInfo(&code, &time, &maxTime) != 0) {
      return static_cast<int32_t>(IPC_ERR);
    }
    return static_cast<int32_t>(code);
  });
}

int32_t IPCAPPCONTEXT::GetCloudStorageUploadStrategy(const IPCDeviceId* id, int32_t channel) {
  return WithListedDevice(this, id, [&](IPCDEVICE* d) {
    // The channel belongs to the device's list, so it is found and read inside the lambda, under
    // the same lock.
    const IPCChannel* c = d->GetChannelList()->FindChannel(channel);
    // A missing channel gives the same code as a missing device; callers cannot tell the two
    // apart.
    return c != nullptr ? c->GetCloudStorageUploadStrategy() : static_cast<int32_t>(IPC_ERR_NO_DEVICE);
  });
}

// The plan kind and the lookup's error share the return value.
int32_t IPCAPPCONTEXT::GetPlanState(const IPCDeviceId* id) {
  return WithListedDevice(this, id, [](IPCDEVICE* d) { return d->GetRecordPlanKind(); });
}

int32_t IPCAPPCONTEXT::GetDiskRecordTimeText(const IPCDeviceId* id, int32_t disk, char* out, size_t size) {
  return RecordTimeText(this, id, disk, out, size, &IPCDEVICE::FormatTotalRecordTime);
}

int32_t IPCAPPCONTEXT::GetDiskFreeRecordTimeText(const IPCDeviceId* id, int32_t disk, char* out, size_t size) {
  return RecordTimeText(this, id, disk, out, size, &IPCDEVICE::FormatFreeRecordTime);
}

bool IPCAPPCONTEXT::IsMediaEncryptOn(const IPCDeviceId* id) {
  // The switch counts only when the device supports media encryption, so a switch left on without
  // support still answers false.
  return ListedDeviceAnswers(this, id,
                             [](IPCDEVICE* d) { return d->IsSupportMediaEncrypt(-1) != 0 && d->GetMediaEncryptSwitch() != 0; });
}

// Online is judged for the list named in the id, so one device may answer differently under
// another list type.
bool IPCAPPCONTEXT::GetDeviceFlag(const IPCDeviceId* id) {
  return ListedDeviceAnswers(this, id, [&](IPCDEVICE* d) { return d->IsOnline(id->iListType) != 0; });
}

bool IPCAPPCONTEXT::HasExStream(const IPCDeviceId* id, int32_t type) {
  return ListedDeviceAnswers(this, id, [&](IPCDEVICE* d) { return d->HasExStream(type) != 0; });
}

// False covers both a device without the version and a device that is not listed; IsDeviceExist
// separates the two.
bool IPCAPPCONTEXT::HasP2PSupportVersion(const IPCDeviceId* id, const char* version) {
  return ListedDeviceAnswers(this, id, [&](IPCDEVICE* d) { return d->HasP2PSupportVersion(version) != 0; });
}

bool IPCAPPCONTEXT::HasRelaySupportVersion(const IPCDeviceId* id, const char* version) {
  return ListedDeviceAnswers(this, id, [&](IPCDEVICE* d) { return d->HasRelaySupportVersion(version) != 0; });
}

bool IPCAPPCONTEXT::HasStreamingSupportVersion(const IPCDeviceId* id, const char* version) {
  return ListedDeviceAnswers(this, id, [&](IPCDEVICE* d) { return d->HasStreamingSupportVersion(version) != 0; });
}

int32_t IPCAPPCONTEXT::CompareP2PSupportVersion(const IPCDeviceId* id, const char* version) {
  // A null version ends here with 0, the same answer as for an unlisted device, so 0 alone does
  // not prove that a device was compared.
  if (version == nullptr) return 0;
  int32_t rc = WithListedDevice(this, id, [&](IPCDEVICE* d) { return d->CompareP2PSupportVersion(version); });
  // The lookup's error is turned into 0, since a caller would read an error code as the outcome of
  // the comparison.
  return rc == IPC_ERR_NO_DEVICE ? 0 : rc;
}

int32_t IPCAPPCONTEXT::CompareRelaySupportVersion(const IPCDeviceId* id, const char* version) {
  if (version == nullptr) return 0;
  int32_t rc = WithListedDevice(this, id, [&](IPCDEVICE* d) { return d->CompareRelaySupportVersion(version); });
  return rc == IPC_ERR_NO_DEVICE ? 0 : rc;
}

int32_t IPCAPPCONTEXT::CompareDeviceStreamingSupportVersion(const IPCDeviceId* id, const char* version) {
  if (version == nullptr) return 0;
  int32_t rc = WithListedDevice(this, id, [&](IPCDEVICE* d) { return d->CompareStreamingSupportVersion(version); });
  return rc == IPC_ERR_NO_DEVICE ? 0 : rc;
}

int32_t IPCAPPCONTEXT::CompareDeviceSslCerVersion(const IPCDeviceId* id, const char* version) {
  if (version == nullptr) return 0;
  int32_t rc = WithListedDevice(this, id, [&](IPCDEVICE* d) { return d->CompareSslCerVersion(version); });
  return rc == IPC_ERR_NO_DEVICE ? 0 : rc;
}

// The lambda has nothing to check: being called at all means the device was found. The answer
// holds for the moment of the lookup, as the lock is gone on return.
bool IPCAPPCONTEXT::IsDeviceExist(const IPCDeviceId* id) {
  return ListedDeviceAnswers(this, id, [](IPCDEVICE*) { return true; });
}
