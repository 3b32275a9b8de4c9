// orvex-test-label: tsan
// The cloud's device share requests end to end through the comm core
// against the stand-in cloud and its share fixture: one table of builders
// (arguments -> the params the stand-in recorded, or a refusal with nothing
// sent) and one table of readers, each record read back compared key by key
// with the fixture's record for the keys its form gives, and every other
// field left empty.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/peers/cloud_peer.h"

namespace cloudsharepeertest {

// SetUp signs in with this account, and the last two tests expect it back as ownerUserName
// although no request ever sends it.
const char kOwner[] = "owner@cloud.test";
const char kOwnerPassword[] = "Owner-pass-11";
// NewShare and NewSocial put this id in what they send and the builder table splices it into the
// expected JSON, so all of them follow a change here.
const char kDevice[] = "8300000000000000000000000000000000000001";

using cloudpeer::SameJson;

// One field of the share record: the fixture key it comes from (dotted
// below "shareData"; "shareData.requestRelay." for the relay request) and
// how the record shows it.
struct Field {
  // A string literal, compared by content with the key lists. An entry that starts with "relay."
  // is looked up by Expected in the requestRelay object inside shareData.
  const char* key;
  // Turns the field into text so that numbers, strings and lists compare the same way. On a zeroed
  // record it gives the field's empty form, "" for a text or list and "0" for a number.
  std::function<std::string(const QZWShareInfo_s&)> shown;
};

// The parameter is a pointer to whole fixed-size texts, so list[i] steps by QZW_SHARE_TEXT_BYTES.
// The count is trusted as it stands and each text must end in a NUL; a count of 0 gives "".
std::string Joined(const char (*list)[QZW_SHARE_TEXT_BYTES], int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i > 0 ? "|" : "") + std::string(list[i]);
  return out;
}

// ExpectRecord walks this whole table for each record, so a record field without an entry here is
// not checked at all. A field added to QZWShareInfo_s needs its entry here, and its key in the
// lists below for each form that gives it.
const std::vector<Field>& Fields() {
  // Built once, on the first call, and shared by reference after that.
  static const std::vector<Field> kFields = {
      {"shareId", [](const QZWShareInfo_s& s) { return std::string(s.shareId); }},
      {"deviceId", [](const QZWShareInfo_s& s) { return std::string(s.deviceId); }},
      {"subDevice", [](const QZWShareInfo_s& s) { return std::string(s.subDevice); }},
      {"ownerUserName", [](const QZWShareInfo_s& s) { return std::string(s.ownerUserName); }},
      {"sharerUserName", [](const QZWShareInfo_s& s) { return std::string(s.sharerUserName); }},
      {"shareCreatedTime", [](const QZWShareInfo_s& s) { return std::string(s.shareCreatedTime); }},
      {"shareExpiresIn", [](const QZWShareInfo_s& s) { return std::to_string(s.shareExpiresIn); }},
      {"shareType", [](const QZWShareInfo_s& s) { return std::to_string(s.shareType); }},
      {"category", [](const QZWShareInfo_s& s) { return std::string(s.category); }},
      {"seqNum", [](const QZWShareInfo_s& s) { return std::to_string(s.seqNum); }},
      {"seqId", [](const QZWShareInfo_s& s) { return std::string(s.seqId); }},
      {"alias", [](const QZWShareInfo_s& s) { return std::string(s.alias); }},
      {"isOnline", [](const QZWShareInfo_s& s) { return std::to_string(s.isOnline); }},
      {"deviceStatus", [](const QZWShareInfo_s& s) { return std::to_string(s.isOnline); }},
      {"deviceType", [](const QZWShareInfo_s& s) { return std::string(s.deviceType); }},
      {"deviceMac", [](const QZWShareInfo_s& s) { return std::to_string(s.deviceMac); }},
      {"enable", [](const QZWShareInfo_s& s) { return std::to_string(s.enable); }},
      {"shareData.version", [](const QZWShareInfo_s& s) { return std::string(s.version); }},
      {"shareData.name", [](const QZWShareInfo_s& s) { return std::string(s.name); }},
      {"shareData.type", [](const QZWShareInfo_s& s) { return std::to_string(s.type); }},
      {"shareData.groupId", [](const QZWShareInfo_s& s) { return std::string(s.intimate.groupId); }},
      {"shareData.permission",
       [](const QZWShareInfo_s& s) { return Joined(s.intimate.permissions, s.intimate.permissionCount); }},
      {"shareData.period", [](const QZWShareInfo_s& s) { return Joined(s.intimate.periods, s.intimate.periodCount); }},
      {"shareData.uploaderKey", [](const QZWShareInfo_s& s) { return std::string(s.social.uploaderKey); }},
      {"shareData.datetime", [](const QZWShareInfo_s& s) { return std::string(s.social.datetime); }},
      {"shareData.password", [](const QZWShareInfo_s& s) { return std::string(s.social.password); }},
      {"shareData.platform",
       [](const QZWShareInfo_s& s) { return Joined(s.social.platforms, s.social.platformCount); }},
      {"relay.tokenType", [](const QZWShareInfo_s& s) { return std::string(s.social.tokenType); }},
      {"relay.streamType", [](const QZWShareInfo_s& s) { return std::to_string(s.social.streamType); }},
      {"relay.protocol", [](const QZWShareInfo_s& s) { return std::to_string(s.social.protocol); }},
      {"relay.relayServer", [](const QZWShareInfo_s& s) { return std::string(s.social.relayServer); }},
      {"relay.relayPort", [](const QZWShareInfo_s& s) { return std::to_string(s.social.relayPort); }},
      {"relay.relaysPort", [](const QZWShareInfo_s& s) { return std::to_string(s.social.relaysPort); }},
      {"relay.relayRequestUrl", [](const QZWShareInfo_s& s) { return std::string(s.social.relayRequestUrl); }},
      {"relay.localRequestUrl", [](const QZWShareInfo_s& s) { return std::string(s.social.localRequestUrl); }},
      {"relay.version", [](const QZWShareInfo_s& s) { return std::string(s.social.relayVersion); }},
  };
  return kFields;
}

