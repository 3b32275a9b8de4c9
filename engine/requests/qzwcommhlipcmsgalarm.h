// QZWCommHLIPCMsgAlarm: the request class that binds a device's alarm
// messages to a user of the public account (account details, binding and
// unbinding, binding status, the user's profile, pushes on or off). Its
// bodies are {"method": <comm>, "params": {...}} posted to
// "/msg-alarm/app?token=<token>"; the context gives the object a built-in
// token at creation so that it works before any login.
//
// This is the class frame: construction of the owned engine on the
// message-alarm schema. The requests are members added beside it.
//
// Threads: as every request class, the caller's; the engine guards itself.
#pragma once

#include "engine/comm/qzwcommhl.h"

class CommConfig;

// Message-alarm calls over the HTTPS pool.
#define QZWCOMMHLIPCMSGALARM_PROTOCOL 0x40100

class QZWCommHLIPCMsgAlarm : public QZWCOMMHL {
 public:
  QZWCommHLIPCMsgAlarm(CommConfig* schema, const char* host, int port);
  ~QZWCommHLIPCMsgAlarm() override;
};
