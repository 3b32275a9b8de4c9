// The onboarding context (ipc_onboard_context.h): the onboarding device,
// the scanned list, the Wi-Fi texts, the reply timing, the router's request
// object and the broadcast sender.
#include "engine/context/ipc_onboard_context.h"

#include <string.h>

#include "engine/comm/qzwcomm_executor.h"
#include "engine/comm/qzwcommhl.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_address.h"
#include "engine/context/ipc_utils_device.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "platform/plat_clock.h"
#include "vms-libs/runtime/udp_client.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// A secret's bytes cleared so that the compiler cannot drop the store.
void OnboardWipe(char* text, size_t size) {
  volatile char* p = text;
  for (size_t i = 0; i < size; ++i) p[i] = 0;
}

// Both parts must match, so two access points that share a network name but differ in bssid stay
// separate entries. The compare stops at the field size, so an ssid that fills its field without a
// terminating NUL is not read past its end.
bool OnboardSameAccessPoint(const QZWOnboardWifiInfo& a, const QZWOnboardWifiInfo& b) {
  return a.bssid == b.bssid && strncmp(a.ssid, b.ssid, sizeof(a.ssid)) == 0;
}

// The router's request object reaches the router through the cloud: its
// host is no address of its own.
const char kOnboardRouterHost[] = "0.0.0.0";
const int kOnboardRouterPort = 80;

}  // namespace

// The device is made in the initializer list because ResetOnboard already calls through it.
IPCONBOARDCONTEXT::IPCONBOARDCONTEXT() : device(new IPCDEVICE()) { ResetOnboard(); }

// The device is released last, since ResetOnboard still uses it to destroy its request object.
// ResetOnboard leaves wifiKey alone, so the key is wiped separately here.
IPCONBOARDCONTEXT::~IPCONBOARDCONTEXT() {
  CloseBroadcastClient();
  DropRouterComm();
  ResetOnboard();
  OnboardWipe(wifiKey, sizeof(wifiKey));
  IPCDEVICE::Release(device);
}

int32_t IPCONBOARDCONTEXT::Lock() {
  lock.lock();
  return 0;
}

int32_t IPCONBOARDCONTEXT::Unlock() {
  lock.unlock();
  return 0;
}

void IPCONBOARDCONTEXT::ClearReply() {
  replyTimeMs.store(0);
  replyWord.store(0);
  deviceMac.store(0);
}

// Takes the onboarding lock itself, and std::mutex is not recursive, so a caller that already
// holds Lock() must not call this, StartOnboard or RestartOnboard. The chosen Wi-Fi texts, the
// broadcast target and the broadcast lengths survive a reset.
int32_t IPCONBOARDCONTEXT::ResetOnboard() {
  broadcastPosition = 0;
  lastBroadcastMs = 0;
  broadcastSent = false;
  // A task that holds the record keeps its own reference; the request
  // object goes with the next one made.
  device->DestroyComm();
  passwordMode.store(0);
  CloseBroadcastClient();
  {
    std::lock_guard<std::mutex> guard(lock);
    ClearScannedWifiList();
  }
  ClearReply();
  return 0;
}

// The arguments are checked before the reset, so a refused call leaves the current onboarding
// state untouched.
int32_t IPCONBOARDCONTEXT::StartOnboard(const char* address, int32_t port, int32_t httpsSupport) {
  if (context == nullptr || address == nullptr) return IPC_ERR;
  ResetOnboard();
  IPCOnboardSetup setup{};
  setup.httpPort = port;
  setup.httpsSupport = httpsSupport;
  setup.kindCode = 0;
  UtilCopyText(setup.address, sizeof(setup.address), address);
  // The device keeps the user name and password the login gave it.
  UtilCopyText(setup.username, sizeof(setup.username), device->GetUsername());
  UtilCopyText(setup.password, sizeof(setup.password), device->GetPassword());
  UtilCopyText(setup.qrCode, sizeof(setup.qrCode), device->GetQRCode());
  // The id triple is all -1 because the onboarding device has no place in a device list.
  const IPCDeviceId none = {-1, -1, -1};
  int32_t r = context->SetupOnboardDevice(device, &setup, &none);
  // The setup record is a stack copy, so its password is wiped once SetupOnboardDevice returns,
  // whether or not that succeeded.
  OnboardWipe(setup.password, sizeof(setup.password));
  return r;
}

// Resets even when StartOnboard then refuses a null address. The second reset inside StartOnboard
// finds the state already cleared. HTTPS support is passed as 0.
int32_t IPCONBOARDCONTEXT::RestartOnboard(const char* address, int32_t port) {
  ResetOnboard();
  return StartOnboard(address, port, 0);
}