// The keys the readers give, as the share requests' reply tables list them.
const std::vector<std::string> kIntimateData = {"shareData.version", "shareData.name",       "shareData.type",
                                                "shareData.groupId", "shareData.permission", "shareData.period"};
// deviceId, subDevice and the user names are left out because they differ from one list request to
// the next; each case adds its own with Plus.
const std::vector<std::string> kIntimateListed = {"shareId",  "seqNum", "shareCreatedTime", "shareType", "seqId",
                                                  "category", "enable"};
// Used as it stands for a single social share, and with deviceStatus, alias and deviceType added
// for the paged list. sharerUserName, groupId, permission and period are not in it, so a social
// reader has to leave those empty.
const std::vector<std::string> kSocial = {"shareId",
                                          "deviceId",
                                          "ownerUserName",
                                          "shareCreatedTime",
                                          "shareExpiresIn",
                                          "subDevice",
                                          "seqNum",
                                          "category",
                                          "seqId",
                                          "shareData.version",
                                          "shareData.name",
                                          "shareData.uploaderKey",
                                          "shareData.datetime",
                                          "shareData.type",
                                          "shareData.password",
                                          "shareData.platform",
                                          "relay.tokenType",
                                          "relay.streamType",
                                          "relay.protocol",
                                          "relay.relayServer",
                                          "relay.relayPort",
                                          "relay.relaysPort",
                                          "relay.relayRequestUrl",
                                          "relay.localRequestUrl",
                                          "relay.version"};

