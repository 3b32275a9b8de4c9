// Request functions of the device's own settings and its network: each
// checks its arguments, copies them into its task and posts it to the
// handler thread. A refused argument is a negative code with nothing
// posted, never an id whose result would not come.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/system_storage/ipc_batch_net_config_task.h"
#include "engine/tasks/system_storage/ipc_network_device_tasks.h"
#include "engine/tasks/system_storage/ipc_network_multicast_tasks.h"
#include "engine/tasks/system_storage/ipc_network_wan_tasks.h"
#include "engine/tasks/system_storage/ipc_system_device_tasks.h"
#include "engine/tasks/system_storage/ipc_system_record_tasks.h"
#include "engine/tasks/system_storage/ipc_system_log_tasks.h"
#include "engine/tasks/system_storage/ipc_system_time_tasks.h"
#include "engine/tasks/system_storage/ipc_system_zone_tasks.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// The id names a device its list holds (the task looks it up again).
bool SystemRequestsListed(IPCAPPCONTEXT* context, const IPCDeviceId* id) {
  // A null id counts as a device that is not listed, so callers get IPC_ERR_NO_DEVICE for it and
  // not IPC_ERR_ARGUMENT.
  if (id == nullptr) return false;
  IPCDEVICE* device = nullptr;
  // This is a test of presence: the reference is dropped again below, and the task is given the
  // id, not this pointer. The device may leave the list between this test and the run of the task.
  bool found = context->HoldListedDevice(id, &device) == IPC_OK && device != nullptr;
  IPCDEVICE::Release(device);
  return found;
}

// make(ref) builds the task; posted to the handler thread.
template <typename Make>
int32_t SystemRequestsPostDeviceTask(IPCAPPCONTEXT* context, uint32_t* outId, const IPCDeviceId* id, Make make) {
  // Runs before make, so no task is built for a refused id. It also rules out a null id, which
  // makes *id valid in the next statement.
  if (!SystemRequestsListed(context, id)) return IPC_ERR_NO_DEVICE;
  // make runs inside this call. That is why the callers' lambdas may capture a local copy by
  // reference: the constructor has finished with it before the function returns. The 0 selects the
  // handler thread, where PostExecutorTask passes 1.
  return context->PostTask(make(outId, *id), 0);
}

// make(device) builds an executor task for the listed device; the task
// takes its own reference, the look-up's is dropped after.
template <typename Make>
int32_t PostExecutorTask(IPCAPPCONTEXT* context, const IPCDeviceId* id, Make make) {
  IPCDEVICE* device = nullptr;
  // The tests run from left to right, so HoldListedDevice is not called with a null id. The
  // lambdas that read id->iListType rely on this, as make is reached only with a valid id.
  if (id == nullptr || context->HoldListedDevice(id, &device) != IPC_OK || device == nullptr) {
    IPCDEVICE::Release(device);
    return IPC_ERR_NO_DEVICE;
  }
  int32_t r = context->PostTask(make(device), 1);
  // Must stay after make and PostTask: the look-up's reference keeps the record alive until the
  // task has taken its own.
  IPCDEVICE::Release(device);
  return r;
}

}  // namespace

// For callers that already hold the device. The reference stays theirs to release; nothing is
// released here.
int32_t IPCAPPCONTEXT::PostUpdateTimeTask(uint32_t* outId, IPCDEVICE* device, int32_t listType) {
  if (device == nullptr) return IPC_ERR_NO_DEVICE;
  IPCAppDeviceUpdateTimeTask* task = new IPCAppDeviceUpdateTimeTask(outId, this, device, listType);
  // Queue 1 is internal-appout, so the result goes there and not to the caller's appout. The queue
  // is set before posting, since the executor may start the task as soon as it is posted.
  task->SetOutQueue(GetAppOutQueue(1));
  return PostTask(task, 1);
}

// Does its own look-up instead of using PostExecutorTask, because PostUpdateTimeTask both chooses
// the out queue and posts. The reference is held across that call and dropped after it.
int32_t IPCAPPCONTEXT::DevReqUpdateTime(uint32_t* outId, const IPCDeviceId* id) {
  IPCDEVICE* device = nullptr;
  if (id == nullptr || HoldListedDevice(id, &device) != IPC_OK || device == nullptr) return IPC_ERR_NO_DEVICE;
  int32_t r = PostUpdateTimeTask(outId, device, id->iListType);
  IPCDEVICE::Release(device);
  return r;
}

