// orvex-test-label: tsan
// The group share request of the cloud-service class over HTTPS against a
// loopback responder: the body each case sends (the accounts as a list,
// each device's entry and its share data beside it, periods and
// permissions joined with '|'), what the builder refuses before sending
// (texts that fill their field, joins over theirs, counts out of range),
// and the reader over full, short, over-long and missing replies, never
// past the caller's buffer.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "tests/engine/requests/cloud_services/cloud_service_request_kit.h"

namespace cloud_service_share_group_test {

using servicekit::Build;

// Adds nothing of its own; it gives these tests their suite name. The loopback responder https_,
// the service, the queue and the Send and Last helpers come from the base class.
class CloudServiceShareGroupTest : public servicekit::CloudServiceRequestTest {};

// An array type, so a pointer to it moves by one whole text, which is how the builder walks the
// accounts.
typedef char Account[QZW_SHARE_TEXT_BYTES];

// A success without a shareList. It is enough for the builder tests, and the reader test uses it
// as the reply that must give zero results.
const char kOk[] = R"({"error_code":0,"result":{}})";
// Compared with the whole request target, so the query is checked as well as the path.
const char kPath[] = "/qvss/share/v1/shareDeviceListByGroup?bizToken=biz-1";
// The expected bodies below spell this id out, so a change here has to be made there too.
const char kRecorder[] = "8300000000000000000000000000000000000002";

// Unlike strcpy with a cut, this may leave no closing NUL: a text of 255 in a 256-byte field keeps
// one zero byte, a text of 256 or more fills the field to its last byte. The result is then not a
// C string.
void Put(char* field, size_t size, const std::string& text) {
  memset(field, 0, size);
  memcpy(field, text.data(), text.size() < size ? text.size() : size);
}

// A request record of one recorder channel shared for the given periods and rights.
QZWShareInfo_s Device(const char* subDevice, const std::vector<std::string>& periods,
                      const std::vector<std::string>& permissions) {
  QZWShareInfo_s d;
  // Starts the period and permission counts at 0, which the appends below index with, and leaves
  // type at 0 as the expected bodies have it.
  memset(&d, 0, sizeof(d));
  Put(d.deviceId, sizeof(d.deviceId), kRecorder);
  Put(d.subDevice, sizeof(d.subDevice), subDevice);
  Put(d.category, sizeof(d.category), "ipc");
  Put(d.version, sizeof(d.version), "1.0.0");
  // The channel number becomes part of the name, so "3" gives "Channel3-Yard" and each device's
  // share data can be told apart in the body.
  Put(d.name, sizeof(d.name), std::string("Channel") + subDevice + "-Yard");
  // Separate from the group id passed to the builder: the second body case sends "7002" as
  // shareGroupId while its share data still says "7001".
  Put(d.intimate.groupId, sizeof(d.intimate.groupId), "7001");
  // The count is the index of the free slot and moves on after each text. Nothing checks it
  // against the size of the array, so the lists passed in must fit.
  for (const std::string& p : periods) Put(d.intimate.periods[d.intimate.periodCount++], QZW_SHARE_TEXT_BYTES, p);
  for (const std::string& p : permissions)
    Put(d.intimate.permissions[d.intimate.permissionCount++], QZW_SHARE_TEXT_BYTES, p);
  return d;
}

// The account table a builder takes: texts of QZW_SHARE_TEXT_BYTES one after another.
struct AccountTable {
  // A flat buffer, because a vector cannot hold plain arrays as elements. Pointers from data()
  // hold only while this vector keeps its size.
  std::vector<char> bytes;
  Account* data() { return reinterpret_cast<Account*>(bytes.data()); }
  const Account* data() const { return reinterpret_cast<const Account*>(bytes.data()); }
  size_t size() const { return bytes.size() / QZW_SHARE_TEXT_BYTES; }
};

// Text i starts at byte i * QZW_SHARE_TEXT_BYTES, so the second account begins 256 bytes in. The
// zero fill and Put leave the rest of each slot zero.
AccountTable Accounts(const std::vector<std::string>& names) {
  AccountTable out;
  out.bytes.assign(names.size() * QZW_SHARE_TEXT_BYTES, '\0');
  for (size_t i = 0; i < names.size(); ++i) Put(out.data()[i], QZW_SHARE_TEXT_BYTES, names[i]);
  return out;
}

// The bodies are compared as whole strings, so the order of the keys and the absence of spaces
// count too. An empty period or permission list is sent as "" and its key is kept.
TEST_F(CloudServiceShareGroupTest, TheBuilderSendsTheAccountsAndEachDeviceWithItsShareData) {
  // 255 characters and a NUL exactly fill a 256-byte field: the longest text that must go out
  // uncut.
  const std::string group255(255, 'g');
  const std::string version255(255, 'v');
  const std::string period255(255, 'p');
  const struct Case {
    const char* name;
    std::string groupId;
    std::vector<std::string> accounts;
    std::vector<QZWShareInfo_s> devices;
    std::string body;
  } cases[] = {
      {"two accounts, one channel of three periods",
       "7001",
       {"friend1@cloud.test", "friend2@cloud.test"},
       {Device("3", {"08001200-31", "14001800-31", "20002300-96"}, {"preview", "playback"})},
       R"({"shareGroupId":"7001","sharerUserNameList":["friend1@cloud.test","friend2@cloud.test"],)"
       R"("deviceList":[{"deviceId":"8300000000000000000000000000000000000002","subDevice":"3","category":"ipc"}],)"
       R"("shareData":[{"version":"1.0.0","name":"Channel3-Yard","groupId":"7001","type":0,)"
       R"("period":"08001200-31|14001800-31|20002300-96","permission":"preview|playback"}]})"},
      {"one account, two channels: entry i beside entry i",
       "7002",
       {"friend1@cloud.test"},
       {Device("1", {"00002359-127"}, {"preview"}), Device("2", {}, {})},
       R"({"shareGroupId":"7002","sharerUserNameList":["friend1@cloud.test"],"deviceList":[)"
       R"({"deviceId":"8300000000000000000000000000000000000002","subDevice":"1","category":"ipc"},)"
       R"({"deviceId":"8300000000000000000000000000000000000002","subDevice":"2","category":"ipc"}],)"
       R"("shareData":[{"version":"1.0.0","name":"Channel1-Yard","groupId":"7001","type":0,)"
       R"("period":"00002359-127","permission":"preview"},{"version":"1.0.0","name":"Channel2-Yard",)"
       R"("groupId":"7001","type":0,"period":"","permission":""}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AccountTable accounts = Accounts(c.accounts);
    // The canned reply is given along with the call that builds the request; Last then returns
    // what the responder received.
    Send(kOk, [&](QZWCommHLCloudService* s, RecordQueue* q) {
      return s->ShareDeviceListByGroup(c.groupId.c_str(), accounts.data(), (int)accounts.size(), c.devices.data(),
                                       (int)c.devices.size(), q);
    });
    EXPECT_EQ(kPath, Last().target);
    EXPECT_EQ(c.body, Last().body);
  }
  // Texts and a join at the room of their 256-byte fields go whole.
  AccountTable one = Accounts({"friend1@cloud.test"});
  // With a single period there is no bar to add, so the joined text is 255 characters as well.
  QZWShareInfo_s full = Device("0", {period255}, {"preview"});
  Put(full.version, sizeof(full.version), version255);
  Send(kOk, [&](QZWCommHLCloudService* s, RecordQueue* q) {
    return s->ShareDeviceListByGroup(group255.c_str(), one.data(), 1, &full, 1, q);
  });
  const std::string body = Last().body;
  // The closing quote is part of what is searched for, so a text that was cut or ran on would not
  // match.
  EXPECT_NE(std::string::npos, body.find("\"shareGroupId\":\"" + group255 + "\"")) << body;
  EXPECT_NE(std::string::npos, body.find("\"version\":\"" + version255 + "\"")) << body;
  EXPECT_NE(std::string::npos, body.find("\"period\":\"" + period255 + "\"")) << body;
}

// Each case breaks one argument and keeps the others good, so a refusal can be put down to that
// argument. The records are static so that lambdas with an empty capture list can use them.
TEST_F(CloudServiceShareGroupTest, TheBuilderRefusesWhatItCannotSendWhole) {
  // 300 characters, well past the 255 that the field can hold with its NUL.
  static const std::string group256(300, 'g');
  static const AccountTable kOne = Accounts({"friend1@cloud.test"});
  // One account over the limit, and the table really holds them all, so the count matches the
  // memory behind it.
  static const AccountTable kMany = Accounts(std::vector<std::string>(QZW_SHARE_GROUP_ACCOUNTS_MAX + 1, "a@b"));
  // 65 characters fit the 256-byte slot easily, so this case reaches the separate limit of 64 on
  // the length of an account.
  static const AccountTable kNameOver64 = Accounts({std::string(65, 'u')});
  static AccountTable kNoEnd = Accounts({"x"});
  // Overwrites the slot to its last byte, the NUL included. The builder has to look for the end
  // within the slot's size, as there is none to find.
  memset(kNoEnd.data()[0], 'n', QZW_SHARE_TEXT_BYTES);
  static const QZWShareInfo_s kGood = Device("0", {"08001200-31"}, {"preview"});
  // A copy of the good device, so the version without an end is the only thing wrong with it.
  static QZWShareInfo_s kVersionNoEnd = kGood;
  memset(kVersionNoEnd.version, 'v', sizeof(kVersionNoEnd.version));
  static QZWShareInfo_s kPeriodNoEnd = kGood;
  // The copy already counts one period, so the overwritten slot 0 is one the builder has to look
  // at.
  memset(kPeriodNoEnd.intimate.periods[0], 'p', QZW_SHARE_TEXT_BYTES);
  // Two periods of 200 join to 401 characters: over the 255 of the field.
  static const QZWShareInfo_s kJoinOver = Device("0", {std::string(200, 'a'), std::string(200, 'b')}, {});
  // Two texts of 128 and one bar make 257 characters, just over the 255 that fit, although each
  // text alone is fine.
  static const QZWShareInfo_s kPermissionsOver =
      Device("0", {}, std::vector<std::string>(2, std::string(128, 'r')));
  static const std::vector<QZWShareInfo_s> kTooMany(QZW_SHARE_GROUP_DEVICES_MAX + 1, kGood);
  const struct Case {
    const char* name;
    Build build;
  } cases[] = {
      {"no group id", [](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->ShareDeviceListByGroup(nullptr, kOne.data(), 1, &kGood, 1, q);
       }},
      {"a group id that fills its field", [](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->ShareDeviceListByGroup(group256.c_str(), kOne.data(), 1, &kGood, 1, q);
       }},
      {"no accounts", [](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->ShareDeviceListByGroup("7001", nullptr, 1, &kGood, 1, q);
       }},
      {"an account count of 0", [](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->ShareDeviceListByGroup("7001", kOne.data(), 0, &kGood, 1, q);
       }},
      {"more accounts than a group takes", [](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->ShareDeviceListByGroup("7001", kMany.data(), (int)kMany.size(), &kGood, 1, q);
       }},
      {"an account that fills its field", [](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->ShareDeviceListByGroup("7001", kNoEnd.data(), 1, &kGood, 1, q);
       }},
      {"an account over 64 characters", [](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->ShareDeviceListByGroup("7001", kNameOver64.data(), 1, &kGood, 1, q);
       }},
      {"no devices", [](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->ShareDeviceListByGroup("7001", kOne.data(), 1, nullptr, 1, q);
       }},
      {"a device count of 0", [](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->ShareDeviceListByGroup("7001", kOne.data(), 1, &kGood, 0, q);
       }},
      {"more devices than a request takes", [](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->ShareDeviceListByGroup("7001", kOne.data(), 1, kTooMany.data(), (int)kTooMany.size(), q);
       }},
      {"a version that fills its field", [](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->ShareDeviceListByGroup("7001", kOne.data(), 1, &kVersionNoEnd, 1, q);
       }},
      {"a period that fills its field", [](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->ShareDeviceListByGroup("7001", kOne.data(), 1, &kPeriodNoEnd, 1, q);
       }},
      {"periods that join over the field", [](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->ShareDeviceListByGroup("7001", kOne.data(), 1, &kJoinOver, 1, q);
       }},
      {"permissions that join over the field", [](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->ShareDeviceListByGroup("7001", kOne.data(), 1, &kPermissionsOver, 1, q);
       }},
  };
  // Taken before the loop, so one comparison at the end covers every case: a single request sent
  // by any of them would raise it.
  const size_t before = https_.RequestCount();
  // A builder returns a negative number instead of a request id when it refuses, so there is
  // nothing to wait for or read.
  for (const Case& c : cases) EXPECT_LT(c.build(service_.get(), &q_.q), 0) << c.name;
  EXPECT_EQ(before, https_.RequestCount());
}

// A result row of a group share reply.
std::string Row(const std::string& user, const std::string& device, const std::string& sub, const std::string& id,
                int code) {
  // The values are pasted in without JSON escaping, so they must not contain quotes or
  // backslashes.
  return R"({"error_code":)" + std::to_string(code) + R"(,"sharerUserName":")" + user + R"(","deviceId":")" + device +
         R"(","subDevice":")" + sub + R"(","shareId":")" + id + R"("})";
}

