// A bridge's motor scan and its link to a chosen access point, and the
// following of the onboarding device's connection status.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_onboard_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/onboarding/qzwcommhlipc_cpe_records.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/onboarding/ipc_onboard_executor_tasks.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

const int kOnbWifiNo2g = 0;
const int kOnbWifiUse5g = 1;
// Requests take a pair of band flags, while the answer readers take a single one. The scan list
// readers ask "is it 2.4 GHz" (0) and the search reader asks "is it 5 GHz" (1), so both mean the 5
// GHz band.
const int kOnbWifiIs2g = 0;
const int kOnbWifiIs5g = 1;
// Tells the list readers which of the two answers they are parsing: the motor scan's (1) or a
// fresh list's (0).
const int32_t kOnbWifiMotorList = 1;
const int32_t kOnbWifiFreshList = 0;

// A scan list entry as the onboarding context keeps it.
QZWOnboardWifiInfo OnbWifiEntry(const QZWCPEScanEntry_s& e) {
  // Fields not copied below stay zero, the password among them, so a scanned entry carries no key.
  QZWOnboardWifiInfo a{};
  UtilCopyText(a.ssid, sizeof(a.ssid), e.ssid);
  a.bssid = e.bssid;
  a.encryption = e.encryption;
  a.rssi = e.rssi;
  return a;
}

// The cast comes before the multiplication, so the product is formed in 64 bits. 3 gives 3000;
// zero and negative seconds give 0, which makes an "elapsed less than wait" test fail at once.
uint64_t OnbWifiMs(int32_t s) { return s > 0 ? (uint64_t)s * 1000u : 0; }

}  // namespace

// ---- CPE scan ----

IPCAPPONBOARDCPESCANWIFITASK::IPCAPPONBOARDCPESCANWIFITASK(uint32_t* outRequestId, IPCAPPCONTEXT* context)
    : IPCOnboardExecutorTask(outRequestId, context, nullptr, IPC_LIST_LOCAL) {
  // The scan lasts as long as the bridge's wait says; set again when known.
  SetTimeout(kDefaultCommandTimeoutSeconds * 3);
}

int32_t IPCAPPONBOARDCPESCANWIFITASK::OnStart() {
  scanWaitSeconds = 0;
  scanStartMs = 0;
  lastFreshMs = 0;
  return SetStep(kStepStart);
}

// Returning kNoRequest means nothing was sent this time and the step stays as it is; the fresh
// list step uses it to pace itself.
int32_t IPCAPPONBOARDCPESCANWIFITASK::Send(int32_t step) {
  QZWCOMMHLIPC* ipc = Requests();
  if (ipc == nullptr) return NoRequestObject();
  if (step == kStepStart) return ipc->CPEStartMotorScan(kOnbWifiNo2g, kOnbWifiUse5g, CommAnswerQueue(), route);
  if (step == kStepMotorList) return ipc->CPEGetMotorScanResult(kOnbWifiNo2g, kOnbWifiUse5g, CommAnswerQueue(), route);
  // A fresh list at most every 3 s.
  if (NowMs() - lastFreshMs < kFreshGapMs) return kNoRequest;
  // The stamp is taken before the request, so the gap runs from one request to the next.
  // OnResponse also sets it when the motor list arrives: a list read at 10 s puts the first fresh
  // request at 13 s or later.
  lastFreshMs = NowMs();
  return ipc->CPEGetFreshScanList(kOnbWifiNo2g, kOnbWifiUse5g, CommAnswerQueue(), route);
}

