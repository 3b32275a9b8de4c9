// The stand-in device against a plain client: logins of both password
// types, the session path, the sections, activation, password changes and a
// firmware upload.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/peers/device/device_peer_fixture.h"

namespace devicepeer {

// ---- logins ----

struct LoginCase {
  // Shown by SCOPED_TRACE, so a failed check names its case.
  const char* name;
  const char* device;
  // The login body, given the peer and the nonce of a challenge just drawn.
  std::function<std::string(const kit::DevicePeer&, const std::string& nonce)> body;
  // The reply's top-level error_code. A refused login gives -2500 here whatever the cause, and
  // data.code tells the causes apart: -40401 for a login that doesn't match and -40405 for a
  // device that has no password yet.
  int errorCode;
  int dataCode;  // 1: no data.code
};

TEST_F(DevicePeerTest, LoginsOfBothTypes) {
  // The order matters on "cam", which allows ten refusals in a row. Three refused logins are
  // followed by the good nonce login, which restores the count, and then by two more, so no case
  // runs into the limit.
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
         // For type 2 the clear password is never the input: it is first put in its keyed form,
         // then joined to the nonce by a colon, and the whole text is encrypted under the device's
         // public key.
         return LoginBody("admin", 2, RsaEncrypt(p.PublicKeyPem("cam"), Encode(p, "Cam-pass-1") + ":" + nonce));
       },
       0, 1},
      {"nonce of another challenge", "cam",
       [](const kit::DevicePeer& p, const std::string&) {
         // The password is right and only the nonce is not the one just drawn, so the refusal has
         // to come from the nonce.
         return LoginBody("admin", 2, RsaEncrypt(p.PublicKeyPem("cam"), Encode(p, "Cam-pass-1") + ":0123abcd"));
       },
       -2500, -40401},
      {"nonce with the wrong password", "cam",
       [](const kit::DevicePeer& p, const std::string& nonce) {
         // The reverse of the case above: the nonce is fresh and only the password is wrong.
         return LoginBody("admin", 2, RsaEncrypt(p.PublicKeyPem("cam"), Encode(p, "Cam-pass-2") + ":" + nonce));
       },
       -2500, -40401},
      {"no nonce login where only the keyed one is offered", "br",
       [](const kit::DevicePeer& p, const std::string& nonce) {
         // The password is the bridge's own and the text has the same form as the accepted one for
         // "cam", so what is refused is the login type.
         return LoginBody("admin", 2, RsaEncrypt(p.PublicKeyPem("br"), Encode(p, "Bridge-pass-1") + ":" + nonce));
       },
       -2500, -40401},
      {"percent-encoded text", "nvr",
       [](const kit::DevicePeer& p, const std::string&) {
         // %61 is the letter a, so the name is "admin" once decoded. The body is built by hand
         // because the escape has to reach the device as it stands.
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
    // A challenge is drawn for every case, also for those that ignore the nonce, so each login
    // meets the device in the same state.
    JsonPtr challenge = Ask(c.device, "/", kChallenge);
    const std::string nonce = TextAt(challenge.get(), {"data", "nonce"});
    // The login goes to the session path with an empty token, where Login() posts to "/". The
    // device takes a login at either.
    JsonPtr r = Ask(c.device, "/stok=/ds", c.body(peer_, nonce));
    EXPECT_EQ(c.errorCode, IntAt(r.get(), {"error_code"}));
    // IntAt gives 1 for a missing number, which is how the good logins show that they carry no
    // data.code.
    EXPECT_EQ(c.dataCode, IntAt(r.get(), {"data", "code"}));
    if (c.errorCode == 0) {
      // Other tests rely on this length when they cut the token out of a path.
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
  // A challenge is answered with an error code although nothing went wrong: the key, the types and
  // the nonce come in the data of that reply.
  EXPECT_EQ(-40401, IntAt(a.get(), {"error_code"}));
  EXPECT_EQ(peer_.PublicKeyBase64("cam"), TextAt(a.get(), {"data", "key"}));
  // Without this check two empty keys would satisfy the comparison above.
  EXPECT_FALSE(peer_.PublicKeyBase64("cam").empty());
  const cJSON* types = At(a.get(), {"data", "encrypt_type"});
  // The assertion guards the next line, which follows the pointer to the second element without a
  // check.
  ASSERT_EQ(2, cJSON_GetArraySize(types));
  EXPECT_STREQ("2", cJSON_GetArrayItem(types, 1)->valuestring);
  EXPECT_FALSE(TextAt(a.get(), {"data", "nonce"}).empty());
  EXPECT_NE(TextAt(a.get(), {"data", "nonce"}), TextAt(b.get(), {"data", "nonce"}));
}

TEST_F(DevicePeerTest, RefusalsCountTheAttemptsLeft) {
  JsonPtr first = Ask("cam", "/", LoginBody("admin", 1, "x"));
  JsonPtr second = Ask("cam", "/", LoginBody("admin", 1, "x"));
  EXPECT_EQ(10, IntAt(first.get(), {"data", "max_time"}));
  // The count is what remains after this refusal: of 10 attempts the first leaves 9 and the second
  // 8.
  EXPECT_EQ(9, IntAt(first.get(), {"data", "time"}));
  EXPECT_EQ(8, IntAt(second.get(), {"data", "time"}));
  // Each refusal carries a new challenge, good for the next login.
  const std::string nonce = TextAt(second.get(), {"data", "nonce"});
  EXPECT_NE(TextAt(first.get(), {"data", "nonce"}), nonce);
  // No challenge is sent in between. The nonce comes straight from the second refusal, which is
  // what a client does when it tries again.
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
    // %s is only a mark found by search, not a format for printf. Two characters are replaced by
    // the token, and paths without the mark are sent as they are.
    size_t at = path.find("%s");
    if (at != std::string::npos) path.replace(at, 2, token);
    JsonPtr r = Ask("cam", path, kGetClock);
    // The message prints the pattern and not the path that was sent, which would show the token.
    EXPECT_EQ(c.errorCode, IntAt(r.get(), {"error_code"})) << c.path;
    // This checks both directions: the section is there when the code is 0 and is absent from
    // every refusal.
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
  // The steps build on each other and on the recorder's fixture. Adding chn_info_3 a second time
  // fails because the step before has added it, and the reads after the loop expect the state that
  // all the steps leave behind.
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
  // Two rows remain: chn_info_1 was deleted, chn_info_2 was renamed and chn_info_3 was added.
  ASSERT_EQ(2, cJSON_GetArraySize(rows));
  // The name was sent as Back%20yard, so the device stores the decoded text.
  EXPECT_EQ("Back yard", TextAt(cJSON_GetArrayItem(rows, 0), {"chn_info_2", "name"}));
  EXPECT_EQ("Gate", TextAt(cJSON_GetArrayItem(rows, 1), {"chn_info_3", "name"}));
  // A do with an action in the fixture answers it.
  JsonPtr added = Ask("nvr", ds, R"({"method":"do","chm":{"chm_add_dev_list":{"device_list":[]}}})");
  EXPECT_EQ("3", TextAt(cJSON_GetArrayItem(At(added.get(), {"chm", "result"}), 0), {"result_1", "chn_id"}));
  // Channels by page: from index 1, at most 5.
  JsonPtr page = Ask("nvr", ds, R"({"method":"do","chm":{"get_chn_info_by_page":{"index":"1","count":"5"}}})");
  // The index counts from 0 over the rows that are left. Index 1 skips chn_info_2, and although
  // five are asked for only chn_info_3 follows.
  ASSERT_EQ(1, cJSON_GetArraySize(At(page.get(), {"chm", "chn_info"})));
  EXPECT_EQ("Gate", TextAt(cJSON_GetArrayItem(At(page.get(), {"chm", "chn_info"}), 0), {"chn_info_3", "name"}));
  // The identity answers the device's basic information.
  JsonPtr info = Ask("nvr", ds, R"({"method":"get","device_info":{"name":["basic_info"]}})");
  EXPECT_EQ("NVR", TextAt(info.get(), {"device_info", "basic_info", "device_type"}));
}

TEST_F(DevicePeerTest, AnUnforeseenRequestGetsA500NamedByKindOnly) {
  const std::string ds = Ds(Login("cam", "Cam-pass-1"));
  // The name list holds another list where a text belongs, which raises a Python error inside the
  // device. The request is posted directly because Ask expects status 200.
  devwire::Reply r = devwire::Post(peer_.Port("cam"), ds, R"({"method":"get","system":{"name":[["clock_status"]]}})");
  EXPECT_EQ(500, r.status);
  // Even this failure is answered with a JSON body, so a client can read its code as usual.
  EXPECT_EQ(-1, IntAt(Parse(r.body).get(), {"error_code"}));
  EXPECT_EQ(0, IntAt(Ask("cam", ds, kGetClock).get(), {"error_code"}));  // it goes on
  std::FILE* f = std::fopen((peer_.Dir() + "/peer.log").c_str(), "rb");
  ASSERT_NE(nullptr, f);
  std::string log(4096, '\0');
  // The buffer is cut to the bytes that were read, so the searches below and the failure message
  // don't run into the zeros behind them.
  log.resize(std::fread(&log[0], 1, log.size(), f));
  std::fclose(f);
  EXPECT_NE(std::string::npos, log.find("device peer: TypeError at line")) << log;
  // The path is "/stok=", then the token, then "/ds". The first part has 6 characters, so 32
  // characters from position 6 are exactly the token.
  EXPECT_EQ(std::string::npos, log.find(ds.substr(6, 32)));  // never the token
}

TEST_F(DevicePeerTest, RequestsAreRecordedAsReceived) {
  const std::string body = LoginBody("admin", 1, Encode(peer_, "Cam-pass-1"));
  Ask("cam", "/", body);
  std::vector<kit::DeviceRequestSeen> seen = peer_.RequestsOf("cam");
  // The peer was started for this test alone, so the one login above is its only request.
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("POST", seen[0].method);
  EXPECT_EQ("/", seen[0].path);
  EXPECT_TRUE(body == seen[0].body);  // compared, never printed: it holds the password
  EXPECT_EQ("direct", seen[0].via);
  EXPECT_EQ(peer_.Port("cam"), seen[0].port);
  // This device also serves HTTPS, but Port() leads to its plain port, and the record has to tell
  // the two apart.
  EXPECT_FALSE(seen[0].tls);
  // A body sent in chunks is the same request.
  devwire::Connection c(peer_.Port("cam"), "");
  // The last argument asks for the body in chunks. The record below has to hold the joined body,
  // without the chunk sizes.
  ASSERT_TRUE(c.Send("/", body, true));
  devwire::Reply r = c.Receive(10000);
  EXPECT_EQ(0, IntAt(Parse(r.body).get(), {"error_code"}));
  seen = peer_.RequestsOf("cam");
  ASSERT_EQ(2u, seen.size());
  EXPECT_TRUE(body == seen[1].body);
}

TEST_F(DevicePeerTest, SetIsWrittenBackWhenAsked) {
  // The test runs a peer of its own because the fixture's peer has already been started, without
  // write-back.
  kit::DevicePeer peer;
  peer.AddDevice("cam", "camera.json");
  peer.SetWriteBack(true);
  ASSERT_TRUE(peer.Start()) << peer.Error();
  JsonPtr login = Parse(devwire::Post(peer.Port("cam"), "/", LoginBody("admin", 1, Encode(peer, "Cam-pass-1"))).body);
  devwire::Post(peer.Port("cam"), Ds(TextAt(login.get(), {"stok"})),
                R"({"method":"set","system":{"basic":{"zone_id":"Asia/Tokyo"}}})");
  // The file is read only after the device has stopped, so the test doesn't meet it while it is
  // being written.
  peer.Stop();
  // The whole document, its families' module files laid under it.
  std::ifstream in(peer.FixturePath("camera.json"), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  JsonPtr saved = Parse(text);
  // In the saved document the sections lie under "modules", a level that the requests themselves
  // don't name.
  EXPECT_EQ("Asia/Tokyo", TextAt(saved.get(), {"modules", "system", "basic", "zone_id"}));
}

// ---- activation ----

TEST_F(DevicePeerTest, UnactivatedDeviceTakesItsFirstPassword) {
  // The reason in data.code is how a client learns that the device has no password. After the
  // activation below the same question gives 0.
  EXPECT_EQ(-40405, IntAt(Ask("new", "/factory_default", R"({"method":"do","login":{}})").get(), {"data", "code"}));
  // It has no session to give yet.
  EXPECT_EQ(-2500, IntAt(Ask("new", "/stok=/ds", kGetClock).get(), {"error_code"}));
  // A cipher text under another key is refused and changes nothing.
  const std::string bad = R"({"method":"do","set_password":{"username":"admin","password":"x","ciphertext":"AAAA"}})";
  // "AAAA" is valid Base64 for three zero bytes, far too short for an RSA cipher text. The device
  // reports a bad value, and the activation further down succeeds, so nothing was stored.
  EXPECT_EQ(-40210, IntAt(Ask("new", "/stok=/ds", bad).get(), {"error_code"}));
  // The first password is encrypted in clear, without the keyed encoding that logins use.
  const std::string cipher = RsaEncrypt(peer_.PublicKeyPem("new"), "First-pass-1");
  // RsaEncrypt returns empty text when the key can't be read or the encryption fails. Stopping
  // here keeps that apart from a refusal by the device.
  ASSERT_FALSE(cipher.empty());
  // Base64's marks arrive percent-encoded, as the engine sends texts.
  std::string wire;
  // Only the three Base64 marks that aren't letters or digits are replaced: "a+b=" becomes
  // "a%2Bb%3D".
  for (char ch : cipher) wire += ch == '+' ? "%2B" : ch == '/' ? "%2F" : ch == '=' ? "%3D" : std::string(1, ch);
  const std::string set = R"({"method":"do","set_password":{"username":"admin","password":"x","ciphertext":")" +
                          wire + R"(","reset_pwd_email":"owner%40test.example"}})";
  EXPECT_EQ(0, IntAt(Ask("new", "/stok=/ds", set).get(), {"error_code"}));
  EXPECT_EQ(0, IntAt(Ask("new", "/factory_default", R"({"method":"do","login":{}})").get(), {"data", "code"}));
  // This proves that the password came from the cipher text and not from the plain "password"
  // field, which held "x".
  const std::string token = Login("new", "First-pass-1");
  EXPECT_EQ(0, IntAt(Ask("new", Ds(token), kGetClock).get(), {"error_code"}));
  // Once activated a password is set only in a session.
  EXPECT_EQ(-2500, IntAt(Ask("new", "/stok=/ds", set).get(), {"error_code"}));
}

