// QZWCOMMHLIPCFINDPWD: the request class of the phone-number account
// service (registration, SMS codes, password reset). Its bodies are
// {"method": <comm>, "params": {...}}; each request carries its time in the
// URL with a signature made from the token, which is why the context gives
// the object a built-in token at creation: it works before any login.
//
// This is the class frame: construction and re-pointing of the owned engine
// on the find-password schema. The requests are members added beside it.
//
// Threads: as every request class, the caller's; the engine guards itself.
#pragma once

#include "engine/comm/qzwcommhl.h"

class CommConfig;

// Find-password calls over the HTTPS pool.
#define QZWCOMMHLIPCFINDPWD_PROTOCOL 0x40080

class QZWCOMMHLIPCFINDPWD : public QZWCOMMHL {
 public:
  QZWCOMMHLIPCFINDPWD(CommConfig* schema, const char* host, int port);
  ~QZWCOMMHLIPCFINDPWD() override;

  // Re-points the engine: 0, or -1 when the engine refuses.
  [[nodiscard]] int Reinit(CommConfig* schema, const char* host, int port);
};