IPCDEVICE* IPCONBOARDCONTEXT::HoldOnboardDevice() { return IPCDEVICE::Retain(device); }

// One MAC text feeds three places: the device's MAC, its numeric device id and deviceMac, which
// GetDeviceMacText formats. A later reset zeroes only deviceMac and leaves the device's own two
// values.
int32_t IPCONBOARDCONTEXT::SetOnboardDeviceAddress(const char* macText, const char* ipText, const char* qrCode) {
  if (macText != nullptr) {
    device->SetMac(macText);
    int64_t mac = IPCUtils::MacTextToInt(macText);
    device->SetDeviceID(mac);
    deviceMac.store(mac);
  }
  if (ipText != nullptr) device->SetIP(ipText);
  if (qrCode != nullptr) device->SetQRCode(qrCode);
  return 0;
}

int32_t IPCONBOARDCONTEXT::SetOnboardDeviceOnline(int32_t online, int32_t state) {
  device->SetListOnline(online != 0 ? 1 : 0, IPC_LIST_LOCAL);
  device->SetOnboardState(state);
  return 0;
}

int32_t IPCONBOARDCONTEXT::SetOnboardDeviceKind(int32_t kindCode) {
  // Both halves start at -1, so a half that the split does not write reaches the device as -1 and
  // not as an uninitialized value.
  int32_t kind = -1, subType = -1;
  IPCUtils::SplitStreamType(&kind, &subType, kindCode);
  device->SetDeviceType(kind);
  device->SetSubType(subType);
  return 0;
}

int32_t IPCONBOARDCONTEXT::GetDeviceMacText(char* out) { return IPCUtils::MacToText(out, deviceMac.load()); }

// ---- the scanned list ----

int32_t IPCONBOARDCONTEXT::AddScannedWifiList(int32_t count, const QZWOnboardWifiInfo* entries) {
  if (count <= 0 || entries == nullptr) return scanned.Count();
  int32_t dropped = 0;
  for (int32_t i = 0; i < count; ++i) {
    bool held = false;
    for (int32_t k = 0; k < scanned.Count() && !held; ++k) held = OnboardSameAccessPoint(*scanned.Get(k), entries[i]);
    if (held) continue;
    if (scanned.Count() >= IPC_ONBOARD_SCAN_CAPACITY || scanned.AppendCopy(entries[i]) != 0) ++dropped;
  }
  if (dropped > 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_NOTICE, "IPCONBOARDCONTEXT:: %d scanned networks beyond the list's %d dropped\n",
           dropped, IPC_ONBOARD_SCAN_CAPACITY);
  }
  SortScannedWifiList(&scanned);
  return scanned.Count();
}

int32_t IPCONBOARDCONTEXT::GetScannedWifiList(QZWOnboardWifiInfo* out, int32_t capacity, int32_t* count) {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_DEBUG, "IPCONBOARDCONTEXT:: Onboard GetScanedWifiInfoList enter\n");
  if (out == nullptr || count == nullptr || capacity < 0) return IPC_ERR;
  std::lock_guard<std::mutex> guard(lock);
  // The count reported is the number copied, not the number held. With 5 entries and a capacity of
  // 3, the first 3 are copied, which are the strongest because every add ends with a sort; a
  // capacity of 0 copies nothing and still succeeds.
  int32_t n = scanned.Count() < capacity ? scanned.Count() : capacity;
  for (int32_t i = 0; i < n; ++i) out[i] = *scanned.Get(i);
  *count = n;
  return 0;
}

int32_t IPCONBOARDCONTEXT::GetScannedWifiCount() {
  std::lock_guard<std::mutex> guard(lock);
  return scanned.Count();
}

int32_t IPCONBOARDCONTEXT::ClearScannedWifiList() {
  // The keys are wiped before the list lets their records go.
  for (int32_t i = 0; i < scanned.Count(); ++i) {
    QZWOnboardWifiInfo* entry = scanned.Get(i);
    OnboardWipe(entry->password, sizeof(entry->password));
  }
  scanned.Clear();
  return 0;
}

void IPCONBOARDCONTEXT::SortScannedWifiList(QZArrayList<QZWOnboardWifiInfo>* list) {
  // The scan reply carries no tag text, so signal strength alone orders
  // the list; equal entries may change places.
  if (list == nullptr) return;
  // An exchange sort: after each pass of the inner loop, position i holds the strongest of the
  // entries from i on. For rssi -70, -40, -55 the first pass gives -40, -70, -55 and the second
  // gives -40, -55, -70.
  for (int32_t i = 0; i < list->Count(); ++i) {
    for (int32_t j = i + 1; j < list->Count(); ++j) {
      if (list->Get(i)->rssi >= list->Get(j)->rssi) continue;
      list->Swap(i, j);
    }
  }
}

