// QZWCommHLCloudService: the request class of the value-added cloud
// services (cloud-storage packages, company share services, events, visitors,
// visit and ring history, custom voices, friends and group sharing, the app
// configuration, the business token and decryption keys). Its entries stand
// at the root of the body and the comm name travels in the URL, with the
// business token the cloud hands out for the account.
//
// This is the class frame: construction and re-pointing of the owned engine
// on the cloud-service schema. The request families are members added
// beside it.
//
// Threads: as every request class, the caller's; the engine guards itself.
#pragma once

#include "engine/comm/qzwcommhl.h"

class CommConfig;

// Business-service calls over the HTTPS pool.
#define QZWCOMMHLCLOUDSERVICE_PROTOCOL 0x40400

class QZWCommHLCloudService : public QZWCOMMHL {
 public:
  QZWCommHLCloudService(CommConfig* schema, const char* host, int port);
  ~QZWCommHLCloudService() override;

  // Re-points the engine: 0, or -1 when the engine refuses.
  [[nodiscard]] int Reinit(CommConfig* schema, const char* host, int port);
};