// The first list is taken by value, so the shared constants stay as they are. A key present in
// both lists does no harm, since ExpectRecord only asks whether a key occurs.
std::vector<std::string> Plus(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The value the fixture's record holds for a field key, as the record
// would show it: texts cut to their room less one, numbers in decimal,
// joined lists at most 16 items, a snake-case relay value over its
// camel-case one; absent for a key the record lacks.
std::string Expected(const cJSON* record, const std::string& key, const std::string& absent) {
  // cJSON's lookup returns null for a null object as well as for a missing key, so the chained
  // lookups below need no checks: a record without shareData or requestRelay ends with a null item
  // and gives absent.
  const cJSON* data = cJSON_GetObjectItemCaseSensitive(record, "shareData");
  const cJSON* item = nullptr;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // substr calls then drop the prefix, 6 characters for "relay." and 10 for "shareData.".
  if (key.rfind("relay.", 0) == 0) {
    const cJSON* relay = cJSON_GetObjectItemCaseSensitive(data, "requestRelay");
    std::string name = key.substr(6);
    // Only relay keys whose two spellings differ are listed. tokenType, protocol and version have
    // no entry and are read under their one name.
    static const std::vector<std::pair<std::string, std::string>> kSnake = {
        {"streamType", "stream_type"}, {"relayServer", "relay_server"},      {"relayPort", "relay_port"},
        {"relaysPort", "relays_port"}, {"relayRequestUrl", "relay_req_url"}, {"localRequestUrl", "local_req_url"}};
    item = cJSON_GetObjectItemCaseSensitive(relay, name.c_str());
    // The camel-case lookup above is the fallback. For "relay.relayPort" the record's relay_port
    // replaces relayPort when both are there, and relayPort stays when relay_port is missing.
    for (const auto& s : kSnake) {
      const cJSON* snake = cJSON_GetObjectItemCaseSensitive(relay, s.second.c_str());
      if (s.first == name && snake != nullptr) item = snake;
    }
  } else if (key.rfind("shareData.", 0) == 0) {
    item = cJSON_GetObjectItemCaseSensitive(data, key.substr(10).c_str());
  } else {
    item = cJSON_GetObjectItemCaseSensitive(record, key.c_str());
  }
  // valuedouble is used because cJSON clamps valueint to the range of int. The cast to long long
  // makes the text a plain integer, such as "604800", the form std::to_string gives for the
  // record's field.
  if (cJSON_IsNumber(item)) return std::to_string((long long)item->valuedouble);
  // Covers a missing key and also JSON null, true, false, arrays and objects: whatever is neither
  // a number nor a string is expected to read as the empty field.
  if (!cJSON_IsString(item)) return absent;
  std::string text = item->valuestring;
  // These three keys are one text with bars in the fixture but an array in the record, so the text
  // is rebuilt item by item to apply the limit on the number of items, not the limit on the length
  // of one text.
  if (key == "shareData.permission" || key == "shareData.period" || key == "shareData.platform") {
    std::string out;
    size_t from = 0;
    // For "live|playback" the first pass takes "live" and moves from to 5, the second finds no
    // bar, takes "playback" and stops. The test is <= and not < so that a text ending in a bar
    // still gives its last, empty item: "a|" stays "a|". A 17th item is never reached.
    for (int n = 0; n < QZW_SHARE_LIST_ITEMS && from <= text.size(); ++n) {
      size_t bar = text.find('|', from);
      out += (n > 0 ? "|" : "") + text.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
      if (bar == std::string::npos) break;
      from = bar + 1;
    }
    return out;
  }
  // The name has a room of its own. One byte of the room belongs to the closing NUL, so a category
  // of 300 characters in a 256-byte field is expected as its first 255.
  const size_t room = key == "shareData.name" ? QZW_SHARE_NAME_BYTES : QZW_SHARE_TEXT_BYTES;
  return text.substr(0, room - 1);
}

// Every field of share against the fixture's record: the keys of the form
// as the fixture has them, the others empty.
void ExpectRecord(const QZWShareInfo_s& share, const std::vector<std::string>& keys, const std::string& trace) {
  // cJSON copies what it parses, so the temporary text may go once this statement ends. record
  // will point into this tree, which therefore has to live until the last field is compared.
  cJSON* root = cJSON_Parse(kit::CloudPeer::FixtureText("sharing").c_str());
  const cJSON* record = nullptr;
  // The caller does not say which set a share belongs to, so both are searched by the id that was
  // read back. The search does not stop at a match: ids have to be unique across the two sets, or
  // the last one would be used.
  for (const char* set : {"intimateShares", "socialShares"}) {
    const cJSON* r = nullptr;
    // The macro runs zero times over a null array, so a set the fixture lacks is simply passed
    // over.
    cJSON_ArrayForEach(r, cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(root, "recordSets"), set)) {
      const cJSON* id = cJSON_GetObjectItemCaseSensitive(r, "shareId");
      // The type is checked first because valuestring is null for an item that is not a string,
      // and strcmp must not get that.
      if (cJSON_IsString(id) && strcmp(id->valuestring, share.shareId) == 0) record = r;
    }
  }
  // A reader that garbled or dropped the share id shows up here. The ASSERT returns from this
  // helper only, so the caller goes on with its next record. A share created during a test is not
  // in the fixture and cannot be checked with this function.
  ASSERT_NE(record, nullptr) << trace << ": no fixture record " << share.shareId;
  for (const Field& f : Fields()) {
    bool given = false;
    for (const std::string& k : keys) given = given || k == f.key;
    // isOnline and deviceStatus land in one field: the other one is not
    // checked as empty.
    if (!given && (std::string(f.key) == "isOnline" || std::string(f.key) == "deviceStatus")) {
      bool other = false;
      // A form with isOnline but not deviceStatus may rightly show 1 in the shared field, which
      // the deviceStatus entry would otherwise expect to be 0. When the form has neither key, the
      // comparison goes ahead and the field must be 0.
      for (const std::string& k : keys) other = other || k == "isOnline" || k == "deviceStatus";
      if (other) continue;
    }
    // The braces zero the whole record. The result serves twice: as the value wanted for a key
    // outside the form, and as the stand-by when the form has the key but this fixture record does
    // not.
    const std::string empty = f.shown(QZWShareInfo_s{});
    const std::string want = given ? Expected(record, f.key, empty) : empty;
    // EXPECT rather than ASSERT, so one run reports every field that differs, each with its case,
    // share id and key.
    EXPECT_EQ(f.shown(share), want) << trace << " " << share.shareId << " " << f.key;
  }
  cJSON_Delete(root);
}

