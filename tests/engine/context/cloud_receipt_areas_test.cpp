// orvex-test-label: tsan
// The delivery areas file read into provinces, cities and counties: what a
// good file gives, where a bad one stops and what stays, and that a second
// load replaces the first (ASan's leak check sees every level freed).
#include <gtest/gtest.h>
#include "engine/context/ipc_app_context.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "engine/context/cloud_receipt_areas.h"
#include "tests/kit/temp_dir.h"

namespace {

typedef IPCAppCloudServiceReceiptProvince Province;

class ReceiptAreas : public ::testing::Test {
 protected:
  std::string Write(const std::string& text) {
    std::string path = tmp_.Path() + "/areas.json";
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_NE(nullptr, f);
    if (f != nullptr) {
      fwrite(text.data(), 1, text.size(), f);
      fclose(f);
    }
    return path;
  }
  // "Name(city(county,county),city())" of every province, to compare a
  // whole load at once.
  static std::string Shape(IPCReceiptProvinceList* list) {
    std::string out;
    for (int32_t p = 0; p < list->Count(); ++p) {
      Province* province = list->Get(p);
      out += std::string(p ? ";" : "") + province->name + "(";
      for (int32_t c = 0; c < province->cities.Count(); ++c) {
        auto* city = province->cities.Get(c);
        out += std::string(c ? "," : "") + city->name + "(";
        for (int32_t k = 0; k < city->counties.Count(); ++k) {
          out += std::string(k ? "," : "") + city->counties.Get(k)->name;
        }
        out += ")";
      }
      out += ")";
    }
    return out;
  }
  kit::TempDir tmp_{"receipt-areas"};
};

const char kTwoProvinces[] =
    R"([{"name":"North","city":[{"name":"Harbour","county":["East Bank","West Bank"]},)"
    R"({"name":"Hill","county":[]}]},{"name":"South","city":[]}])";

TEST_F(ReceiptAreas, AGoodFileGivesEveryLevelInOrder) {
  // As a shop page asks for it: through the app context.
  IPCAPPCONTEXT context;
  IPCReceiptProvinceList list;
  ASSERT_EQ(0, context.LoadReceiptAreas(Write(kTwoProvinces).c_str(), &list));
  EXPECT_EQ("North(Harbour(East Bank,West Bank),Hill());South()", Shape(&list));

  // A second load replaces the first; an empty array empties the list.
  ASSERT_EQ(0, LoadReceiptAreaFile(Write(R"([{"name":"West","city":[]}])").c_str(), &list));
  EXPECT_EQ("West()", Shape(&list));
  ASSERT_EQ(0, LoadReceiptAreaFile(Write("[]").c_str(), &list));
  EXPECT_EQ(0, list.Count());
}

TEST_F(ReceiptAreas, LongNamesAreCutAtAWholeCharacter) {
  // 21 three-byte characters are 63 bytes and fit; a 22nd does not, and the
  // cut keeps no half of it. A 64-byte ASCII name keeps 63.
  std::string fits, over;
  for (int i = 0; i < 21; ++i) fits += "\xe5\x8c\x97";
  over = fits + "\xe5\x8c\x97";
  std::string ascii(64, 'a');
  std::string file = R"([{"name":")" + over + R"(","city":[{"name":")" + ascii +
                     R"(","county":[")" + fits + R"("]}]}])";
  IPCReceiptProvinceList list;
  ASSERT_EQ(0, LoadReceiptAreaFile(Write(file).c_str(), &list));
  ASSERT_EQ(1, list.Count());
  EXPECT_EQ(fits, list.Get(0)->name);
  EXPECT_EQ(std::string(63, 'a'), list.Get(0)->cities.Get(0)->name);
  EXPECT_EQ(fits, list.Get(0)->cities.Get(0)->counties.Get(0)->name);
}

TEST_F(ReceiptAreas, AWrongShapeEndsTheLoadKeepingTheProvincesBeforeIt) {
  struct Case {
    const char* name;
    const char* file;
    const char* kept;
  } cases[] = {
      {"province not an object", R"([{"name":"A","city":[]},7,{"name":"C","city":[]}])", "A()"},
      {"province without cities", R"([{"name":"A","city":[]},{"name":"B"}])", "A()"},
      {"province name not a text", R"([{"name":1,"city":[]}])", ""},
      {"city without a name", R"([{"name":"A","city":[]},{"name":"B","city":[{"county":[]}]}])", "A()"},
      {"cities not an array", R"([{"name":"A","city":{}}])", ""},
      {"county not a text",
       R"([{"name":"A","city":[{"name":"a","county":["x"]}]},{"name":"B","city":[{"name":"b","county":["y",2]}]}])",
       "A(a(x))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IPCReceiptProvinceList list;
    EXPECT_EQ(-1, LoadReceiptAreaFile(Write(c.file).c_str(), &list));
    EXPECT_EQ(c.kept, Shape(&list));
  }
}

TEST_F(ReceiptAreas, WhatIsNoAreasFileIsRefused) {
  IPCReceiptProvinceList list;
  ASSERT_EQ(0, LoadReceiptAreaFile(Write(kTwoProvinces).c_str(), &list));
  std::string before = Shape(&list);
  const char* notAreas[] = {"", "not json", R"({"name":"A","city":[]})", "[1,", "\"text\""};
  for (const char* text : notAreas) {
    SCOPED_TRACE(text);
    EXPECT_EQ(-1, LoadReceiptAreaFile(Write(text).c_str(), &list));
    // Nothing of the file was read, so the list is left as it was.
    EXPECT_EQ(before, Shape(&list));
  }
  EXPECT_EQ(-1, LoadReceiptAreaFile((tmp_.Path() + "/missing.json").c_str(), &list));
  EXPECT_EQ(-1, LoadReceiptAreaFile(nullptr, &list));
  EXPECT_EQ(-1, LoadReceiptAreaFile(Write("[]").c_str(), nullptr));
  // A file past the largest areas file is not read at all.
  std::string huge = "[" + std::string(IPC_RECEIPT_AREA_FILE_MAX_BYTES, ' ') + "]";
  EXPECT_EQ(-1, LoadReceiptAreaFile(Write(huge).c_str(), &list));
  EXPECT_EQ(before, Shape(&list));
}

}  // namespace
