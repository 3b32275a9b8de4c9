#include "platform/plat_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "read_file.h"
#include "temp_dir.h"

namespace {

using kit::ReadFile;

TEST(PlatFile, ReplaceSwapsInTheWholeFileWithItsMode) {
  kit::TempDir tmp("orvex-file-");
  std::string path = tmp.Path() + "/values", part = path + ".tmp";
  ASSERT_EQ(PlatFileReplace(path.c_str(), part.c_str(), "old", 3, 0600), 0);
  ASSERT_EQ(PlatFileReplace(path.c_str(), part.c_str(), "new text", 8, 0640), 0);
  EXPECT_EQ(ReadFile(path), "new text");
  EXPECT_NE(access(part.c_str(), F_OK), 0);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777 & ~0640, 0u);  // the umask may take bits away
}

TEST(PlatFile, ReplaceFailsWithoutTouchingTheOldFile) {
  kit::TempDir tmp("orvex-file-");
  std::string path = tmp.Path() + "/values", part = path + ".tmp";
  ASSERT_EQ(PlatFileReplace(path.c_str(), part.c_str(), "kept", 4, 0600), 0);
  // The temporary name is a link: not followed, nothing written through it.
  std::string outside = tmp.Path() + "/outside";
  ASSERT_EQ(symlink(outside.c_str(), part.c_str()), 0);
  EXPECT_EQ(PlatFileReplace(path.c_str(), part.c_str(), "lost", 4, 0600), -1);
  EXPECT_NE(access(outside.c_str(), F_OK), 0);
  unlink(part.c_str());
  // The rename cannot be done: the temporary file goes again.
  std::string folder = tmp.Path() + "/folder";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((folder + "/x").c_str(), 0700), 0);
  EXPECT_EQ(PlatFileReplace(folder.c_str(), part.c_str(), "lost", 4, 0600), -1);
  EXPECT_NE(access(part.c_str(), F_OK), 0);
  EXPECT_EQ(ReadFile(path), "kept");
  EXPECT_EQ(PlatFileReplace(nullptr, part.c_str(), "x", 1, 0600), -1);
  EXPECT_EQ(PlatFileReplace((tmp.Path() + "/no/such").c_str(), part.c_str(), "x", 1, 0600), -1);
}

TEST(PlatFile, WriteAllGoesOnAfterShortWrites) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string big(1 << 20, 'q');  // far more than a pipe holds at once
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, (size_t)n);
  });
  EXPECT_EQ(PlatFileWriteAll(fds[1], big.data(), big.size()), 0);
  close(fds[1]);
  reader.join();
  close(fds[0]);
  EXPECT_EQ(got, big);
  EXPECT_EQ(PlatFileWriteAll(-1, "x", 1), -1);
  EXPECT_EQ(PlatFileWriteAll(-1, "", 0), 0);  // nothing to write
}

}  // namespace
