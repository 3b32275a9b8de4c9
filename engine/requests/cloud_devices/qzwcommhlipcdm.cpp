// Frame of the device-management request class.
#include "engine/requests/cloud_devices/qzwcommhlipcdm.h"

#include "engine/comm/qzwcomm.h"
#include "vms-libs/util/qzwlog.h"

QZWCOMMHLIPCDM::QZWCOMMHLIPCDM(CommConfig* schema, const char* host, int port) {
  pComm = new QZWCOMMUNICATION();
  // A cloud engine: it sends the account's secrets and pins no key, so
  // its servers' certificates must verify, also at an IP address.
  pComm->SetVerifiedTlsOnly(1);
  if (pComm->Init(schema, host, port, "") != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "device-management request object: engine init failed\n");
  }
  pComm->SetProtocol(QZWCOMMHLIPCDM_PROTOCOL, 0);
}

// The base deletes the owned engine.
QZWCOMMHLIPCDM::~QZWCOMMHLIPCDM() = default;

int QZWCOMMHLIPCDM::Reinit(CommConfig* schema, const char* host, int port) {
  if (pComm == nullptr) return -1;
  int r = pComm->Init(schema, host, port, "");
  pComm->SetProtocol(QZWCOMMHLIPCDM_PROTOCOL, 0);
  return r == 0 ? 0 : -1;
}
