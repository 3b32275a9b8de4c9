// A scripted device wire for the login and password task tests: records
// every request a task asks for and answers the reply reads as the test
// sets them; the test puts the comm results on the context's queue. Also an
// RSA key pair in PEM form (tests/kit/rsa_key_pair.h) and the device record the tasks run on.
#pragma once
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/tasks/device/ipc_device_login_wire.h"
#include "tests/kit/rsa_key_pair.h"

namespace loginkit {

// Holds copies of the strings, so a test can check a request after the task has freed or wiped its
// own buffers.
struct Call {
  std::string what;  // "challenge", "login", "login-no-password", "set-password", "status"
  std::string user, password, email, cipher;
  int32_t encryptType = 0;
  DeviceRoute route{};
  int32_t id = 0;
};

// Nothing is sent: each request method records a Call through Add and returns its id, and the Read
// methods answer from the public fields, which a test may change between steps.
class ScriptWire : public IPCDeviceLoginWire {
 public:
  int32_t Login(QZWCOMMHL*, const char* user, const char* password, int32_t type, RecordQueue*,
                DeviceRoute route) override {
    return Add("login", user, password, type, route);
  }
  // Recorded under the same kind as Login, with the sealed text in the password field; encryptType
  // holds whatever type the task passed.
  int32_t LoginSealed(QZWCOMMHL*, const char* user, const char* sealed, int32_t type, RecordQueue*,
                      DeviceRoute route) override {
    return Add("login", user, sealed, type, route);
  }
  int32_t LoginNoPassword(QZWCOMMHL*, const char* user, int32_t type, RecordQueue*, DeviceRoute route) override {
    return Add("login-no-password", user, "", type, route);
  }
  int32_t LoginRequestNonce(QZWCOMMHL*, RecordQueue*, DeviceRoute route) override {
    return Add("challenge", "", "", 0, route);
  }
  // The id picks the reply. With a challenge recorded as 9001 and a login as 9002, reading 9001
  // gives challenge and reading 9002 gives afterLogin. IdOf finds the first challenge, so the id
  // of a second one reads afterLogin.
  int32_t ReadChallenge(QZWCOMMHL*, int32_t commId, IPCLoginChallenge* out) override {
    *out = IdOf("challenge") == commId ? challenge : afterLogin;
    return 0;
  }
  int32_t SetPassword(QZWCOMMHL*, const char* user, const char* password, const char* email, const char* cipher,
                      RecordQueue*, DeviceRoute route) override {
    // A null password is stored as "(none)", which keeps it distinct from an empty one; null email
    // and cipher become empty strings.
    int32_t id = Add("set-password", user, password != nullptr ? password : "(none)", 0, route);
    // Add has just pushed this call, so back() is its entry.
    calls.back().email = email != nullptr ? email : "";
    calls.back().cipher = cipher != nullptr ? cipher : "";
    return id;
  }
  int32_t GetPasswordStatus(QZWCOMMHL*, RecordQueue*, DeviceRoute route) override {
    return Add("status", "", "", 0, route);
  }
  // With statusPresent false the read fails and leaves the caller's status untouched.
  int32_t ReadPasswordStatus(QZWCOMMHL*, int32_t, int32_t* status) override {
    if (!statusPresent) return -1;
    *status = statusCode;
    return 0;
  }
  int32_t ReadDataCode(QZWCOMMHL*, int32_t) override { return dataCode; }

  // Returns the id of the earliest call of that kind, or -1 when none was recorded.
  int32_t IdOf(const std::string& what) const {
    for (const Call& c : calls)
      if (c.what == what) return c.id;
    return -1;
  }
  std::vector<std::string> Kinds() const {
    std::vector<std::string> v;
    for (const Call& c : calls) v.push_back(c.what);
    return v;
  }

  std::vector<Call> calls;
  IPCLoginChallenge challenge = Challenge(1, "", "");
  IPCLoginChallenge afterLogin = Group("root");
  int32_t dataCode = 0;
  bool statusPresent = true;
  int32_t statusCode = 0;
  // Goes up by one per recorded call, so ids are unique within one wire and follow the order of
  // the requests.
  int32_t nextId = 9001;

  static IPCLoginChallenge Challenge(int32_t type, const std::string& key, const std::string& nonce) {
    IPCLoginChallenge c;
    // Zeroing leaves userGroup empty; snprintf then cuts a key or nonce that is too long for its
    // field.
    memset(&c, 0, sizeof(c));
    c.encryptType = type;
    snprintf(c.key, sizeof(c.key), "%s", key.c_str());
    snprintf(c.nonce, sizeof(c.nonce), "%s", nonce.c_str());
    return c;
  }
  static IPCLoginChallenge Group(const std::string& group) {
    IPCLoginChallenge c = Challenge(1, "", "");
    snprintf(c.userGroup, sizeof(c.userGroup), "%s", group.c_str());
    return c;
  }

 private:
  int32_t Add(const char* what, const char* user, const char* password, int32_t type, DeviceRoute route) {
    Call c;
    c.what = what;
    // Building a std::string from a null pointer is undefined, so null is recorded as empty.
    c.user = user != nullptr ? user : "";
    c.password = password != nullptr ? password : "";
    c.encryptType = type;
    c.route = route;
    c.id = nextId++;
    calls.push_back(c);
    return c.id;
  }
};

// The key pair a test's device seals passwords with.
using PemKeyPair = kit::PemKeyPair;
inline PemKeyPair MakeKeyPair() { return kit::MakeRsaKeyPair(); }

}  // namespace loginkit
