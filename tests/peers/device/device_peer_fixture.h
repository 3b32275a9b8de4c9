// What the stand-in device's tests share: a JSON reader, the password forms
// a client sends (the keyed encoding from the device's own settings, RSA
// under its key) and a fixture that serves a camera (with HTTPS), a recorder,
// a bridge and an unactivated camera.
#pragma once
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <cjson/cJSON.h>

#include "tests/kit/peers/device_peer.h"
#include "tests/kit/peers/test_pki.h"
#include "tests/peers/device/device_wire.h"

namespace devicepeer {

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

inline JsonPtr Parse(const std::string& text) { return JsonPtr(cJSON_Parse(text.c_str()), cJSON_Delete); }

inline const cJSON* At(const cJSON* o, const std::vector<std::string>& path) {
  for (const std::string& p : path) o = cJSON_GetObjectItemCaseSensitive(o, p.c_str());
  return o;
}

inline int IntAt(const cJSON* o, const std::vector<std::string>& path) {
  const cJSON* v = At(o, path);
  return cJSON_IsNumber(v) ? v->valueint : 1;  // 1: absent (no code of the device is positive)
}

inline std::string TextAt(const cJSON* o, const std::vector<std::string>& path) {
  const cJSON* v = At(o, path);
  return cJSON_IsString(v) ? v->valuestring : "";
}

inline std::string Quote(const std::string& s) {
  JsonPtr v(cJSON_CreateString(s.c_str()), cJSON_Delete);
  char* text = cJSON_PrintUnformatted(v.get());
  std::string out = text;
  cJSON_free(text);
  return out;
}

// Base64 of the PKCS#1 v1.5 cipher text of plain under a public key (PEM).
inline std::string RsaEncrypt(const std::string& pem, const std::string& plain) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (key == nullptr) return "";
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  unsigned char out[512];
  size_t outLen = sizeof out;
  bool ok = EVP_PKEY_encrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
            EVP_PKEY_encrypt(ctx, out, &outLen, reinterpret_cast<const unsigned char*>(plain.data()),
                             plain.size()) == 1;
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(key);
  if (!ok) return "";
  std::string b64(4 * ((outLen + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&b64[0]), out, static_cast<int>(outLen));
  b64.resize(static_cast<size_t>(n));
  return b64;
}

// The keyed encoding of a password, from the encoder settings the
// stand-in device is given (its defaults.json).
inline std::string Encode(const kit::DevicePeer& peer, const std::string& password) {
  std::FILE* f = std::fopen(peer.FixturePath("defaults.json").c_str(), "rb");
  std::string text;
  char buf[4096];
  size_t n;
  while (f != nullptr && (n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  if (f != nullptr) std::fclose(f);
  JsonPtr d = Parse(text);
  const std::string key = TextAt(d.get(), {"password_encoder", "key"});
  const std::string alphabet = TextAt(d.get(), {"password_encoder", "alphabet"});
  const int filler = IntAt(d.get(), {"password_encoder", "filler"});
  if (alphabet.empty()) return "";
  std::string out;
  for (size_t i = 0; i < std::max(password.size(), key.size()); ++i) {
    int p = i < password.size() ? static_cast<unsigned char>(password[i]) : filler;
    int k = i < key.size() ? static_cast<unsigned char>(key[i]) : filler;
    out += alphabet[static_cast<size_t>((p ^ k) % static_cast<int>(alphabet.size()))];
  }
  return out;
}

inline std::string LoginBody(const std::string& user, int type, const std::string& password) {
  return "{\"method\":\"do\",\"login\":{\"username\":" + Quote(user) + ",\"encrypt_type\":\"" + std::to_string(type) +
         "\",\"password\":" + Quote(password) + "}}";
}

constexpr char kChallenge[] = "{\"method\":\"do\",\"login\":{}}";
constexpr char kGetClock[] = "{\"method\":\"get\",\"system\":{\"name\":[\"clock_status\"]}}";

class DevicePeerTest : public ::testing::Test {
 public:
  void SetUp() override {
    peer_.AddDevice("cam", "camera.json", true);
    peer_.AddDevice("nvr", "recorder.json");
    peer_.AddDevice("br", "bridge.json");
    peer_.AddDevice("new", "camera-unactivated.json");
    leaf_ = kit::TestPki::Shared().MakeLeaf("127.0.0.1", {"IP:127.0.0.1"});
    ASSERT_TRUE(peer_.Start(&leaf_)) << peer_.Error();
  }

  JsonPtr Ask(const std::string& device, const std::string& path, const std::string& body) {
    devwire::Reply r = devwire::Post(peer_.Port(device), path, body);
    EXPECT_EQ(200, r.status) << device;  // not the path: it holds the session token
    return Parse(r.body);
  }
  // Logs in with the keyed password (type 1); the session token.
  std::string Login(const std::string& device, const std::string& password) {
    JsonPtr r = Ask(device, "/", LoginBody("admin", 1, Encode(peer_, password)));
    EXPECT_EQ(0, IntAt(r.get(), {"error_code"})) << device;
    return TextAt(r.get(), {"stok"});
  }
  static std::string Ds(const std::string& token) { return "/stok=" + token + "/ds"; }

  kit::DevicePeer peer_;
  kit::TestCert leaf_;
};

// Polls condition (bounded) until it holds.
inline bool Until(const std::function<bool()>& condition, int ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace devicepeer
