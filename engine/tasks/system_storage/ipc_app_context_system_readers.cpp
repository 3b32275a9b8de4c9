// The context's readers of the system and network replies: each takes a
// reply that has arrived (the caller's comm id), reads it with its parser
// into a zeroed record and, when the read succeeded, copies the record whole
// into the device model under the device-list lock. None sends or waits.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_address.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/audio_image/qzwcommhlipc_image_records.h"
#include "engine/requests/system_storage/qzwcommhlipc_system_records.h"
#include "engine/tasks/ipc_reader_wait.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// The device model's block of one WAN kind's record.
const size_t kWanTypeBlockSize = 552;

// How a reader's status word takes the parser's code.
enum SystemStatusMode { SYSTEM_STATUS_SET = 0, SYSTEM_STATUS_OR = 1 };

// Log texts that a reader hands to SystemPeek, one for each outcome. A null text keeps that
// outcome silent: kNoLines logs nothing, while kApLines and kLedLines log a failure but not a
// success.
struct SystemPeekLines {
  const char* failed;  // null: none
  const char* done;    // null: none
};

// The parse under the record's request object, the status word, the log
// line and, on success, store (under the device-list lock). The record is
// zeroed first: a copy is always of what this reply said.
template <typename Record, typename Parse, typename Store>
int32_t SystemPeek(IPCAPPCONTEXT* context, int32_t* status, IPCDEVICE* device, SystemStatusMode mode,
                   const SystemPeekLines& lines, Parse parse, Store store) {
  // A null device returns before *status is written, so the caller's word keeps its earlier value.
  // Every later failure does write the word when status is given.
  if (device == nullptr) return IPC_ERR;
  // If GetComm gives null or an object that is not a QZWCOMMHLIPC, the cast yields null. The parse
  // is then skipped and IPC_ERR stands in for its code, so this case is reported like a failed
  // read.
  QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(device->GetComm());
  Record record;
  // Record is cleared byte by byte, so it must be a plain struct, union or number. A type with a
  // constructor or with members that own memory cannot be used here.
  memset(&record, 0, sizeof(record));
  int32_t code = ipc != nullptr ? parse(ipc, &record) : IPC_ERR;
  // Without a status pointer the word is the parser's code alone, and the mode makes no
  // difference.
  int32_t word = code;
  if (status != nullptr) {
    // In OR mode an earlier failure sticks: with *status at -1 and a parse code of 0 the word is
    // -1, so the reader fails and stores nothing although the parse went well. In SET mode the
    // same input gives 0 and the record is stored. Callers of an OR reader must therefore give
    // *status a value before the first call.
    word = mode == SYSTEM_STATUS_OR ? (*status | code) : code;
    *status = word;
  }
  if (word != 0) {
    if (lines.failed != nullptr) QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "%s", lines.failed);
    return IPC_ERR;
  }
  if (lines.done != nullptr) QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "%s", lines.done);
  IPCDeviceListContext* list = context->GetDeviceListContext();
  // The parse is finished by now, so the lock covers the copy into the model and nothing slower.
  // The outcome of Lock is kept so that Unlock is called just when this call took the lock.
  bool locked = list != nullptr && list->Lock() == 0;
  store(device, record);
  if (locked) list->Unlock();
  return IPC_OK;
}

const SystemPeekLines kFirewallLines = {"IPCAppContext:: Failed to peek qzwFireWall\n",
                                        "IPCAppContext:: Get qzwFireWall Successful\n"};
const SystemPeekLines kWanLines = {"IPCAppContext:: Failed to peek WanStatus\n",
                                   "IPCAppContext:: Get WanStatus Successful\n"};
const SystemPeekLines kUpnpStatusLines = {"IPCAppContext:: Failed to peek qzwUpnpStatus\n",
                                          "IPCAppContext:: Get qzwUpnpStatus Successful\n"};