// ---- texts, timing and words ----

int32_t IPCONBOARDCONTEXT::SetWifiTexts(const char* ssid, const char* key) {
  UtilCopyText(wifiSsid, sizeof(wifiSsid), ssid != nullptr ? ssid : "");
  // Wiping the whole field first means that a shorter new key leaves no tail of a longer old one
  // behind its terminator.
  OnboardWipe(wifiKey, sizeof(wifiKey));
  UtilCopyText(wifiKey, sizeof(wifiKey), key != nullptr ? key : "");
  return 0;
}

int32_t IPCONBOARDCONTEXT::GetWifiTexts(char* ssid, char* key) {
  if (ssid != nullptr) UtilCopyText(ssid, IPC_ONBOARD_SSID_BYTES, wifiSsid);
  if (key != nullptr) UtilCopyText(key, IPC_ONBOARD_KEY_BYTES, wifiKey);
  return 0;
}

int32_t IPCONBOARDCONTEXT::GetWifiSsid(char* out) { return GetWifiTexts(out, nullptr); }

int32_t IPCONBOARDCONTEXT::GetWifiKey(char* out) { return GetWifiTexts(nullptr, out); }

int32_t IPCONBOARDCONTEXT::SetWaitTime(const WifiConnectResult* reply) {
  if (reply == nullptr) return IPC_ERR;
  // connect_time is taken as milliseconds; a negative one waits nothing.
  int32_t ms = reply->connectTime > 0 ? reply->connectTime : 0;
  replyTimeMs.store(ms);
  replyWord.store(reply->supportAp);
  // A reply without a MAC carries 0 and must not erase the one already known from
  // SetOnboardDeviceAddress or an earlier reply.
  if (reply->mac != 0) deviceMac.store(reply->mac);
  // Rounds up so that the wait never ends early: 1500 ms gives 2 seconds, 1000 gives 1 and 0 gives
  // 0. The sum is made in 64 bits because adding 999 to a value near the int32_t maximum would
  // overflow.
  waitSeconds.store((int32_t)(((int64_t)ms + 999) / 1000));
  return 0;
}

int32_t IPCONBOARDCONTEXT::GetReplyWaitTime(int32_t* out) const {
  if (out == nullptr) return IPC_ERR;
  *out = replyTimeMs.load();
  return 0;
}

int32_t IPCONBOARDCONTEXT::GetReplyWord(int32_t* out) const {
  if (out == nullptr) return IPC_ERR;
  *out = replyWord.load();
  return 0;
}

int32_t IPCONBOARDCONTEXT::CheckConnectPassword(const char* value, char* out) {
  QZWCOMMHL* comm = device->GetComm();
  if (comm == nullptr || value == nullptr) return IPC_ERR;
  return comm->ValidateGroupChar(value, "ssid", "connect", "onboarding", out);
}

int32_t IPCONBOARDCONTEXT::CheckConnectPasswordByType(const QZWOnboardWifiInfo* entry, char* messageOut) {
  // A dynamic_cast of a null pointer yields null, so the single check below covers both a device
  // without a request object and one whose object is of another type.
  QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(device->GetComm());
  if (ipc == nullptr || entry == nullptr) return IPC_ERR;
  return ipc->CheckConnectPassword(entry, messageOut);
}

// ---- the router ----

void IPCONBOARDCONTEXT::DropRouterComm() {
  if (routerComm == nullptr) return;
  // The executor must forget the connection before the delete, or it would be left with a pointer
  // into a freed object.
  if (context != nullptr) context->GetCommExecutor()->UnregisterComm(routerComm->GetComm());
  delete routerComm;
  routerComm = nullptr;
}

int32_t IPCONBOARDCONTEXT::SetRouterAddress(const char* text) {
  if (text == nullptr) return 0;
  // The id is stored before the login check, so GetRouterDeviceId returns it even while no request
  // object exists.
  UtilCopyText(routerDeviceId, sizeof(routerDeviceId), text);
  if (context == nullptr || context->IsCloudLoggedIn() == 0) {
    DropRouterComm();
    return 0;
  }
  // The object is made and registered once; later calls while logged in only give it the new id.
  // Login is looked at only here, so a logout takes effect on the object at the next call.
  if (routerComm == nullptr) {
    QZWCOMMHL* cloud = context->GetDefaultCloudComm();
    routerComm = new QZWCOMMHLIPC(cloud != nullptr ? cloud->GetComm() : nullptr, context->GetIPCCommConfig(),
                                  kOnboardRouterHost, kOnboardRouterPort, QZWCOMMHLIPC_PROTOCOL_HTTP);
    context->GetCommExecutor()->RegisterComm(routerComm->GetComm());
  }
  routerComm->SetDeviceID(routerDeviceId);
  return 0;
}

