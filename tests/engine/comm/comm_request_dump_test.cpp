// Request texts of 10, 30, 100 and 300 values, compared byte for byte with
// the texts recorded in testdata/request_dumps.txt. The value store and the
// body writer may change how they find values; the texts on the wire may
// not. The values are set in an order unlike their instance order, into a
// page with holes, beside another comm id's values, and one value is set
// twice, so that every ordering rule of the writer shows in the text.
//
// After a deliberate change of the wire form, record the texts anew with
//   ORVEX_RECORD_REQUEST_DUMPS=1 <this test program>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/comm/comm_config.h"
#include "engine/comm/comm_request_body.h"
#include "engine/comm/qzwcomm.h"
#include "tests/engine/comm/comm_table_rows.h"

namespace {

std::string DumpPath() {
  std::string here = __FILE__;
  return here.substr(0, here.find_last_of('/')) + "/testdata/request_dumps.txt";
}

std::unique_ptr<CommConfig> DumpSchema() {
  return CommSchemaFromLines({
      "start comm 4 4 4 16",
      "video 2",
      "cloudCall 3",
      "filler 3",
      "end comm",
      "start comm video",
      "label 3 c 0 64",
      "start group encode 3 1 1 0",
      "text0 3 c 0 64",
      "int0 3 i 0 100000",
      "mode0 3 e 3 off low high",
      "onoff 3 b off on",
      "addr 3 ph1",
      "mac 3 m",
      "wide 3 l - -",
      "text1 3 c 0 64",
      "int1 3 ioi 0 100000",
      "mode1 3 e 3 off low high",
      "end group encode",
      "end comm video",
      "start comm cloudCall",
      "ids 1 c 0 64 1",
      "start group items 1 1 0 0",
      "id 1 i 0 1000000",
      "name 1 c 0 64",
      "flag 1 bob false true",
      "big 1 l - -",
      "tags 1 c 0 16 1",
      "end group items",
      "end comm cloudCall",
      "start comm filler",
      "v 1 i 0 1000000",
      "end comm filler",
  });
}

class RequestDump {
 public:
  RequestDump() : config_(DumpSchema()), engine_(new QZWCOMMUNICATION()) {}
  bool Ready() const { return config_ != nullptr; }

  // A device "set" of rows of the array group encode, 10 values a row.
  std::string DeviceSet(int values, int protocol) {
    Prepare(protocol, values);
    int id = QZWCOMMUNICATION::GenCommID();
    int rows = values / 10;
    for (int k = 0; k < rows; ++k) {
      int row = Scrambled(k, rows);
      int wire = 1 + 3 * row;  // row numbers on the wire are not positions
      char text[64];
      snprintf(text, sizeof(text), "a b&%d", row);
      Expect(engine_->SetGroupValueCharAt(id, text, wire, "text0", "encode", "video"));
      Expect(engine_->SetGroupValueIntAt(id, 1000 + row, wire, "int0", "encode", "video"));
      Expect(engine_->SetGroupValueIntAt(id, row % 3, wire, "mode0", "encode", "video"));
      Expect(engine_->SetGroupValueIntAt(id, row % 2, wire, "onoff", "encode", "video"));
      Expect(engine_->SetGroupValueIntAt(id, (10 << 24) | row, wire, "addr", "encode", "video"));
      Expect(engine_->SetGroupValueLongAt(id, 0x0011223344000000LL + row, wire, "mac", "encode", "video"));
      Expect(engine_->SetGroupValueLongAt(id, 9007199254740993LL + row, wire, "wide", "encode", "video"));
      Expect(engine_->SetGroupValueCharAt(id, "x", wire, "text1", "encode", "video"));
      Expect(engine_->SetGroupValueIntAt(id, row, wire, "int1", "encode", "video"));
      Expect(engine_->SetGroupValueIntAt(id, 2, wire, "mode1", "encode", "video"));
      OtherComm(k);
    }
    // Set twice: the later setting is the one sent.
    Expect(engine_->SetGroupValueCharAt(id, "second", 1, "text1", "encode", "video"));
    return Build(id, QZWCOMM_METHOD_SET, "encode", "video");
  }

