// The stand-in device against a plain client: logins of both password
// types, the session path, sections, forwarding and passthrough, activation,
// each scripted fault, HTTPS with the test CA, and the kit that starts it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <cjson/cJSON.h>

#include "tests/kit/peers/device_peer.h"
#include "tests/kit/peers/test_pki.h"
#include "tests/peers/device/device_wire.h"

namespace {

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

JsonPtr Parse(const std::string& text) { return JsonPtr(cJSON_Parse(text.c_str()), cJSON_Delete); }

const cJSON* At(const cJSON* o, const std::vector<std::string>& path) {
  for (const std::string& p : path) o = cJSON_GetObjectItemCaseSensitive(o, p.c_str());
  return o;
}

int IntAt(const cJSON* o, const std::vector<std::string>& path) {
  const cJSON* v = At(o, path);
  return cJSON_IsNumber(v) ? v->valueint : 1;  // 1: absent (no code of the device is positive)
}

std::string TextAt(const cJSON* o, const std::vector<std::string>& path) {
  const cJSON* v = At(o, path);
  return cJSON_IsString(v) ? v->valuestring : "";
}

std::string Quote(const std::string& s) {
  JsonPtr v(cJSON_CreateString(s.c_str()), cJSON_Delete);
  char* text = cJSON_PrintUnformatted(v.get());
  std::string out = text;
  cJSON_free(text);
  return out;
}

// Base64 of the PKCS#1 v1.5 cipher text of plain under a public key (PEM).
std::string RsaEncrypt(const std::string& pem, const std::string& plain) {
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
std::string Encode(const kit::DevicePeer& peer, const std::string& password) {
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

std::string LoginBody(const std::string& user, int type, const std::string& password) {
  return "{\"method\":\"do\",\"login\":{\"username\":" + Quote(user) + ",\"encrypt_type\":\"" + std::to_string(type) +
         "\",\"password\":" + Quote(password) + "}}";
}

const char kChallenge[] = "{\"method\":\"do\",\"login\":{}}";
const char kGetClock[] = "{\"method\":\"get\",\"system\":{\"name\":[\"clock_status\"]}}";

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

// ---- logins ----

struct LoginCase {
  const char* name;
  const char* device;
  // The login body, given the peer and the nonce of a challenge just drawn.
  std::function<std::string(const kit::DevicePeer&, const std::string& nonce)> body;
  int errorCode;
  int dataCode;  // 1: no data.code
};

TEST_F(DevicePeerTest, LoginsOfBothTypes) {
  const std::vector<LoginCase> cases = {
      {"keyed password", "cam",
       [](const kit::DevicePeer& p, const std::string&) { return LoginBody("admin", 1, Encode(p, "Cam-pass-1")); }, 0,
       1},
      {"clear text is not the keyed form", "cam",
       [](const kit::DevicePeer&, const std::string&) { return LoginBody("admin", 1, "Cam-pass-1"); }, -2500,
       -40401},
      {"wrong password", "cam",
       [](const kit::DevicePeer& p, const std::string&) { return LoginBody("admin", 1, Encode(p, "Cam-pass-2")); },
       -2500, -40401},
      {"wrong user", "cam",
       [](const kit::DevicePeer& p, const std::string&) { return LoginBody("guest", 1, Encode(p, "Cam-pass-1")); },
       -2500, -40401},
      {"nonce and device key", "cam",
       [](const kit::DevicePeer& p, const std::string& nonce) {
         return LoginBody("admin", 2, RsaEncrypt(p.PublicKeyPem("cam"), Encode(p, "Cam-pass-1") + ":" + nonce));
       },
       0, 1},
      {"nonce of another challenge", "cam",
       [](const kit::DevicePeer& p, const std::string&) {
         return LoginBody("admin", 2, RsaEncrypt(p.PublicKeyPem("cam"), Encode(p, "Cam-pass-1") + ":0123abcd"));
       },
       -2500, -40401},
      {"nonce with the wrong password", "cam",
       [](const kit::DevicePeer& p, const std::string& nonce) {
         return LoginBody("admin", 2, RsaEncrypt(p.PublicKeyPem("cam"), Encode(p, "Cam-pass-2") + ":" + nonce));
       },
       -2500, -40401},
      {"no nonce login where only the keyed one is offered", "br",
       [](const kit::DevicePeer& p, const std::string& nonce) {
         return LoginBody("admin", 2, RsaEncrypt(p.PublicKeyPem("br"), Encode(p, "Bridge-pass-1") + ":" + nonce));
       },
       -2500, -40401},
      {"percent-encoded text", "nvr",
       [](const kit::DevicePeer& p, const std::string&) {
         return "{\"method\":\"do\",\"login\":{\"username\":\"%61dmin\",\"encrypt_type\":\"1\",\"password\":" +
                Quote(Encode(p, "Nvr-pass-1")) + "}}";
       },
       0, 1},
      {"device without a password yet", "new",
       [](const kit::DevicePeer& p, const std::string&) { return LoginBody("admin", 1, Encode(p, "anything")); },
       -2500, -40405},
  };
  for (const LoginCase& c : cases) {
    SCOPED_TRACE(c.name);
    JsonPtr challenge = Ask(c.device, "/", kChallenge);
    const std::string nonce = TextAt(challenge.get(), {"data", "nonce"});
    JsonPtr r = Ask(c.device, "/stok=/ds", c.body(peer_, nonce));
    EXPECT_EQ(c.errorCode, IntAt(r.get(), {"error_code"}));
    EXPECT_EQ(c.dataCode, IntAt(r.get(), {"data", "code"}));
    if (c.errorCode == 0) {
      EXPECT_EQ(32u, TextAt(r.get(), {"stok"}).size());
      EXPECT_EQ("root", TextAt(r.get(), {"user_group"}));
    } else {
      EXPECT_EQ("", TextAt(r.get(), {"stok"}));
    }
  }
}

TEST_F(DevicePeerTest, ChallengeCarriesKeyTypesAndAFreshNonce) {
  JsonPtr a = Ask("cam", "/", kChallenge);
  JsonPtr b = Ask("cam", "/", kChallenge);
  EXPECT_EQ(-40401, IntAt(a.get(), {"error_code"}));
  EXPECT_EQ(peer_.PublicKeyBase64("cam"), TextAt(a.get(), {"data", "key"}));
  EXPECT_FALSE(peer_.PublicKeyBase64("cam").empty());
  const cJSON* types = At(a.get(), {"data", "encrypt_type"});
  ASSERT_EQ(2, cJSON_GetArraySize(types));
  EXPECT_STREQ("2", cJSON_GetArrayItem(types, 1)->valuestring);
  EXPECT_FALSE(TextAt(a.get(), {"data", "nonce"}).empty());
  EXPECT_NE(TextAt(a.get(), {"data", "nonce"}), TextAt(b.get(), {"data", "nonce"}));
}

TEST_F(DevicePeerTest, RefusalsCountTheAttemptsLeft) {
  JsonPtr first = Ask("cam", "/", LoginBody("admin", 1, "x"));
  JsonPtr second = Ask("cam", "/", LoginBody("admin", 1, "x"));
  EXPECT_EQ(10, IntAt(first.get(), {"data", "max_time"}));
  EXPECT_EQ(9, IntAt(first.get(), {"data", "time"}));
  EXPECT_EQ(8, IntAt(second.get(), {"data", "time"}));
  // Each refusal carries a new challenge, good for the next login.
  const std::string nonce = TextAt(second.get(), {"data", "nonce"});
  EXPECT_NE(TextAt(first.get(), {"data", "nonce"}), nonce);
  JsonPtr ok = Ask("cam", "/", LoginBody("admin", 2, RsaEncrypt(peer_.PublicKeyPem("cam"),
                                                                Encode(peer_, "Cam-pass-1") + ":" + nonce)));
  EXPECT_EQ(0, IntAt(ok.get(), {"error_code"}));
  // A good login restores the attempts.
  EXPECT_EQ(9, IntAt(Ask("cam", "/", LoginBody("admin", 1, "x")).get(), {"data", "time"}));
}

// ---- the session path and the sections ----

TEST_F(DevicePeerTest, OnlyTheIssuedTokenOpensTheSession) {
  const std::string token = Login("cam", "Cam-pass-1");
  struct Case {
    const char* path;
    int errorCode;
  };
  const Case cases[] = {
      {"/stok=%s/ds", 0}, {"/stok=/ds", -2500}, {"/", -2500}, {"/stok=0123456789abcdef0123456789abcdef/ds", -2500},
  };
  for (const Case& c : cases) {
    std::string path = c.path;
    size_t at = path.find("%s");
    if (at != std::string::npos) path.replace(at, 2, token);
    JsonPtr r = Ask("cam", path, kGetClock);
    EXPECT_EQ(c.errorCode, IntAt(r.get(), {"error_code"})) << c.path;
    EXPECT_EQ(c.errorCode == 0, cJSON_IsObject(At(r.get(), {"system", "clock_status"}))) << c.path;
  }
  // A token of one device opens no other.
  EXPECT_EQ(-2500, IntAt(Ask("nvr", Ds(token), kGetClock).get(), {"error_code"}));
}

TEST_F(DevicePeerTest, GetSetAddDeleteOnSections) {
  const std::string ds = Ds(Login("nvr", "Nvr-pass-1"));
  struct Case {
    const char* body;
    int errorCode;
  };
  const Case steps[] = {
      {R"({"method":"set","system":{"basic_info":{"chan_amount":"8"}}})", 0},
      {R"({"method":"set","chm":{"chn_info_2":{"name":"Back%20yard"}}})", 0},
      {R"({"method":"add","chm":{"table":"chn_info","name":"chn_info_3","para":{"id":"3","name":"Gate"}}})", 0},
      {R"({"method":"add","chm":{"table":"chn_info","name":"chn_info_3","para":{"id":"3"}}})", -40210},
      {R"({"method":"delete","chm":{"name":["chn_info_1"]}})", 0},
      {R"({"method":"delete","chm":{"name":["chn_info_9"]}})", -40106},
      {R"({"method":"set","system":{"no_such_section":{"a":"1"}}})", -40106},
      {R"({"method":"get","no_such_module":{"name":["x"]}})", -40106},
      {R"({"method":"do","chm":{"chm_device_discovery":"null"}})", 0},
  };
  for (const Case& c : steps) EXPECT_EQ(c.errorCode, IntAt(Ask("nvr", ds, c.body).get(), {"error_code"})) << c.body;

  // A combined get of two modules answers each under its own name.
  JsonPtr r = Ask("nvr", ds, R"({"method":"get","system":{"name":["basic_info"]},"chm":{"table":["chn_info"]}})");
  EXPECT_EQ("8", TextAt(r.get(), {"system", "basic_info", "chan_amount"}));
  const cJSON* rows = At(r.get(), {"chm", "chn_info"});
  ASSERT_EQ(2, cJSON_GetArraySize(rows));
  EXPECT_EQ("Back yard", TextAt(cJSON_GetArrayItem(rows, 0), {"chn_info_2", "name"}));
  EXPECT_EQ("Gate", TextAt(cJSON_GetArrayItem(rows, 1), {"chn_info_3", "name"}));
  // A do with an action in the fixture answers it.
  JsonPtr added = Ask("nvr", ds, R"({"method":"do","chm":{"chm_add_dev_list":{"device_list":[]}}})");
  EXPECT_EQ("3", TextAt(cJSON_GetArrayItem(At(added.get(), {"chm", "result"}), 0), {"result_1", "chn_id"}));
  // Channels by page: from index 1, at most 5.
  JsonPtr page = Ask("nvr", ds, R"({"method":"do","chm":{"get_chn_info_by_page":{"index":"1","count":"5"}}})");
  ASSERT_EQ(1, cJSON_GetArraySize(At(page.get(), {"chm", "chn_info"})));
  EXPECT_EQ("Gate", TextAt(cJSON_GetArrayItem(At(page.get(), {"chm", "chn_info"}), 0), {"chn_info_3", "name"}));
  // The identity answers the device's basic information.
  JsonPtr info = Ask("nvr", ds, R"({"method":"get","device_info":{"name":["basic_info"]}})");
  EXPECT_EQ("NVR", TextAt(info.get(), {"device_info", "basic_info", "device_type"}));
}

TEST_F(DevicePeerTest, AnUnforeseenRequestGetsA500NamedByKindOnly) {
  const std::string ds = Ds(Login("cam", "Cam-pass-1"));
  devwire::Reply r = devwire::Post(peer_.Port("cam"), ds, R"({"method":"get","system":{"name":[["clock_status"]]}})");
  EXPECT_EQ(500, r.status);
  EXPECT_EQ(-1, IntAt(Parse(r.body).get(), {"error_code"}));
  EXPECT_EQ(0, IntAt(Ask("cam", ds, kGetClock).get(), {"error_code"}));  // it goes on
  std::FILE* f = std::fopen((peer_.Dir() + "/peer.log").c_str(), "rb");
  ASSERT_NE(nullptr, f);
  std::string log(4096, '\0');
  log.resize(std::fread(&log[0], 1, log.size(), f));
  std::fclose(f);
  EXPECT_NE(std::string::npos, log.find("device peer: TypeError at line")) << log;
  EXPECT_EQ(std::string::npos, log.find(ds.substr(6, 32)));  // never the token
}

TEST_F(DevicePeerTest, RequestsAreRecordedAsReceived) {
  const std::string body = LoginBody("admin", 1, Encode(peer_, "Cam-pass-1"));
  Ask("cam", "/", body);
  std::vector<kit::DeviceRequestSeen> seen = peer_.RequestsOf("cam");
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("POST", seen[0].method);
  EXPECT_EQ("/", seen[0].path);
  EXPECT_TRUE(body == seen[0].body);  // compared, never printed: it holds the password
  EXPECT_EQ("direct", seen[0].via);
  EXPECT_EQ(peer_.Port("cam"), seen[0].port);
  EXPECT_FALSE(seen[0].tls);
  // A body sent in chunks is the same request.
  devwire::Connection c(peer_.Port("cam"), "");
  ASSERT_TRUE(c.Send("/", body, true));
  devwire::Reply r = c.Receive(10000);
  EXPECT_EQ(0, IntAt(Parse(r.body).get(), {"error_code"}));
  seen = peer_.RequestsOf("cam");
  ASSERT_EQ(2u, seen.size());
  EXPECT_TRUE(body == seen[1].body);
}

TEST_F(DevicePeerTest, SetIsWrittenBackWhenAsked) {
  kit::DevicePeer peer;
  peer.AddDevice("cam", "camera.json");
  peer.SetWriteBack(true);
  ASSERT_TRUE(peer.Start()) << peer.Error();
  JsonPtr login = Parse(devwire::Post(peer.Port("cam"), "/", LoginBody("admin", 1, Encode(peer, "Cam-pass-1"))).body);
  devwire::Post(peer.Port("cam"), Ds(TextAt(login.get(), {"stok"})),
                R"({"method":"set","system":{"basic":{"zone_id":"Asia/Tokyo"}}})");
  peer.Stop();
  std::FILE* f = std::fopen(peer.FixturePath("camera.json").c_str(), "rb");
  ASSERT_NE(nullptr, f);
  std::string text(1 << 16, '\0');
  text.resize(std::fread(&text[0], 1, text.size(), f));
  std::fclose(f);
  JsonPtr saved = Parse(text);
  EXPECT_EQ("Asia/Tokyo", TextAt(saved.get(), {"modules", "system", "basic", "zone_id"}));
}

// ---- forwarding and passthrough ----

TEST_F(DevicePeerTest, RecorderAndBridgeForwardToTheirDevices) {
  const std::string nvr = Ds(Login("nvr", "Nvr-pass-1"));
  const std::string br = Ds(Login("br", "Bridge-pass-1"));
  const std::string inner = R"({"method":"get","video":{"name":["main"]}})";
  struct Case {
    const char* name;
    const char* device;
    std::string path;
    std::string body;
    int errorCode;
    std::vector<std::string> field;  // in the inner reply
    std::string value;
    const char* reached;
  };
  const std::vector<Case> cases = {
      {"channel 2", "nvr", nvr,
       R"({"method":"forward","destination":"ipc","channel":"2","content":)" + Quote(inner) + "}", 0,
       {"video", "main", "resolution"}, "2560*1440", "nvr/ch2"},
      {"channel 1 set", "nvr", nvr,
       R"({"method":"forward","destination":"ipc","channel":"1","content":)" +
           Quote(R"({"method":"set","image":{"common":{"brightness":"70"}}})") + "}",
       0, {"error_code"}, "", "nvr/ch1"},
      {"far bridge unit", "br", br,
       R"({"method":"forward","destination":"cpe","content":)" +
           Quote(R"({"method":"get","wireless":{"name":["wds_status_5g"]}})") + "}",
       0, {"wireless", "wds_status_5g", "signal"}, "-52", "br/cpe"},
      {"content percent-encoded", "nvr", nvr,
       R"({"method":"forward","destination":"ipc","channel":"2","content":")"
       R"(%7B%22method%22%3A%22get%22%2C%22video%22%3A%7B%22name%22%3A%5B%22main%22%5D%7D%7D"})",
       0, {"video", "main", "resolution"}, "2560*1440", "nvr/ch2"},
      {"no such channel", "nvr", nvr,
       R"({"method":"forward","destination":"ipc","channel":"7","content":)" + Quote(inner) + "}", -40107, {}, "",
       nullptr},
      {"forward needs the recorder's session", "nvr", "/stok=/ds",
       R"({"method":"forward","destination":"ipc","channel":"2","content":)" + Quote(inner) + "}", -2500, {}, "",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = peer_.Requests().size();
    JsonPtr r = Ask(c.device, c.path, c.body);
    EXPECT_EQ(c.errorCode, IntAt(r.get(), {"error_code"}));
    std::vector<kit::DeviceRequestSeen> seen = peer_.Requests();
    ASSERT_GE(seen.size(), before + 1);
    if (c.reached == nullptr) {
      EXPECT_EQ(before + 1, seen.size());
      continue;
    }
    JsonPtr content = Parse(TextAt(r.get(), {"content"}));
    ASSERT_NE(nullptr, content.get());
    EXPECT_EQ(0, IntAt(content.get(), {"error_code"}));
    if (!c.value.empty()) {
      EXPECT_EQ(c.value, TextAt(content.get(), c.field));
    }
    ASSERT_EQ(before + 2, seen.size());
    EXPECT_EQ(c.reached, seen.back().device);
    EXPECT_EQ("forward", seen.back().via);
    EXPECT_EQ(seen[before].seq, seen.back().parent);
  }
  // The set reached channel 1 and stays there.
  JsonPtr r = Ask("nvr", nvr,
                  R"({"method":"forward","destination":"ipc","channel":"1","content":)" +
                      Quote(R"({"method":"get","image":{"name":["common"]}})") + "}");
  EXPECT_EQ("70", TextAt(Parse(TextAt(r.get(), {"content"})).get(), {"image", "common", "brightness"}));
}

TEST_F(DevicePeerTest, PassthroughReachesTheDeviceOfTheId) {
  const std::string inner = R"({"method":"get","system":{"name":["clock_status"]}})";
  struct Case {
    const char* path;
    std::string body;
    int errorCode;
    const char* reached;
  };
  const Case cases[] = {
      {"/api/v1/app/vms/org-1/devices/1102", R"({"param":)" + Quote(inner) + R"(,"timeout":15000})", 0, "nvr/ch2"},
      {"/api/v1/app/vms/org-1/devices/1001", R"({"deviceId":"x","requestData":)" + Quote(inner) + "}", 0, "cam"},
      {"/api/v1/app/vms/org-1/devices/9999", R"({"param":)" + Quote(inner) + "}", -40107, nullptr},
  };
  for (const Case& c : cases) {
    JsonPtr r = Ask("cam", c.path, c.body);
    EXPECT_EQ(c.errorCode, IntAt(r.get(), {"error_code"})) << c.path;
    if (c.reached == nullptr) continue;
    JsonPtr result = Parse(TextAt(r.get(), {"result"}));
    EXPECT_TRUE(cJSON_IsObject(At(result.get(), {"system", "clock_status"}))) << c.path;
    EXPECT_EQ(c.reached, peer_.Requests().back().device);
    EXPECT_EQ("passthrough", peer_.Requests().back().via);
  }
}

// ---- activation ----

TEST_F(DevicePeerTest, UnactivatedDeviceTakesItsFirstPassword) {
  EXPECT_EQ(-40405, IntAt(Ask("new", "/factory_default", R"({"method":"do","login":{}})").get(), {"data", "code"}));
  // It has no session to give yet.
  EXPECT_EQ(-2500, IntAt(Ask("new", "/stok=/ds", kGetClock).get(), {"error_code"}));
  // A cipher text under another key is refused and changes nothing.
  const std::string bad = R"({"method":"do","set_password":{"username":"admin","password":"x","ciphertext":"AAAA"}})";
  EXPECT_EQ(-40210, IntAt(Ask("new", "/stok=/ds", bad).get(), {"error_code"}));
  const std::string cipher = RsaEncrypt(peer_.PublicKeyPem("new"), "First-pass-1");
  ASSERT_FALSE(cipher.empty());
  // Base64's marks arrive percent-encoded, as the engine sends texts.
  std::string wire;
  for (char ch : cipher) wire += ch == '+' ? "%2B" : ch == '/' ? "%2F" : ch == '=' ? "%3D" : std::string(1, ch);
  const std::string set = R"({"method":"do","set_password":{"username":"admin","password":"x","ciphertext":")" +
                          wire + R"(","reset_pwd_email":"owner%40test.example"}})";
  EXPECT_EQ(0, IntAt(Ask("new", "/stok=/ds", set).get(), {"error_code"}));
  EXPECT_EQ(0, IntAt(Ask("new", "/factory_default", R"({"method":"do","login":{}})").get(), {"data", "code"}));
  const std::string token = Login("new", "First-pass-1");
  EXPECT_EQ(0, IntAt(Ask("new", Ds(token), kGetClock).get(), {"error_code"}));
  // Once activated a password is set only in a session.
  EXPECT_EQ(-2500, IntAt(Ask("new", "/stok=/ds", set).get(), {"error_code"}));
}