int32_t IPCAPPCONTEXT::DevReqSetDeviceClockInfo(uint32_t* outId, const IPCDeviceId* id, const void* clock) {
  // Checked ahead of the look-up, so a null clock for an unlisted device gives IPC_ERR_ARGUMENT
  // and not IPC_ERR_NO_DEVICE.
  if (clock == nullptr) return IPC_ERR_ARGUMENT;
  QZWClockInfo_s copy;
  // The caller must supply at least sizeof(QZWClockInfo_s) readable bytes, as the untyped pointer
  // carries no size. Copying by memcpy puts no alignment demand on the caller's buffer.
  memcpy(&copy, clock, sizeof(copy));
  return PostExecutorTask(this, id, [this, outId, id, &copy](IPCDEVICE* d) {
    return new IPCAppSetDeviceClockInfoTask(outId, this, d, id->iListType, copy);
  });
}

// Goes to the executor with the device already resolved, whereas DevReqReset goes to the handler
// thread with the id alone.
int32_t IPCAPPCONTEXT::DevReqReboot(uint32_t* outId, const IPCDeviceId* id) {
  return PostExecutorTask(this, id, [this, outId, id](IPCDEVICE* d) {
    return new IPCAPPDEVICEREBOOTTASK(outId, this, d, id->iListType);
  });
}

int32_t IPCAPPCONTEXT::DevReqReset(uint32_t* outId, const IPCDeviceId* id) {
  return SystemRequestsPostDeviceTask(this, outId, id, [this](uint32_t* o, const DeviceRef& r) {
    return new IPCAPPDEVRESETTASK(o, this, r);
  });
}

int32_t IPCAPPCONTEXT::DevReqTimingReboot(uint32_t* outId, const IPCDeviceId* id, int32_t enabled, int32_t day,
                                          const char* time) {
  QZWTimingReboot_s plan;
  memset(&plan, 0, sizeof(plan));
  // The text must leave room for its terminator: a field of N bytes takes at most N - 1
  // characters. Longer text is refused rather than cut.
  if (time == nullptr || strlen(time) >= sizeof(plan.time)) return IPC_ERR_ARGUMENT;
  plan.enabled = enabled;
  plan.day = day;
  // Copies the characters without their terminator; the memset above has already put the zero
  // behind them.
  memcpy(plan.time, time, strlen(time));
  return SystemRequestsPostDeviceTask(this, outId, id, [this, &plan](uint32_t* o, const DeviceRef& r) {
    return new IPCAPPDEVTIMINGREBOOTTASK(o, this, r, plan);
  });
}

int32_t IPCAPPCONTEXT::DevReqGetRebootInfo(uint32_t* outId, const IPCDeviceId* id) {
  return SystemRequestsPostDeviceTask(this, outId, id, [this](uint32_t* o, const DeviceRef& r) {
    return new IPCAPPDEVGETREBOOTINFOTASK(o, this, r);
  });
}

// The kind is not examined here; the task receives it as the caller gave it.
int32_t IPCAPPCONTEXT::DevReqRecoverIPCConfig(uint32_t* outId, const IPCDeviceId* id, int32_t kind) {
  return SystemRequestsPostDeviceTask(this, outId, id, [this, kind](uint32_t* o, const DeviceRef& r) {
    return new IPCAppDevRecoverIPCConfig(o, this, r, kind);
  });
}

int32_t IPCAPPCONTEXT::DevReqGetDeviceClockInfo(uint32_t* outId, const IPCDeviceId* id) {
  return SystemRequestsPostDeviceTask(this, outId, id, [this](uint32_t* o, const DeviceRef& r) {
    return new IPCAppGetDeviceClockInfoTask(o, this, r);
  });
}

int32_t IPCAPPCONTEXT::DevReqGetDevicePlatformBound(uint32_t* outId, const IPCDeviceId* id, int32_t kind) {
  return SystemRequestsPostDeviceTask(this, outId, id, [this, kind](uint32_t* o, const DeviceRef& r) {
    return new IPCAppDevGetDevicePlatformBoundTask(o, this, r, kind);
  });
}

