// The device's short information: the request the device receives and,
// row by row, what the two readers take from an answer (only what it holds,
// the rest of the record left as the caller had it).
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"
#include "tests/engine/requests/ipc_request_kit.h"

namespace {

using ipckit::kDirect;

// Each test builds fresh device objects, lets a request method queue its message without a real
// device, and takes that message back to compare its id, module and exact body text. The reading
// test goes one step further: it feeds a made-up answer in under the returned id, then lets a
// reader copy it into a record filled beforehand. The id ties the steps together, so the request
// has to come before the answer and the answer before the read.
TEST(DeviceShortInfo, TheRequestAsksForTheInformation) {
  ipckit::Objects o(false, false);
  const int id = o.device->GetDeviceInfo(&o.replies.q, kDirect);
  ASSERT_GT(id, 0);
  ipckit::Queued q;
  ASSERT_TRUE(ipckit::TakeQueued(o.device->GetComm(), &q));
  EXPECT_EQ(id, q.commId);
  EXPECT_EQ("device_info", q.comm);
  EXPECT_EQ("{\"method\":\"get\",\"device_info\":{\"name\":[\"info\"]}}", q.body);
}

// Kind 0 must give the very request GetDeviceInfo sends, and kind 1 asks the system module for its
// basic section instead. Values on either side of these two, 2 and -1, are refused with -1.
TEST(DeviceShortInfo, ByKindAsksForTheKindsSection) {
  struct KindCase {
    int kind;
    const char* comm;  // null: refused, nothing sent
    const char* body;
  };
  const KindCase cases[] = {
      {0, "device_info", "{\"method\":\"get\",\"device_info\":{\"name\":[\"info\"]}}"},
      {1, "system", "{\"method\":\"get\",\"system\":{\"name\":[\"basic\"]}}"},
      {2, nullptr, nullptr},
      {-1, nullptr, nullptr},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.kind);
    // New objects for each row start with an empty queue, so in a refused row a failing TakeQueued
    // shows that this call queued nothing.
    ipckit::Objects o(false, false);
    const int id = o.device->GetDeviceInfoByKind(c.kind, &o.replies.q, kDirect);
    ipckit::Queued q;
    if (c.comm == nullptr) {
      EXPECT_EQ(-1, id);
      EXPECT_FALSE(ipckit::TakeQueued(o.device->GetComm(), &q));
      continue;
    }
    ASSERT_GT(id, 0);
    ASSERT_TRUE(ipckit::TakeQueued(o.device->GetComm(), &q));
    EXPECT_EQ(id, q.commId);
    EXPECT_EQ(c.comm, q.comm);
    EXPECT_EQ(c.body, q.body);
  }
}

// Each row states the expected value of every compared field, including those the chosen reader
// must leave alone. A reader that writes too much therefore fails just like one that reads too
// little.
struct InfoCase {
  const char* name;
  const char* info;  // the answer's "info" object
  bool maker;        // read with the maker's-name reader, else the information reader
  const char* model;
  const char* swVersion;
  const char* hwVersion;
  int32_t features;
  int32_t mdRegNum;
  int32_t roiRegNum;
  const char* manufacturer;
};

// What the record held before the read: a reader must keep what the answer
// does not carry.
void Prefill(QZWDeviceBasicInfo_s* info) {
  memset(info, 0, sizeof(*info));
  strcpy(info->deviceModel, "old-model");
  strcpy(info->swVersion, "old-sw");
  strcpy(info->hwVersion, "old-hw");
  strcpy(info->manufacturerName, "old-maker");
  strcpy(info->deviceName, "kept name");
  info->features = 7;
  info->mdRegNum = 1;
  info->roiRegNum = 2;
}

TEST(DeviceShortInfo, EachAnswerAndWhatTheReadersTake) {
  // The model is longer than the record keeps: of 80 characters the first 64 are expected back.
  // Both strings must outlive the table, because its rows hold only their c_str pointers.
  const std::string longModel(80, 'm');
  const std::string all = "{\"device_model\":\"" + longModel +
                          "\",\"device_info\":\"bridge\",\"sw_version\":\"2.1.0\",\"hw_version\":\"H3\","
                          "\"features\":\"5\",\"md_reg_num\":\"4\",\"roi_reg_num\":\"8\","
                          "\"manufacturer_name\":\"Maker A\"}";
  const std::string modelKept = longModel.substr(0, 64);
  const InfoCase cases[] = {
      {"everything", all.c_str(), false, modelKept.c_str(), "2.1.0", "H3", 5, 4, 8, "old-maker"},
      {"only the versions", "{\"sw_version\":\"2.2\",\"hw_version\":\"H4\"}", false, "old-model", "2.2", "H4", 7, 1,
       2, "old-maker"},
      {"an empty answer", "{}", false, "old-model", "old-sw", "old-hw", 7, 1, 2, "old-maker"},
      {"the maker's name", all.c_str(), true, "old-model", "old-sw", "old-hw", 7, 1, 2, "Maker A"},
      {"no maker's name", "{\"sw_version\":\"2.2\"}", true, "old-model", "old-sw", "old-hw", 7, 1, 2, "old-maker"},
  };
  for (const InfoCase& c : cases) {
    SCOPED_TRACE(c.name);
    ipckit::Objects o(false, false);
    const int id = o.device->GetDeviceInfo(&o.replies.q, kDirect);
    ASSERT_GT(id, 0);
    const std::string reply = std::string("{\"error_code\":0,\"device_info\":{\"info\":") + c.info + "}}";
    EXPECT_EQ(5, ipckit::Answer(o.device->GetComm(), id, reply.c_str()));
    QZWDeviceBasicInfo_s info;
    Prefill(&info);
    // Both readers can work on the same answer, but each takes its own part. The maker's-name
    // reader sets manufacturerName alone, and the information reader leaves that field at
    // "old-maker" even when the answer has one.
    ASSERT_EQ(0, c.maker ? o.device->OnGetManufacturerName(id, &info) : o.device->OnGetDeviceInfo(id, &info));
    EXPECT_STREQ(c.model, info.deviceModel);
    EXPECT_STREQ(c.swVersion, info.swVersion);
    EXPECT_STREQ(c.hwVersion, info.hwVersion);
    EXPECT_EQ(c.features, info.features);
    EXPECT_EQ(c.mdRegNum, info.mdRegNum);
    EXPECT_EQ(c.roiRegNum, info.roiRegNum);
    EXPECT_STREQ(c.manufacturer, info.manufacturerName);
    EXPECT_STREQ("kept name", info.deviceName);
  }
  ipckit::Objects o(false, false);
  // A null record gives -1; no request was sent on these objects, so the id 1 is only a filler.
  EXPECT_EQ(-1, o.device->OnGetDeviceInfo(1, nullptr));
  EXPECT_EQ(-1, o.device->OnGetManufacturerName(1, nullptr));
}

}  // namespace
