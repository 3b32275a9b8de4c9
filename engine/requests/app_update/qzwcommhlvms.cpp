// Frame of the local-server request class.
#include "engine/requests/app_update/qzwcommhlvms.h"

#include "engine/comm/qzwcomm.h"
#include "vms-libs/util/qzwlog.h"

// Creates the engine and sets its protocol; a failed Init is only logged, so the object still
// exists and Reinit can try again.
QZWCOMMHLVMS::QZWCOMMHLVMS(CommConfig* schema, const char* host, int port) {
  pComm = new QZWCOMMUNICATION();
  if (pComm->Init(schema, host, port, "") != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "local-server request object: engine init failed\n");
  }
  pComm->SetProtocol(QZWCOMMHLVMS_PROTOCOL, 0);
}

// The base deletes the owned engine.
QZWCOMMHLVMS::~QZWCOMMHLVMS() = default;

int QZWCOMMHLVMS::Reinit(CommConfig* schema, const char* host, int port) {
  if (pComm == nullptr) return -1;
  int r = pComm->Init(schema, host, port, "");
  // Set after each Init, successful or not, in the same order as in the constructor.
  pComm->SetProtocol(QZWCOMMHLVMS_PROTOCOL, 0);
  return r == 0 ? 0 : -1;
}