// ---- the broadcast sender ----

int32_t IPCONBOARDCONTEXT::SetBroadcastTarget(const char* ipText, int32_t port) {
  if (ipText == nullptr || port < 1 || port > 65535 || IPCUtils::Ipv4TextToInt(ipText) == 0) return IPC_ERR;
  // The peer is set only when a client is opened, so an open client would go on sending to the old
  // target.
  CloseBroadcastClient();
  UtilCopyText(broadcastAddress, sizeof(broadcastAddress), ipText);
  broadcastPort = port;
  return 0;
}

int32_t IPCONBOARDCONTEXT::SetBroadcastLengths(const int32_t* lengths, int32_t count) {
  if (count < 0 || count > IPC_ONBOARD_BROADCAST_LENGTHS || (count > 0 && lengths == nullptr)) return IPC_ERR;
  for (int32_t i = 0; i < count; ++i) {
    // Each length is brought into 0 to 4096: -5 becomes 0 and 5000 becomes 4096. SendBroadcast
    // relies on this, since it passes the length on beside a zero buffer of exactly that maximum
    // size.
    int32_t n = lengths[i] < 0 ? 0 : lengths[i];
    broadcastLengths[i] = n > IPC_ONBOARD_DATAGRAM_MAX ? IPC_ONBOARD_DATAGRAM_MAX : n;
  }
  broadcastCount = count;
  broadcastPosition = 0;
  return 0;
}

int32_t IPCONBOARDCONTEXT::OpenBroadcastClient() {
  if (broadcastClient != nullptr) return 0;
  UDPCLIENT* client = new UDPCLIENT();
  if (client->Open(0, 0) != 0 || client->SetPeer(broadcastPort, broadcastAddress) != 0 ||
      client->EnableBroadcast() != 0) {
    delete client;
    return IPC_ERR;
  }
  // The member is set only after all three steps succeed, so a non-null client is one with its
  // peer set and broadcasting enabled.
  broadcastClient = client;
  return 0;
}

int32_t IPCONBOARDCONTEXT::CloseBroadcastClient() {
  if (broadcastClient == nullptr) return 0;
  broadcastClient->Close();
  delete broadcastClient;
  broadcastClient = nullptr;
  return 0;
}

int32_t IPCONBOARDCONTEXT::SendBroadcast() {
  if (OpenBroadcastClient() != 0) return IPC_ERR;
  uint64_t now = PlatClockMonotonicMs();
  // The gap is exclusive: after a send at 1000 ms, a call at 1014 is refused and one at 1015 may
  // send. This refusal keeps the client open, unlike the failures below. The broadcastSent flag
  // lets the first send after a reset through whatever the clock reads.
  if (broadcastSent && now - lastBroadcastMs <= IPC_ONBOARD_BROADCAST_GAP_MS) return IPC_ERR;
  if (broadcastCount > 0 && broadcastClient->IsBroadcastEnabled() != 0) {
    // The lengths are used in rotation, so three of them go out as 0, 1, 2, 0. The position moves
    // only after a successful send, so a failed length is tried again through a newly opened
    // client.
    if (broadcastPosition >= broadcastCount) broadcastPosition = 0;
    static const char zeros[IPC_ONBOARD_DATAGRAM_MAX] = {};
    if (broadcastClient->Send(zeros, broadcastLengths[broadcastPosition]) >= 0) {
      ++broadcastPosition;
      lastBroadcastMs = now;
      broadcastSent = true;
      return 0;
    }
  }
  CloseBroadcastClient();
  return IPC_ERR;
}

int32_t IPCONBOARDCONTEXT::PackBandKey(int32_t band, int32_t a, int32_t b) {
  // The sum lands above 12 zero bits: band 1 with a = 2 and b = 3 gives 25 << 12 = 102400, any
  // other band 29 << 12 = 118784. The shift is done unsigned because shifting a signed value into
  // the sign bit is not portable.
  return (int32_t)((uint32_t)((band == 1 ? 20 : 24) + a + b) << 12);
}

int32_t IPCONBOARDCONTEXT::PrepareBroadcast(const char* ssid, const char* key, const char* extra) {
  (void)extra;
  return ssid == nullptr || key == nullptr ? IPC_ERR : 0;
}
