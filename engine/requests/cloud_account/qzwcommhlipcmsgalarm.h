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

#include <stddef.h>

#include "engine/comm/qzwcommhl.h"

class CommConfig;
struct RecordQueue;

// Message-alarm calls over the HTTPS pool.
#define QZWCOMMHLIPCMSGALARM_PROTOCOL 0x40100

class QZWCommHLIPCMsgAlarm : public QZWCOMMHL {
 public:
  QZWCommHLIPCMsgAlarm(CommConfig* schema, const char* host, int port);
  ~QZWCommHLIPCMsgAlarm() override;

  // Whether a user is bound to the device's alarm messages: "getBindStatus"
  // with the device id (at most 127 characters, else -1 and nothing sent);
  // the comm id.
  int GetBindStatus(const char* deviceId, RecordQueue* outQueue);
  // "isAuth" always; only when it is above 0 the union id (cut to
  // unionIdSize - 1 characters), "isFollower" and "isPushOn", which are
  // otherwise left as the caller set them. The isAuth read's result.
  int OnGetBindStatus(char* unionId, size_t unionIdSize, int* isAuth, int* isFollower, int* isPushOn, int commId);

  // Builders over a device and a user of the public account (ids at most
  // 127 and 128 characters): the comm id, or a negative code with nothing
  // sent.
  int BindWechat(const char* deviceId, const char* unionId, RecordQueue* outQueue);
  int GetPublicAccountInfo(RecordQueue* outQueue);
  int GetWechatUserInfo(const char* deviceId, const char* unionId, RecordQueue* outQueue);
  int UnbindWechat(const char* deviceId, const char* unionId, RecordQueue* outQueue);
  int UpdatePushOnOff(const char* deviceId, const char* unionId, int isPushOn, RecordQueue* outQueue);
  // Readers: texts cut to their rooms (size - 1); 0.
  int OnBindWechat(int* isFollower, int commId);
  int OnGetPublicAccountInfo(char* name, size_t nameSize, char* qrcodeUrl, size_t qrcodeSize, char* headImgUrl,
                             size_t headSize, int commId);
  int OnGetWechatUserInfo(char* nickname, size_t nicknameSize, char* headImgUrl, size_t headSize, int commId);
};
