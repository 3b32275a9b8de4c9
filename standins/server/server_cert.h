// The local server's own TLS identity: a self-signed certificate for
// 127.0.0.1 and localhost with its P-256 key, made at the first start in the
// server's certificate folder and reused afterwards.
//
// Files (the tool trusts exactly this certificate):
//   <folder>/server.crt  the certificate, PEM (0644)
//   <folder>/server.key  the private key, PEM (0600; an existing one with
//                        wider modes is narrowed)
// The folder itself is made 0700. A pair that cannot be read, does not
// belong together or has expired is made anew.
#pragma once
#include <string>

namespace localserver {

struct ServerIdentity {
  std::string certPem;
  std::string keyPem;
};

// Loads or makes the pair in folder. true with both texts; false with a
// reason in *error.
bool EnsureServerIdentity(const std::string& folder, ServerIdentity* out, std::string* error);

}  // namespace localserver
