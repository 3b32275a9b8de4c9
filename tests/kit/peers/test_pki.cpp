// The test certificate authorities and the leaves they sign, made in memory
// with OpenSSL.
#include "tests/kit/peers/test_pki.h"

#include <atomic>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace kit {

namespace {

// The null cipher and password arguments write the private key unencrypted, so a program can load
// it without a passphrase.
std::string KeyToPem(EVP_PKEY* key) {
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* p = nullptr;
  long n = BIO_get_mem_data(b, &p);
  // BIO_get_mem_data only lends a pointer into the BIO's own buffer, so the text must be copied
  // before BIO_free.
  std::string s(p, static_cast<size_t>(n));
  BIO_free(b);
  return s;
}

std::string CertToPem(X509* x) {
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(b, x);
  char* p = nullptr;
  long n = BIO_get_mem_data(b, &p);
  std::string s(p, static_cast<size_t>(n));
  BIO_free(b);
  return s;
}

// The context names the certificates a value is computed from: "hash" reads the subject's public
// key, "keyid" the issuer's key identifier. Both must therefore be in place before the call. An
// extension that OpenSSL cannot build is left out.
void AddExt(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (ext != nullptr) {
    X509_add_ext(cert, ext, -1);
    // X509_add_ext stores a copy, so this object is still ours to free.
    X509_EXTENSION_free(ext);
  }
}

// Makes a certificate for key, signed by issuerKey (self-signed when issuer is
// null). Caller frees.
X509* MakeCert(EVP_PKEY* key, const std::string& cn, const std::string& org, bool isCa,
               X509* issuer, EVP_PKEY* issuerKey, const std::vector<std::string>& altNames,
               int validDays) {
  // Shared by all callers and atomic, so certificates made on different threads still get distinct
  // serial numbers: 1000, 1001 and so on.
  static std::atomic<long> serial{1000};
  X509* x = X509_new();
  // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial.fetch_add(1));
  if (validDays >= 0) {
    // Starting an hour back keeps the certificate valid for a peer whose clock is slightly behind.
    // With validDays 30 it ends 30 * 86400 = 2592000 seconds from now.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), static_cast<long>(validDays) * 86400);
  } else {
    // The period runs from ten days ago to one day ago, well ordered but over. Only the sign of
    // validDays matters here: -1 and -30 give the same dates.
    X509_gmtime_adj(X509_getm_notBefore(x), -10L * 86400);
    X509_gmtime_adj(X509_getm_notAfter(x), -86400);
  }
  X509_set_pubkey(x, key);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(org.c_str()), -1, -1, 0);
  if (!cn.empty()) {
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  }
  // A self-signed certificate is its own signer, so its subject name must be complete before it is
  // copied as the issuer name.
  X509* signer = issuer != nullptr ? issuer : x;
  X509_set_issuer_name(x, X509_get_subject_name(signer));
  // The subject key identifier goes first: the authority key identifier is taken from the
  // signer's, which for a self-signed certificate is the one just added.
  AddExt(x, signer, NID_subject_key_identifier, "hash");
  AddExt(x, signer, NID_authority_key_identifier, "keyid:always");
  if (isCa) {
    AddExt(x, signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExt(x, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExt(x, signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExt(x, signer, NID_key_usage, "critical,digitalSignature");
    AddExt(x, signer, NID_ext_key_usage, "serverAuth");
  }
  if (!altNames.empty()) {
    std::string san;
    for (const std::string& a : altNames) {
      if (!san.empty()) san += ",";
      san += a;
    }
    AddExt(x, signer, NID_subject_alt_name, san);
  }
  // Signing comes last because the signature covers every field and extension set above; a later
  // change would make it invalid.
  X509_sign(x, issuerKey != nullptr ? issuerKey : key, EVP_sha256());
  return x;
}

}  // namespace

struct TestPki::Impl {
  EVP_PKEY* caKey = nullptr;
  X509* ca = nullptr;
  EVP_PKEY* otherKey = nullptr;
  X509* other = nullptr;
  ~Impl() {
    X509_free(ca);
    X509_free(other);
    EVP_PKEY_free(caKey);
    EVP_PKEY_free(otherKey);
  }
};

// The two authorities differ in both name and key, so a leaf of one does not verify against the
// other. The PEM texts are kept as members because the accessors return references to them.
TestPki::TestPki() : impl_(new Impl) {
  impl_->caKey = EVP_EC_gen("P-256");
  impl_->ca = MakeCert(impl_->caKey, "Orvex Test Root CA", "Orvex Test", true, nullptr, nullptr,
                       {}, 3650);
  impl_->otherKey = EVP_EC_gen("P-256");
  impl_->other = MakeCert(impl_->otherKey, "Unknown Test Root CA", "Nobody", true, nullptr,
                          nullptr, {}, 3650);
  caPem_ = CertToPem(impl_->ca);
  otherPem_ = CertToPem(impl_->other);
}

// Defined here because unique_ptr needs the complete Impl to delete it.
TestPki::~TestPki() = default;

TestCert TestPki::MakeLeaf(const std::string& commonName, const std::vector<std::string>& altNames,
                           bool byUnknownCa, int validDays) const {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  // The issuer and its key must come from the same authority, or the signature would not match the
  // issuer named in the leaf.
  X509* issuer = byUnknownCa ? impl_->other : impl_->ca;
  EVP_PKEY* issuerKey = byUnknownCa ? impl_->otherKey : impl_->caKey;
  X509* x = MakeCert(key, commonName, "Orvex Test Server", false, issuer, issuerKey, altNames,
                     validDays);
  // chainPem stays empty: a root signs the leaf directly, so there is no intermediate to send.
  TestCert out{CertToPem(x), KeyToPem(key), ""};
  X509_free(x);
  EVP_PKEY_free(key);
  return out;
}

TestCert TestPki::MakeSelfSigned(const std::string& commonName,
                                 const std::vector<std::string>& altNames) const {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* x = MakeCert(key, commonName, "Orvex Test Device", false, nullptr, nullptr, altNames, 30);
  TestCert out{CertToPem(x), KeyToPem(key), ""};
  X509_free(x);
  EVP_PKEY_free(key);
  return out;
}

// The static is initialised once even when threads race to it. Its object is never destroyed, so
// references to it still hold during program exit.
const TestPki& TestPki::Shared() {
  // Made on first use and kept for the program's life: key generation is the
  // dearest part of a TLS test, and every test can trust the same CA.
  static const TestPki* pki = new TestPki();
  return *pki;
}

}  // namespace kit
