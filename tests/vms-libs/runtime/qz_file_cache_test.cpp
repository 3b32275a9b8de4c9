/*
 * Runs the file cache against a real temporary folder and checks that its index in memory, its
 * byte count and the files on disk agree. Files are made beside the cache folder and handed to
 * Add, which moves them in under the hex MD5 of their key, so a test can work out any stored path
 * by itself. Each test opens the cache first; the fixture only prepares the path and closes the
 * cache. Tests about age write the time field of the nodes directly instead of waiting.
 */
#include <gtest/gtest.h>

#include "vms-libs/runtime/qz_file_cache.h"

#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/kit/temp_dir.h"
#include "vms-libs/util/md5.h"

namespace fs = std::filesystem;

namespace {

std::string Hex(const char* key) {
  // 32 hex digits and the terminator.
  char out[33];
  Md5Hex(key, static_cast<int32_t>(strlen(key)), out);
  return out;
}

class FileCacheTest : public ::testing::Test {
 protected:
  // Only the path is set; Open creates the folder.
  void SetUp() override { folder = dir + "/cache"; }
  void TearDown() override { cache.Close(); }
  std::string MakeFile(const std::string& name, size_t bytes) {
    std::string path = dir + "/" + name;
    // The unnamed stream closes at the end of this statement, so all bytes are on disk before the
    // path is returned.
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    return path;
  }
  // Comes first because dir is initialised from it, and because it then outlives the cache.
  kit::TempDir tmp_{"filecache-"};
  std::string dir = tmp_.Path();
  std::string folder;
  QZFileCache cache;
};

TEST_F(FileCacheTest, AddLookupRemoveKeepTheIndexAndBytesInStep) {
  ASSERT_EQ(cache.Open(folder.c_str()), 0);
  char path[260];
  // Lookup fills in the path even when the key is unknown, so the result code alone tells whether
  // the file is there.
  EXPECT_EQ(cache.Lookup(path, "img/1"), RT_ERROR);
  EXPECT_EQ(std::string(path), folder + "/" + Hex("img/1"));
  ASSERT_EQ(cache.Add(MakeFile("a.tmp", 100).c_str(), "img/1", 0), 0);
  ASSERT_EQ(cache.Add(MakeFile("b.tmp", 50).c_str(), "img/2", 0), 0);
  EXPECT_EQ(cache.Lookup(nullptr, "img/1"), 0);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(cache.GetBytesUsed(), 150);
  // The same key again replaces its file and its node.
  ASSERT_EQ(cache.Add(MakeFile("c.tmp", 30).c_str(), "img/1", 0), 0);
  // 150 - 100 + 30: the replaced file's bytes are taken off before the new ones count.
  EXPECT_EQ(cache.GetBytesUsed(), 80);
  EXPECT_EQ(cache.files.Count(), 2);
  ASSERT_EQ(cache.RemoveByKey("img/1"), 0);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(cache.GetBytesUsed(), 50);
  EXPECT_EQ(cache.RemoveByKey("img/1"), RT_ERROR);
  EXPECT_EQ(cache.Add((dir + "/missing").c_str(), "k", 0), RT_ERROR);
  EXPECT_EQ(cache.RemoveAt(5), RT_ERROR);
}

TEST_F(FileCacheTest, ReopenListsOnlyRegularFilesNamedExactlyByDigest) {
  ASSERT_EQ(cache.Open(folder.c_str()), 0);
  ASSERT_EQ(cache.Add(MakeFile("a", 10).c_str(), "key", 0), 0);
  std::string digest = Hex("key");
  // Each of these breaks one condition: a digest with a suffix, 32 characters with one that is not
  // hex, a hidden name, a directory and a symlink. Only the 10 byte file may be listed after
  // reopening.
  std::ofstream(folder + "/" + digest + ".tmp") << "left-over";
  std::ofstream(folder + "/" + Hex("upper").substr(0, 31) + "G") << "not hex";
  std::ofstream(folder + "/.hidden") << "x";
  fs::create_directory(folder + "/" + Hex("a directory"));
  fs::create_symlink(folder + "/" + digest, folder + "/" + Hex("link"));
  cache.Close();
  ASSERT_EQ(cache.Open(folder.c_str()), 0);
  EXPECT_EQ(cache.files.Count(), 1);
  EXPECT_EQ(cache.GetBytesUsed(), 10);
  EXPECT_EQ(cache.Lookup(nullptr, "key"), 0);
  EXPECT_EQ(cache.Lookup(nullptr, "link"), RT_ERROR);
}

TEST_F(FileCacheTest, RenameMovesTheNodeOnlyWhenTheFileMoved) {
  ASSERT_EQ(cache.Open(folder.c_str()), 0);
  ASSERT_EQ(cache.Add(MakeFile("a", 10).c_str(), "old", 0), 0);
  ASSERT_EQ(cache.Add(MakeFile("b", 10).c_str(), "taken", 0), 0);
  // An existing target is not overwritten, and the old key stays usable for the next rename.
  EXPECT_EQ(cache.Rename("old", "taken"), RT_REFUSED);
  ASSERT_EQ(cache.Rename("old", "new"), 0);
  EXPECT_EQ(cache.Lookup(nullptr, "new"), 0);
  EXPECT_EQ(cache.Lookup(nullptr, "old"), RT_ERROR);
  EXPECT_TRUE(fs::exists(folder + "/" + Hex("new")));
  // The file vanished behind the cache's back: the rename fails and the
  // index keeps the key it has.
  fs::remove(folder + "/" + Hex("new"));
  EXPECT_EQ(cache.Rename("new", "newer"), RT_ERROR);
  EXPECT_EQ(cache.Lookup(nullptr, "new"), 0);
  EXPECT_EQ(cache.Lookup(nullptr, "newer"), RT_ERROR);
}

TEST_F(FileCacheTest, ByteLimitWithoutAndWithEviction) {
  ASSERT_EQ(cache.Open(folder.c_str()), 0);
  cache.SetByteLimit(1000);
  ASSERT_EQ(cache.Add(MakeFile("a", 400).c_str(), "a", 0), 0);
  ASSERT_EQ(cache.Add(MakeFile("b", 500).c_str(), "b", 0), 0);
  std::string big = MakeFile("c", 200);
  // 400 + 500 + 200 = 1100, over the limit of 1000.
  EXPECT_EQ(cache.Add(big.c_str(), "c", 0), RT_NO_ROOM);
  EXPECT_TRUE(fs::exists(big));  // nothing renamed
  // Oldest first, only as many as needed.
  cache.files.Get(0)->time = 100;
  cache.files.Get(1)->time = 200;
  cache.SetEvictOldest(1);
  // Larger than the whole limit, so no eviction could make room; it must be refused before
  // anything is deleted.
  EXPECT_EQ(cache.Add(MakeFile("huge", 1001).c_str(), "huge", 0), RT_NO_ROOM);
  EXPECT_EQ(cache.files.Count(), 2);  // nothing deleted
  ASSERT_EQ(cache.Add(big.c_str(), "c", 0), 0);
  EXPECT_EQ(cache.Lookup(nullptr, "a"), RT_ERROR);
  EXPECT_FALSE(fs::exists(folder + "/" + Hex("a")));
  EXPECT_EQ(cache.Lookup(nullptr, "b"), 0);
  // Dropping the oldest leaves 500, and 500 + 200 = 700 fits, so b stays.
  EXPECT_EQ(cache.GetBytesUsed(), 700);
}

TEST_F(FileCacheTest, PurgeByAgeKeepsFilesDatedInTheFuture) {
  ASSERT_EQ(cache.Open(folder.c_str()), 0);
  const char* keys[4] = {"old1", "old2", "fresh", "future"};
  for (const char* k : keys) ASSERT_EQ(cache.Add(MakeFile(k, 10).c_str(), k, 0), 0);
  int64_t now = time(nullptr);
  // Ages of three days, two days, one hour and minus thirty days. The second is right at the limit
  // of two days and still has to go.
  cache.files.Get(0)->time = now - 3 * 86400;
  cache.files.Get(1)->time = now - 2 * 86400;
  cache.files.Get(2)->time = now - 3600;
  cache.files.Get(3)->time = now + 30 * 86400;
  // Removing the first node moves the second into its place, where a loop that simply stepped on
  // would miss it.
  ASSERT_EQ(cache.PurgeOlderThan(2), 0);  // two expired nodes in a row
  EXPECT_EQ(cache.files.Count(), 2);
  EXPECT_EQ(cache.Lookup(nullptr, "fresh"), 0);
  EXPECT_EQ(cache.Lookup(nullptr, "future"), 0);
  EXPECT_FALSE(fs::exists(folder + "/" + Hex("old1")));
  EXPECT_EQ(cache.GetBytesUsed(), 20);
  // With a limit of 0 the hour-old file goes too, but a negative age is never old enough.
  ASSERT_EQ(cache.PurgeOlderThan(0), 0);
  EXPECT_EQ(cache.Lookup(nullptr, "future"), 0);  // still not old
  EXPECT_EQ(cache.files.Count(), 1);
}

TEST_F(FileCacheTest, ClearAndInPlace) {
  ASSERT_EQ(cache.Open(folder.c_str()), 0);
  std::string inPlace = folder + "/" + Hex("here");
  std::ofstream(inPlace) << "12345";
  // The last argument 1 takes over a file that already lies under its digest name.
  ASSERT_EQ(cache.Add(inPlace.c_str(), "here", 1), 0);
  EXPECT_EQ(cache.GetBytesUsed(), 5);
  fs::create_directory(folder + "/sub");
  std::ofstream(folder + "/sub/keep") << "k";
  ASSERT_EQ(cache.Clear(), 0);
  EXPECT_EQ(cache.files.Count(), 0);
  EXPECT_EQ(cache.GetBytesUsed(), 0);
  EXPECT_FALSE(fs::exists(inPlace));
  // Clear leaves subfolders and their contents alone.
  EXPECT_TRUE(fs::exists(folder + "/sub/keep"));
}

}  // namespace