const SystemPeekLines kUpnpcLines = {"IPCAppContext:: Failed to peek qzwUpnpcInfo\n",
                                     "IPCAppContext:: Get qzwUpnpcInfo Successful\n"};
const SystemPeekLines kQumsLines = {"IPCAppContext:: Failed to peek qzwQUMSConfig\n",
                                    "IPCAppContext:: Get qzwQUMSConfig Successful\n"};
const SystemPeekLines kApLines = {"IPCAppContext:: Failed to get wlan ap info\n", nullptr};
const SystemPeekLines kMulticastLines = {"IPCAppContext:: Failed to peek qzwMulticast\n",
                                         "IPCAppContext:: Get qzwMulticast Successful\n"};
const SystemPeekLines kNoLines = {nullptr, nullptr};
const SystemPeekLines kLedLines = {"IPCAppContext:: Failed to peek led status\n", nullptr};

// The WAN kinds' records in the model's one block.
union WanTypeBlock {
  QZWWanPppoe_s pppoe;
  QZWWanStatic_s fixed;
  QZWWanDhcp_s dhcp;
  QZWWanPort_s port;
  // Gives the union the full block size. SystemPeek clears the whole union, so the bytes behind a
  // shorter kind's record reach the model as zeros instead of leftovers. SetWanType gets this
  // pointer without a length, so the block size here and in the model must stay equal.
  uint8_t bytes[kWanTypeBlockSize];
};

}  // namespace

int32_t IPCAPPCONTEXT::PeekFirewall(int32_t* status, IPCDEVICE* device, int32_t commId) {
  return SystemPeek<QZWFirewallConfig_s>(
      this, status, device, SYSTEM_STATUS_OR, kFirewallLines,
      [commId](QZWCOMMHLIPC* ipc, QZWFirewallConfig_s* r) { return ipc->OnGetFirewall(commId, r); },
      [](IPCDEVICE* d, const QZWFirewallConfig_s& r) { d->SetFirewall(&r); });
}

// Uses the same parser and log lines as PeekFirewall but stores through SetFirewallList instead of
// SetFirewall. The two readers differ in that setter alone, so a change to the parse belongs in
// both.
int32_t IPCAPPCONTEXT::PeekFirewallSections(int32_t* status, IPCDEVICE* device, int32_t commId) {
  return SystemPeek<QZWFirewallConfig_s>(
      this, status, device, SYSTEM_STATUS_OR, kFirewallLines,
      [commId](QZWCOMMHLIPC* ipc, QZWFirewallConfig_s* r) { return ipc->OnGetFirewall(commId, r); },
      [](IPCDEVICE* d, const QZWFirewallConfig_s& r) { d->SetFirewallList(&r); });
}

// Takes just the address out of the WAN record and writes it as the device's IP text;
// PeekNetStatus stores the whole record from the same parser.
int32_t IPCAPPCONTEXT::PeekWanStatus(int32_t* status, IPCDEVICE* device, int32_t commId) {
  return SystemPeek<QZWWanStatus_s>(
      this, status, device, SYSTEM_STATUS_SET, kNoLines,
      [commId](QZWCOMMHLIPC* ipc, QZWWanStatus_s* r) { return ipc->OnGetWanStatus(commId, r); },
      [](IPCDEVICE* d, const QZWWanStatus_s& r) {
        char text[IPC_IPV4_TEXT_BYTES] = "";
        // An address of 0, or one that cannot be turned into text, leaves the model's IP as it
        // was. The reader still returns IPC_OK, because the parse itself succeeded.
        if (r.ipaddr != 0 && IPCUtils::Ipv4IntToText(r.ipaddr, text) == 0) d->SetIP(text);
      });
}

int32_t IPCAPPCONTEXT::PeekNetStatus(int32_t* status, IPCDEVICE* device, int32_t commId) {
  return SystemPeek<QZWWanStatus_s>(
      this, status, device, SYSTEM_STATUS_SET, kWanLines,
      [commId](QZWCOMMHLIPC* ipc, QZWWanStatus_s* r) { return ipc->OnGetWanStatus(commId, r); },
      [](IPCDEVICE* d, const QZWWanStatus_s& r) { d->SetWanStatus(&r); });
}