// Each test gets a freshly started cloud and a new client that is already signed in. A test calls
// a builder with the queue, hands the id it returns to Code, and only after a 0 passes that same
// id to the matching On... reader.
class CloudSharePeerTest : public CloudPeerSuite {
 protected:
  // Each test starts from the fixture: the builders change what the cloud
  // holds.
  static void SetUpTestSuite() {}
  // The order matters: the cloud must be up before its port is asked for, the schema must be
  // loaded before the client is built on it, and the sign-in goes through that client.
  void SetUp() override {
    RestartCloud("sharing");
    // A fatal failure inside RestartCloud returns only from that function, so it is checked here
    // before cloud_ is used.
    if (HasFatalFailure()) return;
    ASSERT_EQ(0, CommLoadBuiltinConfig("cloud", COMM_LANG_EN_US, &schema_));
    c_.reset(new QZWCOMMHLCLOUD(&schema_, "127.0.0.1", cloud_->Port("main")));
    SignIn(kOwner, kOwnerPassword);
  }
  // Returns void because ASSERT_EQ can be used only in such functions. When it fails during SetUp,
  // gtest does not run the test body.
  void SignIn(const char* user, const char* password) {
    ASSERT_EQ(0, reqtest::RunToResult(c_->GetComm(), &q_, c_->Login(user, password, 0, &q_.q)));
  }
  // Runs a request to its end: the cloud's code (0 success).
  int Code(int id) { return reqtest::PeerCode(c_->GetComm(), &q_, id); }

  // The client is given the addresses of schema_ and q_. Members are destroyed in reverse order of
  // declaration, so c_ has to stay last for the client to go before the things it was given.
  CommConfig schema_;
  e2e::Queue q_;
  std::unique_ptr<QZWCOMMHLCLOUD> c_;
};

// The action matters only for an invitation, where 1 is sent as "accept" and 0 as "reject". The
// withdraw and cancel requests send just the id from the same record.
QZWShareItem_s Item(const char* shareId, int seqNum = 0, int action = 0) {
  QZWShareItem_s item;
  // Leaves the texts a case does not set empty rather than indeterminate.
  memset(&item, 0, sizeof(item));
  strcpy(item.shareId, shareId);
  item.seqNum = seqNum;
  item.action = action;
  return item;
}

// A complete intimate share that the builder accepts as long as the permissions fit when joined.
// type stays 0 and is sent as 0; shareId and ownerUserName stay empty. The list is not checked
// against the array, so a caller may pass at most 16 permissions.
QZWShareInfo_s NewShare(std::vector<const char*> permissions) {
  QZWShareInfo_s s;
  // The appends below index with the list counts, so those must start from zero.
  memset(&s, 0, sizeof(s));
  strcpy(s.deviceId, kDevice);
  strcpy(s.sharerUserName, "friend2@cloud.test");
  strcpy(s.subDevice, "0");
  strcpy(s.category, "ipc");
  strcpy(s.version, "1.0");
  strcpy(s.name, "Porch for Two");
  strcpy(s.intimate.groupId, "7002");
  // The largest 32-bit signed value, which the new share case expects in the body digit for digit.
  s.shareExpiresIn = 2147483647;
  for (const char* p : permissions) strcpy(s.intimate.permissions[s.intimate.permissionCount++], p);
  strcpy(s.intimate.periods[s.intimate.periodCount++], "08:00-12:00");
  return s;
}

