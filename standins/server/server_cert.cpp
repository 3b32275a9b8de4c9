// Certificate and key of the local server, made with OpenSSL.
#include "standins/server/server_cert.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace localserver {

namespace {

// Ten years of 365 days, 315360000 seconds, which fits even a 32-bit long as X509_gmtime_adj takes
// it.
const long kValiditySeconds = 3650L * 24 * 3600;

// These deleters let the functions below return early at any failed step without leaking OpenSSL
// objects.
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Cert = std::unique_ptr<X509, X509Free>;
using Bio = std::unique_ptr<BIO, BioFree>;

// False means the file could not be opened or a read failed. An empty file gives true with empty
// text, which Usable later rejects because no PEM block is found in it.
bool ReadText(const std::string& path, std::string* out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buffer[4096];
  size_t n;
  out->clear();
  while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) out->append(buffer, n);
  // fread returns 0 both at the end of the file and on an error; ferror tells them apart, so a
  // partly read file is not taken as whole.
  bool ok = ferror(f) == 0;
  fclose(f);
  return ok;
}

// Writes text to path through a temporary file created exclusively with
// mode, then renamed over the old file: a reader never sees half a key, and
// the key never exists with wider modes.
bool WriteText(const std::string& path, const std::string& text, mode_t mode, std::string* error) {
  std::string tmp = path + ".tmp";
  // Clears a temporary file left by an interrupted run; with O_EXCL the open would otherwise fail
  // on it at every later start.
  unlink(tmp.c_str());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    *error = "cannot create " + tmp + ": " + strerror(errno);
    return false;
  }
  // The umask can take bits away from the mode given to open: under 077 a 0644 file would start as
  // 0600. fchmod sets the exact mode.
  bool ok = fchmod(fd, mode) == 0;
  size_t done = 0;
  // write may take only part of the text, so the loop goes on from done. An interrupted call is
  // repeated; any other error, or a write of 0 bytes, ends the loop as a failure.
  while (ok && done < text.size()) {
    ssize_t w = write(fd, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    ok = w > 0;
    if (ok) done += (size_t)w;
  }
  // The data is forced to disk before the rename, so that a crash does not leave the final name on
  // an incomplete file.
  ok = ok && fsync(fd) == 0;
  // close stands first in the expression so that the descriptor is released even when an earlier
  // step failed.
  ok = close(fd) == 0 && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    *error = "cannot write " + path + ": " + strerror(errno);
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

// The key is written without a passphrase, so the file mode is what protects it. The data pointer
// belongs to the BIO, so the text is copied before the BIO is freed. An empty string reports
// failure, which MakePair checks.
std::string PemOfKey(EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) return "";
  char* data = nullptr;
  long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, (size_t)n);
}

std::string PemOfCert(X509* cert) {
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) return "";
  char* data = nullptr;
  long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, (size_t)n);
}

// The certificate is passed as both issuer and subject because it signs itself. X509_add_ext
// stores a copy, so ext is freed here whether or not the adding worked.
bool AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// Each step is guarded by ok, so after the first failure the remaining ones are skipped and the
// single test before the PEM output catches it.
bool MakePair(ServerIdentity* out) {
  Pkey key(EVP_EC_gen("P-256"));
  Cert cert(X509_new());
  if (!key || !cert) return false;
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof(serial)) != 1) return false;
  serial[0] &= 0x7f;  // a positive serial number
  BIGNUM* bn = BN_bin2bn(serial, sizeof(serial), nullptr);
  bool ok = bn != nullptr && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())) != nullptr;
  BN_free(bn);
  // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
  ok = ok && X509_set_version(cert.get(), 2) == 1;
  // An hour of slack for a clock that is slightly behind.
  ok = ok && X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr;
  ok = ok && X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValiditySeconds) != nullptr;
  // name points into the certificate and must not be freed. The common name has to be added before
  // the same name is copied as issuer, or subject and issuer would differ.
  X509_NAME* name = X509_get_subject_name(cert.get());
  ok = ok && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, (const unsigned char*)"orvex local server", -1, -1,
                                        0) == 1;
  ok = ok && X509_set_issuer_name(cert.get(), name) == 1 && X509_set_pubkey(cert.get(), key.get()) == 1;
  // No key-usage list: with one, a self-signed certificate must also allow
  // certificate signing before a verifier takes it as its own anchor.
  ok = ok && AddExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE");
  ok = ok && AddExtension(cert.get(), NID_ext_key_usage, "serverAuth");
  // Clients match the host they dialled against this list, so both the address and the name are
  // needed.
  ok = ok && AddExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  // "hash" is computed from the public key of the certificate, so X509_set_pubkey must have run
  // before.
  ok = ok && AddExtension(cert.get(), NID_subject_key_identifier, "hash");
  // Signing comes last because the signature covers all the fields above; a later change would
  // invalidate it.
  ok = ok && X509_sign(cert.get(), key.get(), EVP_sha256()) > 0;
  if (!ok) return false;
  out->keyPem = PemOfKey(key.get());
  out->certPem = PemOfCert(cert.get());
  return !out->keyPem.empty() && !out->certPem.empty();
}

// The pair is usable: both parse, the key is the certificate's and the
// certificate has not expired.
bool Usable(const ServerIdentity& pair) {
  Bio certBio(BIO_new_mem_buf(pair.certPem.data(), (int)pair.certPem.size()));
  Bio keyBio(BIO_new_mem_buf(pair.keyPem.data(), (int)pair.keyPem.size()));
  if (!certBio || !keyBio) return false;
  Cert cert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
  Pkey key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
  if (!cert || !key || X509_check_private_key(cert.get(), key.get()) != 1) return false;
  // The comparison gives a positive result for a time still to come and 0 on an error, so an
  // unreadable date counts as expired.
  return X509_cmp_current_time(X509_get0_notAfter(cert.get())) > 0;
}

}  // namespace

// Reuses the stored pair if it can and otherwise replaces both files. Only the last folder of the
// path is created, so its parent must exist. *out is written only on success.
bool EnsureServerIdentity(const std::string& folder, ServerIdentity* out, std::string* error) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = "cannot make " + folder + ": " + strerror(errno);
    return false;
  }
  struct stat st;
  // lstat does not follow links, so a symbolic link in place of the folder is refused even if it
  // leads to a folder.
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error = folder + " is not a folder";
    return false;
  }
  // The mask 077 covers the group and other bits: 0755 leaves 055 and is narrowed, 0700 leaves 0.
  if ((st.st_mode & 077) != 0) chmod(folder.c_str(), 0700);
  std::string certPath = folder + "/server.crt";
  std::string keyPath = folder + "/server.key";
  ServerIdentity pair;
  // A stop between the two writes below can leave a new key beside an old certificate. Usable
  // finds that they do not match, and the pair is made anew.
  if (ReadText(certPath, &pair.certPem) && ReadText(keyPath, &pair.keyPem) && Usable(pair)) {
    if (lstat(keyPath.c_str(), &st) == 0 && (st.st_mode & 077) != 0) chmod(keyPath.c_str(), 0600);
    *out = pair;
    return true;
  }
  if (!MakePair(&pair)) {
    *error = "cannot make the certificate";
    return false;
  }
  // The key first: a certificate on disk always has its key beside it.
  if (!WriteText(keyPath, pair.keyPem, 0600, error) || !WriteText(certPath, pair.certPem, 0644, error)) return false;
  *out = pair;
  return true;
}

}  // namespace localserver
