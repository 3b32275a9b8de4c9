// IPCONBOARDCONTEXT: the state of the one onboarding under way, a new
// camera or wireless bridge brought onto the user's network.
//
// It holds the onboarding device (a counted record outside every device
// list, with its own request object), the access points the device found,
// the network name and key chosen, the timing of the device's send-Wi-Fi
// answer, the connection status the tasks read, a request object for the
// maker's router reached through the cloud, and a UDP broadcast sender.
// The app context makes it on first use (GetOnboardContext) and frees it
// in Stop.
//
// Bounds: the scanned list holds at most IPC_ONBOARD_SCAN_CAPACITY entries
// (more are dropped, never written past the end); every stored text is cut
// to its field. The Wi-Fi key is a secret: it is never logged and is wiped
// when replaced, at reset and at destruction.
//
// The broadcast goes to a settable peer (255.255.255.255:8888 unless set),
// so that tests aim it at a loopback port they listen on.
//
// Threads: the scanned list is guarded by the onboarding lock (Lock /
// Unlock around Add/Clear, taken inside GetScannedWifiList). The other
// words are set and read by the onboarding tasks, one at a time; they are
// atomics so that a caller's read beside a task's write is no race.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <mutex>

#include "engine/requests/qzwcommhlipc_records.h"
#include "vms-libs/util/qzarraylist.h"

class IPCAPPCONTEXT;
class IPCDEVICE;
class QZWCOMMHLIPC;
class UDPCLIENT;

#define IPC_ONBOARD_SCAN_CAPACITY QZW_WIFI_SCAN_CAPACITY
#define IPC_ONBOARD_SSID_BYTES 33
#define IPC_ONBOARD_KEY_BYTES 64
#define IPC_ONBOARD_ROUTER_ID_BYTES 65
#define IPC_ONBOARD_ADDRESS_BYTES 48
#define IPC_ONBOARD_BROADCAST_LENGTHS 256
#define IPC_ONBOARD_DATAGRAM_MAX 4096
#define IPC_ONBOARD_BROADCAST_GAP_MS 14
#define IPC_ONBOARD_BROADCAST_ADDRESS "255.255.255.255"
#define IPC_ONBOARD_BROADCAST_PORT 8888
#define IPC_ONBOARD_CODE_TEXT_BYTES 258
#define IPC_ONBOARD_LOGIN_TEXT_BYTES 65

// What the onboarding device is set up with (SetupOnboardDevice).
struct IPCOnboardSetup {
  int32_t httpPort;
  int32_t httpsSupport;
  int32_t kindCode;
  char address[IPC_ONBOARD_ADDRESS_BYTES];
  char username[IPC_ONBOARD_LOGIN_TEXT_BYTES];
  char password[IPC_ONBOARD_LOGIN_TEXT_BYTES];
  char qrCode[IPC_ONBOARD_CODE_TEXT_BYTES];
};

class IPCONBOARDCONTEXT {
 public:
  IPCONBOARDCONTEXT();
  ~IPCONBOARDCONTEXT();
  IPCONBOARDCONTEXT(const IPCONBOARDCONTEXT&) = delete;
  IPCONBOARDCONTEXT& operator=(const IPCONBOARDCONTEXT&) = delete;

  void SetContext(IPCAPPCONTEXT* owner) { context = owner; }
  int32_t Lock();
  int32_t Unlock();

  // Broadcast position and time, the device's request object, password
  // mode, broadcast client, scanned list, reply time, reply word and MAC
  // all cleared. 0.
  int32_t ResetOnboard();
  // Resets, then has the app context give the onboarding device a request
  // object on address:port (SetupOnboardDevice). 0, or -1 without a
  // context or address.
  int32_t StartOnboard(const char* address, int32_t port, int32_t httpsSupport);
  int32_t RestartOnboard(const char* address, int32_t port);
  // The onboarding device, held for the caller (IPCDEVICE::Release ends
  // the hold). Never null.
  IPCDEVICE* HoldOnboardDevice();
  // Not held: valid while this context lives.
  IPCDEVICE* GetOnboardDevice() { return device; }
  // MAC text, IP text and QR code of the device (any may be null: left).
  int32_t SetOnboardDeviceAddress(const char* macText, const char* ipText, const char* qrCode);
  int32_t SetOnboardDeviceOnline(int32_t online, int32_t state);
  int32_t SetOnboardDeviceKind(int32_t kindCode);
  // "%.2X-%.2X-..." of the device MAC into out (IPC_MAC_TEXT_BYTES).
  int32_t GetDeviceMacText(char* out);
  int64_t GetDeviceMac() const { return deviceMac.load(); }

  // Appends copies (entries equal in SSID and BSSID to one held are
  // dropped, and any beyond the capacity), then orders the list. The
  // caller holds the lock. The number kept.
  int32_t AddScannedWifiList(int32_t count, const QZWOnboardWifiInfo* entries);
  // Under the lock: copies at most capacity entries in order into out and
  // their number into *count. 0, or -1 for a null argument.
  int32_t GetScannedWifiList(QZWOnboardWifiInfo* out, int32_t capacity, int32_t* count);
  int32_t GetScannedWifiCount();
  // The caller holds the lock.
  int32_t ClearScannedWifiList();
  // Tagged entries first, then by descending rssi.
  static void SortScannedWifiList(QZArrayList<QZWOnboardWifiInfo>* list);