// The two arguments choose the form of the body. An empty relayVersion gives the relay object with
// camel-case keys; "2.0" gives the snake-case one with its version. An empty password leaves the
// password key out altogether.
QZWShareInfo_s NewSocial(const char* relayVersion, const char* password) {
  QZWShareInfo_s s;
  memset(&s, 0, sizeof(s));
  strcpy(s.deviceId, kDevice);
  strcpy(s.subDevice, "0");
  strcpy(s.category, "ipc");
  strcpy(s.version, "1.0");
  strcpy(s.name, "Porch live");
  // The id and the sequence number travel only inside the relay object, as shareId and shareSeqNum
  // in the first form and as share_id and seq_num in the second.
  strcpy(s.shareId, "ss-3001");
  s.seqNum = 2;
  s.type = 1;
  s.shareExpiresIn = 604800;
  strcpy(s.social.password, password);
  strcpy(s.social.datetime, "2026-12-01 10:00:00");
  // The first relay form repeats the uploader key beside the one in shareData and carries the
  // token type. The second form sends neither in its relay object.
  strcpy(s.social.uploaderKey, "upk-3001");
  strcpy(s.social.tokenType, "bearer");
  strcpy(s.social.platforms[s.social.platformCount++], "stream-a");
  strcpy(s.social.platforms[s.social.platformCount++], "stream-b");
  s.social.streamType = 1;
  s.social.protocol = 2;
  strcpy(s.social.relayServer, "relay-ap.cloud.test");
  s.social.relayPort = 80;
  s.social.relaysPort = 443;
  strcpy(s.social.relayRequestUrl, "/relay/req/3001");
  strcpy(s.social.localRequestUrl, "/local/req/3001");
  strcpy(s.social.relayVersion, relayVersion);
  return s;
}

