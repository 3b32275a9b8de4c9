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
#include <stdint.h>

#include "engine/comm/qzwcommhl.h"

class CommConfig;
struct RecordQueue;

// Business-service calls over the HTTPS pool.
#define QZWCOMMHLCLOUDSERVICE_PROTOCOL 0x40400
#define QZWCOMMHLCLOUDSERVICE_TIMEOUT_MS 5000

#define QZW_BIZ_TOKEN_SIZE 64
#define QZW_BIZ_URL_SIZE 256
#define QZW_DECRYPT_KEY_SIZE 1024
#define QZW_DECRYPT_IV_SIZE 256
// The app configuration names one request asks for.
#define QZW_CONFIG_NAMES_MAX 16

// The key that opens a recording's stream ("getDecryptKey" reply).
struct QZWDecryptKey_s {
  int32_t type;
  char decryptKey[QZW_DECRYPT_KEY_SIZE];
  char iv[QZW_DECRYPT_IV_SIZE];  // "extraParams"."iv"
};

class QZWCommHLCloudService : public QZWCOMMHL {
 public:
  QZWCommHLCloudService(CommConfig* schema, const char* host, int port);
  ~QZWCommHLCloudService() override;

  // Re-points the engine: 0, or -1 when the engine refuses.
  [[nodiscard]] int Reinit(CommConfig* schema, const char* host, int port);

  // ---- Business token, app configuration and decryption keys ----
  // "getBizToken" on "biz/basicService/v1" with the account token in the
  // URL; the comm id is drawn before the value is set, so that the value
  // travels with the request.
  int GetBizToken(const char* bizServiceId, RecordQueue* outQueue);
  // "bizToken" (QZW_BIZ_TOKEN_SIZE), "expireIn" and "url"
  // (QZW_BIZ_URL_SIZE): 0, or -1 when any is missing (those present are
  // still copied). The caller hands the token to the engine (SetBizToken).
  int OnGetBizToken(char* bizToken, int* expireIn, char* url, int commId);
  // "getConfig" on "biz/appConfig/v1": count names (at most
  // QZW_CONFIG_NAMES_MAX, else -1 and nothing queued) as "configNames".
  int GetConfig(const char* ospf, int versionCode, const char* const* configNames, int count,
                RecordQueue* outQueue);
  // "configValues"."showMallConfig" (1 show the mall entry): 0 or -1.
  int OnGetConfig(int* showMallConfig, int commId);
  // "getDecryptKey" on "qcss/skm/v1".
  int GetDecryptKey(const char* secretKeyId, RecordQueue* outQueue);
  // "type", "decryptKey" and "extraParams"."iv" into key: 0, or -1 when any
  // is missing.
  int OnGetDecryptKey(QZWDecryptKey_s* key, int commId);

 protected:
  // The class's builder tail: the service path, DO, 5000 ms, no share id.
  int QueueService(const char* path, const char* entries, RecordQueue* outQueue, const char* comm, int commId);
};
