// Fuzz target: what a device answers to the login requests, read as the
// login task reads it: the challenge (user group, encrypt types, key, nonce,
// seconds left) and the encryption info of the user management, with the
// device's own reason of a refusal (its data code). The device request
// object sends through a comm engine of the built-in device schema whose
// executor never runs: each input is put in as the reply of the method the
// request made and parsed there. Every text read lands terminated within its
// field, a key or nonce is taken whole or not at all, a base64 key has no
// blanks (a PEM key, "-----BEGIN ...", keeps the blanks of its armour
// lines), and the encrypt type is at least 1.
//
// Input: one byte choosing the request (challenge, login, encryption info),
// then the reply text.
// orvex-fuzz-libs: orvex_requests
// orvex-fuzz-options: -max_len=8192
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"
#include "tests/fuzz/fuzz_comm.h"
#include "tests/fuzz/fuzz_device_rig.h"
#include "tests/fuzz/fuzz_input.h"
#include "vms-libs/util/record_queue.h"

namespace {

fuzz::RequestRig<QZWCOMMHLIPC>* g_rig = nullptr;

// A field the parser filled with 'x' before: untouched, or a whole text.
// The reader gives the blanks of a base64 key back as the '+' they were;
// a PEM key is kept as it came.
void CheckText(const char* field, size_t size, bool base64) {
  fuzz::Terminated(field, size);
  const bool pem = strncmp(field, "-----", 5) == 0;
  if (base64 && !pem && strchr(field, ' ') != nullptr) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  g_rig = fuzz::StartDeviceRig();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 32768) return 0;
  fuzz::Input in(data, size);
  const uint32_t kind = in.Below(3);
  const std::string reply = fuzz::Text(in.Rest());

  QZWCOMMHLIPC* device = g_rig->request;
  QZWCOMMUNICATION* engine = device->GetComm();
  const DeviceRoute route = DeviceRouteOf(DEVICE_ROUTE_DIRECT, -1, -1);
  const int firstId = QZWCOMMUNICATION::GenCommID();
  int commId = kind == 0   ? device->LoginRequestNonce(&g_rig->q.out, route)
               : kind == 1 ? device->Login("admin", "encoded-pass", 1, &g_rig->q.out, route)
                           : device->GetEncryptInfo(&g_rig->q.out, route);
  fuzz::ParseAsReply(engine, commId, reply);

  char group[QZW_LOGIN_GROUP_SIZE];
  char key[QZW_LOGIN_KEY_SIZE];
  char nonce[QZW_LOGIN_NONCE_SIZE];
  memset(group, 'x', sizeof(group));
  group[sizeof(group) - 1] = '\0';
  memset(key, 'x', sizeof(key));
  key[sizeof(key) - 1] = '\0';
  memset(nonce, 'x', sizeof(nonce));
  nonce[sizeof(nonce) - 1] = '\0';
  int type = 0;
  int secLeft = 0;
  uint8_t passwdType = 0;
  device->GetDataCode(commId);
  if (kind == 2) {
    device->OnGetEncryptInfo(commId, &type, key, nonce, &passwdType);
    if (passwdType > 1) abort();
  } else {
    device->OnLoginRequestNonce(commId, group, &type, key, nonce, &secLeft);
  }
  if (type < 1) abort();
  CheckText(group, sizeof(group), false);
  CheckText(key, sizeof(key), true);
  CheckText(nonce, sizeof(nonce), false);

  // Nothing of this input stays: its values, its messages, a session.
  g_rig->q.Forget(engine, firstId);
  engine->ClearLogin();
  engine->SetLoggedIn(0);
  return 0;
}