// The kind picks the parser's layout and is not passed to the model: SetWanType gets the raw block
// alone.
int32_t IPCAPPCONTEXT::PeekWanType(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t kind) {
  return SystemPeek<WanTypeBlock>(
      this, status, device, SYSTEM_STATUS_SET, kWanLines,
      [commId, kind](QZWCOMMHLIPC* ipc, WanTypeBlock* r) { return ipc->OnGetWanType(commId, kind, r); },
      [](IPCDEVICE* d, const WanTypeBlock& r) { d->SetWanType(r.bytes); });
}

int32_t IPCAPPCONTEXT::PeekUpnpStatus(int32_t* status, IPCDEVICE* device, int32_t commId) {
  return SystemPeek<QZWUpnpStatus_s>(
      this, status, device, SYSTEM_STATUS_OR, kUpnpStatusLines,
      [commId](QZWCOMMHLIPC* ipc, QZWUpnpStatus_s* r) { return ipc->OnGetUpnpcStatus(commId, r); },
      [](IPCDEVICE* d, const QZWUpnpStatus_s& r) { d->SetUpnpStatus(&r); });
}

int32_t IPCAPPCONTEXT::PeekUpnpcInfo(int32_t* status, IPCDEVICE* device, int32_t commId) {
  return SystemPeek<QZWUpnpcInfo_s>(
      this, status, device, SYSTEM_STATUS_OR, kUpnpcLines,
      [commId](QZWCOMMHLIPC* ipc, QZWUpnpcInfo_s* r) { return ipc->OnGetUpnpcInfo(commId, r); },
      [](IPCDEVICE* d, const QZWUpnpcInfo_s& r) { d->SetUpnpcInfo(&r); });
}

int32_t IPCAPPCONTEXT::PeekQUMSConfig(int32_t* status, IPCDEVICE* device, int32_t commId) {
  // The device-wide spec: a camera's own, a recorder's or multi-sensor's common one.
  const ModuleSpecInfo* spec = device != nullptr ? device->GetModuleSpec(-1) : nullptr;
  // The flag is read before SystemPeek makes its own null check, hence the separate test of device
  // above. A null device gives 0 here and then IPC_ERR from SystemPeek; a device without a spec is
  // parsed with 0.
  const int32_t qums = spec != nullptr ? spec->qums_config : 0;
  return SystemPeek<QZWPlatformBind_s>(
      this, status, device, SYSTEM_STATUS_OR, kQumsLines,
      [commId, qums](QZWCOMMHLIPC* ipc, QZWPlatformBind_s* r) { return ipc->OnGetPlatformBound(commId, r, qums); },
      [](IPCDEVICE* d, const QZWPlatformBind_s& r) { d->SetPlatformBound(&r); });
}

int32_t IPCAPPCONTEXT::PeekWlanApInfo(int32_t* status, IPCDEVICE* device, int32_t commId) {
  return SystemPeek<QZWWlanDefaultAp_s>(
      this, status, device, SYSTEM_STATUS_SET, kApLines,
      [commId](QZWCOMMHLIPC* ipc, QZWWlanDefaultAp_s* r) { return ipc->OnGetDefaultAp(commId, r); },
      [](IPCDEVICE* d, const QZWWlanDefaultAp_s& r) { d->SetWlanApInfo(&r); });
}

// The stream goes to the parser and to the setter alike; both must get the same value, or one
// stream's settings would be filed under the other.
int32_t IPCAPPCONTEXT::PeekMulticast(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t stream) {
  return SystemPeek<MulticastInfo>(
      this, status, device, SYSTEM_STATUS_OR, kMulticastLines,
      [commId, stream](QZWCOMMHLIPC* ipc, MulticastInfo* r) { return ipc->OnGetMulticast(commId, r, stream); },
      [stream](IPCDEVICE* d, const MulticastInfo& r) { d->SetMulticast(&r, stream); });
}

