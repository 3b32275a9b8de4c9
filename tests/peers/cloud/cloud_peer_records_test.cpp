// The stand-in cloud's record-set calls and its two token-only services,
// driven by libcurl over the family fixtures (sharing.json, account.json,
// messages.json laid over the default one): share lists paged by their
// marks, shares added, changed and removed as the lists then show them,
// notifications, feedback and device messages paged by time, offset and
// index, the password recovery's clock and signature, the alarm-push
// binding, and a published file whose digest its reply names.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "tests/peers/cloud/cloud_curl.h"

namespace cloudrecordspeer {

using namespace cloudtest;

// Lower-case hex of a digest of text.
std::string Hex(const std::string& text, const EVP_MD* md) {
  // EVP_MAX_MD_SIZE has room for whichever digest is passed in. The real length comes back in n:
  // 16 bytes for MD5 and 20 for SHA-1, so 32 or 40 hex characters.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(text.data(), text.size(), digest, &n, md, nullptr);
  std::string out;
  // Two hex digits and the terminating zero that snprintf writes.
  char two[3];
  for (unsigned int i = 0; i < n; ++i) {
    // The bytes are unsigned, so 0xf0 prints as "f0". The 02 keeps the leading zero of small
    // bytes, without which the text would be too short to match.
    snprintf(two, sizeof(two), "%02x", digest[i]);
    out += two;
  }
  return out;
}

// The values of key in the rows of a reply's result list, joined by ",".
std::string Column(const std::string& body, const char* list, const char* key) {
  // A body that does not parse leaves every lookup null and the result empty, the same as a reply
  // without the list.
  cJSON* root = cJSON_Parse(body.c_str());
  const cJSON* rows = cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(root, "result"), list);
  std::string out;
  const cJSON* row = nullptr;
  cJSON_ArrayForEach(row, rows) {
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(row, key);
    // The comma depends on what has been collected so far. A row without a value after a filled
    // one still leaves its comma, as in "is-1,", while an empty first row leaves no mark.
    if (!out.empty()) out += ",";
    if (cJSON_IsString(v)) out += v->valuestring;
    // Goes through valuedouble because device MACs are read here too, and those are larger than an
    // int. A double holds whole numbers exactly up to 2^53, well above 48 bits.
    if (cJSON_IsNumber(v)) out += std::to_string(static_cast<long long>(v->valuedouble));
  }
  cJSON_Delete(root);
  return out;
}

class CloudPeerRecordsTest : public ::testing::Test {
 protected:
  // The tests need different fixtures and accounts, so each calls this first in place of a SetUp.
  // It starts the cloud, signs in and keeps the token for Call.
  void Begin(const char* family, const std::string& user, const std::string& password) {
    ASSERT_TRUE(cloud_.Start(kit::CloudPeer::FixtureText(family))) << cloud_.Error();
    Answer a = Post(cloud_, cloud_.Url() + "/", LoginBody(user, password));
    ASSERT_EQ(Value(a.body, "error_code"), "0") << a.body;
    token_ = Value(a.body, "result.token");
  }
  // The path selects the service and the method name goes inside the body, so the same helper
  // serves the root, feedback and message paths.
  Answer Call(const std::string& path, const std::string& method, const std::string& params) {
    return Post(cloud_, cloud_.Url() + path + "?token=" + token_, Classic(method, params));
  }
  kit::CloudPeer cloud_;
  std::string token_;
};

// Walks a list of 53 shares by giving the marks directly, and checks that 100 is the highest limit
// accepted.
TEST_F(CloudPeerRecordsTest, OwnerSharesPageByTheLastSeqIdAndALimitAboveAHundredIsRefused) {
  Begin("sharing", "pages@cloud.test", "Pages-pass-14");
  // Both "-1" and an empty mark start at the beginning. After mark 150 three rows remain, after
  // 153 none. Rows of -1 stand for a refused call, which has no list to count.
  struct Case {
    const char* mark;
    int limit;
    int rows;
    const char* code;
  } pages[] = {{"-1", 50, 50, "0"}, {"150", 50, 3, "0"}, {"153", 50, 0, "0"}, {"", 100, 53, "0"}, {"-1", 101, -1, "-40101"}};
  for (const Case& p : pages) {
    Answer a = Call("/", "getIntimateShareListForOwner",
                    std::string("{\"seqId\":\"") + p.mark + "\",\"limit\":" + std::to_string(p.limit) + ",\"category\":\"\"}");
    EXPECT_EQ(Value(a.body, "error_code"), p.code) << p.mark;
    if (p.rows >= 0) {
      const std::string ids = Column(a.body, "shareInfoList", "shareId");
      // The rows are counted by their commas: "a,b,c" has two, so three rows. An empty text has
      // none either, so it is taken as zero first.
      EXPECT_EQ(ids.empty() ? 0 : static_cast<int>(std::count(ids.begin(), ids.end(), ',')) + 1, p.rows) << p.mark;
    }
  }
}