int32_t IPCAPPCONTEXT::DevReqSetDevicePlatformBound(uint32_t* outId, const IPCDeviceId* id, int32_t kind,
                                                    const void* bind) {
  if (bind == nullptr) return IPC_ERR_ARGUMENT;
  QZWPlatformBind_s copy;
  // Reads sizeof(QZWPlatformBind_s) bytes from the caller, whatever the kind, so a full record
  // must be passed each time.
  memcpy(&copy, bind, sizeof(copy));
  return SystemRequestsPostDeviceTask(this, outId, id, [this, kind, &copy](uint32_t* o, const DeviceRef& r) {
    return new IPCAppDevSetDevicePlatformBoundTask(o, this, r, kind, copy);
  });
}

int32_t IPCAPPCONTEXT::DevReqUnbind(uint32_t* outId, const IPCDeviceId* id) {
  return SystemRequestsPostDeviceTask(this, outId, id, [this](uint32_t* o, const DeviceRef& r) {
    return new IPCAPPDEVUNBINDTASK(o, this, r);
  });
}

int32_t IPCAPPCONTEXT::DevReqModifyDeviceAlias(uint32_t* outId, const IPCDeviceId* id, const char* alias) {
  // The limit counts the terminator, so the longest alias accepted is IPC_DEVICE_ALIAS_TEXT_BYTES
  // - 1 characters. An empty alias passes this check.
  if (alias == nullptr || strlen(alias) >= IPC_DEVICE_ALIAS_TEXT_BYTES) return IPC_ERR_ARGUMENT;
  return SystemRequestsPostDeviceTask(this, outId, id, [this, alias](uint32_t* o, const DeviceRef& r) {
    return new IPCAPPMODIFYDEVICEALIASTASK(o, this, r, alias);
  });
}

// The order is hidden, then channel, here and in the task's constructor. Both are int32_t, so a
// swapped call would still compile.
int32_t IPCAPPCONTEXT::DevReqSetIsHideChannel(uint32_t* outId, const IPCDeviceId* id, int32_t hidden,
                                              int32_t channel) {
  return SystemRequestsPostDeviceTask(this, outId, id, [this, hidden, channel](uint32_t* o, const DeviceRef& r) {
    return new IPCAPPSETISHIDECHANNELTASK(o, this, r, hidden, channel);
  });
}

int32_t IPCAPPCONTEXT::DevReqSetIsHideInactiveChannel(uint32_t* outId, const IPCDeviceId* id, int32_t hidden) {
  return SystemRequestsPostDeviceTask(this, outId, id, [this, hidden](uint32_t* o, const DeviceRef& r) {
    return new IPCAPPSETISHIDEINACTIVECHANNELTASK(o, this, r, hidden);
  });
}

int32_t IPCAPPCONTEXT::DevReqGetDeviceNetStatus(uint32_t* outId, const IPCDeviceId* id) {
  return SystemRequestsPostDeviceTask(this, outId, id, [this](uint32_t* o, const DeviceRef& r) {
    return new IPCAppDevGetDeviceNetStatusTask(o, this, r);
  });
}

int32_t IPCAPPCONTEXT::DevReqGetDeviceWanType(uint32_t* outId, const IPCDeviceId* id, int32_t kind) {
  return SystemRequestsPostDeviceTask(this, outId, id, [this, kind](uint32_t* o, const DeviceRef& r) {
    return new IPCAppDevGetDeviceWanTypeTask(o, this, r, kind);
  });
}

// Takes a full QZWWanPppoe_s by untyped pointer. The post result is kept in a variable rather than
// returned at once, so that the local copy can be cleared first.
int32_t IPCAPPCONTEXT::DevReqSetDeviceWanPPPoE(uint32_t* outId, const IPCDeviceId* id, const void* settings) {
  if (settings == nullptr) return IPC_ERR_ARGUMENT;
  QZWWanPppoe_s copy;
  memcpy(&copy, settings, sizeof(copy));
  int32_t r = SystemRequestsPostDeviceTask(this, outId, id, [this, &copy](uint32_t* o, const DeviceRef& ref) {
    return new IPCAppDevSetDeviceWanPPPoETask(o, this, ref, copy);
  });
  // Clears the settings from this stack frame whether the post succeeded or the device was not
  // found. explicit_bzero is used because a plain memset of a variable that is about to go out of
  // scope may be optimised away.
  explicit_bzero(&copy, sizeof(copy));
  return r;
}

