// Frame of the message-alarm request class.
#include "engine/requests/qzwcommhlipcmsgalarm.h"

#include "engine/comm/qzwcomm.h"
#include "vms-libs/util/qzwlog.h"

QZWCommHLIPCMsgAlarm::QZWCommHLIPCMsgAlarm(CommConfig* schema, const char* host, int port) {
  pComm = new QZWCOMMUNICATION();
  if (pComm->Init(schema, host, port, "") != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "message-alarm request object: engine init failed\n");
  }
  pComm->SetProtocol(QZWCOMMHLIPCMSGALARM_PROTOCOL, 0);
}

// The base deletes the owned engine.
QZWCommHLIPCMsgAlarm::~QZWCommHLIPCMsgAlarm() = default;