// Follows one new share from its creation to its removal, with a check after each change that the
// lists and reads agree. The steps share one cloud and need this order.
TEST_F(CloudPeerRecordsTest, SharesAddedChangedAndRemovedShowInTheListsThatFollow) {
  Begin("sharing", "owner@cloud.test", "Owner-pass-11");
  const std::string cam = "8300000000000000000000000000000000000001";
  // Two items, the second for an account the cloud does not know; the share
  // data as a parallel group.
  Answer add = Call("/", "shareDeviceList",
                    "{\"shareList\":[{\"deviceId\":\"" + cam +
                        "\",\"sharerUserName\":\"friend2@cloud.test\",\"shareExpiresIn\":60,\"subDevice\":\"0\","
                        "\"category\":\"ipc\"},{\"deviceId\":\"" + cam +
                        "\",\"sharerUserName\":\"nobody@cloud.test\",\"subDevice\":\"0\",\"category\":\"ipc\"}],"
                        "\"shareData\":[{\"version\":\"1.0\",\"name\":\"Porch\",\"groupId\":\"5\",\"type\":0,"
                        "\"permission\":\"live|playback\"},{}]}");
  // Each item has its own result, so the unknown account does not stop the first share. The empty
  // object in shareData holds the second item's place, since the two lists are matched by
  // position.
  EXPECT_EQ(Column(add.body, "shareList", "error_code"), "0,-20600") << add.body;
  // The refused row names no share.
  const std::string ids = Column(add.body, "shareList", "shareId");
  // The second row has no id, so Column ends with a comma; this confirms that before the comma is
  // cut off.
  ASSERT_EQ(ids.back(), ',') << add.body;
  const std::string added = ids.substr(0, ids.size() - 1);
  Answer byDevice = Call("/", "getIntimateShareListByDeviceForOwner",
                         "{\"seqId\":\"-1\",\"limit\":50,\"deviceId\":\"" + cam + "\",\"subDevice\":\"0\"}");
  // The new share comes last, after the two already stored for this device. is-1002 is not listed,
  // as it belongs to another device.
  EXPECT_EQ(Column(byDevice.body, "shareInfoList", "shareId"), "is-1001,is-1003," + added) << byDevice.body;
  // The other side sees what it received, with the device's own keys.
  Answer received = Call("/", "getIntimateShareListForSharer", "{\"seqId\":\"\",\"limit\":50}");
  // In this list the signed-in account is the receiver, so the owner named is the other user.
  EXPECT_EQ(Column(received.body, "shareInfoList", "ownerUserName"), "friend2@cloud.test");
  // The MAC arrives as one number, so the expected value is the same hex digits written in
  // decimal.
  EXPECT_EQ(Column(received.body, "shareInfoList", "deviceMac"), std::to_string(0x0A0B0C0D0E09LL));
  // Switched off and on through the cloud service; an id of another device
  // is refused on its own.
  const std::string biz = Value(Post(cloud_, cloud_.Url() + "/biz/basicService/v1/getBizToken?token=" + token_,
                                     "{\"bizServiceId\":\"ipc.appService\"}")
                                    .body,
                                "result.bizToken");
  // This service takes a bizToken in its address, which was obtained just above with the sign-in
  // token. The request mixes an id of this device with one of another.
  Answer change = Post(cloud_, cloud_.Url() + "/qvss/share/v1/changeIntimateShareEnableStatus?bizToken=" + biz,
                       "{\"deviceId\":\"" + cam +
                           "\",\"subDevice\":\"0\",\"disableShareIdList\":[\"is-1001\",\"is-1002\"],"
                           "\"enableShareIdList\":[]}");
  // The results follow the order of the ids in the request: is-1001 is switched off, is-1002 is
  // refused, and the refusal does not undo the first.
  EXPECT_EQ(Column(change.body, "disableShareIdList", "error_code"), "0,-20680") << change.body;
  EXPECT_EQ(Value(Call("/", "getIntimateShareInfo", "{\"shareId\":\"is-1001\"}").body, "result.enable"), "0");
  // Removed: the list no longer holds it, a read of it is refused.
  Call("/", "deleteIntimateShareListForOwner", "{\"shareList\":[{\"shareId\":\"" + added + "\"}]}");
  // A removed share is answered with the same code, -20680, as an id that does not belong to the
  // device.
  EXPECT_EQ(Value(Call("/", "getIntimateShareInfo", "{\"shareId\":\"" + added + "\"}").body, "error_code"), "-20680");
}

