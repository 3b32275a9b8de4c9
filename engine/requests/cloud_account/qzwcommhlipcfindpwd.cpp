// Frame of the find-password request class.
#include "engine/requests/cloud_account/qzwcommhlipcfindpwd.h"

#include "engine/comm/qzwcomm.h"
#include "vms-libs/util/qzwlog.h"

QZWCOMMHLIPCFINDPWD::QZWCOMMHLIPCFINDPWD(CommConfig* schema, const char* host, int port) {
  pComm = new QZWCOMMUNICATION();
  // A cloud engine: it sends the account's secrets and pins no key, so
  // its servers' certificates must verify, also at an IP address.
  pComm->SetVerifiedTlsOnly(1);
  if (pComm->Init(schema, host, port, "") != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "find-password request object: engine init failed\n");
  }
  pComm->SetProtocol(QZWCOMMHLIPCFINDPWD_PROTOCOL, 0);
}

// The base deletes the owned engine.
QZWCOMMHLIPCFINDPWD::~QZWCOMMHLIPCFINDPWD() = default;

int QZWCOMMHLIPCFINDPWD::Reinit(CommConfig* schema, const char* host, int port) {
  if (pComm == nullptr) return -1;
  int r = pComm->Init(schema, host, port, "");
  pComm->SetProtocol(QZWCOMMHLIPCFINDPWD_PROTOCOL, 0);
  return r == 0 ? 0 : -1;
}