int32_t IPCAPPCONTEXT::PeekMediaEncrypt(int32_t* status, IPCDEVICE* device, int32_t commId) {
  // SystemPeek reduces each failure to IPC_ERR, so the lambda also keeps the parser's own code
  // here for the mapping below. The reference is good because SystemPeek runs the lambda before it
  // returns.
  int32_t code = IPC_OK;
  int32_t r = SystemPeek<int32_t>(
      this, status, device, SYSTEM_STATUS_SET, kNoLines,
      [commId, &code](QZWCOMMHLIPC* ipc, int32_t* enabled) { return code = ipc->OnGetMediaEncrypt(commId, enabled); },
      [](IPCDEVICE* d, const int32_t& enabled) { d->SetMediaEncryptSwitch(enabled); });
  // If the read failed while code is still 0, the parser did not run, as with a null device or no
  // usable comm object. IPC_ERR is mapped then, so that such a failure is not passed on as a code
  // of 0.
  return r == IPC_OK ? IPC_OK : IPCUtils::MapCommError(code != 0 ? code : IPC_ERR);
}

// The model holds the LED state as 0 or 1: a reply of 2 is stored as 1.
int32_t IPCAPPCONTEXT::PeekLedStatus(int32_t* status, IPCDEVICE* device, int32_t commId) {
  return SystemPeek<int32_t>(
      this, status, device, SYSTEM_STATUS_SET, kLedLines,
      [commId](QZWCOMMHLIPC* ipc, int32_t* enabled) { return ipc->OnGetLedConfig(commId, enabled); },
      [](IPCDEVICE* d, const int32_t& enabled) { d->GetDeviceConfig()->ledStatus = enabled != 0 ? 1 : 0; });
}

// Read once and through the reader of the settings load: the device is asked
// on its list's route and the answer read into the model as the load would.
template <typename Send, typename Peek>
static int32_t SystemDoRead(IPCAPPCONTEXT* context, int32_t* status, IPCDEVICE* device, const DeviceRef& ref,
                            Send send, Peek peek) {
  int32_t commId = 0;
  // Starts as a failure, so a send or wait that ends without setting an answer does not look like
  // success in *status.
  int32_t answer = IPC_ERR;
  int32_t r = devreader::ReaderSendAndWait(context, device, ref, send, &commId, &answer);
  // Written before the early return, so the caller sees the answer on failure too. After a good
  // answer the peek writes the same word again; the three readers used here work in SET mode, so
  // the parser's code replaces it.
  if (status != nullptr) *status = answer;
  if (r != IPC_OK) return r;
  // The peek parses the reply by the comm id that the wait filled in, so it must run after the
  // wait has succeeded.
  return peek(commId) == IPC_OK ? IPC_OK : IPC_ERR;
}

int32_t IPCAPPCONTEXT::DoGetWanStatus(int32_t* status, IPCDEVICE* device, const DeviceRef& ref) {
  if (status != nullptr) *status = 0;
  return SystemDoRead(
      this, status, device, ref, [](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->GetWanStatus(q, r); },
      [this, status, device](int32_t commId) { return PeekWanStatus(status, device, commId); });
}

int32_t IPCAPPCONTEXT::DoGetWlanApInfo(int32_t* status, IPCDEVICE* device, const DeviceRef& ref) {
  return SystemDoRead(
      this, status, device, ref, [](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->GetDefaultAp(q, r); },
      [this, status, device](int32_t commId) { return PeekWlanApInfo(status, device, commId); });
}

int32_t IPCAPPCONTEXT::DoGetLedStatus(int32_t* status, IPCDEVICE* device, const DeviceRef& ref) {
  return SystemDoRead(
      this, status, device, ref, [](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->GetLedConfig(q, r); },
      [this, status, device](int32_t commId) { return PeekLedStatus(status, device, commId); });
}