// Sends the same share twice, the second time with the id from the first reply and without a
// password, then reads it back and looks through the cloud's request log.
TEST_F(CloudPeerRecordsTest, ASocialShareSentTwiceKeepsItsIdAndItsPasswordStaysOutOfTheRecord) {
  Begin("sharing", "owner@cloud.test", "Owner-pass-11");
  const std::string top = "\"deviceId\":\"8300000000000000000000000000000000000001\",\"shareExpiresIn\":60,"
                          "\"subDevice\":\"0\",\"category\":\"ipc\"";
  Answer first = Call("/", "shareDeviceSocial",
                      "{" + top + ",\"shareData\":{\"version\":\"1.0\",\"name\":\"Live\",\"type\":1,\"password\":\"Pw-123456\"}}");
  const std::string id = Value(first.body, "result.shareId");
  // The id goes into each of the next two requests, so there is no point in continuing without
  // one.
  ASSERT_FALSE(id.empty()) << first.body;
  Answer again = Call("/", "shareDeviceSocial",
                      "{" + top + ",\"shareData\":{\"shareId\":\"" + id + "\",\"version\":\"1.0\",\"name\":\"Live\",\"type\":1}}");
  // A request that names an existing share updates it instead of making another.
  EXPECT_EQ(Value(again.body, "result.shareId"), id);
  Answer read = Call("/", "getShareInfoSocialForApp", "{\"shareId\":\"" + id + "\"}");
  // The sequence number counts the sends: one for the creation, one for the repeat.
  EXPECT_EQ(Value(read.body, "result.seqNum"), "2");
  // Both relay forms of a stored share come back as the fixture holds them.
  Answer both = Call("/", "getShareInfoSocialForApp", "{\"shareId\":\"ss-3002\"}");
  // The two spellings hold different ports, 9080 and 8080, so a reply that filled one from the
  // other would be noticed.
  EXPECT_EQ(Value(both.body, "result.shareData.requestRelay.relay_port"), "9080");
  EXPECT_EQ(Value(both.body, "result.shareData.requestRelay.relayPort"), "8080");
  // Runs over the log of the requests so far, so it has to come after the sends.
  for (const kit::CloudRequest& r : cloud_.Requests()) {
    EXPECT_EQ(r.body.find("Pw-123456"), std::string::npos) << r.body;
    // Picks out the first send: the second carries a shareId, and the first is the one that had a
    // password.
    if (r.comm == "shareDeviceSocial" && r.body.find("shareId") == std::string::npos) {
      // The log keeps a masked value under its dotted path in the body. "given" records that a
      // password was sent without recording which.
      auto kind = r.masked.find("params.shareData.password");
      EXPECT_TRUE(kind != r.masked.end() && kind->second == "given") << r.body;
    }
  }
}

