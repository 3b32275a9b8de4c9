// The device's basic information: the request the device receives and, row
// by row, what the reader makes of an answer (the MAC as the device id, the
// alias kept to 64 characters, missing values empty).
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"
#include "tests/engine/requests/ipc_request_kit.h"

namespace {

using ipckit::kDirect;

// Checks both directions of the basic information exchange without a connection. This test takes
// the queued request off the engine and compares its id, section and body; the next one hands each
// row's answer to a fresh device object and compares the record read back. A bad or missing value
// does not fail the read: the reader still returns 0 and the field is 0 or empty.
TEST(DeviceBasicInfo, TheRequestAsksForTheBasicInformation) {
  ipckit::Objects o(false, false);
  const int id = o.device->GetDeviceBasicInfo(nullptr, 0, nullptr, &o.replies.q, kDirect);
  ASSERT_GT(id, 0);
  ipckit::Queued q;
  ASSERT_TRUE(ipckit::TakeQueued(o.device->GetComm(), &q));
  EXPECT_EQ(id, q.commId);
  EXPECT_EQ("device_info", q.comm);
  EXPECT_EQ("{\"method\":\"get\",\"device_info\":{\"name\":[\"basic_info\"]}}", q.body);
}

struct AnswerCase {
  const char* name;
  const char* basicInfo;  // the answer's "basic_info" object
  // The six hex pairs packed into one number, first pair highest: 02-0A-0B-00-00-01 gives
  // 0x020A0B000001. It is 0 when the text is missing, has too few or too many groups, or holds a
  // digit that is not hex.
  int64_t mac;
  const char* model;
  const char* type;
  const char* deviceName;
  const char* alias;
};

const std::string kLongAlias(70, 'a');

TEST(DeviceBasicInfo, EachAnswerAndWhatTheReaderTakes) {
  // Both strings must outlive the table, whose rows keep only pointers into them.
  const std::string longAlias = "{\"mac\":\"02-0A-0B-00-00-01\",\"device_alias\":\"" + kLongAlias + "\"}";
  // Of the 70 characters sent, the first 64 are expected back and the last 6 are dropped.
  const std::string aliasKept = kLongAlias.substr(0, 64);
  const AnswerCase cases[] = {
      {"everything", "{\"device_model\":\"C-220\",\"device_type\":\"IPC\",\"device_name\":\"Front door\","
       "\"mac\":\"02-0A-0B-00-00-01\",\"device_alias\":\"Porch\",\"sw_version\":\"1.0.3\",\"features\":\"3\"}",
       0x020A0B000001LL, "C-220", "IPC", "Front door", "Porch"},
      {"a lower-case MAC", "{\"mac\":\"0a-1b-2c-3d-4e-5f\"}", 0x0A1B2C3D4E5FLL, "", "", "", ""},
      {"a MAC of five groups", "{\"mac\":\"02-0A-0B-00-00\",\"device_model\":\"C-220\"}", 0, "C-220", "", "", ""},
      {"a MAC with a bad digit", "{\"mac\":\"02-0A-0B-00-00-0X\"}", 0, "", "", "", ""},
      {"a MAC far too long", "{\"mac\":\"02-0A-0B-00-00-01-02-0A-0B-00-00-01-02-0A-0B-00-00-01\"}", 0, "", "", "", ""},
      {"no MAC", "{\"device_model\":\"C-220\"}", 0, "C-220", "", "", ""},
      {"an alias longer than 64 characters", longAlias.c_str(), 0x020A0B000001LL, "", "", "",
       aliasKept.c_str()},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each row keeps one answer from supplying values to the next.
    ipckit::Objects o(false, false);
    const int id = o.device->GetDeviceBasicInfo(nullptr, 0, nullptr, &o.replies.q, kDirect);
    ASSERT_GT(id, 0);
    const std::string reply = std::string("{\"error_code\":0,\"device_info\":{\"basic_info\":") + c.basicInfo + "}}";
    EXPECT_EQ(5, ipckit::Answer(o.device->GetComm(), id, reply.c_str()));
    QZWDeviceBasicInfo_s info;
    memset(&info, 0x5A, sizeof(info));  // what the reader must clear
    // This holds for the malformed MAC rows too, so callers have to look at the number itself and
    // not just the result.
    ASSERT_EQ(0, o.device->OnGetDeviceBasicInfo(id, &info));
    EXPECT_EQ(c.mac, info.mac);
    EXPECT_STREQ(c.model, info.deviceModel);
    EXPECT_STREQ(c.type, info.deviceType);
    EXPECT_STREQ(c.deviceName, info.deviceName);
    EXPECT_STREQ(c.alias, info.deviceAlias);
  }
  ipckit::Objects o(false, false);
  EXPECT_EQ(-1, o.device->OnGetDeviceBasicInfo(1, nullptr));
}

}  // namespace