// Wraps the rows in a reply whose own error_code is 0, whatever codes the rows carry. No rows
// gives an empty shareList, which is a different case from a missing one.
std::string Reply(const std::vector<std::string>& rows) {
  std::string list;
  for (size_t i = 0; i < rows.size(); ++i) list += (i > 0 ? "," : "") + rows[i];
  return R"({"error_code":0,"result":{"shareList":[)" + list + "]}}";
}

// Each case sends the same valid request and differs only in the canned reply and in the room
// offered to the reader.
TEST_F(CloudServiceShareGroupTest, TheReaderTakesEachResultWithinTheRoom) {
  // 255 characters are kept whole; of the 300 below, the first 255 must be kept and the rest
  // dropped.
  const std::string id255(255, 'i');
  const std::string id300(300, 'j');
  struct Result {
    std::string user, device, sub, id;
    int code;
  };
  const Result a = {"friend1@cloud.test", kRecorder, "3", "is-g1", 0};
  // A refused row inside a successful reply: the reader still returns 0 and hands the row's code
  // on in errorCode, negative sign included.
  const Result b = {"friend2@cloud.test", kRecorder, "3", "is-g2", -20600};
  const Result c3 = {"friend3@cloud.test", kRecorder, "4", "is-g3", 0};
  auto row = [](const Result& r) { return Row(r.user, r.device, r.sub, r.id, r.code); };
  const struct Case {
    const char* name;
    std::string reply;
    int capacity;
    // What the reader must give, in the order of the reply. With three rows and room for two,
    // these are the first two.
    std::vector<Result> read;
  } cases[] = {
      {"two results, one refused", Reply({row(a), row(b)}), 4, {a, b}},
      {"more results than room", Reply({row(a), row(b), row(c3)}), 2, {a, b}},
      {"no room", Reply({row(a)}), 0, {}},
      {"an empty list", Reply({}), 4, {}},
      {"no shareList", kOk, 4, {}},
      {"a share id at its room", Reply({Row(a.user, a.device, a.sub, id255, 0)}), 4,
       {{a.user, a.device, a.sub, id255, 0}}},
      {"a share id over its room is cut", Reply({Row(a.user, a.device, a.sub, id300, 0)}), 4,
       {{a.user, a.device, a.sub, id300.substr(0, 255), 0}}},
      {"a result without its device", Reply({R"({"error_code":0,"sharerUserName":"x@cloud.test","shareId":"s"})"}),
       4, {{"x@cloud.test", "", "", "s", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AccountTable one = Accounts({"friend1@cloud.test"});
    QZWShareInfo_s device = Device("3", {}, {});
    int id = Send(c.reply, [&](QZWCommHLCloudService* s, RecordQueue* q) {
      return s->ShareDeviceListByGroup("7001", one.data(), 1, &device, 1, q);
    });
    // One more than the largest capacity in the table, so there is a record to inspect after the
    // last result in each case.
    std::vector<QZWShareItem_s> items(5);
    memset(items.data(), 0x5a, items.size() * sizeof(QZWShareItem_s));
    // The count starts at -1, which no case expects, so the reader has to set it even when it has
    // no results to give.
    QZWShareItemsOut out = {items.data(), c.capacity, -1};
    ASSERT_EQ(0, service_->OnShareDeviceListByGroup(id, &out));
    // Stops the case before the loop, which indexes both lists by this count.
    ASSERT_EQ((int)c.read.size(), out.count);
    for (int i = 0; i < out.count; ++i) {
      EXPECT_EQ(c.read[i].code, items[i].errorCode);
      EXPECT_EQ(c.read[i].user, items[i].sharerUserName);
      EXPECT_EQ(c.read[i].device, items[i].deviceId);
      EXPECT_EQ(c.read[i].sub, items[i].subDevice);
      EXPECT_EQ(c.read[i].id, items[i].shareId);
    }
    // This is the record after the last result, not after the room: with two results and room for
    // four, items[2] must be untouched. With no room it is items[0] itself.
    const unsigned char* past = reinterpret_cast<const unsigned char*>(&items[out.count]);
    // ASSERT ends the test at the first changed byte rather than reporting each byte of the
    // record.
    for (size_t k = 0; k < sizeof(QZWShareItem_s); ++k) ASSERT_EQ(0x5a, past[k]) << "byte " << k;
  }
  EXPECT_EQ(-1, service_->OnShareDeviceListByGroup(1, nullptr));
  // The output struct is there but its list pointer is null while it claims room for one, which
  // must be refused like a missing struct.
  QZWShareItemsOut none = {nullptr, 1, 0};
  EXPECT_EQ(-1, service_->OnShareDeviceListByGroup(1, &none));
}

}  // namespace cloud_service_share_group_test