int32_t IPCAPPCONTEXT::DevReqSetDeviceWanPPPoEConnect(uint32_t* outId, const IPCDeviceId* id, int32_t operate) {
  return SystemRequestsPostDeviceTask(this, outId, id, [this, operate](uint32_t* o, const DeviceRef& r) {
    return new IPCAppDevSetDeviceWanPPPoEConnectTask(o, this, r, operate);
  });
}

int32_t IPCAPPCONTEXT::DevReqGetWifiConnectionInfo(uint32_t* outId, const IPCDeviceId* id) {
  return SystemRequestsPostDeviceTask(this, outId, id, [this](uint32_t* o, const DeviceRef& r) {
    return new IPCAPPDEVGETWIFICONNECTIONINFOTASK(o, this, r);
  });
}

int32_t IPCAPPCONTEXT::DevReqSetApPassword(uint32_t* outId, const IPCDeviceId* id, const char* key) {
  // Room for the terminator is part of IPC_AP_KEY_BYTES, so a key of exactly that many characters
  // is refused. An empty key is let through to the task.
  if (key == nullptr || strlen(key) >= IPC_AP_KEY_BYTES) return IPC_ERR_ARGUMENT;
  return SystemRequestsPostDeviceTask(this, outId, id, [this, key](uint32_t* o, const DeviceRef& r) {
    return new IPCAPPDEVSETAPPASSWORDTASK(o, this, r, key);
  });
}

int32_t IPCAPPCONTEXT::DevReqGetFirewall(uint32_t* outId, const IPCDeviceId* id) {
  return SystemRequestsPostDeviceTask(this, outId, id, [this](uint32_t* o, const DeviceRef& r) {
    return new IPCAppDevReqGetFirewallTask(o, this, r);
  });
}

int32_t IPCAPPCONTEXT::DevReqSetFirewallStatus(uint32_t* outId, const IPCDeviceId* id, int32_t enabled,
                                               int32_t filterMode) {
  return SystemRequestsPostDeviceTask(this, outId, id, [this, enabled, filterMode](uint32_t* o, const DeviceRef& r) {
    return new IPCAppDevReqSetFirewallStatusTask(o, this, r, enabled, filterMode);
  });
}

int32_t IPCAPPCONTEXT::DevReqAddFirewallSection(uint32_t* outId, const IPCDeviceId* id, int32_t list, int32_t index,
                                                const void* entry) {
  // The entry goes to one named list and one slot: index runs from 0 to QZW_FIREWALL_ENTRIES - 1,
  // and an index equal to QZW_FIREWALL_ENTRIES is refused. Nothing is looked up or copied before
  // these tests pass.
  if (entry == nullptr || (list != QZW_FIREWALL_BLACK && list != QZW_FIREWALL_WHITE) || index < 0 ||
      index >= QZW_FIREWALL_ENTRIES)
    return IPC_ERR_ARGUMENT;
  QZWFirewallEntry_s copy;
  memcpy(&copy, entry, sizeof(copy));
  return SystemRequestsPostDeviceTask(this, outId, id, [this, list, index, &copy](uint32_t* o, const DeviceRef& r) {
    return new IPCAppDevReqAddFirewallSectionTask(o, this, r, list, index, copy);
  });
}

// Unlike the add request, this one takes neither list nor index; the entry record is all the task
// gets.
int32_t IPCAPPCONTEXT::DevReqSetFirewallSection(uint32_t* outId, const IPCDeviceId* id, const void* entry) {
  if (entry == nullptr) return IPC_ERR_ARGUMENT;
  QZWFirewallEntry_s copy;
  memcpy(&copy, entry, sizeof(copy));
  return SystemRequestsPostDeviceTask(this, outId, id, [this, &copy](uint32_t* o, const DeviceRef& r) {
    return new IPCAppDevReqSetFirewallSectionTask(o, this, r, copy);
  });
}