// Reads messages by index in both directions, then deletes and marks some and reads what remains.
TEST_F(CloudPeerRecordsTest, NotificationsFeedbackAndDeviceMessagesPageByTheirOwnMarks) {
  Begin("messages", "messages@cloud.test", "Messages-pass-31");
  const std::string cam = "\"deviceId\":\"8500000000000000000000000000000000000001\"";
  const std::string nvr = "\"deviceId\":\"8500000000000000000000000000000000000002\"";
  // A start of -1 means from the newest. Direction 0 goes down and 1 goes up, and the start itself
  // is left out: from 10, down gives 9, 8, 7 and up gives 11, 12, fewer than the five asked for.
  struct Case {
    const char* params;
    const char* indexes;
  } cases[] = {
      {",\"start\":-1,\"direction\":0,\"count\":3}", "12,11,10"},
      {",\"start\":10,\"direction\":0,\"count\":3}", "9,8,7"},
      {",\"start\":10,\"direction\":1,\"count\":5}", "11,12"},
      {",\"start\":-1,\"direction\":0,\"count\":9,\"filter\":\"human\"}", "3"},
  };
  for (const Case& c : cases) {
    // The params close the object that is opened here, so each case must end with its brace.
    Answer a = Call("/api/v1", "getMsg", "{" + cam + c.params);
    EXPECT_EQ(Column(a.body, "msgs", "index"), c.indexes) << c.params;
    EXPECT_EQ(Value(a.body, "result.deviceType"), "1") << c.params;
  }
  // The recorder's messages carry no device type; channel 2's go.
  EXPECT_EQ(Value(Call("/api/v1", "getMsg", "{" + nvr + ",\"start\":0,\"direction\":1,\"count\":9}").body,
                  "result.deviceType"),
            "");
  // The indexes cover messages of more than one channel, but only those of channel 2 are deleted:
  // 1 and 3 go, 2 stays.
  Call("/api/v2", "delMsg", "{" + nvr + ",\"channelNum\":\"2\",\"msgIndexes\":[1,2,3]}");
  // Must come after the deletion and before the read, so that the read shows both changes.
  Call("/api/v2", "setMsgState", "{" + nvr + ",\"msgIndexes\":[2],\"state\":1}");
  Answer left = Call("/api/v1", "getMsg", "{" + nvr + ",\"start\":0,\"direction\":1,\"count\":9}");
  // Starting from 0 and going up lists the remaining messages in rising order.
  EXPECT_EQ(Column(left.body, "msgs", "index"), "2,4");
  // The state changed for message 2 only; message 4 keeps its 0.
  EXPECT_EQ(Column(left.body, "msgs", "state"), "1,0");
}

TEST_F(CloudPeerRecordsTest, AccountNotificationsAndFeedbackAndThePublishedFile) {
  Begin("account", "push@cloud.test", "Push-pass-21");
  // An index time of -1 with direction 0 starts at the newest and goes back, so the limit of 2
  // gives the latest two.
  Answer newest = Call("/", "getNotificationByPage", "{\"indexTime\":-1,\"direction\":0,\"limit\":2}");
  EXPECT_EQ(Column(newest.body, "notifications", "msgId"), "n-006,n-005");
  // The attachments are a group beside the notifications, entry for entry.
  EXPECT_EQ(Column(newest.body, "attachments", "actionType"), "call,none") << newest.body;
  Answer later = Call("/", "getNotificationByPage", "{\"indexTime\":1765000300,\"direction\":1,\"limit\":9}");
  // Direction 1 goes forward in time, so the order is reversed, and only three notifications lie
  // that way although nine were asked for.
  EXPECT_EQ(Column(later.body, "notifications", "msgId"), "n-004,n-005,n-006");
  // The upload has to come first, as the fetch below looks for exactly this message.
  Call("/feedback/", "uploadFeedback", "{\"appName\":\"app\",\"msg\":\"Hello\",\"deviceModel\":\"C300\"}");
  Answer fb = Call("/feedback/", "fetchFeedback", "{\"appName\":\"app\",\"start\":11,\"limit\":10,\"backward\":0}");
  // From position 11 on there is only the message just uploaded; the fixture's own entries come
  // before it.
  EXPECT_EQ(Column(fb.body, "fbMsgs", "msg"), "Hello") << fb.body;
  // The limit here is lower than for shares: 10 was accepted above, 11 is refused.
  EXPECT_EQ(Value(Call("/feedback/", "fetchFeedback", "{\"start\":0,\"limit\":11}").body, "error_code"), "-40101");
  Answer cfg = Call("/", "getMultiVersionConfig", "{\"appType\":\"CustoviaSystem\"}");
  const std::string url = Column(cfg.body, "configs", "url");
  // rfind with position 0 only looks at the start, so this checks that the address begins with the
  // cloud's own. It is asserted before the request so that nothing is sent elsewhere.
  ASSERT_EQ(url.rfind(cloud_.Url(), 0), 0u) << cfg.body;
  Answer file = Post(cloud_, url, "");
  // The digest is taken over the file as received, so a changed byte in the body or a wrong digest
  // in the reply would both fail.
  EXPECT_EQ(Hex(file.body, EVP_md5()), Column(cfg.body, "configs", "md5"));
}

