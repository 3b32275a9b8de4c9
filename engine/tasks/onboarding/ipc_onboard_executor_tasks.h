// The executor tasks of an onboarding: the login to the onboarding device
// with the reading of what it is, a static address for it, a bridge's
// motor scan for access points, its link to a chosen one, and the
// following of the device's connection status.
//
// They work on the onboarding context's device (held from OnStart until
// the task is gone) with list type 1 and no device of the lists, so no
// device login precedes their first request; the modify-IP task works on a
// listed device instead when its device flag is set. Requests go straight
// to the device (never through the cloud) on internal-commout; bridge
// requests use the 5 GHz band only. Each posts exactly one final result;
// the scan and connect tasks post progress messages (request id, current
// result, a percentage) on their out queue before it.
//
// Waits: every wait is measured on the monotonic clock and bounded by the
// task's lifetime, which each task sets to cover its own waits (the
// default 15 s would end the modify-IP task before its second login and
// the scan and connect tasks before the device's own wait times).
//
// Secrets: the login password (the caller's, or the deployment's factory
// password when asked for; none is built in) is wiped with the task and
// never logged; the connect record's key likewise.
//
// Threads: the executor thread.
#pragma once
#include <stdint.h>

#include <atomic>

#include "engine/device/device_route.h"
#include "engine/requests/qzwcommhlipc_records.h"
#include "engine/requests/system_storage/qzwcommhlipc_system_records.h"
#include "engine/tasks/ipc_base_executor_task.h"

class QZWCOMMHLIPC;

#define IPC_ONBOARD_PASSWORD_BYTES 65
#define IPC_ONBOARD_USER_BYTES 65
#define IPC_ONBOARD_IP_TEXT_BYTES 48

// The base: the onboarding device (or the given one), its request object,
// the direct route and the progress messages.
class IPCOnboardExecutorTask : public IPCSimpleBaseExecutorTask {
 public:
  IPCOnboardExecutorTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType);
  ~IPCOnboardExecutorTask() override;

 protected:
  // The device the task works on: its own, else the onboarding device
  // (taken on first use). Null when there is none.
  IPCDEVICE* Target();
  QZWCOMMHLIPC* Requests();
  // A bare message on the out queue: request id, the current result,
  // payload, and no stashed text (-1).
  void PostProgress(int64_t payload);
  static uint64_t NowMs();
  // 0 -- 100: elapsed of total, 100 for a total of 0 (nothing to wait for).
  static int64_t Percent(uint64_t elapsedMs, uint64_t totalMs);
  // What Send gives when there is no request object: result -1, finish,
  // nothing sent.
  int32_t NoRequestObject();
  // Posts the device login sub-task (its result on internal-appout) and
  // waits for it; a login that cannot be posted finishes the task with -1.
  // What Send gives in both cases.
  int32_t PostDeviceLogin(const char* user, const char* password);

  DeviceRoute route;

 private:
  IPCDEVICE* onboardDevice = nullptr;
};

class IPCAPPONBOARDLOGINTASK : public IPCOnboardExecutorTask {
 public:
  static constexpr int32_t kStepLogin = 11;
  static constexpr int32_t kStepModuleSpec = 12;
  static constexpr int32_t kStepSystem = 13;

  // user null or empty: the device's onboarding user name "login".
  IPCAPPONBOARDLOGINTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* user, const char* password,
                         int32_t useDefault);
  ~IPCAPPONBOARDLOGINTASK() override;
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;
  const QZWDeviceSys_s& System() const { return sys; }

 private:
  char user[IPC_ONBOARD_USER_BYTES] = {};
  char password[IPC_ONBOARD_PASSWORD_BYTES] = {};
  int32_t useDefault = 0;
  QZWDeviceSys_s sys{};
};

class IPCAPPONBOARDMODIFYIPTASK : public IPCOnboardExecutorTask {
 public:
  static constexpr int32_t kStepModify = 11;
  static constexpr int32_t kStepRelogin = 12;
  // The device takes its new address before it answers there again: the
  // second login waits this long after the change.
  static constexpr uint64_t kReloginWaitMs = 15000;
  // The wait, a reply's 15 s and the login's 15 s.
  static constexpr int32_t kLifetimeSeconds = 50;

  IPCAPPONBOARDMODIFYIPTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                            const char* address, const char* netmask, int32_t deviceFlag);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;
  // The HTTP port the device answers on at its new address (80 unless set;
  // a setting so that tests reach a stand-in without privileges).
  static int32_t SetDevicePort(int32_t port);
  static int32_t GetDevicePort() { return devicePort.load(); }

 private:
  static std::atomic<int32_t> devicePort;
  char address[IPC_ONBOARD_IP_TEXT_BYTES] = {};
  char netmask[IPC_ONBOARD_IP_TEXT_BYTES] = {};
  uint64_t changeMs = 0;
};

class IPCAPPONBOARDCPESCANWIFITASK : public IPCOnboardExecutorTask {
 public:
  static constexpr int32_t kStepStart = 11;
  static constexpr int32_t kStepMotorList = 12;
  static constexpr int32_t kStepFreshList = 13;
  static constexpr uint64_t kFreshGapMs = 3000;
  // A scan's wait is the device's; the lifetime covers this much of it.
  static constexpr int32_t kMaxWaitSeconds = 300;

  IPCAPPONBOARDCPESCANWIFITASK(uint32_t* outRequestId, IPCAPPCONTEXT* context);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  // The list of the answer into the onboarding context; the number read.
  int32_t StoreList(int32_t motorScan);
  int32_t scanWaitSeconds = 0;
  uint64_t scanStartMs = 0;
  uint64_t lastFreshMs = 0;
};

class IPCAPPONBOARDCONNECTWIFITASK : public IPCOnboardExecutorTask {
 public:
  static constexpr int32_t kStepLink = 11;
  static constexpr int32_t kStepLinkWait = 12;
  static constexpr int32_t kStepSearch = 13;
  static constexpr int32_t kStepSearchResult = 14;
  static constexpr uint64_t kProgressSpanMs = 120000;
  static constexpr int32_t kMaxWaitSeconds = 300;

  IPCAPPONBOARDCONNECTWIFITASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const QZWOnboardWifiInfo& ap);
  ~IPCAPPONBOARDCONNECTWIFITASK() override;
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  // The wait of a link or search answer; false (result -1) when unread.
  bool ReadWait(int32_t* seconds);
  QZWOnboardWifiInfo ap;
  int32_t linkWaitSeconds = 0;
  int32_t searchWaitSeconds = 0;
  uint64_t stepStartMs = 0;
};

// The connection status the device reports while it joins: 1 or more
// while it is still joining, 0 joined, below 0 refused (a wrong key, a
// network it cannot reach). The status is stored in the onboarding context
// as the device gave it, and the result tells the three apart: 0 joined,
// -1 with the status as sub-code refused, -2 still joining when the
// onboarding wait ran out. The final message carries the status as value.
class IPCAPPONBOARDGETCONNECTSTATUSTASK : public IPCOnboardExecutorTask {
 public:
  static constexpr int32_t kStepStatus = 11;
  // No status read yet.
  static constexpr int32_t kNoStatus = INT32_MIN;
  // Between two asks, so that a device that is joining is not flooded.
  static constexpr uint64_t kPollGapMs = 250;
  // The lifetime for an onboarding wait: the wait, at least the default.
  static int32_t LifetimeFor(int32_t waitSeconds);

  IPCAPPONBOARDGETCONNECTSTATUSTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  uint64_t startMs = 0;
  uint64_t lastAskMs = 0;
  bool asked = false;
  int32_t status = kNoStatus;
};
