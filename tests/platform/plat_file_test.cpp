// orvex-test-label: tsan
// orvex-test-label: tsan
#include <gtest/gtest.h>

#include "platform/plat_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"
#include "platform/plat_result.h"

namespace {

using kit::ReadFile;

TEST(PlatFile, ReplaceSwapsInTheWholeFileWithItsMode) {
  kit::TempDir tmp("orvex-file-");
  std::string path = tmp.Path() + "/values", part = path + ".tmp";
  ASSERT_EQ(PlatFileReplace(path.c_str(), part.c_str(), "old", 3, 0600), 0);
  // Replaces an existing file and asks for a different mode than the first call did.
  ASSERT_EQ(PlatFileReplace(path.c_str(), part.c_str(), "new text", 8, 0640), 0);
  EXPECT_EQ(ReadFile(path), "new text");
  EXPECT_NE(access(part.c_str(), F_OK), 0);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Fails on any bit outside 0640: 0600 passes, 0644 leaves 04.
  EXPECT_EQ(st.st_mode & 0777 & ~0640, 0u);  // the umask may take bits away
}

TEST(PlatFile, ReplaceFailsWithoutTouchingTheOldFile) {
  kit::TempDir tmp("orvex-file-");
  std::string path = tmp.Path() + "/values", part = path + ".tmp";
  ASSERT_EQ(PlatFileReplace(path.c_str(), part.c_str(), "kept", 4, 0600), 0);
  // The temporary name is a link: not followed, nothing written through it.
  std::string outside = tmp.Path() + "/outside";
  ASSERT_EQ(symlink(outside.c_str(), part.c_str()), 0);
  // Fails because the temporary name is already taken by the link, whose target does not exist;
  // following it would have created that target.
  EXPECT_EQ(PlatFileReplace(path.c_str(), part.c_str(), "lost", 4, 0600), PLAT_ERR_FAILED);
  EXPECT_NE(access(outside.c_str(), F_OK), 0);
  unlink(part.c_str());
  // The rename cannot be done: the temporary file goes again.
  std::string folder = tmp.Path() + "/folder";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  // The entry inside makes the target a folder that is not empty, and a file cannot be renamed
  // over a folder.
  ASSERT_EQ(mkdir((folder + "/x").c_str(), 0700), 0);
  EXPECT_EQ(PlatFileReplace(folder.c_str(), part.c_str(), "lost", 4, 0600), PLAT_ERR_FAILED);
  EXPECT_NE(access(part.c_str(), F_OK), 0);
  EXPECT_EQ(ReadFile(path), "kept");
  EXPECT_EQ(PlatFileReplace(nullptr, part.c_str(), "x", 1, 0600), PLAT_ERR_FAILED);
  // Here the temporary file could be written, but the target's parent folder does not exist.
  EXPECT_EQ(PlatFileReplace((tmp.Path() + "/no/such").c_str(), part.c_str(), "x", 1, 0600), PLAT_ERR_FAILED);
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  // lstat reports a link itself, not its target. On failure the result is 07777, which no masked
  // mode can equal, so a missing file fails a comparison with 0600.
  return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 07777;
}

// Names in a folder other than "." and "..".
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = opendir(folder.c_str());
  // A folder that cannot be opened gives an empty list, which fails the callers' checks for one
  // entry.
  if (!d) return names;
  while (struct dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  return names;
}

TEST(PlatFile, OpenPrivateMakesAUserOnlyFileAndNarrowsAnOldOne) {
  kit::TempDir tmp("orvex-file-");
  std::string path = tmp.Path() + "/log.txt";
  mode_t old = umask(0);  // a loose umask must not widen the file
  int fd = PlatFileOpenPrivate(path.c_str(), PLAT_PRIVATE_TRUNCATE);
  // The umask belongs to the whole process, so it is put back before any assertion can leave the
  // test.
  umask(old);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  ASSERT_EQ(PlatFileWriteAll(fd, "one\n", 4), 0);
  close(fd);
  EXPECT_EQ(ModeOf(path), 0600u);
  // Widens the file by hand, so the next open has to narrow an existing file while the append
  // keeps its content.
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  fd = PlatFileOpenPrivate(path.c_str(), PLAT_PRIVATE_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(PlatFileWriteAll(fd, "two\n", 4), 0);
  close(fd);
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(ReadFile(path), "one\ntwo\n");
  fd = PlatFileOpenPrivate(path.c_str(), PLAT_PRIVATE_TRUNCATE);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(ReadFile(path), "");
  // The exclusive open fails because the file from the steps above still exists.
  EXPECT_LT(PlatFileOpenPrivate(path.c_str(), PLAT_PRIVATE_EXCLUSIVE), 0);
  EXPECT_LT(PlatFileOpenPrivate(nullptr, 0), 0);
  EXPECT_LT(PlatFileOpenPrivate("", 0), 0);
}

TEST(PlatFile, OpenPrivateNeverWritesThroughALink) {
  kit::TempDir tmp("orvex-file-");
  std::string target = tmp.Path() + "/target", link = tmp.Path() + "/log.txt";
  // The target is made with 0644, so that a mode change through the link would show as 0600.
  ASSERT_EQ(PlatFileReplace(target.c_str(), (target + ".tmp").c_str(), "keep", 4, 0644), 0);
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_LT(PlatFileOpenPrivate(link.c_str(), PLAT_PRIVATE_TRUNCATE), 0);
  EXPECT_EQ(ReadFile(target), "keep");
  EXPECT_NE(ModeOf(target), 0600u);  // the link's target keeps its mode
}

TEST(PlatFile, PublishPrivateKeepsTheFirstFileAndLeavesNoTemporary) {
  kit::TempDir tmp("orvex-file-");
  std::string path = tmp.Path() + "/key.pem";
  ASSERT_EQ(PlatFilePublishPrivate(path.c_str(), "first", 5), PLAT_OK);
  EXPECT_EQ(ModeOf(path), 0600u);
  // A name already taken is reported as PLAT_ERR_EXISTS, apart from other failures, and the first
  // content stays.
  EXPECT_EQ(PlatFilePublishPrivate(path.c_str(), "second", 6), PLAT_ERR_EXISTS);
  EXPECT_EQ(ReadFile(path), "first");
  EXPECT_EQ(Entries(tmp.Path()), std::vector<std::string>{"key.pem"});
  EXPECT_EQ(PlatFilePublishPrivate((tmp.Path() + "/no/such").c_str(), "x", 1), PLAT_ERR_FAILED);
  EXPECT_EQ(PlatFilePublishPrivate(nullptr, "x", 1), PLAT_ERR_FAILED);
  // The failed calls leave nothing behind in the folder either.
  EXPECT_EQ(Entries(tmp.Path()).size(), 1u);
}

TEST(PlatFile, PublishersRacingForOneNameEndWithOneWholeFile) {
  kit::TempDir tmp("orvex-file-");
  std::string path = tmp.Path() + "/key.pem";
  const int kThreads = 8;
  std::atomic<int> won{0}, lost{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      // Each thread writes 4096 copies of its own letter, thread 2 for example only 'c', so a file
      // mixed from two publishers would show.
      std::string text(4096, (char)('a' + i));
      int rc = PlatFilePublishPrivate(path.c_str(), text.data(), text.size());
      // Any other result raises neither counter, and then the totals of 1 and 7 below don't add
      // up.
      if (rc == PLAT_OK) won.fetch_add(1);
      if (rc == PLAT_ERR_EXISTS) lost.fetch_add(1);
    });
  }
  // The counters and the file are final only once all publishers have been joined.
  for (auto& t : threads) t.join();
  EXPECT_EQ(won.load(), 1);
  EXPECT_EQ(lost.load(), kThreads - 1);
  std::string got = ReadFile(path);
  // Asserted first, because the next check reads got[0].
  ASSERT_EQ(got.size(), 4096u);
  EXPECT_EQ(got, std::string(4096, got[0]));  // one publisher's text, whole
  EXPECT_EQ(Entries(tmp.Path()).size(), 1u);
}

TEST(PlatFile, WriteAllGoesOnAfterShortWrites) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string big(1 << 20, 'q');  // far more than a pipe holds at once
  std::string got;
  // The reader must run alongside the write: with 1048576 bytes and nobody draining the pipe,
  // PlatFileWriteAll would block for good.
  std::thread reader([&] {
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, (size_t)n);
  });
  EXPECT_EQ(PlatFileWriteAll(fds[1], big.data(), big.size()), 0);
  // Closing the write end gives the reader its end of file; joining before that would hang, as
  // read would keep waiting. Only after the join may got be read here.
  close(fds[1]);
  reader.join();
  close(fds[0]);
  EXPECT_EQ(got, big);
  EXPECT_EQ(PlatFileWriteAll(-1, "x", 1), PLAT_ERR_FAILED);
  EXPECT_EQ(PlatFileWriteAll(-1, "", 0), 0);  // nothing to write
}

}  // namespace