// Covers both sides of the argument limits: page limits of 0 and 100 are sent while 101 is
// refused, and an empty category or seqId is sent as an empty text rather than left out or
// refused.
TEST_F(CloudSharePeerTest, EachBuilderSendsItsParamsOrNothing) {
  QZWCOMMHLCLOUD* c = c_.get();
  RecordQueue* q = &q_.q;
  // A std::string, so that the + in the expected bodies joins text; two literals cannot be added.
  const std::string d = kDevice;
  const QZWShareItem_s answer = Item("is-2001", 4, 1);
  const QZWShareItem_s refusal = Item("is-2001", 4, 0);
  const QZWShareItem_s two[] = {Item("is-p001"), Item("is-p002")};
  const QZWShareItem_s social = Item("ss-3002");
  const QZWShareInfo_s share = NewShare({"live", "playback"});
  const QZWShareInfo_s camel = NewSocial("", "Soc1al-pw");
  const QZWShareInfo_s snake = NewSocial("2.0", "");
  // Five characters are refused, while the empty password of snake and the nine characters of
  // camel are both sent: a missing password is allowed, a short one is not.
  const QZWShareInfo_s shortPassword = NewSocial("", "abc12");
  // The vector really holds all 101 records, so the count passed with it is true and only its size
  // is at fault.
  std::vector<QZWShareItem_s> tooMany(101, Item("is-p003"));
  // Each permission fits its own slot and the number of them fits the array. Only the joined text,
  // 256 + 15 = 271 characters, is too long for the request.
  std::vector<const char*> wide(16, "p000000000000000");  // 16 x 16 + 15 bars: over 255
  const QZWShareInfo_s tooWide = NewShare(wide);
  // "" params: refused, nothing sent.
  const std::vector<cloudpeer::BuilderCase> cases = {
      {"one intimate share", [&] { return c->GetIntimateShareInfo("is-1001", q); }, "getIntimateShareInfo",
       R"({"shareId":"is-1001"})"},
      {"the owner's first page", [&] { return c->GetIntimateShareListForOwner("", 20, "ipc", q); },
       "getIntimateShareListForOwner", R"({"seqId":"","limit":20,"category":"ipc"})"},
      {"a device's shares", [&] { return c->GetIntimateShareListByDeviceForOwner("11", 100, kDevice, "0", q); },
       "getIntimateShareListByDeviceForOwner",
       R"({"seqId":"11","limit":100,"deviceId":")" + d + R"(","subDevice":"0"})"},
      {"a sharer's shares",
       [&] { return c->GetIntimateShareListBySharerForOwner("", 5, "ipc", "friend1@cloud.test", q); },
       "getIntimateShareListBySharerForOwner",
       R"({"seqId":"","limit":5,"category":"ipc","sharerUserName":"friend1@cloud.test"})"},
      {"the shares received", [&] { return c->GetIntimateShareListForSharer("", 0, "ipc", q); },
       "getIntimateShareListForSharer", R"({"seqId":"","limit":0,"category":"ipc"})"},
      {"one social share", [&] { return c->GetShareInfoSocialForApp("ss-3001", q); }, "getShareInfoSocialForApp",
       R"({"shareId":"ss-3001"})"},
      {"the social shares", [&] { return c->GetShareInfoSocialListByPage("", 10, "", q); },
       "getShareInfoSocialListByPage", R"({"seqId":"","limit":10,"category":""})"},
      {"an accepted invitation", [&] { return c->HandleShareInvitation(&answer, 1, q); }, "handleShareInvitation",
       R"({"shareList":[{"shareId":"is-2001","seqNum":4,"action":"accept"}]})"},
      {"a rejected invitation", [&] { return c->HandleShareInvitation(&refusal, 1, q); }, "handleShareInvitation",
       R"({"shareList":[{"shareId":"is-2001","seqNum":4,"action":"reject"}]})"},
      {"two shares withdrawn", [&] { return c->DeleteIntimateShareListForOwner(two, 2, q); },
       "deleteIntimateShareListForOwner", R"({"shareList":[{"shareId":"is-p001"},{"shareId":"is-p002"}]})"},
      {"a social share ended", [&] { return c->CancelSocialShareInfo(&social, 1, q); }, "cancelSocialShareInfo",
       R"({"shareIdList":["ss-3002"]})"},
      {"a new share", [&] { return c->ShareDeviceList(&share, 1, q); }, "shareDeviceList",
       R"({"shareList":[{"deviceId":")" + d +
           R"(","sharerUserName":"friend2@cloud.test","shareExpiresIn":2147483647,"subDevice":"0","category":"ipc"}],)"
           R"("shareData":[{"version":"1.0","name":"Porch for Two","groupId":"7002","type":0,"period":"08:00-12:00",)"
           R"("permission":"live|playback"}]})"},
      // The stand-in records the password masked.
      {"a social share, the relay in its first form", [&] { return c->ShareDeviceSocial(&camel, q); },
       "shareDeviceSocial",
       R"({"deviceId":")" + d +
           R"(","shareExpiresIn":604800,"subDevice":"0","category":"ipc","shareData":{)"
           R"("version":"1.0","name":"Porch live","uploaderKey":"upk-3001","datetime":"2026-12-01 10:00:00","type":1,)"
           R"("password":"***","platform":"stream-a|stream-b","requestRelay":{"uploaderKey":"upk-3001",)"
           R"("tokenType":"bearer","streamType":1,"protocol":2,"relayServer":"relay-ap.cloud.test","relayPort":80,)"
           R"("relaysPort":443,"relayRequestUrl":"/relay/req/3001","localRequestUrl":"/local/req/3001",)"
           R"("shareInfo":[{"shareId":"ss-3001","shareSeqNum":2}]}}})"},
      {"a social share without a password, the relay with its version", [&] { return c->ShareDeviceSocial(&snake, q); },
       "shareDeviceSocial",
       R"({"deviceId":")" + d +
           R"(","shareExpiresIn":604800,"subDevice":"0","category":"ipc","shareData":{)"
           R"("version":"1.0","name":"Porch live","uploaderKey":"upk-3001","datetime":"2026-12-01 10:00:00","type":1,)"
           R"("platform":"stream-a|stream-b","requestRelay":{"version":"2.0","stream_type":1,"protocol":2,)"
           R"("relay_server":"relay-ap.cloud.test","relay_port":80,"relays_port":443,"relay_req_url":"/relay/req/3001",)"
           R"("local_req_url":"/local/req/3001","extra_data":{"share_info":[{"share_id":"ss-3001","seq_num":2}]}}}})"},
      {"a social password of five", [&] { return c->ShareDeviceSocial(&shortPassword, q); }, "shareDeviceSocial", ""},
      {"a limit above 100", [&] { return c->GetIntimateShareListForOwner("", 101, "ipc", q); },
       "getIntimateShareListForOwner", ""},
      {"a share id over 128", [&] { return c->GetIntimateShareInfo(std::string(129, 's').c_str(), q); },
       "getIntimateShareInfo", ""},
      {"101 items", [&] { return c->CancelIntimateShareListForSharer(tooMany.data(), 101, q); },
       "cancelIntimateShareListForSharer", ""},
      {"permissions that do not fit one text", [&] { return c->ShareDeviceList(&tooWide, 1, q); }, "shareDeviceList",
       ""},
  };
  // The last two arguments name one more request, the same as the first row of the table and so
  // known to be sent.
  cloudpeer::ExpectBuilderCases(
      *cloud_, cases, [&](int id) { return Code(id); }, [&] { return c->GetIntimateShareInfo("is-1001", q); },
      "getIntimateShareInfo");
}