// The single calls of the account's other tasks: the login history (more
// entries than the app keeps), the firmware list whose feature text is or
// is not JSON, a bind by QR code, and the sign-in a token refresh sends.
TEST_F(CloudPeerRecordsTest, TheAccountsSingleCallsAnswerFromItsFixture) {
  Begin("account", "push@cloud.test", "Push-pass-21");
  Answer logs = Call("/", "getTerminalLoginLogs", "{}");
  const std::string ips = Column(logs.body, "loginLogs", "ip");
  // The default fixture's entry, then the account fixture's twelve.
  EXPECT_EQ(std::count(ips.begin(), ips.end(), ','), 12) << "thirteen entries";
  EXPECT_EQ(ips.rfind("127.0.0.1,127.0.0.1,127.0.0.2,", 0), 0u) << ips;
  // The feature text is passed on as it is stored, whether or not it parses. The third device is
  // refused and returns no list, so its column is empty.
  struct Fw {
    const char* device;
    const char* code;
    const char* features;  // the entry's feature text, as the fixture keeps it
  } const fws[] = {{"8400000000000000000000000000000000000001", "0", "{\"cloudStorage\": true}"},
                   {"8400000000000000000000000000000000000002", "0", "cloudStorage=true"},
                   {"8400000000000000000000000000000000000009", "-20507", ""}};
  for (const Fw& f : fws) {
    Answer a = Call("/", "getFwList",
                    std::string("{\"deviceId\":\"") + f.device + "\",\"fwId\":\"FW-C300-2\",\"hwId\":\"C3001A2B3C4D5E6F708192A3B4C5D6E7\"}");
    EXPECT_EQ(Value(a.body, "error_code"), f.code) << f.device;
    EXPECT_EQ(Column(a.body, "fwList", "spec"), f.features) << f.device;
  }
  // The failing tries come first and the successful one last. The wrong password leaves the device
  // free, so the same QR code can still be bound afterwards.
  struct Bind {
    const char* qr;
    const char* password;
    const char* code;
  } const binds[] = {{"QRB840000000003", "Wrong-local", "-20505"},
                     {"QRC000000000001", "Bind-local-3", "-20506"},
                     {"QRB840000000003", "Bind-local-3", "0"}};
  for (const Bind& b : binds) {
    Answer a = Call("/", "bindDeviceByQRCode", std::string("{\"qrCode\":\"") + b.qr +
                                                   "\",\"localUserName\":\"admin\",\"localPassword\":\"" +
                                                   b.password + "\"}");
    EXPECT_EQ(Value(a.body, "error_code"), b.code) << b.qr;
  }
  // The bound device now appears in the account's list; searching the raw body for its id is
  // enough, as the id is unique by its full 40 digits.
  EXPECT_NE(Call("/", "getDeviceList", "{}").body.find("8400000000000000000000000000000000000003"),
            std::string::npos);
  // This sign-in has a path of its own, no token in the address and a plain body. Its reply
  // differs too: errorCode and token stand at the top level, not under result.
  Answer refresh = Post(cloud_, cloud_.Url() + "/api/v1/app/vms",
                        "{\"username\":\"push@cloud.test\",\"password\":\"Push-pass-21\",\"idmLoginType\":\"KORVATID\"}");
  EXPECT_EQ(Value(refresh.body, "errorCode"), "0");
  EXPECT_FALSE(Value(refresh.body, "token").empty());
}