  // A cloud call: half the values elements of an array key, half rows of
  // an array group (one of them an array entry inside the row).
  std::string CloudCall(int values, int protocol) {
    Prepare(protocol, values);
    int id = QZWCOMMUNICATION::GenCommID();
    int elements = values / 2;
    for (int k = elements - 1; k >= 0; --k) {
      char text[32];
      snprintf(text, sizeof(text), "dev-%03d", k);
      Expect(engine_->SetValueCharAt(id, text, k, "ids", "cloudCall"));
      OtherComm(k);
    }
    int rows = values / 10;
    for (int k = 0; k < rows; ++k) {
      int row = Scrambled(k, rows);
      char text[32];
      snprintf(text, sizeof(text), "item \"%d\"", row);
      Expect(engine_->SetGroupValueIntAt(id, 500000 + row, row, "id", "items", "cloudCall"));
      Expect(engine_->SetGroupValueCharAt(id, text, row, "name", "items", "cloudCall"));
      Expect(engine_->SetGroupValueIntAt(id, row % 2, row, "flag", "items", "cloudCall"));
      Expect(engine_->SetGroupValueLongAt(id, -4611686018427387905LL - row, row, "big", "items", "cloudCall"));
      Expect(engine_->SetGroupArrayValueChar(id, "t", row, 0, "tags", "items", "cloudCall"));
    }
    Expect(engine_->SetValueCharAt(id, "dev-again", 0, "ids", "cloudCall"));
    return Build(id, 0, "ids items", "cloudCall");
  }

 private:
  // A fresh engine whose request page has holes: fillers of two comm ids
  // set alternately, one of them removed again.
  void Prepare(int protocol, int values) {
    engine_.reset(new QZWCOMMUNICATION());
    ASSERT_EQ(0, engine_->Init(config_.get(), "127.0.0.1", 80, nullptr));
    engine_->SetProtocol(protocol, 1);
    int kept = QZWCOMMUNICATION::GenCommID();
    int dropped = QZWCOMMUNICATION::GenCommID();
    for (int k = 0; k < values; ++k) {
      Expect(engine_->SetValueInt(k % 2 == 0 ? kept : dropped, k, "v", "filler"));
    }
    engine_->requestPage.RemoveComm(dropped);
    other_ = QZWCOMMUNICATION::GenCommID();
  }
  // Values of another request stored between ours.
  void OtherComm(int k) { Expect(engine_->SetValueInt(other_, k, "v", "filler")); }
  // The k-th row set: every row once, not in ascending order.
  static int Scrambled(int k, int rows) { return rows <= 1 ? 0 : (k * 7 + 3) % rows; }
  static void Expect(int setterResult) { EXPECT_GE(setterResult, 0); }

  std::string Build(int id, int methodType, const char* methodText, const char* comm) {
    std::unique_ptr<CommMethod> m(new CommMethod());
    memset(m.get(), 0, sizeof(CommMethod));
    m->iCommID = id;
    m->iMethodType = methodType;
    EXPECT_EQ(0, engine_->ParseMethod(m.get(), methodText, comm));
    std::vector<char> buffer(QZWCOMM_BUFFER_SIZE);
    EXPECT_EQ(0, CreateJSONRoot(buffer.data(), m.get(), engine_.get()));
    return std::string(buffer.data());
  }

  std::unique_ptr<CommConfig> config_;
  std::unique_ptr<QZWCOMMUNICATION> engine_;
  int other_ = 0;
};

// Every case's text, one "== name" line before each.
std::string AllDumps() {
  RequestDump dump;
  EXPECT_TRUE(dump.Ready());
  if (!dump.Ready()) return std::string();
  std::string out;
  for (int n : {10, 30, 100, 300}) {
    out += "== device set " + std::to_string(n) + "\n" + dump.DeviceSet(n, 0x20002) + "\n";
    out += "== cloud call " + std::to_string(n) + "\n" + dump.CloudCall(n, 0x40004) + "\n";
  }
  return out;
}

// The recorded text split at its "== " lines.
std::vector<std::pair<std::string, std::string>> Split(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> cases;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("== ", 0) == 0) {
      cases.emplace_back(line.substr(3), std::string());
    } else if (!cases.empty()) {
      cases.back().second += line;
    }
  }
  return cases;
}

TEST(CommRequestDump, RequestTextsOfManyValuesStayByteForByte) {
  std::string now = AllDumps();
  if (getenv("ORVEX_RECORD_REQUEST_DUMPS") != nullptr) {
    std::ofstream(DumpPath(), std::ios::binary) << now;
    GTEST_SKIP() << "recorded " << DumpPath();
  }
  std::ifstream in(DumpPath(), std::ios::binary);
  ASSERT_TRUE(in.good()) << DumpPath();
  std::stringstream recorded;
  recorded << in.rdbuf();
  auto want = Split(recorded.str());
  auto got = Split(now);
  ASSERT_EQ(8u, want.size());
  ASSERT_EQ(want.size(), got.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(want[i].first, got[i].first);
    EXPECT_EQ(want[i].second, got[i].second) << want[i].first;
  }
}

}  // namespace