// The list readers share one signature and go through the table; the readers of a single share are
// called on their own below it.
TEST_F(CloudSharePeerTest, EachReaderGivesTheKeysOfItsForm) {
  QZWCOMMHLCLOUD* c = c_.get();
  RecordQueue* q = &q_.q;
  using Reader = int (QZWCOMMHLCLOUD::*)(int, QZWShareInfo_s*, int, int*);
  // The reader is held as a pointer to member so that one loop can drive them all. A rows value of
  // -1 asks only for at least one record, and keys is the exact set of fields the reply form may
  // fill.
  struct Case {
    const char* name;
    std::function<int()> send;
    Reader read;
    int capacity;
    int rows;
    std::vector<std::string> keys;
  } cases[] = {
      {"the owner's shares", [&] { return c->GetIntimateShareListForOwner("", 20, "", q); },
       &QZWCOMMHLCLOUD::OnGetIntimateShareListForOwner, 20, 3,
       Plus(Plus(kIntimateListed, kIntimateData), {"deviceId", "subDevice", "sharerUserName"})},
      {"a device's shares", [&] { return c->GetIntimateShareListByDeviceForOwner("", 20, kDevice, "0", q); },
       &QZWCOMMHLCLOUD::OnGetIntimateShareListByDeviceForOwner, 20, -1,
       Plus(Plus(kIntimateListed, kIntimateData), {"sharerUserName"})},
      {"a sharer's shares, clamped to the caller's room",
       [&] { return c->GetIntimateShareListBySharerForOwner("", 20, "", "friend1@cloud.test", q); },
       &QZWCOMMHLCLOUD::OnGetIntimateShareListBySharerForOwner, 1, 1,
       Plus(Plus(kIntimateListed, kIntimateData), {"deviceId", "subDevice"})},
      {"the shares received", [&] { return c->GetIntimateShareListForSharer("", 20, "", q); },
       &QZWCOMMHLCLOUD::OnGetIntimateShareListForSharer, 20, 1,
       Plus(Plus(kIntimateListed, kIntimateData),
            {"deviceId", "subDevice", "ownerUserName", "alias", "isOnline", "deviceMac", "deviceType"})},
      {"the social shares", [&] { return c->GetShareInfoSocialListByPage("", 20, "", q); },
       &QZWCOMMHLCLOUD::OnGetShareInfoSocialListByPage, 20, -1, Plus(kSocial, {"deviceStatus", "alias", "deviceType"})},
  };
  for (const Case& k : cases) {
    int id = k.send();
    ASSERT_EQ(0, Code(id)) << k.name;
    // One record more than the reader is told about, to show whether it writes past its room.
    std::vector<QZWShareInfo_s> shares(k.capacity + 1);
    // Filled with a byte that is not zero, so a field the reader forgets to clear cannot pass for
    // an empty one.
    memset(shares.data(), 0x5a, sizeof(QZWShareInfo_s) * shares.size());
    // No case accepts a negative count, so a reader that returns 0 without setting it is caught.
    int count = -7;
    // The inner parentheses are needed because a call binds tighter than ->*.
    ASSERT_EQ(0, (c->*k.read)(id, shares.data(), k.capacity, &count)) << k.name;
    if (k.rows >= 0) {
      EXPECT_EQ(k.rows, count) << k.name;
    } else {
      EXPECT_GT(count, 0) << k.name;
    }
    // Has to stop the test: a larger count would send the loop below beyond the records the reader
    // was given.
    ASSERT_LE(count, k.capacity) << k.name;
    for (int i = 0; i < count; ++i) ExpectRecord(shares[i], k.keys, k.name);
    // The record past the caller's room is untouched.
    EXPECT_EQ(0x5a, (unsigned char)shares[k.capacity].shareId[0]) << k.name;
  }
  // Left unset on purpose and used again for the social shares, so each read has to write the
  // whole record. Permissions left over from is-1002 would fail the check of ss-3001.
  QZWShareInfo_s one;
  int id = c->GetIntimateShareInfo("is-1002", q);
  ASSERT_EQ(0, Code(id));
  ASSERT_EQ(0, c->OnGetIntimateShareInfo(id, &one));
  // The single form differs from the listed one: it has no seqId, and it names both the owner and
  // the sharer.
  ExpectRecord(one,
               Plus({"shareId", "deviceId", "subDevice", "ownerUserName", "sharerUserName", "shareCreatedTime",
                     "shareType", "seqNum", "category", "enable"},
                    kIntimateData),
               "one intimate share");
  // Expected applies the same limits as the reader, so a fixture without such long values would
  // still match. These two fixed numbers make sure the record really goes over both limits.
  EXPECT_EQ(16, one.intimate.permissionCount) << "17 permissions: the first 16 kept";
  EXPECT_EQ(255u, strlen(one.category)) << "a category over its room is cut";
  // Both are held to the same key list. A key that one of them lacks in the fixture is expected to
  // be empty in the record.
  for (const char* socialId : {"ss-3001", "ss-3002"}) {
    id = c->GetShareInfoSocialForApp(socialId, q);
    ASSERT_EQ(0, Code(id));
    ASSERT_EQ(0, c->OnGetShareInfoSocialForApp(id, &one));
    ExpectRecord(one, kSocial, socialId);
  }
  EXPECT_EQ(-1, c->OnGetIntimateShareInfo(id, nullptr));
  int count = 0;
  // A null list is refused even though the room and the count pointer are usable.
  EXPECT_EQ(-1, c->OnGetIntimateShareListForOwner(id, nullptr, 1, &count));
}

