// A throw-away public key infrastructure for TLS tests: two certificate
// authorities made in memory ("trusted" and "unknown") and server
// certificates signed by either, or self-signed as devices present them.
// OpenSSL only, no engine code.
//
//   const kit::TestPki& pki = kit::TestPki::Shared();   // one per program
//   kit::TestCert leaf = pki.MakeLeaf("dev.test.example", {"DNS:dev.test.example"});
//   ... trust pki.CaPem() in the client under test ...
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace kit {

// A certificate and its private key, both PEM.
struct TestCert {
  std::string certPem;
  std::string keyPem;
  std::string chainPem;  // intermediate certificates to send, may be empty
};

// Two self-signed authorities ("trusted" and "unknown") with P-256 keys, and
// leaf certificates signed by either. Cheap enough to make per test program.
class TestPki {
 public:
  TestPki();
  ~TestPki();
  // One authority pair for the whole test program (made on first use).
  static const TestPki& Shared();
  TestPki(const TestPki&) = delete;
  TestPki& operator=(const TestPki&) = delete;

  const std::string& CaPem() const { return caPem_; }            // the trusted CA
  const std::string& UnknownCaPem() const { return otherPem_; }  // a CA nobody trusts

  // A server certificate with the given common name (empty: none) and
  // subjectAltName entries ("DNS:name", "IP:127.0.0.1"), signed by the trusted
  // CA, or by the unknown one when byUnknownCa is set. validDays < 0 makes one
  // that has already expired.
  TestCert MakeLeaf(const std::string& commonName, const std::vector<std::string>& altNames,
                    bool byUnknownCa = false, int validDays = 30) const;
  // A self-signed server certificate (as devices present).
  TestCert MakeSelfSigned(const std::string& commonName,
                          const std::vector<std::string>& altNames) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string caPem_;
  std::string otherPem_;
};

}  // namespace kit