TEST_F(DevicePeerTest, ChangeOfUserInfoSetsTheNextPassword) {
  const std::string pem = peer_.PublicKeyPem("cam");
  // Sends one change of password and returns its error_code. With an empty cipher the "ciphertext"
  // field is left out altogether, since the keyed form of the request doesn't carry it.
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
  // A wrong old password is refused but doesn't end the session: the next change uses the same
  // path and succeeds.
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
  // The three texts differ in form: the old password is keyed and joined to the nonce, the new one
  // is keyed without a nonce, and the cipher text holds the new one in clear. All three are
  // encrypted under the device's key.
  EXPECT_EQ(0, change(ds, 2, RsaEncrypt(pem, Encode(peer_, "Cam-pass-2") + ":" + nonce),
                      RsaEncrypt(pem, Encode(peer_, "Cam-pass-3")), RsaEncrypt(pem, "Cam-pass-3")));
  // A new login is needed because the change has ended the session, and it shows at the same time
  // that the new password holds.
  ds = Ds(Login("cam", "Cam-pass-3"));
  // The nonce was good for one change.
  EXPECT_EQ(-2500, change(ds, 2, RsaEncrypt(pem, Encode(peer_, "Cam-pass-3") + ":" + nonce),
                          RsaEncrypt(pem, Encode(peer_, "Cam-pass-4")), ""));
  // The refused change has left both the session and the password as they were.
  EXPECT_EQ(0, IntAt(Ask("cam", ds, kGetClock).get(), {"error_code"}));
}
TEST_F(DevicePeerTest, FirmwareUploadRestartsTheDevice) {
  const std::string token = Login("cam", "Cam-pass-1");
  JsonPtr start = Ask("cam", Ds(token), R"({"method":"do","system":{"firmware_local_upgrade":{"type":"0"}}})");
  const std::string url = TextAt(start.get(), {"url"});
  // The device gives only the last part of the path. The client puts it behind its own session
  // token, so the test stops here if it is anything else.
  ASSERT_EQ("/firmware_upload", url);
  const std::string part = "----client-upgrade-boundary--\r\nContent-Type: application/octet-stream\r\n"
                           "Content-Disposition: form-data; name=\"filename\"; filename=\"fw.bin\"\r\n\r\n"
                           "FIRMWARE\r\n----client-upgrade-boundary----\r\n";
  // The token is good and the path is not, which gives a code of its own. This and the next
  // refusal have to come before the real upload, which restarts the device and ends the session.
  EXPECT_EQ(-40101, IntAt(Parse(devwire::Post(peer_.Port("cam"), "/stok=" + token + "/elsewhere", part).body).get(),
                          {"error_code"}));
  // Here the path is right and the token is wrong, so the upload is held to the same session rule
  // as the other requests.
  EXPECT_EQ(-2500, IntAt(Parse(devwire::Post(peer_.Port("cam"), "/stok=x" + url, part).body).get(), {"error_code"}));
  devwire::Reply done = devwire::Post(peer_.Port("cam"), "/stok=" + token + url, part);
  ASSERT_EQ(200, done.status);
  EXPECT_EQ(0, IntAt(Parse(done.body).get(), {"error_code"}));
  EXPECT_EQ(5, IntAt(Parse(done.body).get(), {"wait_time"}));
  EXPECT_EQ(std::string::npos, done.body.find("_restart_ms"));
  // The upload is recorded byte for byte, with its part headers and boundaries. It is the last
  // request so far, so back() finds it.
  EXPECT_EQ(part, peer_.RequestsOf("cam").back().body);
  // It restarts and comes back without the session it had (whether a poll
  // catches it away depends on the machine's pace, so that is not asked).
  EXPECT_TRUE(Until([&] {
    devwire::Reply r = devwire::Post(peer_.Port("cam"), Ds(token), kGetClock);
    // Both conditions are needed: status 200 shows that the device answers again, and -2500 that
    // it no longer knows the old token. Until then the poll goes on, up to the bound in Until.
    return r.status == 200 && IntAt(Parse(r.body).get(), {"error_code"}) == -2500;
  }));
  // The password has outlived the restart, so only the session was lost.
  EXPECT_EQ(0, IntAt(Ask("cam", Ds(Login("cam", "Cam-pass-1")), kGetClock).get(), {"error_code"}));
}

}  // namespace devicepeer
