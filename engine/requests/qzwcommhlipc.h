// QZWCOMMHLIPC: the request object of one device connection. Device
// operations become requests of the device's local JSON API ("/stok=<token>/ds")
// sent straight to the device or, through another request object's engine
// (the cloud or VMS one, kept as the cloud comm), by passthrough.
//
// This is the object's frame: construction on the device schema for one
// address, the cloud comm it forwards through, the share id and channel of a
// shared device and the cloud address kept for the device. The send path and
// the request builders are members added beside it.
//
// Threads: the device record's holders call it under the device-list lock;
// the engine guards itself, and the content lock guards the inner-request
// buffer of forwarded requests.
#pragma once
#include <stdint.h>

#include "engine/comm/qzwcommhl.h"
#include "vms-libs/util/util_mutex.h"

class CommConfig;
class QZWCOMMUNICATION;

// Device API over plain HTTP (one pooled client) or over HTTPS.
#define QZWCOMMHLIPC_PROTOCOL_HTTP 0x20002
#define QZWCOMMHLIPC_PROTOCOL_HTTPS 0x40002
#define QZWCOMMHLIPC_CONTENT_SIZE 32768
#define QZWCOMMHLIPC_TEXT_SIZE 256

class QZWCOMMHLIPC : public QZWCOMMHL {
 public:
  // cloudComm (not owned, may be null): the engine that carries passthrough
  // requests. protocolFlags: the two forms above.
  QZWCOMMHLIPC(QZWCOMMUNICATION* cloudComm, CommConfig* schema, const char* host, int port, int protocolFlags);
  ~QZWCOMMHLIPC() override;

  // Logged in through the cloud comm when there is one and it is logged in,
  // else the own engine's flag.
  int IsLoggedIn() override;
  // Keeps the engine (not owned) through which requests are forwarded; 0.
  int SetCloudComm(QZWCOMMUNICATION* engine) override;
  // The own schema's text of a server error code, else the cloud comm's.
  int GetServerErrorMessage(int code, char* textOut, int* levelOut) override;
  QZWCOMMUNICATION* GetCloudComm() const { return cloudComm; }

  // Share id (256 characters of storage) and shared channel number of a
  // shared device; an empty share id means the device is not shared.
  int GetShareInfo(char* shareIdOut, int* subDeviceOut);
  // -1 for a null share id (nothing changes); a longer one is refused too,
  // since a cut id would name another share.
  int SetShareInfo(const char* shareIdText, int subDevice);
  int ClearShareInfo();

  const char* GetAppCloudUrl() const { return appCloudUrl; }
  // Copies a non-null text (cut to its field); 0, or -1 for null.
  int SetAppCloudUrl(const char* url);

 protected:
  QZWCOMMUNICATION* cloudComm;  // not owned
  char content[QZWCOMMHLIPC_CONTENT_SIZE];
  UtilMutex contentLock;
  char shareId[QZWCOMMHLIPC_TEXT_SIZE];
  char subDevice[QZWCOMMHLIPC_TEXT_SIZE];
  char appCloudUrl[QZWCOMMHLIPC_TEXT_SIZE];
};
