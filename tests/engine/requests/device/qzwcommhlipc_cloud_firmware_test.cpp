// What the device's firmware replies become: the offered firmware with its
// release log's line breaks made single line feeds and bounded to its field,
// and the address a local upgrade's file is to be posted to, taken only
// when it is on the device itself.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"
#include "tests/engine/requests/ipc_request_kit.h"

namespace {

using ipckit::kDirect;

// Feeds hand-written replies to queued firmware requests, with no connection involved, and checks
// what the readers make of them. This helper completes a request with a reply and returns the id
// that the reader then takes; for a refused request it records a failure and returns 0, so the
// test runs on with an id that names nothing. Replies are put together as JSON text by the small
// builders below. The tables cover upgrade information and upload addresses, and single tests
// cover an overlong log and null outputs.
int AnsweredWith(ipckit::Objects* o, int id, const std::string& reply) {
  EXPECT_GT(id, 0);
  if (id <= 0) return 0;
  EXPECT_EQ(5, ipckit::Answer(o->device->GetComm(), id, reply.c_str()));
  return id;
}

// Each part is one complete member or empty, and the comma is added only when both are there. With
// empty flags and Info("x") the section holds just upgrade_info and the reply stays valid JSON.
std::string UpgradeReply(const std::string& flags, const std::string& info) {
  return "{\"error_code\":0,\"cloud_config\":{" + flags + (flags.empty() || info.empty() ? "" : ",") + info + "}}";
}

const char kOffered[] = "\"new_firmware\":{\"fw_update_type\":\"3\",\"not_show\":\"0\",\"fw_new_notify\":\"1\"}";

// The log is pasted in unescaped, so callers pass JSON text. In the table's second row \\r\\n in
// the source reaches the parser as a JSON escape and becomes a real CR LF, while \\\\n becomes a
// backslash followed by the letter n; both must end up as one line feed.
std::string Info(const std::string& log, bool withLocation = true) {
  return "\"upgrade_info\":{\"type\":\"2\",\"release_date\":\"2026-02-01\",\"version\":\"1.1.0 Build 20260201\","
         "\"release_log_url\":\"https://fw.test.example/notes\",\"release_log\":\"" + log + "\"," +
         (withLocation ? "\"location\":\"eu\"," : "") + "\"download_url\":\"https://fw.test.example/f.bin\"}";
}

struct UpgradeCase {
  const char* name;
  std::string reply;
  bool ok;
  // -1 is the test's own starting value and means the reader never wrote the flag.
  int notify;
  const char* version;  // "kept": the record was left alone
  std::string log;
  const char* location;
};

// A failed read does not mean an untouched record: in the last row the version, log and flags are
// filled although the result is an error, and only the location keeps its old text. In the first
// row the reply does carry upgrade information, yet none of it is copied.
const UpgradeCase kUpgrades[] = {
    {"nothing new fills only the flags",
     UpgradeReply("\"new_firmware\":{\"fw_update_type\":\"0\",\"not_show\":\"1\",\"fw_new_notify\":\"0\"}", Info("x")),
     true, 0, "kept", "kept", "kept"},
    {"new firmware with every kind of line break",
     UpgradeReply(kOffered, Info("one\\r\\ntwo\\\\r\\\\nthree\\\\nfour")), true, 1, "1.1.0 Build 20260201",
     "one\ntwo\nthree\nfour", "eu"},
    {"no flags leave the record", UpgradeReply("", Info("x")), false, -1, "kept", "kept", "kept"},
    {"a missing location fails the read, the rest is kept", UpgradeReply(kOffered, Info("notes", false)), false, 1,
     "1.1.0 Build 20260201", "notes", "kept"},
};

class FirmwareOffered : public ::testing::TestWithParam<UpgradeCase> {};

TEST_P(FirmwareOffered, FlagsAndUpgradeInfo) {
  const UpgradeCase& c = GetParam();
  ipckit::Objects o(false, false);
  int id = AnsweredWith(&o, o.device->GetUpgradeInfo(&o.replies.q, kDirect), c.reply);
  // -1 differs from both 0 and 1, so flags that were skipped can be told from flags that were
  // read.
  QZWNewFirmwareFlags_s flags = {-1, -1, -1};
  QZWUpgradeInfo_s info;
  memset(&info, 0, sizeof(info));
  strcpy(info.version, "kept");
  strcpy(info.releaseLog, "kept");
  strcpy(info.location, "kept");
  int r = o.device->OnGetUpgradeInfo(id, &flags, &info);
  // Only success or failure is compared; the code itself is printed when the check fails.
  EXPECT_EQ(c.ok, r == 0) << r;
  EXPECT_EQ(c.notify, flags.fwNewNotify);
  EXPECT_STREQ(c.version, info.version);
  EXPECT_EQ(c.log, info.releaseLog);
  EXPECT_STREQ(c.location, info.location);
}

INSTANTIATE_TEST_SUITE_P(Replies, FirmwareOffered, ::testing::ValuesIn(kUpgrades), ipckit::CaseName());

// The table's tests are registered under Replies/FirmwareOffered, so this plain test can use the
// same suite name without a clash.
TEST(FirmwareOffered, ALongEscapedLogIsNormalisedThenCutToItsField) {
  std::string escaped;
  // The 700 repeats give 2800 characters once parsed and 2100 once normalised. Cutting before
  // normalising would shrink the text again and leave the field partly empty, which the length
  // check below would catch.
  for (int i = 0; i < 700; ++i) escaped += "ab\\\\n";  // 4 characters each, 3 once normalised
  ipckit::Objects o(false, false);
  int id = AnsweredWith(&o, o.device->GetUpgradeInfo(&o.replies.q, kDirect), UpgradeReply(kOffered, Info(escaped)));
  QZWNewFirmwareFlags_s flags = {};
  QZWUpgradeInfo_s info;
  // With no zero bytes beforehand, a missing terminator shows: strnlen would then return the whole
  // field size instead of one less.
  memset(&info, 'z', sizeof(info));
  EXPECT_EQ(0, o.device->OnGetUpgradeInfo(id, &flags, &info));
  std::string log(info.releaseLog, strnlen(info.releaseLog, sizeof(info.releaseLog)));
  EXPECT_EQ(sizeof(info.releaseLog) - 1, log.size());
  EXPECT_EQ(std::string::npos, log.find('\\'));
  EXPECT_EQ("ab\nab\n", log.substr(0, 6));
  EXPECT_STREQ("https://fw.test.example/notes", info.releaseLogUrl);
}

struct UploadCase {
  const char* url;  // null: the reply names none
  bool taken;
};

// The object's device is 127.0.0.1 (ipckit::Objects).
const UploadCase kUploads[] = {
    {"/cgi-bin/fw_upload", true},
    {"/upload?part=1&size=20", true},
    {"http://127.0.0.1/fw_upload", true},
    {"https://127.0.0.1:8443/fw_upload", true},
    {"http://127.0.0.1", true},
    {"http://198.51.100.7/fw_upload", false},
    {"https://127.0.0.1.test.example/fw_upload", false},
    {"http://127.0.0.1@198.51.100.7/fw_upload", false},
    {"http://127.0.0.1:99999999/fw_upload", false},
    {"//198.51.100.7/fw_upload", false},
    {"ftp://127.0.0.1/fw_upload", false},
    {"fw_upload", false},
    {"/../../fw_upload", false},
    {"/fw upload", false},
    {"", false},
    {nullptr, false},
};

class FirmwareUploadAddress : public ::testing::TestWithParam<UploadCase> {};

TEST_P(FirmwareUploadAddress, OnlyAnAddressOnTheDeviceIsTaken) {
  const UploadCase& c = GetParam();
  ipckit::Objects o(false, false);
  // A null url gives a reply without the member, which is a different case from the row whose url
  // is present but empty.
  std::string reply = c.url != nullptr ? "{\"error_code\":0,\"url\":\"" + std::string(c.url) + "\"}"
                                       : "{\"error_code\":0,\"system\":{}}";
  int id = AnsweredWith(&o, o.device->StartFirmwareUpgrade(1, &o.replies.q, kDirect), reply);
  char url[QZW_FIRMWARE_URL_SIZE];
  strcpy(url, "before");
  int r = o.device->OnStartFirmwareUpgrade(id, url);
  if (c.taken) {
    EXPECT_EQ(0, r);
    EXPECT_STREQ(c.url, url);
  } else {
    EXPECT_LT(r, 0);
    // A refusal may clear the buffer or leave it alone, but the refused address must not be in it.
    EXPECT_TRUE(strcmp(url, "") == 0 || strcmp(url, "before") == 0) << url;
  }
}

INSTANTIATE_TEST_SUITE_P(Replies, FirmwareUploadAddress, ::testing::ValuesIn(kUploads),
                         [](const ::testing::TestParamInfo<UploadCase>& info) {
                           // The index keeps names unique and never empty: the empty url becomes
                           // _14 and the null one none_15.
                           return ipckit::TestName(info.param.url != nullptr ? info.param.url : "none") + "_" +
                                  std::to_string(info.index);
                         });

// Nothing was sent, so id 1 has no answer behind it. Passing the flags does not make up for a null
// upgrade record.
TEST(FirmwareReaders, NullOutputsAreRefused) {
  ipckit::Objects o(false, false);
  QZWNewFirmwareFlags_s flags = {};
  EXPECT_EQ(-1, o.device->OnGetUpgradeInfo(1, &flags, nullptr));
  EXPECT_EQ(-1, o.device->OnGetUpgradeInfo(1, nullptr, nullptr));
  EXPECT_EQ(-1, o.device->OnStartFirmwareUpgrade(1, nullptr));
  EXPECT_EQ(-1, o.device->OnDownloadFirmware(1, nullptr));
  EXPECT_EQ(-1, o.device->OnGetCheckFwVer(1, nullptr));
  EXPECT_EQ(-1, o.device->OnGetCloudDeviceStatus(1, nullptr));
  EXPECT_EQ(-1, o.device->OnGetCloudClientInfo(1, nullptr));
}

}  // namespace
