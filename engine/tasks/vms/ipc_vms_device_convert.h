// The conversion of a VMS device record (QZWRegionDevice_s) into the
// engine's own device record, and the merge of converted records into the
// cloud device list.
//
// The conversion works on a fresh record nobody else sees; the merge takes
// the device-list lock for its whole walk and holds nothing beyond it. A
// stored record that takes a converted one keeps what IPCDEVICE::CopyFrom
// keeps (its request object, its reference count) and is rebound.
//
// Threads: the executor thread (the tasks of engine/tasks/vms/).
#pragma once
#include <stdint.h>

#include <vector>

#include "engine/requests/vms/vms_region_device.h"

class IPCAPPCONTEXT;
class IPCDEVICE;
class IPCDEVICELIST;

// The status text that marks a device (or its recorder) online.
#define IPC_VMS_ONLINE_TEXT "ONLINE"
// The name text every converted device carries.
#define IPC_VMS_DEFAULT_NAME "DEFAULTNAME"
// The user name of a converted device's own login.
#define IPC_VMS_DEVICE_USER "admin"
// The most records one reply may bring into the list; a longer reply is
// taken as a broken one.
#define IPC_VMS_MERGE_MAX 19

// What the caller's conversion takes over besides the plain values.
struct IPCVmsConvertOptions {
  const char* vmsId;      // the device's organizationId
  int64_t regionKey;      // its vmsRegionKey
  bool withChannelName;   // the record's channelName and parentSiteId
  bool withCapability;    // the record's capability word
};

// A fresh record of the plain values (kind from the device type, online in
// the cloud list when onlineStatus is "ONLINE", the default cloud host as
// its app server with the region's servers): the caller's one reference,
// or null when no record could be made.
IPCDEVICE* IPCVmsConvertDevice(IPCAPPCONTEXT* context, const QZWRegionDevice_s& record,
                               const IPCVmsConvertOptions& options);

// The module document of the record (or the made-up one of a recorder channel
// whose module document the VMS did not give, or of any device whose module document it cannot
// read), then the recorder's local storage or
// the camera's channels with its own channel added and online.
// unreadable: the server said it cannot read the device's module document (the
// made-up one is written).
void IPCVmsApplyModuleSpec(IPCDEVICE* device, const QZWRegionDevice_s& record, bool unreadable);
// The made-up module document of a device whose module document cannot be read: the
// device is reachable locally, by p2p and by relay with the first version
// of each protocol, and may change its password.
void IPCVmsWriteMadeUpModuleSpec(IPCDEVICE* device);
// The capability groups of the record that the device's module document says
// it has (a camera's: audio, motor, PTZ, message push, image, detection,
// AI, image switch; every kind's: alarm sounds, playback scales, fish-eye,
// media encryption), each on the channel of a multi-sensor camera or on
// the device, with its loaded flag (ipc_vms_device_capabilities.cpp).
void IPCVmsApplyCapabilities(IPCDEVICE* device, const QZWRegionDevice_s& record, int32_t listType);
// How the device is reached: directly at the record's url and port when
// the device manager says so, else through the server (the default cloud
// object's host and port) with the record's relay address.
void IPCVmsApplyAddress(IPCAPPCONTEXT* context, IPCDEVICE* device, const QZWRegionDevice_s& record);

// The device logins of a reply's records leave memory once converted.
void IPCVmsWipeRecords(QZArrayList<QZWRegionDevice_s>* records);

// How converted records join the cloud list.
struct IPCVmsMergeOptions {
  // Before the merge, the cloudDeviceId of every listed device of this
  // region key is emptied (only those of page vmsTag when vmsTag is above
  // 0); a negative key empties nothing.
  int64_t clearKey;
  // The vmsTag the merged records take; -1 leaves it.
  int32_t vmsTag;
};

// Under the device-list lock: each converted record in the cloud list is
// copied into the stored record of its id (any list) or a new record
// appended, then rebound. The number merged, or -1 when the lock could not
// be taken.
int32_t IPCVmsMergeDevices(IPCAPPCONTEXT* context, IPCDEVICELIST* converted, const IPCVmsMergeOptions& options);
// Under the device-list lock: the listed devices of the region key leave
// the device list, then the converted records in the cloud list are
// appended while the cloud list holds fewer than IPC_LIST_DEVICE_LIMIT;
// the cloud preview order is rebuilt after. The number appended, or -1.
int32_t IPCVmsReplaceRegionDevices(IPCAPPCONTEXT* context, IPCDEVICELIST* converted, int64_t regionKey);