int32_t IPCAPPCONTEXT::DevReqDeleteFirewallSection(uint32_t* outId, const IPCDeviceId* id, const int32_t* indexes,
                                                   int32_t list, int32_t count) {
  // count gives the length of indexes and must be from 1 to QZW_FIREWALL_ENTRIES, so an empty
  // deletion is an argument error. The caller must provide at least count elements, since the
  // array's real length cannot be checked here.
  if (indexes == nullptr || count < 1 || count > QZW_FIREWALL_ENTRIES) return IPC_ERR_ARGUMENT;
  return SystemRequestsPostDeviceTask(this, outId, id, [this, indexes, list, count](uint32_t* o, const DeviceRef& r) {
    return new IPCAppDevReqDeleteFirewallSectionTask(o, this, r, indexes, list, count);
  });
}

// The device answers only streams 0 and 1; a task for another would wait
// out its whole time-out for nothing.
static bool MulticastStream(int32_t stream) { return stream == 0 || stream == 1; }

int32_t IPCAPPCONTEXT::DevReqGetMulticast(uint32_t* outId, const IPCDeviceId* id, int32_t stream) {
  if (!MulticastStream(stream)) return IPC_ERR_ARGUMENT;
  return SystemRequestsPostDeviceTask(this, outId, id, [this, stream](uint32_t* o, const DeviceRef& r) {
    return new IPCAppDevReqGetMulticastTask(o, this, r, stream);
  });
}

int32_t IPCAPPCONTEXT::DevReqSetMulticast(uint32_t* outId, const IPCDeviceId* id, int32_t stream,
                                          const MulticastInfo* settings) {
  if (settings == nullptr || !MulticastStream(stream)) return IPC_ERR_ARGUMENT;
  MulticastInfo copy = *settings;
  // The caller's address field may be filled to its last byte with no terminator. Ending the copy
  // here keeps later string reads inside the field; a text that used the last byte loses that one
  // character. The caller's own record stays unchanged.
  copy.address[sizeof(copy.address) - 1] = '\0';
  return SystemRequestsPostDeviceTask(this, outId, id, [this, stream, &copy](uint32_t* o, const DeviceRef& r) {
    return new IPCAppDevReqSetMulticastTask(o, this, r, stream, copy);
  });
}

int32_t IPCAPPCONTEXT::DevReqGetUpnpcInfo(uint32_t* outId, const IPCDeviceId* id) {
  return SystemRequestsPostDeviceTask(this, outId, id, [this](uint32_t* o, const DeviceRef& r) {
    return new IPCAppDevReqGetUpnpcInfoTask(o, this, r);
  });
}

int32_t IPCAPPCONTEXT::DevReqGetUpnpcStatus(uint32_t* outId, const IPCDeviceId* id) {
  return SystemRequestsPostDeviceTask(this, outId, id, [this](uint32_t* o, const DeviceRef& r) {
    return new IPCAppDevReqGetUpnpcStatusTask(o, this, r);
  });
}

int32_t IPCAPPCONTEXT::DevReqSetUpnpPort(uint32_t* outId, const IPCDeviceId* id, int32_t extPort, int32_t kind) {
  // The device maps kinds 0, 1 and 3 only.
  if (kind != 0 && kind != 1 && kind != 3) return IPC_ERR_ARGUMENT;
  // A kind such as 2 has been refused by now, before the look-up, so it gives IPC_ERR_ARGUMENT
  // even for a device that is not listed.
  return SystemRequestsPostDeviceTask(this, outId, id, [this, extPort, kind](uint32_t* o, const DeviceRef& r) {
    return new IPCAppDevReqSetUpnpPortTask(o, this, r, extPort, kind);
  });
}

int32_t IPCAPPCONTEXT::DevReqSetUpnpcInfo(uint32_t* outId, const IPCDeviceId* id, int32_t enabled, int32_t mode) {
  return SystemRequestsPostDeviceTask(this, outId, id, [this, enabled, mode](uint32_t* o, const DeviceRef& r) {
    // The braces fill the record by position, enabled first and mode second. If the two fields of
    // QZWUpnpcInfo_s changed places, the values would be swapped without a compile error, as both
    // arguments are int32_t.
    return new IPCAppDevReqSetUpnpcInfoTask(o, this, r, QZWUpnpcInfo_s{enabled, mode});
  });
}