TEST_F(DevicePeerTest, ChangeOfUserInfoSetsTheNextPassword) {
  const std::string pem = peer_.PublicKeyPem("cam");
  auto change = [&](const std::string& ds, int type, const std::string& old, const std::string& now,
                    const std::string& cipher) {
    return IntAt(Ask("cam", ds,
                     R"({"method":"do","user_management":{"change_user_info":{"username":"admin","old_passwd":)" +
                         Quote(old) + R"(,"passwd":)" + Quote(now) + R"(,"secname":"root","comment":"",)" +
                         (cipher.empty() ? "" : R"("ciphertext":)" + Quote(cipher) + ",") +
                         R"("encrypt_type":")" + std::to_string(type) + R"("}}})")
                     .get(),
                 {"error_code"});
  };
  // Keyed texts (type 1).
  std::string ds = Ds(Login("cam", "Cam-pass-1"));
  EXPECT_EQ(-2500, change(ds, 1, Encode(peer_, "Cam-pass-9"), Encode(peer_, "Cam-pass-2"), ""));
  EXPECT_EQ(0, change(ds, 1, Encode(peer_, "Cam-pass-1"), Encode(peer_, "Cam-pass-2"), ""));
  EXPECT_EQ(-2500, IntAt(Ask("cam", ds, kGetClock).get(), {"error_code"}));  // the session has ended
  EXPECT_EQ(-40401, IntAt(Ask("cam", "/", LoginBody("admin", 1, Encode(peer_, "Cam-pass-1"))).get(),
                          {"data", "code"}));
  // With the key and a nonce from get_encrypt_info (type 2), and the clear
  // new password's cipher text.
  ds = Ds(Login("cam", "Cam-pass-2"));
  JsonPtr info = Ask("cam", ds, R"({"method":"do","user_management":{"get_encrypt_info":"null"}})");
  EXPECT_EQ(peer_.PublicKeyBase64("cam"), TextAt(info.get(), {"user_management", "key"}));
  const std::string nonce = TextAt(info.get(), {"user_management", "nonce"});
  ASSERT_FALSE(nonce.empty());
  EXPECT_EQ(0, change(ds, 2, RsaEncrypt(pem, Encode(peer_, "Cam-pass-2") + ":" + nonce),
                      RsaEncrypt(pem, Encode(peer_, "Cam-pass-3")), RsaEncrypt(pem, "Cam-pass-3")));
  ds = Ds(Login("cam", "Cam-pass-3"));
  // The nonce was good for one change.
  EXPECT_EQ(-2500, change(ds, 2, RsaEncrypt(pem, Encode(peer_, "Cam-pass-3") + ":" + nonce),
                          RsaEncrypt(pem, Encode(peer_, "Cam-pass-4")), ""));
  EXPECT_EQ(0, IntAt(Ask("cam", ds, kGetClock).get(), {"error_code"}));
}

