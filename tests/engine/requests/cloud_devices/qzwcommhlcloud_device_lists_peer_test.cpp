// orvex-test-label: tsan
// The cloud device list replies as the engine reads them back, held against
// the cloud's own documents (tests/peers/cloud/fixtures/device_lists.json):
// every key of a device record, whole up to the room the record gives it,
// for a page (with its total and index), the whole list (which names no
// region, so the record keeps what it had there) and one device (whose id
// the reply does not name). What is expected comes from the documents and
// the record's room, never from what a reader produced.
#include <gtest/gtest.h>
#include <string.h>

#include <cjson/cJSON.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/peers/cloud_peer.h"

namespace clouddevlistpeertest {

const char kUser[] = "lists@cloud.test";
const char kPassword[] = "Lists-pass-6";
// The documents of the account, in the order the cloud lists them.
const int kDocuments = 4;
const int kAccountDevices = 21;

enum class Kind { kText, kInt, kInt64 };

// One key of a cloud device record: how the reply carries it, the room the
// record gives it (texts: with the terminator) and the record's value as
// text (numbers in decimal).
struct Field {
  const char* key;
  Kind kind;
  size_t room;
  std::string (*read)(const QZWCloudDeviceInfo_s&);
};

#define TEXT_FIELD(name, room) \
  { #name, Kind::kText, room, [](const QZWCloudDeviceInfo_s& d) { return std::string(d.name); } }
#define NUMBER_FIELD(name, kind) \
  { #name, kind, 0, [](const QZWCloudDeviceInfo_s& d) { return std::to_string(d.name); } }

// Every key of the record, with the room each is given.
const Field kFields[] = {
    TEXT_FIELD(deviceModel, 256),
    TEXT_FIELD(deviceType, 256),
    TEXT_FIELD(deviceName, 256),
    TEXT_FIELD(alias, 65),
    TEXT_FIELD(fwId, 512),
    TEXT_FIELD(hwId, 263),
    NUMBER_FIELD(deviceMac, Kind::kInt64),
    TEXT_FIELD(deviceId, 516),
    TEXT_FIELD(deviceHwVer, 512),
    TEXT_FIELD(appServerUrl, 263),
    NUMBER_FIELD(status, Kind::kInt),
    NUMBER_FIELD(isSameRegion, Kind::kInt),
};
#undef TEXT_FIELD
#undef NUMBER_FIELD

// What the cloud's documents say of one device, key by key.
struct Expected {
  std::string name;
  std::vector<std::pair<std::string, std::string>> values;  // key, value as text
  std::string Of(const std::string& key) const {
    for (const auto& v : values)
      if (v.first == key) return v.second;
    return std::string();
  }
};

class CloudDeviceListsPeerTest : public CloudPeerSuite {
 protected:
  static void SetUpTestSuite() {
    const std::string fixture = cloudpeer::DefaultFixtureWith("device_lists");
    StartCloud(fixture);
    if (fixture.empty()) started_ = false;
  }
  void SetUp() override {
    RequireCloud();
    if (HasFatalFailure()) return;
    ASSERT_EQ(0, CommLoadBuiltinConfig("cloud", COMM_LANG_EN_US, &schema_));
    ASSERT_NO_FATAL_FAILURE(ReadDocuments());
  }
  std::unique_ptr<QZWCOMMHLCLOUD> SignIn(const char* listener = "main") {
    std::unique_ptr<QZWCOMMHLCLOUD> c(new QZWCOMMHLCLOUD(&schema_, "127.0.0.1", cloud_->Port(listener)));
    EXPECT_EQ(0, Code(c.get(), c->Login(kUser, kPassword, 0, &q_.q)));
    return c;
  }
  int Code(QZWCOMMHLCLOUD* c, int id) {
    EXPECT_GE(id, 0);
    int code = 0;
    EXPECT_EQ(0, reqtest::RunToResult(c->GetComm(), &q_, id, &code));
    return code;
  }
  // The account's documents as the cloud holds them; a device's app server
  // is the listener of its region by the name it is advertised under, the
  // account's (the main one) when it names none, and it is in the
  // account's region only then.
  void ReadDocuments() {
    cJSON* root = cJSON_Parse(kit::CloudPeer::FixtureText("device_lists").c_str());
    ASSERT_NE(root, nullptr) << "device_lists.json is missing or broken";
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(root, "cloudDevices")) {
      if (cJSON_GetObjectItemCaseSensitive(item, "generate") != nullptr) continue;
      Expected e;
      for (const Field& f : kFields) {
        std::string value;
        const cJSON* v = cJSON_GetObjectItemCaseSensitive(item, f.key);
        if (strcmp(f.key, "appServerUrl") == 0 || strcmp(f.key, "isSameRegion") == 0) {
          const cJSON* region = cJSON_GetObjectItemCaseSensitive(item, "region");
          const std::string listener = cJSON_IsString(region) ? region->valuestring : "main";
          value = strcmp(f.key, "appServerUrl") == 0 ? cloudpeer::AdvertisedUrl(*cloud_, "device_lists", listener)
                                                     : (listener == "main" ? "1" : "0");
        } else if (f.kind == Kind::kText) {
          ASSERT_TRUE(cJSON_IsString(v)) << f.key;
          value = v->valuestring;
          ASSERT_LT(value.size(), f.room) << f.key << ": a document past the record's room";
        } else {
          ASSERT_TRUE(cJSON_IsNumber(v)) << f.key;
          value = std::to_string((long long)v->valuedouble);
        }
        e.values.emplace_back(f.key, value);
      }
      e.name = e.Of("deviceId");
      documents_.push_back(e);
    }
    cJSON_Delete(root);
    ASSERT_EQ((int)documents_.size(), kDocuments);
  }
  // Every key of record against the document, but those in skip.
  void ExpectRecord(const QZWCloudDeviceInfo_s& record, const Expected& e, const std::vector<std::string>& skip) {
    for (const Field& f : kFields) {
      bool skipped = false;
      for (const std::string& s : skip) skipped = skipped || s == f.key;
      if (!skipped) {
        EXPECT_EQ(e.Of(f.key), f.read(record)) << e.name << ": " << f.key;
      }
    }
  }

  CommConfig schema_;
  e2e::Queue q_;
  std::vector<Expected> documents_;
};

TEST_F(CloudDeviceListsPeerTest, APageHoldsEveryKeyOfEachDeviceWithItsTotalAndIndex) {
  std::unique_ptr<QZWCOMMHLCLOUD> c = SignIn();
  const char* types[] = {"RORIR.IPCAM", "RORIR.NVR"};
  struct Case {
    int index, count;
  } cases[] = {{0, QZW_CLOUD_DEVICE_PAGE_MAX}, {20, 1}};
  for (const Case& k : cases) {
    int id = c->GetDeviceListByPage(nullptr, types, 2, k.index, QZW_CLOUD_DEVICE_PAGE_MAX, &q_.q);
    ASSERT_EQ(0, Code(c.get(), id)) << k.index;
    std::vector<QZWCloudDeviceInfo_s> page(QZW_CLOUD_DEVICE_PAGE_MAX);
    memset(page.data(), 0, sizeof(QZWCloudDeviceInfo_s) * page.size());
    int count = -1, total = -1, current = -1;
    ASSERT_EQ(0, c->OnGetDeviceListByPage(id, page.data(), (int)page.size(), &count, &total, &current));
    EXPECT_EQ(k.count, count) << k.index;
    EXPECT_EQ(kAccountDevices, total) << k.index;
    EXPECT_EQ(k.index, current);
    if (k.index == 0) {
      for (int i = 0; i < kDocuments; ++i) ExpectRecord(page[(size_t)i], documents_[(size_t)i], {});
    }
  }
}

TEST_F(CloudDeviceListsPeerTest, TheWholeListNamesNoRegion_TheRecordKeepsItsOwn) {
  std::unique_ptr<QZWCOMMHLCLOUD> c = SignIn();
  int id = c->GetDeviceList(nullptr, nullptr, &q_.q);
  ASSERT_EQ(0, Code(c.get(), id));
  ASSERT_EQ(kAccountDevices, c->GetGroupValueCount("deviceId", "deviceList", id, "getDeviceList"));
  for (int i = 0; i < kDocuments; ++i) {
    QZWCloudDeviceInfo_s d;
    memset(&d, 0, sizeof(d));
    strcpy(d.appServerUrl, "https://kept.example");
    d.isSameRegion = 7;
    ASSERT_EQ(0, c->OnGetDeviceList(id, i, &d));
    ExpectRecord(d, documents_[(size_t)i], {"appServerUrl", "isSameRegion"});
    EXPECT_STREQ("https://kept.example", d.appServerUrl);
    EXPECT_EQ(7, d.isSameRegion);
  }
}

TEST_F(CloudDeviceListsPeerTest, OneDeviceHoldsEveryKeyButTheIdItWasAskedBy) {
  std::unique_ptr<QZWCOMMHLCLOUD> c = SignIn();
  for (const Expected& e : documents_) {
    int id = c->GetDeviceInfo(e.name.c_str(), &q_.q);
    ASSERT_EQ(0, Code(c.get(), id)) << e.name;
    QZWCloudDeviceInfo_s d;
    memset(&d, 0, sizeof(d));
    strcpy(d.deviceId, "the caller's");
    ASSERT_EQ(0, c->OnGetDeviceInfo(id, &d));
    ExpectRecord(d, e, {"deviceId"});
    EXPECT_STREQ("the caller's", d.deviceId);
  }
}

}  // namespace clouddevlistpeertest