// Posts to the handler thread with the id, while the DHCP request below resolves the device and
// goes to the executor. The caller must pass a whole QZWWanStatic_s.
int32_t IPCAPPCONTEXT::DevReqSetDeviceWanStatic(uint32_t* outId, const IPCDeviceId* id, const void* settings) {
  if (settings == nullptr) return IPC_ERR_ARGUMENT;
  QZWWanStatic_s copy;
  memcpy(&copy, settings, sizeof(copy));
  return SystemRequestsPostDeviceTask(this, outId, id, [this, &copy](uint32_t* o, const DeviceRef& r) {
    return new IPCAppDevSetDeviceWanStaticTask(o, this, r, copy);
  });
}

int32_t IPCAPPCONTEXT::DevReqSetDeviceWanDHCP(uint32_t* outId, const IPCDeviceId* id, const void* settings) {
  if (settings == nullptr) return IPC_ERR_ARGUMENT;
  QZWWanDhcp_s copy;
  memcpy(&copy, settings, sizeof(copy));
  // Whatever the caller left in result and ipv4 is dropped, so the task starts with both at 0 and
  // old values in the caller's buffer cannot pass for an outcome.
  copy.result = 0;
  copy.ipv4 = 0;
  return PostExecutorTask(this, id, [this, outId, id, &copy](IPCDEVICE* d) {
    return new IPCAppDevSetDeviceWanDHCPTask(outId, this, d, id->iListType, copy);
  });
}

int32_t IPCAPPCONTEXT::DevReqBatchSetNetConfig(uint32_t* outId, const char (*devices)[33], int32_t count,
                                               const char*, const char*, const char*) {
  // Cleared before the argument check, so a refused call leaves 0 in *outId and not an id from an
  // earlier request.
  if (outId != nullptr) *outId = 0;
  if (devices == nullptr || count < 1) return IPC_ERR_ARGUMENT;
  return PostTask(new IPCAPPDEVBATCHSETNETCONFIGTASK(outId, this, count), 0);
}

int32_t IPCAPPCONTEXT::DevReqCleanLog(uint32_t* outId, const IPCDeviceId* id) {
  return PostExecutorTask(this, id, [this, outId, id](IPCDEVICE* d) {
    return new IPCAppDevCleanLogTask(outId, this, d, id->iListType);
  });
}

int32_t IPCAPPCONTEXT::DevReqDownloadLog(uint32_t* outId, const IPCDeviceId* id, int32_t startTime, int32_t endTime,
                                         int32_t type, char* url) {
  if (url == nullptr) return IPC_ERR_ARGUMENT;
  // The capture by value copies the url pointer, not the text behind it, so the constructor gets
  // the caller's own buffer. The times and the type are passed on without a range check.
  return PostExecutorTask(this, id, [=](IPCDEVICE* d) {
    return new IPCAppDevDownloadLogTask(outId, this, d, id->iListType, startTime, endTime, type, url);
  });
}

int32_t IPCAPPCONTEXT::DevReqGetDeviceLog(uint32_t* outId, const IPCDeviceId* id, const void* record) {
  if (record == nullptr) return IPC_ERR_ARGUMENT;
  // The caller's record is input only: the task works from this copy, and nothing is written back
  // through record. The caller must pass a full QZWLogPage_s.
  QZWLogPage_s copy;
  memcpy(&copy, record, sizeof(copy));
  return PostExecutorTask(this, id, [this, outId, id, &copy](IPCDEVICE* d) {
    return new IPCAppDevGetDeviceLogTask(outId, this, d, id->iListType, copy);
  });
}

int32_t IPCAPPCONTEXT::DevReqGetDSTInfo(uint32_t* outId, const IPCDeviceId* id) {
  return PostExecutorTask(this, id, [this, outId, id](IPCDEVICE* d) {
    return new IPCAppDevGetDSTInfoTask(outId, this, d, id->iListType);
  });
}

