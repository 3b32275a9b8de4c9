// Frame of the cloud-service request class.
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"

#include "engine/comm/qzwcomm.h"
#include "vms-libs/util/qzwlog.h"

QZWCommHLCloudService::QZWCommHLCloudService(CommConfig* schema, const char* host, int port) {
  pComm = new QZWCOMMUNICATION();
  // A cloud engine: it sends the account's secrets and pins no key, so
  // its servers' certificates must verify, also at an IP address.
  pComm->SetVerifiedTlsOnly(1);
  if (pComm->Init(schema, host, port, "") != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "cloud-service request object: engine init failed\n");
  }
  pComm->SetProtocol(QZWCOMMHLCLOUDSERVICE_PROTOCOL, 0);
}

// The base deletes the owned engine.
QZWCommHLCloudService::~QZWCommHLCloudService() = default;

int QZWCommHLCloudService::Reinit(CommConfig* schema, const char* host, int port) {
  if (pComm == nullptr) return -1;
  int r = pComm->Init(schema, host, port, "");
  pComm->SetProtocol(QZWCOMMHLCLOUDSERVICE_PROTOCOL, 0);
  return r == 0 ? 0 : -1;
}