// Returns the number of entries the answer announced, cut to the capacity, even if reading them
// then failed. The caller can therefore take 0 as "no networks", though a missing request object
// or context gives 0 too.
int32_t IPCAPPONBOARDCPESCANWIFITASK::StoreList(int32_t motorScan) {
  QZWCOMMHLIPC* ipc = Requests();
  IPCONBOARDCONTEXT* onboard = pContext->GetOnboardContext();
  if (ipc == nullptr || onboard == nullptr) return 0;
  int32_t count = ipc->CPEScanListCount(iCommRequestId, motorScan, kOnbWifiIs2g);
  // The context keeps no more than its capacity: the rest is not read.
  if (count > IPC_ONBOARD_SCAN_CAPACITY) count = IPC_ONBOARD_SCAN_CAPACITY;
  // An empty answer, or a negative count, leaves the stored list untouched, so networks found
  // earlier stay available.
  if (count > 0) {
    QZWCPEScanEntry_s* entries = new QZWCPEScanEntry_s[count]();
    // A failed read is recorded in iSubCode only. iErrorCode stays as it was, so one unreadable
    // list does not end the scan.
    iSubCode = ipc->OnCPEGetScanList(entries, count, motorScan, kOnbWifiIs2g, iCommRequestId);
    if (iSubCode == 0) {
      QZWOnboardWifiInfo* list = new QZWOnboardWifiInfo[count]();
      for (int32_t i = 0; i < count; ++i) list[i] = OnbWifiEntry(entries[i]);
      // The entries are converted before the lock is taken, which keeps it short. Clear and add
      // share one lock, so another holder never finds the list empty between them.
      onboard->Lock();
      onboard->ClearScannedWifiList();
      onboard->AddScannedWifiList(count, list);
      onboard->Unlock();
      delete[] list;
    }
    delete[] entries;
  }
  // Progress is time spent against the bridge's wait, not networks found: 15 s into a 60 s wait
  // passes 15000 of 60000.
  PostProgress(Percent(NowMs() - scanStartMs, OnbWifiMs(scanWaitSeconds)));
  return count;
}

int32_t IPCAPPONBOARDCPESCANWIFITASK::OnResponse(int32_t step) {
  QZWCOMMHLIPC* ipc = Requests();
  if (step == kStepStart) {
    if (iErrorCode != IPC_OK || ipc == nullptr) return SetStep(-1);
    iSubCode = ipc->OnCPEScanWaitTime(&scanWaitSeconds, iCommRequestId);
    if (iSubCode != 0) return SetStep(-1);  // result 0, the reader's code as sub-code
    // The wait comes from the device, so it is forced into 0 to kMaxWaitSeconds before the task
    // lifetime and the polling deadline are built from it.
    if (scanWaitSeconds > kMaxWaitSeconds) scanWaitSeconds = kMaxWaitSeconds;
    if (scanWaitSeconds < 0) scanWaitSeconds = 0;
    // The wait counts from the arrival of this reply, not from the sending of the request.
    scanStartMs = NowMs();
    // The whole wait, the replies after it and one more fresh list.
    SetTimeout(scanWaitSeconds + 2 * kDefaultCommandTimeoutSeconds);
    return SetStep(kStepMotorList);
  }
  if (step == kStepMotorList) {
    if (iErrorCode != IPC_OK) return SetStep(-1);
    StoreList(kOnbWifiMotorList);
    lastFreshMs = NowMs();
    return SetStep(kStepFreshList);
  }
  // An empty fresh list ends the scan early and as a success. A failed answer skips StoreList and
  // falls through to the time check, so the polling goes on.
  if (iErrorCode == IPC_OK && StoreList(kOnbWifiFreshList) == 0) return SetStep(-1);
  if (NowMs() - scanStartMs < OnbWifiMs(scanWaitSeconds)) {
    // The error of a single failed poll is dropped here; otherwise it would be carried into the
    // following step.
    iErrorCode = IPC_OK;
    return SetStep(kStepFreshList);
  }
  iErrorCode = IPC_OK;
  return SetStep(-1);
}

// The networks are not part of the result; a receiver finds them in the onboarding context, where
// StoreList put them.
int32_t IPCAPPONBOARDCPESCANWIFITASK::OnStop() { return PostResultFormatted(0, 538, 540, 1, -1, 100, nullptr); }

// ---- connect Wi-Fi ----

IPCAPPONBOARDCONNECTWIFITASK::IPCAPPONBOARDCONNECTWIFITASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                           const QZWOnboardWifiInfo& a)
    : IPCOnboardExecutorTask(outRequestId, context, nullptr, IPC_LIST_LOCAL), ap(a) {
  // This lifetime covers only the first exchange. OnResponse replaces it once the bridge has named
  // a wait.
  SetTimeout(kDefaultCommandTimeoutSeconds * 3);
}

IPCAPPONBOARDCONNECTWIFITASK::~IPCAPPONBOARDCONNECTWIFITASK() {
  volatile char* p = ap.password;
  for (size_t i = 0; i < sizeof(ap.password); ++i) p[i] = 0;
}