// Uses two services that do not rely on the sign-in token: recovery is signed with a time, alarm
// push has a token of its own.
TEST_F(CloudPeerRecordsTest, PasswordRecoveryKeepsItsClockAndAlarmPushTakesTheBuiltInToken) {
  Begin("account", "push@cloud.test", "Push-pass-21");
  const std::string token = "5b1f0c3a9d7e4f2a8c6b0e1d3f5a7c9e2b4d6f80";
  // The time and signature travel in the address, outside the body. Replies from this service name
  // their code errCode, not error_code.
  auto recovery = [&](const std::string& timespan, const std::string& signature, const std::string& method,
                      const std::string& params) {
    return Post(cloud_, cloud_.Url() + "/app/security?timespan=" + timespan + "&signature=" + signature,
                Classic(method, params));
  };
  // The signature is the SHA-1 of the token followed by the time in seconds, while the address
  // carries milliseconds: 1766000000000 is signed as "1766000000".
  auto sign = [&](long long ms) { return Hex(token + std::to_string(ms / 1000), EVP_sha1()); };
  const std::string phone = "{\"uPhone\":\"13800000001\"}";
  // Off the service's clock: -5 with its time, the resend with it passes.
  Answer early = recovery("1766000000000", sign(1766000000000LL), "sendSMS", phone);
  // The signature does match the time it was sent with, so the refusal is for the clock alone. The
  // reply includes the service's time for the resend.
  EXPECT_EQ(Value(early.body, "errCode"), "-5");
  const std::string server = Value(early.body, "result.timespan");
  // The signatures below are made from this number written out, so they fit only if the reply
  // named the same time.
  ASSERT_EQ(server, "1767000000000");
  EXPECT_EQ(Value(recovery(server, sign(1767000000000LL), "sendSMS", phone).body, "errCode"), "0");
  // With the right time and a wrong signature the code is -20612, which tells this case apart from
  // a clock that is off.
  EXPECT_EQ(Value(recovery(server, "0000", "sendSMS", phone).body, "errCode"), "-20612");
  // The steps run in order against one cloud. The wrong code comes before the right one, which
  // shows that a failed try does not block the next; the second phone number is refused.
  struct Case {
    const char* method;
    const char* params;
    const char* code;
  } steps[] = {
      {"verify", "{\"uPhone\":\"13800000001\",\"vCode\":\"111111\"}", "-20611"},
      {"verify", "{\"uPhone\":\"13800000001\",\"vCode\":\"482913\"}", "0"},
      {"requestReset", "{\"uPhone\":\"13900000009\"}", "-20610"},
      {"resetPass", "{\"uPhone\":\"13800000001\",\"uSecurityCode\":\"K7Q2M9X4P\"}", "0"},
  };
  // All steps reuse one time and signature, as the signature covers neither the method nor the
  // phone number.
  for (const Case& s : steps)
    EXPECT_EQ(Value(recovery(server, sign(1767000000000LL), s.method, s.params).body, "errCode"), s.code)
        << s.method << s.params;
  // The reset is sent again to read the password from its reply, so the same security code is
  // accepted a second time.
  EXPECT_EQ(Value(recovery(server, sign(1767000000000LL), "resetPass",
                           "{\"uPhone\":\"13800000001\",\"uSecurityCode\":\"K7Q2M9X4P\"}")
                      .body,
                  "result.uPassword"),
            "Np4x7Qz2");
  // Ends at "token=", so that each call below adds the token it wants to try.
  const std::string alarm = cloud_.Url() + "/msg-alarm/app?token=";
  const std::string dev = "\"deviceId\":\"8400000000000000000000000000000000000001\"";
  // An unknown token is refused before the binding calls are tried with the accepted one.
  EXPECT_EQ(Value(Post(cloud_, alarm + "nope", Classic("getPublicAccountInfo", "{}")).body, "error_code"), "-20651");
  const std::string builtIn = alarm + "c0ffee00d15ea5e0000000000000000000000001";
  // Read before the binding, so that the same query afterwards shows what the binding changed.
  EXPECT_EQ(Value(Post(cloud_, builtIn, Classic("getBindStatus", "{" + dev + "}")).body, "result.isAuth"), "0");
  EXPECT_EQ(Value(Post(cloud_, builtIn, Classic("bindWechat", "{" + dev + ",\"unionId\":\"union-follower-1\"}")).body,
                  "result.isFollower"),
            "true");
  Answer status = Post(cloud_, builtIn, Classic("getBindStatus", "{" + dev + "}"));
  // The status now returns the id given to the bind call, and push is on without a separate
  // request for it.
  EXPECT_EQ(Value(status.body, "result.unionId"), "union-follower-1");
  EXPECT_EQ(Value(status.body, "result.isPushOn"), "true");
}

}  // namespace cloudrecordspeer
