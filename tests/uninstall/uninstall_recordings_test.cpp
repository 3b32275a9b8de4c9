#include <gtest/gtest.h>

#include "uninstall/uninstall_recordings.h"

#include <unistd.h>

#include "tests/uninstall/sandbox.h"

namespace {

using kit::UninstallSandbox;

std::string Index(const std::vector<std::string>& records) {
  std::string s;
  for (const auto& r : records) s += r;
  return s;
}

std::vector<UninstallRecording> Parse(const std::string& image, int* refused = nullptr) {
  return UninstallParseRecordingsIndex((const unsigned char*)image.data(), image.size(), refused);
}

TEST(RecordingsIndex, CountsOfDataFilesFollowTotalAndChunk) {
  struct Case {
    int32_t total, chunk;
    int64_t files;
  } cases[] = {
      {10000000, 4194304, 3},          // B0..B2
      {4194304, 4194304, 1},           // exactly one chunk
      {4194305, 4194304, 2},
      {0, 4194304, 0},                 // only B.inf
      {-5, 100, 0},
      {100, 0, 0},                     // chunk 0 or negative: only B.inf
      {100, -1, 0},
      {2147483647, 2147483647, 1},     // no 32-bit overflow in total + chunk - 1
      {2147483647, 1, UNINSTALL_INDEX_MAX_DATA_FILES},  // capped, never two billion
  };
  for (const auto& c : cases) {
    auto recs = Parse(UninstallSandbox::IndexRecord(1, c.total, c.chunk, "/r/B"));
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].dataFiles, c.files) << c.total << "/" << c.chunk;
  }
}

TEST(RecordingsIndex, SlotsFreeOrMissingOrMalformedAreSkipped) {
  std::vector<std::string> recs(32, UninstallSandbox::IndexRecord(0, 0, 0, ""));
  recs[0] = UninstallSandbox::IndexRecord(1, 10, 4, "/r/first");
  recs[5] = UninstallSandbox::IndexRecord(-7, 10, 4, "C:\\r\\win");       // any non-zero is in use
  recs[6] = UninstallSandbox::IndexRecord(1, 10, 4, "", true);            // empty path
  recs[7] = UninstallSandbox::IndexRecord(1, 10, 4, "", false);           // no end in its field
  recs[31] = UninstallSandbox::IndexRecord(1, 0, 4, "/r/last");
  int refused = 0;
  auto out = Parse(Index(recs), &refused);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].slot, 0);
  EXPECT_EQ(out[1].slot, 5);
  EXPECT_EQ(out[1].base, "C:/r/win");
  EXPECT_EQ(out[2].slot, 31);
  EXPECT_EQ(refused, 2);
  // A short file: slots past its end (and a cut record) are free.
  std::string shortImage = Index({recs[0], recs[5]}) + recs[31].substr(0, 100);
  EXPECT_EQ(Parse(shortImage).size(), 2u);
  EXPECT_TRUE(Parse("").empty());
  EXPECT_EQ(UninstallRecordingFiles(out[0]),
            (std::vector<std::string>{"/r/first.inf", "/r/first0.dat", "/r/first1.dat", "/r/first2.dat"}));
}

class RecordingsRemoval : public ::testing::Test {
 protected:
  void WriteIndex(const std::vector<std::string>& records) {
    kit::WriteText(box_.IndexPath(), Index(records));
  }
  std::vector<std::string> Roots() { return {box_.appData, box_.downloads}; }
  UninstallSandbox box_;
  kit::TempDir outside_{"orvex-outside-"};
};

TEST_F(RecordingsRemoval, ListedFilesInTheUsersFoldersGoAndTheIndexWith) {
  std::string b = box_.downloads + "/cam1/rec";
  for (const char* f : {".inf", "0.dat", "1.dat", "2.dat", "3.dat"}) kit::WriteText(b + f, "v");
  std::string c = box_.appData + "/own/clip";  // B.inf missing: skipped
  kit::WriteText(c + "0.dat", "v");
  WriteIndex({UninstallSandbox::IndexRecord(1, 10000000, 4194304, b),
              UninstallSandbox::IndexRecord(0, 10, 1, box_.downloads + "/keep"),
              UninstallSandbox::IndexRecord(1, 1, 1, c)});
  kit::WriteText(box_.downloads + "/keep.inf", "v");
  UninstallRecordingsResult r = UninstallDeleteRecordingFiles(box_.IndexPath(), Roots());
  EXPECT_EQ(r.deleted, 5);
  EXPECT_EQ(r.refused, 0);
  EXPECT_EQ(r.failed, 0);
  for (const char* f : {".inf", "0.dat", "1.dat", "2.dat"}) EXPECT_FALSE(kit::Exists(b + f)) << f;
  EXPECT_TRUE(kit::Exists(b + "3.dat"));  // beyond the recording's size
  EXPECT_TRUE(kit::Exists(box_.downloads + "/keep.inf"));  // a free slot
  EXPECT_FALSE(kit::Exists(box_.IndexPath()));
  // No index: nothing to do, nothing fails.
  r = UninstallDeleteRecordingFiles(box_.IndexPath(), Roots());
  EXPECT_EQ(r.deleted + r.refused + r.failed, 0);
}

TEST_F(RecordingsRemoval, APlantedIndexDeletesNothingOutsideTheUsersFolders) {
  std::string victim = outside_.Path() + "/important";
  kit::WriteText(victim + ".inf", "keep");
  kit::WriteText(victim + "0.dat", "keep");
  // A link inside the downloads folder that points at the outside file, a
  // folder link, a ".." climb and a folder in the file's place.
  symlink((victim + ".inf").c_str(), (box_.downloads + "/link.inf").c_str());
  symlink(outside_.Path().c_str(), (box_.downloads + "/out").c_str());
  std::filesystem::create_directories(box_.downloads + "/dir.inf");
  WriteIndex({UninstallSandbox::IndexRecord(1, 1, 1, victim),
              UninstallSandbox::IndexRecord(1, 0, 1, box_.downloads + "/link"),
              UninstallSandbox::IndexRecord(1, 1, 1, box_.downloads + "/out/important"),
              UninstallSandbox::IndexRecord(1, 1, 1, box_.downloads + "/../../../" +
                                                         outside_.Path().substr(5) + "/important"),
              UninstallSandbox::IndexRecord(1, 0, 1, box_.downloads + "/dir")});
  UninstallRecordingsResult r = UninstallDeleteRecordingFiles(box_.IndexPath(), Roots());
  EXPECT_EQ(r.deleted, 0);
  EXPECT_EQ(r.refused, 8);  // every file of every planted record
  EXPECT_TRUE(kit::Exists(victim + ".inf"));
  EXPECT_TRUE(kit::Exists(victim + "0.dat"));
  EXPECT_TRUE(kit::Exists(box_.downloads + "/link.inf"));  // a link is not a recording
  EXPECT_TRUE(kit::Exists(box_.downloads + "/dir.inf"));
  EXPECT_FALSE(kit::Exists(box_.IndexPath()));
}

}  // namespace