int32_t IPCAPPONBOARDCONNECTWIFITASK::OnStart() {
  linkWaitSeconds = 0;
  searchWaitSeconds = 0;
  stepStartMs = 0;
  // Without a network to link to, the partner search alone.
  return SetStep(ap.ssid[0] != '\0' ? kStepLink : kStepSearch);
}

int32_t IPCAPPONBOARDCONNECTWIFITASK::Send(int32_t step) {
  QZWCOMMHLIPC* ipc = Requests();
  if (ipc == nullptr) return NoRequestObject();
  if (step == kStepLink) {
    QZWCPEWdsSettings_s settings{};
    UtilCopyText(settings.ssid, sizeof(settings.ssid), ap.ssid);
    UtilCopyText(settings.key, sizeof(settings.key), ap.password);
    int32_t id = ipc->CPESetWdsConfig(&settings, kOnbWifiUse5g, CommAnswerQueue(), route);
    // The settings hold a second plain copy of the key, wiped as soon as the request call is done
    // with it. The task's own copy lasts until the destructor.
    volatile char* p = settings.key;
    for (size_t i = 0; i < sizeof(settings.key); ++i) p[i] = 0;
    return id;
  }
  if (step == kStepLinkWait) {
    // This step sends nothing and only watches the clock. When the link wait is over it changes
    // the step, and the search request itself goes out on the next call of Send. A wait of 0 moves
    // on at the first call.
    if (NowMs() - stepStartMs >= OnbWifiMs(linkWaitSeconds)) SetStep(kStepSearch);
    return kNoRequest;
  }
  if (step == kStepSearch) return ipc->CPEMotorSearch(kOnbWifiNo2g, kOnbWifiUse5g, CommAnswerQueue(), route);
  return ipc->CPEGetMotorSearchResult(kOnbWifiNo2g, kOnbWifiUse5g, CommAnswerQueue(), route);
}

// Stores the wait in the caller's variable, limited to 0 to kMaxWaitSeconds. On failure it has
// already set both codes, so the caller just ends the task.
bool IPCAPPONBOARDCONNECTWIFITASK::ReadWait(int32_t* seconds) {
  QZWCOMMHLIPC* ipc = Requests();
  iSubCode = ipc != nullptr ? ipc->OnCPEConnectWaitTime(seconds, iCommRequestId) : IPC_ERR;
  if (iSubCode != 0) {
    iErrorCode = IPC_ERR;
    return false;
  }
  if (*seconds > kMaxWaitSeconds) *seconds = kMaxWaitSeconds;
  if (*seconds < 0) *seconds = 0;
  return true;
}