  // Null stores the empty text; longer texts are cut to the field.
  int32_t SetWifiTexts(const char* ssid, const char* key);
  // ssid IPC_ONBOARD_SSID_BYTES, key IPC_ONBOARD_KEY_BYTES (each may be null).
  int32_t GetWifiTexts(char* ssid, char* key);
  // One of the two alone: out holds IPC_ONBOARD_SSID_BYTES (the SSID) or
  // IPC_ONBOARD_KEY_BYTES (the key). 0.
  int32_t GetWifiSsid(char* out);
  int32_t GetWifiKey(char* out);

  // The send-Wi-Fi answer: its connect_time (milliseconds) and its second
  // word; wait seconds = the milliseconds rounded up to whole seconds.
  int32_t SetWaitTime(const WifiConnectResult* reply);
  int32_t GetReplyWaitTime(int32_t* out) const;
  int32_t GetReplyWord(int32_t* out) const;
  int32_t GetWaitSeconds() const { return waitSeconds.load(); }

  void SetConnectStatus(int32_t status) { connectStatus.store(status); }
  int32_t GetConnectStatus() const { return connectStatus.load(); }
  void SetPasswordMode(int32_t mode) { passwordMode.store(mode); }
  int32_t GetPasswordMode() const { return passwordMode.load(); }

  // The device schema's rule for "ssid" of "connect" in "onboarding", by
  // the device's request object: 0 valid, else the rule's code (message
  // into out when given). -1 without a request object.
  int32_t CheckConnectPassword(const char* value, char* out);
  // A Wi-Fi key checked for its encryption kind (QZWCOMMHLIPC::CheckConnectPassword).
  int32_t CheckConnectPasswordByType(const QZWOnboardWifiInfo* entry, char* messageOut);

  // The router's cloud device id (cut to its field). While the cloud is
  // logged in the router's request object is made once (through the
  // default region's cloud connection) and given the id; after a logout it
  // is dropped. Null does nothing.
  int32_t SetRouterAddress(const char* text);
  const char* GetRouterDeviceId() const { return routerDeviceId; }
  QZWCOMMHLIPC* GetRouterComm() const { return routerComm; }

  // Where the broadcast goes (a dotted IPv4 address and a port); the
  // client open is closed so that the next send uses it. -1 when refused.
  int32_t SetBroadcastTarget(const char* ipText, int32_t port);
  // The datagram lengths sent in turn (each cut to IPC_ONBOARD_DATAGRAM_MAX,
  // at most IPC_ONBOARD_BROADCAST_LENGTHS). -1 for a bad argument.
  int32_t SetBroadcastLengths(const int32_t* lengths, int32_t count);
  int32_t OpenBroadcastClient();
  int32_t CloseBroadcastClient();
  // One zero-filled datagram of the next length: 0, or -1 within
  // IPC_ONBOARD_BROADCAST_GAP_MS of the previous one, without lengths, or
  // when the send fails (the client is then closed).
  int32_t SendBroadcast();

  static int32_t PackBandKey(int32_t band, int32_t a, int32_t b);
  int32_t ComputeCodeChecksum() { return 0; }
  int32_t PrepareBroadcast(const char* ssid, const char* key, const char* extra);

 private:
  void ClearReply();
  void DropRouterComm();

  IPCAPPCONTEXT* context = nullptr;
  std::mutex lock;
  std::atomic<int32_t> waitSeconds{0};
  std::atomic<int32_t> connectStatus{0};
  QZArrayList<QZWOnboardWifiInfo> scanned;  // owned copies, at most IPC_ONBOARD_SCAN_CAPACITY
  std::atomic<int32_t> replyTimeMs{0};
  std::atomic<int32_t> replyWord{0};
  std::atomic<int64_t> deviceMac{0};
  IPCDEVICE* device = nullptr;
  std::atomic<int32_t> passwordMode{0};
  int32_t broadcastLengths[IPC_ONBOARD_BROADCAST_LENGTHS] = {};
  int32_t broadcastCount = 0;
  int32_t broadcastPosition = 0;
  uint64_t lastBroadcastMs = 0;
  bool broadcastSent = false;
  UDPCLIENT* broadcastClient = nullptr;
  char broadcastAddress[IPC_ONBOARD_ADDRESS_BYTES] = IPC_ONBOARD_BROADCAST_ADDRESS;
  int32_t broadcastPort = IPC_ONBOARD_BROADCAST_PORT;
  char wifiSsid[IPC_ONBOARD_SSID_BYTES] = {};
  char wifiKey[IPC_ONBOARD_KEY_BYTES] = {};
  char routerDeviceId[IPC_ONBOARD_ROUTER_ID_BYTES] = {};
  QZWCOMMHLIPC* routerComm = nullptr;
};
