// The sealed forms of a device password change.
#include "engine/tasks/device/ipc_device_password_seal.h"

#include <stdio.h>
#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/requests/qzwcommhlipc_records.h"
#include "vms-libs/util/rsa_crypt.h"

namespace IPCPasswordSeal {

// Turns the password texts of a change into RSA ciphertexts, all or nothing. SealChange joins the
// old text with the nonce and runs both texts through SealUnder, which refuses an empty or
// overlong one.
int32_t SealUnder(const char* key, const char* text, char* out) {
  int32_t n = key != nullptr && text != nullptr ? (int32_t)strlen(text) : 0;
  if (n < 1 || n > RSA_PLAIN_MAX || RsaPublicEncrypt(key, text, n, out) < 1) {
    out[0] = '\0';
    return IPC_ERR;
  }
  return IPC_OK;
}

int32_t SealChange(const char* key, const char* nonce, const char* keyedOld, const char* keyedNew, char* sealedOld,
                   char* sealedNew) {
  // Room for one character over the limit: snprintf returns the full length, so an overlong text
  // is refused below, never sealed cut short.
  char plain[RSA_PLAIN_MAX + 2];
  int n = snprintf(plain, sizeof(plain), "%s:%s", keyedOld, nonce);
  int32_t r = n > 0 && n <= RSA_PLAIN_MAX && SealUnder(key, plain, sealedOld) == IPC_OK &&
                      SealUnder(key, keyedNew, sealedNew) == IPC_OK
                  ? IPC_OK
                  : IPC_ERR;
  explicit_bzero(plain, sizeof(plain));
  // The first seal may have succeeded before the second failed.
  if (r != IPC_OK) {
    sealedOld[0] = '\0';
    sealedNew[0] = '\0';
  }
  return r;
}

}  // namespace IPCPasswordSeal