int32_t IPCAPPONBOARDCONNECTWIFITASK::OnResponse(int32_t step) {
  if (iErrorCode != IPC_OK) return SetStep(-1);
  if (step == kStepLink || step == kStepSearch) {
    int32_t* wait = step == kStepLink ? &linkWaitSeconds : &searchWaitSeconds;
    if (!ReadWait(wait)) return SetStep(-1);
    // Link and search share this start time, so it is reset for each of them. The lifetime below
    // adds the time already used: 20 s after the start, a 40 s wait gives 60 s plus half of
    // kMaxWaitSeconds.
    stepStartMs = NowMs();
    // What is left: this wait, the search's own, and their replies.
    SetTimeout((int32_t)((NowMs() - ullStartTick) / 1000) + *wait + kMaxWaitSeconds / 2);
    PostProgress(0);
    return SetStep(step == kStepLink ? kStepLinkWait : kStepSearchResult);
  }
  int32_t value = 0;
  QZWCOMMHLIPC* ipc = Requests();
  iSubCode = ipc != nullptr ? ipc->OnCPEGetMotorSearchResult(&value, kOnbWifiIs5g, iCommRequestId) : IPC_ERR;
  if (iSubCode != 0) {
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  // The reader's code was 0, so the sub-code is reused for the device's own search value, which
  // then goes with the final state.
  iSubCode = value;
  if (value == QZW_CPE_SEARCH_RUNNING) {
    // A search still running is asked again until its announced wait is over, then it becomes a
    // timeout. Progress is measured against the fixed kProgressSpanMs, not against that wait.
    if (NowMs() - stepStartMs < OnbWifiMs(searchWaitSeconds)) {
      PostProgress(Percent(NowMs() - stepStartMs, kProgressSpanMs));
      return SetStep(kStepSearchResult);
    }
    iErrorCode = IPC_ERR_TIMEOUT;
    return SetStep(-1);
  }
  // Zero is the one value that counts as success; any other finished state is reported as a server
  // error.
  iErrorCode = value == 0 ? IPC_OK : IPC_ERR_SERVER;
  return SetStep(-1);
}

int32_t IPCAPPONBOARDCONNECTWIFITASK::OnStop() { return PostResultFormatted(0, 538, 540, 1, -1, 100, nullptr); }

// ---- connect status ----

int32_t IPCAPPONBOARDGETCONNECTSTATUSTASK::LifetimeFor(int32_t waitSeconds) {
  // The longer of the two wins, so a wait of 0 or a negative one still gives the default lifetime.
  return waitSeconds > kDefaultTimeoutSeconds ? waitSeconds : kDefaultTimeoutSeconds;
}

IPCAPPONBOARDGETCONNECTSTATUSTASK::IPCAPPONBOARDGETCONNECTSTATUSTASK(uint32_t* outRequestId,
                                                                     IPCAPPCONTEXT* context)
    : IPCOnboardExecutorTask(outRequestId, context, nullptr, IPC_LIST_LOCAL) {}

int32_t IPCAPPONBOARDGETCONNECTSTATUSTASK::OnStart() {
  startMs = NowMs();
  asked = false;
  status = kNoStatus;
  return SetStep(kStepStatus);
}

int32_t IPCAPPONBOARDGETCONNECTSTATUSTASK::Send(int32_t step) {
  (void)step;
  QZWCOMMHLIPC* ipc = Requests();
  if (ipc == nullptr) return NoRequestObject();
  // Until the first request lastAskMs has no meaning, so the asked flag lets that request through
  // at once. Later ones keep kPollGapMs between them.
  if (asked && NowMs() - lastAskMs < kPollGapMs) return kNoRequest;
  asked = true;
  lastAskMs = NowMs();
  return ipc->GetConnectStatus(CommAnswerQueue(), route);
}

// A status of 0 ends the task as joined and a negative one as refused. A positive status, or an
// answer that failed or could not be read, leads to another poll while the wait lasts.
int32_t IPCAPPONBOARDGETCONNECTSTATUSTASK::OnResponse(int32_t step) {
  (void)step;
  IPCONBOARDCONTEXT* onboard = pContext->GetOnboardContext();
  QZWCOMMHLIPC* ipc = Requests();
  if (iErrorCode == IPC_OK && ipc != nullptr && onboard != nullptr) {
    int32_t read = 0;
    iSubCode = ipc->OnGetConnectStatus(iCommRequestId, &read);
    if (iSubCode != 0) {
      iErrorCode = IPC_ERR;
    } else {
      status = read;
      // The context gets the status before it is judged, so refusals and intermediate states are
      // visible there too.
      onboard->SetConnectStatus(read);
      if (read == 0) return SetStep(-1);
      if (read < 0) {
        // The device refused the network: no success, whatever the answer's code.
        iErrorCode = IPC_ERR;
        // The device's number replaces the reader's 0: a status of -3 ends with IPC_ERR and
        // sub-code -3.
        iSubCode = read;
        return SetStep(-1);
      }
    }
  }
  // The wait is fetched again for each answer that did not settle the matter. Without a context it
  // is 0, and the first such answer ends the task.
  const int32_t waitSeconds = onboard != nullptr ? onboard->GetWaitSeconds() : 0;
  if (NowMs() - startMs < OnbWifiMs(waitSeconds)) {
    iErrorCode = IPC_OK;
    return SetStep(kStepStatus);
  }
  // Still joining when the wait ran out is no success.
  if (iErrorCode == IPC_OK) iErrorCode = IPC_ERR_TIMEOUT;
  // A failure of the last poll keeps its own error code; only a good answer that still said
  // "joining" was turned into a timeout.
  return SetStep(-1);
}

int32_t IPCAPPONBOARDGETCONNECTSTATUSTASK::OnStop() {
  return PostResultFormatted(435, 436, 437, -1, -1, -1, nullptr);
}