// Polls condition (bounded) until it holds.
bool Until(const std::function<bool()>& condition, int ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST_F(DevicePeerTest, FirmwareUploadRestartsTheDevice) {
  const std::string token = Login("cam", "Cam-pass-1");
  JsonPtr start = Ask("cam", Ds(token), R"({"method":"do","system":{"firmware_local_upgrade":{"type":"0"}}})");
  const std::string url = TextAt(start.get(), {"url"});
  ASSERT_EQ("/firmware_upload", url);
  const std::string part = "----client-upgrade-boundary--\r\nContent-Type: application/octet-stream\r\n"
                           "Content-Disposition: form-data; name=\"filename\"; filename=\"fw.bin\"\r\n\r\n"
                           "FIRMWARE\r\n----client-upgrade-boundary----\r\n";
  EXPECT_EQ(-40101, IntAt(Parse(devwire::Post(peer_.Port("cam"), "/stok=" + token + "/elsewhere", part).body).get(),
                          {"error_code"}));
  EXPECT_EQ(-2500, IntAt(Parse(devwire::Post(peer_.Port("cam"), "/stok=x" + url, part).body).get(), {"error_code"}));
  devwire::Reply done = devwire::Post(peer_.Port("cam"), "/stok=" + token + url, part);
  ASSERT_EQ(200, done.status);
  EXPECT_EQ(0, IntAt(Parse(done.body).get(), {"error_code"}));
  EXPECT_EQ(5, IntAt(Parse(done.body).get(), {"wait_time"}));
  EXPECT_EQ(std::string::npos, done.body.find("_restart_ms"));
  EXPECT_EQ(part, peer_.RequestsOf("cam").back().body);
  // It restarts and comes back without the session it had (whether a poll
  // catches it away depends on the machine's pace, so that is not asked).
  EXPECT_TRUE(Until([&] {
    devwire::Reply r = devwire::Post(peer_.Port("cam"), Ds(token), kGetClock);
    return r.status == 200 && IntAt(Parse(r.body).get(), {"error_code"}) == -2500;
  }));
  EXPECT_EQ(0, IntAt(Ask("cam", Ds(Login("cam", "Cam-pass-1")), kGetClock).get(), {"error_code"}));
}

// ---- scripted faults ----

struct FaultCase {
  const char* name;
  const char* rules;
  // Runs against the camera with a fresh session; checks what it sees.
  std::function<void(DevicePeerTest*, kit::DevicePeer&, const std::string& ds)> check;
};

TEST_F(DevicePeerTest, ScriptedFaults) {
  auto code = [](const devwire::Reply& r) { return IntAt(Parse(r.body).get(), {"error_code"}); };
  const std::vector<FaultCase> cases = {
      {"session expires on the second request", R"([{"device":"cam","kind":"session_expired","nth":2}])",
       [&](DevicePeerTest*, kit::DevicePeer& p, const std::string& ds) {
         EXPECT_EQ(0, code(devwire::Post(p.Port("cam"), ds, kGetClock)));
         EXPECT_EQ(-2500, code(devwire::Post(p.Port("cam"), ds, kGetClock)));
         EXPECT_EQ(-2500, code(devwire::Post(p.Port("cam"), ds, kGetClock)));  // the session has ended
       }},
      {"a code once", R"([{"device":"cam","kind":"code","code":-40209}])",
       [&](DevicePeerTest*, kit::DevicePeer& p, const std::string& ds) {
         EXPECT_EQ(-40209, code(devwire::Post(p.Port("cam"), ds, kGetClock)));
         EXPECT_EQ(0, code(devwire::Post(p.Port("cam"), ds, kGetClock)));
       }},
      {"only requests that match count", R"([{"device":"cam","kind":"code","code":-40209,"match":"video"}])",
       [&](DevicePeerTest*, kit::DevicePeer& p, const std::string& ds) {
         EXPECT_EQ(0, code(devwire::Post(p.Port("cam"), ds, kGetClock)));
         EXPECT_EQ(-40209, code(devwire::Post(p.Port("cam"), ds, R"({"method":"get","video":{"name":["main"]}})")));
       }},
      {"wrong password once", R"([{"device":"cam","kind":"wrong_password","match":"login"}])",
       [&](DevicePeerTest*, kit::DevicePeer& p, const std::string&) {
         const std::string body = LoginBody("admin", 1, Encode(p, "Cam-pass-1"));
         JsonPtr refused = Parse(devwire::Post(p.Port("cam"), "/", body).body);
         EXPECT_EQ(-40401, IntAt(refused.get(), {"data", "code"}));
         EXPECT_EQ(0, code(devwire::Post(p.Port("cam"), "/", body)));
       }},
      {"a slow answer", R"([{"device":"cam","kind":"delay","ms":300}])",
       [&](DevicePeerTest*, kit::DevicePeer& p, const std::string& ds) {
         devwire::Connection c(p.Port("cam"), "");
         ASSERT_TRUE(c.Send(ds, kGetClock));
         EXPECT_TRUE(c.Receive(100).heldOpen);
         devwire::Reply r = c.Receive(10000);
         EXPECT_EQ(200, r.status);
         EXPECT_EQ(0, code(r));
       }},
      {"no answer", R"([{"device":"cam","kind":"no_answer"}])",
       [&](DevicePeerTest*, kit::DevicePeer& p, const std::string& ds) {
         devwire::Connection c(p.Port("cam"), "");
         ASSERT_TRUE(c.Send(ds, kGetClock));
         EXPECT_TRUE(c.Receive(300).heldOpen);
         EXPECT_EQ(0, code(devwire::Post(p.Port("cam"), ds, kGetClock)));  // the next one is answered
       }},
      {"a scripted reply", R"([{"device":"cam","kind":"reply","reply":{"error_code":-1,"note":"x"}}])",
       [&](DevicePeerTest*, kit::DevicePeer& p, const std::string& ds) {
         EXPECT_EQ(-1, code(devwire::Post(p.Port("cam"), ds, kGetClock)));
       }},
      {"a forwarded channel's fault", R"([{"device":"nvr/ch1","kind":"code","code":-40209}])",
       [&](DevicePeerTest* t, kit::DevicePeer& p, const std::string&) {
         const std::string nvr = Ds(t->Login("nvr", "Nvr-pass-1"));
         devwire::Reply r = devwire::Post(p.Port("nvr"), nvr,
                                          R"({"method":"forward","destination":"ipc","channel":"1","content":)" +
                                              Quote(kGetClock) + "}");
         EXPECT_EQ(0, code(r));
         EXPECT_EQ(-40209, IntAt(Parse(TextAt(Parse(r.body).get(), {"content"})).get(), {"error_code"}));
       }},
      {"the port closes", R"([{"device":"cam","kind":"close_port","nth":0}])",
       [&](DevicePeerTest*, kit::DevicePeer& p, const std::string& ds) {
         devwire::Connection c(p.Port("cam"), "");
         EXPECT_FALSE(c.Open());
         EXPECT_EQ(200, devwire::Post(p.Port("nvr"), "/", kChallenge).status);  // the others still answer
         // Back on the same port, its sessions kept.
         ASSERT_TRUE(p.SetFaults(R"([{"device":"cam","kind":"open_port","nth":0}])"));
         EXPECT_EQ(0, code(devwire::Post(p.Port("cam"), ds, kGetClock)));
       }},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ds = Ds(Login("cam", "Cam-pass-1"));
    ASSERT_TRUE(peer_.SetFaults(c.rules));
    c.check(this, peer_, ds);
    ASSERT_TRUE(peer_.SetFaults("[]"));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// ---- HTTPS ----

TEST_F(DevicePeerTest, HttpsWithTheTestCa) {
  ASSERT_GT(peer_.HttpsPort("cam"), 0);
  EXPECT_EQ(0, peer_.HttpsPort("nvr"));
  const std::string ca = kit::TestPki::Shared().CaPem();
  devwire::Reply login =
      devwire::Post(peer_.HttpsPort("cam"), "/", LoginBody("admin", 1, Encode(peer_, "Cam-pass-1")), ca);
  ASSERT_EQ(200, login.status);
  const std::string token = TextAt(Parse(login.body).get(), {"stok"});
  // The session is the device's, whichever of its ports it came by.
  devwire::Reply get = devwire::Post(peer_.HttpsPort("cam"), Ds(token), kGetClock, ca);
  EXPECT_EQ(0, IntAt(Parse(get.body).get(), {"error_code"}));
  EXPECT_EQ(0, IntAt(Ask("cam", Ds(token), kGetClock).get(), {"error_code"}));
  EXPECT_TRUE(peer_.RequestsOf("cam").front().tls);
  // A client that trusts another authority gets no session.
  devwire::Connection untrusted(peer_.HttpsPort("cam"), kit::TestPki::Shared().UnknownCaPem());
  EXPECT_FALSE(untrusted.Open());
}

// ---- the kit ----

TEST(DevicePeerKit, StartFailsClearly) {
  kit::DevicePeer empty;
  EXPECT_FALSE(empty.Start());
  EXPECT_NE(std::string::npos, empty.Error().find("no device"));

  // Without python3 on the path it says so.
  const std::string path = getenv("PATH") != nullptr ? getenv("PATH") : "";
  setenv("PATH", "/nonexistent-orvex-bin", 1);
  kit::DevicePeer noPython;
  noPython.AddDevice("cam", "camera.json");
  const bool started = noPython.Start();
  setenv("PATH", path.c_str(), 1);
  EXPECT_FALSE(started);
  EXPECT_NE(std::string::npos, noPython.Error().find("python3 is not on PATH")) << noPython.Error();

  kit::DevicePeer broken;
  ASSERT_TRUE(broken.WriteFixture("broken.json", "{ not json"));
  broken.AddDevice("x", "broken.json");
  EXPECT_FALSE(broken.Start());
  EXPECT_NE(std::string::npos, broken.Error().find("ended before it was ready")) << broken.Error();
}

// Whether pid is gone: no such process, or a zombie nobody has reaped yet.
bool Gone(pid_t pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (f == nullptr) return true;
  char state = 0;
  const int got = std::fscanf(f, "%*d %*s %c", &state);
  std::fclose(f);
  return got == 1 && (state == 'Z' || state == 'X');
}

TEST(DevicePeerKit, TheDeviceEndsWithTheTestThatStartedIt) {
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A test that dies without stopping its peer (nothing is cleaned up).
    close(fds[0]);
    auto* peer = new kit::DevicePeer();
    peer->AddDevice("cam", "camera.json");
    std::string out = peer->Start() ? std::to_string(peer->Pid()) + " " + peer->Dir() : "0";
    if (write(fds[1], out.data(), out.size()) < 0) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  char buf[512] = {};
  ssize_t n = read(fds[0], buf, sizeof buf - 1);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_GT(n, 0);
  pid_t pid = 0;
  char dir[400] = {};
  ASSERT_EQ(2, sscanf(buf, "%d %399s", &pid, dir)) << buf;
  EXPECT_TRUE(Until([&] { return Gone(pid); }));
  if (!Gone(pid)) kill(pid, SIGKILL);
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(dir).parent_path(), ec);
}

TEST(DevicePeerKit, StartsAgainOnItsPortsWithItsState) {
  kit::DevicePeer peer;
  peer.AddDevice("cam", "camera.json");
  peer.SetWriteBack(true);
  ASSERT_TRUE(peer.Start()) << peer.Error();
  const int port = peer.Port("cam");
  JsonPtr login = Parse(devwire::Post(port, "/", LoginBody("admin", 1, Encode(peer, "Cam-pass-1"))).body);
  devwire::Post(port, "/stok=" + TextAt(login.get(), {"stok"}) + "/ds",
                R"({"method":"set","system":{"basic":{"zone_id":"Asia/Tokyo"}}})");
  peer.Stop();
  ASSERT_TRUE(peer.Start()) << peer.Error();
  EXPECT_EQ(port, peer.Port("cam"));
  login = Parse(devwire::Post(port, "/", LoginBody("admin", 1, Encode(peer, "Cam-pass-1"))).body);
  JsonPtr got = Parse(devwire::Post(port, "/stok=" + TextAt(login.get(), {"stok"}) + "/ds",
                                    R"({"method":"get","system":{"name":["basic"]}})")
                          .body);
  EXPECT_EQ("Asia/Tokyo", TextAt(got.get(), {"system", "basic", "zone_id"}));
  EXPECT_EQ(4u, peer.RequestsOf("cam").size());  // both runs' requests
}

TEST(DevicePeerKit, AGivenPortIsKept) {
  int port = 0;
  {
    kit::DevicePeer first;
    first.AddDevice("cam", "camera.json");
    ASSERT_TRUE(first.Start()) << first.Error();
    port = first.Port("cam");
  }
  // The same device back on its port, as after a restart.
  kit::DevicePeer again;
  again.AddDevice("cam", "camera.json", false, port);
  ASSERT_TRUE(again.Start()) << again.Error();
  EXPECT_EQ(port, again.Port("cam"));
  EXPECT_EQ(200, devwire::Post(port, "/", kChallenge).status);
}

}  // namespace