// The settings are copied whole and their values are not checked here; a null pointer is the one
// content error found before the look-up.
int32_t IPCAPPCONTEXT::DevReqSetDSTInfo(uint32_t* outId, const IPCDeviceId* id, const void* dst) {
  if (dst == nullptr) return IPC_ERR_ARGUMENT;
  QZWDstConfig_s copy;
  memcpy(&copy, dst, sizeof(copy));
  return PostExecutorTask(this, id, [this, outId, id, &copy](IPCDEVICE* d) {
    return new IPCAppDevSetDSTInfoTask(outId, this, d, id->iListType, copy);
  });
}

// Both texts may be up to and including QZW_CLOCK_TEXT_SIZE characters long, and one more is
// refused. This differs from the alias check, where a length equal to the limit is already too
// long.
int32_t IPCAPPCONTEXT::DevReqSetTimeZone(uint32_t* outId, const IPCDeviceId* id, const char* zoneId,
                                         const char* timezone) {
  // Refused here rather than cut: a shortened zone would be another zone.
  if (zoneId == nullptr || timezone == nullptr || strlen(zoneId) > QZW_CLOCK_TEXT_SIZE ||
      strlen(timezone) > QZW_CLOCK_TEXT_SIZE)
    return IPC_ERR_ARGUMENT;
  return PostExecutorTask(this, id, [=](IPCDEVICE* d) {
    return new IPCAppDevSetTimeZoneTask(outId, this, d, id->iListType, zoneId, timezone);
  });
}

// ---- the record's own settings: local tasks, nothing sent ----

int32_t IPCAPPCONTEXT::DevReqSetVoiceCallMode(uint32_t* outId, const IPCDeviceId* id, int32_t mode) {
  // The mode is handed over unchecked, so a null or unlisted id is the one thing refused before
  // posting.
  return SystemRequestsPostDeviceTask(this, outId, id, [this, mode](uint32_t* o, const DeviceRef& r) {
    return new IPCAPPDEVSETVOICECALLMODETASK(o, this, r, mode);
  });
}

// IPC_DEVICE_PASSWORD_MAX counts characters without the terminator, so a password of exactly that
// length is accepted. An empty one is accepted too; null is refused.
int32_t IPCAPPCONTEXT::DevReqModifyDevicePwd(uint32_t* outId, const IPCDeviceId* id, const char* password) {
  // A longer password would be cut in the record: the device would not take it.
  if (password == nullptr || strlen(password) > IPC_DEVICE_PASSWORD_MAX) return IPC_ERR_ARGUMENT;
  return SystemRequestsPostDeviceTask(this, outId, id, [this, password](uint32_t* o, const DeviceRef& r) {
    return new IPCAPPMODIFYDEVICEPWDTASK(o, this, r, password);
  });
}

int32_t IPCAPPCONTEXT::DevReqModifyDeviceHttpPort(uint32_t* outId, const IPCDeviceId* id, int32_t port) {
  // The valid range of a TCP port without 0: 1 and 65535 pass, 0 and 65536 do not.
  if (port < 1 || port > 65535) return IPC_ERR_ARGUMENT;
  return SystemRequestsPostDeviceTask(this, outId, id, [this, port](uint32_t* o, const DeviceRef& r) {
    return new IPCAPPMODIFYDEVICEHTTPPORTTASK(o, this, r, port);
  });
}

int32_t IPCAPPCONTEXT::DevReqSetNVRChannelName(uint32_t* outId, const IPCDeviceId* id, int32_t channel,
                                               const char* name) {
  // Tested in this order so that strlen is not reached with a null name. The name follows the same
  // length limit as a device alias, and an empty name passes. For the channel, just the lower
  // bound is checked here.
  if (name == nullptr || channel < 0 || strlen(name) >= IPC_DEVICE_ALIAS_TEXT_BYTES) return IPC_ERR_ARGUMENT;
  return SystemRequestsPostDeviceTask(this, outId, id, [this, channel, name](uint32_t* o, const DeviceRef& r) {
    return new IPCAPPDEVICESETNVRCHANNELNAMETASK(o, this, r, channel, name);
  });
}
