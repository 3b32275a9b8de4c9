// The sealed forms of a device password change, shared by the set-password
// and batch password tasks. A device that offers encrypt type 2 takes the
// old password as RSA("<keyed old>:<nonce>") and the new one as RSA("<keyed
// new>") under the key it gave with its nonce; type 1 takes the keyed texts
// themselves, which are as good as clear and go only where type 2 is not
// offered.
#pragma once
#include <stdint.h>

namespace IPCPasswordSeal {

constexpr int32_t kKeyed = 1;
constexpr int32_t kSealed = 2;

// Base64 RSA (PKCS#1 v1.5) of text under key (PEM or its bare Base64 body)
// into out (IPC_DEVICE_CIPHER_BYTES). IPC_OK, or IPC_ERR with out emptied.
int32_t SealUnder(const char* key, const char* text, char* out);
// Both sealed texts of a type-2 change; IPC_OK, or IPC_ERR with both
// emptied. The working copy of the old text is wiped.
int32_t SealChange(const char* key, const char* nonce, const char* keyedOld, const char* keyedNew, char* sealedOld,
                   char* sealedNew);

}  // namespace IPCPasswordSeal