// The request as a whole succeeds even when one share in it is refused, so a caller has to look at
// each entry's errorCode and not only at the result of the request.
TEST_F(CloudSharePeerTest, ANewShareGivesEachShareItsResult) {
  QZWCOMMHLCLOUD* c = c_.get();
  RecordQueue* q = &q_.q;
  QZWShareInfo_s shares[2] = {NewShare({"live"}), NewShare({"live", "playback"})};
  // The second names an account the cloud does not know.
  strcpy(shares[1].sharerUserName, "nobody@cloud.test");
  int id = c->ShareDeviceList(shares, 2, q);
  ASSERT_EQ(0, Code(id));
  // Room for three while two were sent, so the count of 2 below must come from the reply and not
  // from the capacity.
  QZWShareItem_s items[3];
  memset(items, 0, sizeof(items));
  int count = 0;
  ASSERT_EQ(0, c->OnShareDeviceList(id, items, 3, &count));
  ASSERT_EQ(2, count);
  EXPECT_EQ(0, items[0].errorCode);
  // NewShare leaves the id empty, so whatever stands here was given by the cloud. It is the key
  // for the read that follows.
  EXPECT_NE(std::string(items[0].shareId), "");
  EXPECT_EQ(std::string(items[0].subDevice), "0");
  EXPECT_NE(0, items[1].errorCode) << "an unknown account is refused in its own entry";
  // The new share is listed for its owner with what was sent.
  id = c->GetIntimateShareInfo(items[0].shareId, q);
  ASSERT_EQ(0, Code(id));
  QZWShareInfo_s back;
  ASSERT_EQ(0, c->OnGetIntimateShareInfo(id, &back));
  EXPECT_EQ(std::string(back.sharerUserName), "friend2@cloud.test");
  // The first share was sent with one permission and the second with two, so a count of 2 here
  // would mean the entries were mixed up.
  EXPECT_EQ(1, back.intimate.permissionCount);
  EXPECT_EQ(std::string(back.intimate.permissions[0]), "live");
  // The request names no owner; the cloud has to take it from the signed-in account.
  EXPECT_EQ(std::string(back.ownerUserName), kOwner);
}

// Creates the share and then fetches it by the id the reply gave, so the values compared have
// passed through the builder, the cloud and the reader.
TEST_F(CloudSharePeerTest, ANewSocialShareIsReadBackByItsId) {
  QZWCOMMHLCLOUD* c = c_.get();
  RecordQueue* q = &q_.q;
  QZWShareInfo_s share = NewSocial("", "");
  // NewSocial fills in the id of a fixture share. Clearing it keeps the new share from referring
  // to that one.
  share.shareId[0] = '\0';
  int id = c->ShareDeviceSocial(&share, q);
  ASSERT_EQ(0, Code(id));
  // Starts empty, so a reader that returns 0 but writes nothing fails the check two lines down
  // instead of sending a stray id to the cloud.
  char shareId[QZW_SHARE_TEXT_BYTES] = {};
  ASSERT_EQ(0, c->OnShareDeviceSocial(id, shareId, sizeof(shareId)));
  ASSERT_NE(std::string(shareId), "");
  id = c->GetShareInfoSocialForApp(shareId, q);
  ASSERT_EQ(0, Code(id));
  QZWShareInfo_s back;
  ASSERT_EQ(0, c->OnGetShareInfoSocialForApp(id, &back));
  EXPECT_EQ(std::string(back.social.password), "") << "no password sent, none read";
  // The two platforms go out as one text with a bar and come back as separate items; Joined puts
  // them together again for the comparison.
  EXPECT_EQ(Joined(back.social.platforms, back.social.platformCount), "stream-a|stream-b");
  EXPECT_EQ(std::string(back.social.relayServer), "relay-ap.cloud.test");
  // The two relay ports were sent with different values, 80 and 443, so reading one in place of
  // the other would show.
  EXPECT_EQ(443, back.social.relaysPort);
  EXPECT_EQ(std::string(back.ownerUserName), kOwner);
}

}  // namespace cloudsharepeertest
