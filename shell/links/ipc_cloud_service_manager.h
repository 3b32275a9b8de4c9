// IPCCloudServiceManager: asks the cloud for a service's probation (trial)
// state and its service information at once and reports one combined
// result after the second answer: true when both succeeded, false when
// both answered and either failed.
//
// The two requests are functions of the app context's cloud-service set;
// they are handed to the manager (setRequests) by the code that provides
// them. Without them start reports false at once.
#pragma once
#include <stdint.h>

#include <QObject>

class IPCCloudServiceManager : public QObject {
  Q_OBJECT

 public:
  // Each returns 0 with the request id in *outId once the request is on its
  // way, or a negative code.
  struct Requests {
    int32_t (*checkProbation)(uint32_t* outId, const char* deviceId, int32_t kind);
    int32_t (*getServiceInfo)(uint32_t* outId, const char* deviceId, int32_t index, int32_t kind);
  };
  enum ResultState { kPending = 0, kSucceeded = 1, kFailed = 2 };

  IPCCloudServiceManager() = default;

  void setRequests(const Requests& requests) { calls = requests; }
  // Both requests for a service kind, with an empty device id.
  void start(int kind);
  // Forwards a service-type jump to the listeners.
  void jumpByServiceType(int type) { emit signalJumpByServiceType(type); }

  int32_t trialRequestId = 0;
  int32_t serviceRequestId = 0;
  int32_t trialState = kPending;
  int32_t serviceState = kPending;

 signals:
  void signalGetTrialAndServiceFinished(bool bSuccess);
  void signalJumpByServiceType(int iType);

 public slots:
  void slotCheckTrialStatus(int iID, int iParam0, int iParam1, qlonglong llParam);
  void slotGetServiceInfo(int iID, int iParam0, int iParam1, qlonglong llParam);

 private:
  void checkFinished();
  Requests calls{nullptr, nullptr};
};
