// orvex-test-label: tsan
// The installer download task on a started engine's executor thread against
// the stand-in update cloud: progress and done with the file moved into its
// folder and its MD5 checked, every failure with nothing left behind, a
// cancel in the middle of the transfer, and the file names it will write.
#include <gtest/gtest.h>

#include "engine/tasks/app_update/ipc_app_download_task.h"

#include <ctype.h>
#include <sys/stat.h>

#include <string>

#include "tests/engine/tasks/app_update/update_road_test_kit.h"
#include "tests/kit/peers/http_responder.h"
#include "tests/kit/read_file.h"

namespace {

using updatekit::DownloadRun;
using updatekit::FolderNames;

// Posts the installer download straight to the executor and judges it by its end message, its
// progress, the target folder and the requests the peer recorded. SetUp asks the peer for the
// installer's size, MD5 and URL, and a test that changes the installer has to ask again before it
// uses them. Download only posts the task and returns its id; WaitDownload then collects the run.
// The DownloadTaskNames tests need no engine, as they call the task's static functions directly.
class DownloadTaskTest : public updatekit::UpdateRoadTest {
 protected:
  void SetUp() override {
    updatekit::UpdateRoadTest::SetUp();
    ASSERT_TRUE(peer.Installer(&size_, &md5_, &url_));
  }
  // The id is returned right after the post, so it must be filled by then. The first path does not
  // exist, yet downloads succeed, because the temporary file is made in the target folder. A null
  // md5 stands for none given.
  uint32_t Download(const std::string& url, const char* md5) {
    uint32_t id = 0;
    EXPECT_EQ(0, ctx->PostTask(new APPNEWESTVERSIONDOWNLOADTASK(&id, ctx.get(), url.c_str(), "/nonexistent-temp",
                                                               target.Path().c_str(), md5),
                               1));
    return id;
  }
  std::string Final() { return target.Path() + "/OrvexConfigTool_Setup.exe"; }
  size_t DownloadsSeen() {
    size_t n = 0;
    // rfind from position 0 can match only at the start, so this counts the paths that begin with
    // "/download/", adding 1 or 0 for each.
    for (const auto& r : peer.Requests()) n += r.path.rfind("/download/", 0) == 0;
    return n;
  }

  kit::TempDir target{"orvex-download-"};
  int64_t size_ = 0;
  std::string md5_, url_;
};

TEST_F(DownloadTaskTest, SizedInstallerReportsEachPercentOnceThenDone) {
  std::string upper = md5_;
  for (char& c : upper) c = (char)toupper((unsigned char)c);  // the case of the digits does not matter
  uint32_t id = Download(url_, upper.c_str());
  DownloadRun run = WaitDownload(id);
  ASSERT_EQ(1, run.ends);
  EXPECT_EQ(DOWNLOAD_MSG_DONE, run.end.iParam0);
  EXPECT_EQ(0, run.end.iParam1);
  EXPECT_EQ("Download successful.", DownloadText(run.end));
  ASSERT_FALSE(run.progress.empty());
  EXPECT_LE(run.progress.size(), 101u);
  // Strictly rising values rule out a repeated percentage. With a first value of at least 1 and a
  // last of 100, at most 100 messages can come.
  for (size_t i = 1; i < run.progress.size(); ++i) EXPECT_LT(run.progress[i - 1], run.progress[i]);
  EXPECT_GE(run.progress.front(), 1);
  EXPECT_EQ(100, run.progress.back());
  std::string bytes = kit::ReadFile(Final());
  EXPECT_EQ((size_t)size_, bytes.size());
  EXPECT_EQ(md5_, kit::KitMd5Hex(bytes));
  // The whole listing is compared, so a temporary file left beside the installer would fail here.
  EXPECT_EQ(std::vector<std::string>{"OrvexConfigTool_Setup.exe"}, FolderNames(target.Path()));
  char name[256] = {};
  ctx->GetNewestVersionFilePath(name, sizeof(name));
  // The context gives the bare file name, without the target folder.
  EXPECT_STREQ("OrvexConfigTool_Setup.exe", name);
  struct stat st {};
  ASSERT_EQ(0, stat(Final().c_str(), &st));
  // The mask 077 picks the group and other bits: mode 0600 gives 0, while 0644 would give 044.
  EXPECT_EQ(0, (int)(st.st_mode & 077)) << "the installer is the user's alone";
}

TEST_F(DownloadTaskTest, ChunkedInstallerWithoutLengthHasNoProgressButArrivesWhole) {
  ASSERT_TRUE(peer.Set("framing", "chunked"));
  ASSERT_TRUE(peer.Set("size", "300000"));
  // The new size changes the installer, so the MD5 taken in SetUp no longer fits.
  ASSERT_TRUE(peer.Installer(&size_, &md5_, &url_));
  // An older file of the same name is replaced.
  {
    FILE* f = fopen(Final().c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fputs("old installer", f);
    fclose(f);
  }
  DownloadRun run = WaitDownload(Download(url_, md5_.c_str()));
  EXPECT_EQ(DOWNLOAD_MSG_DONE, run.end.iParam0);
  // Chunked framing announces no total, so there is nothing to work out a percentage from.
  EXPECT_TRUE(run.progress.empty());
  EXPECT_EQ(md5_, kit::KitMd5Hex(kit::ReadFile(Final())));
  EXPECT_EQ(1u, FolderNames(target.Path()).size());
}

TEST_F(DownloadTaskTest, FailuresLeaveNothingBehind) {
  struct Case {
    const char* name;
    // The peer keeps its settings from row to row. The "200" rows undo the 404 of the first one,
    // and the cut body comes last so that no row has to undo it.
    const char* mode;
    const char* value;
    std::string url;
    std::string md5;  // "-": none given
    int32_t result;
    const char* text;
    bool fetched;  // the installer was asked for
  } cases[] = {
      {"status 404", "status", "404", url_, md5_, DOWNLOAD_ERR_NETWORK, "Network error. Failed to download.", true},
      {"MD5 differs", "status", "200", url_, std::string(32, '0'), DOWNLOAD_ERR_MD5,
       "Upgrade file MD5 check failed. Failed to download.", true},
      {"no MD5", "status", "200", url_, "-", DOWNLOAD_ERR_MD5, "Upgrade file MD5 check failed. Failed to download.",
       false},
      {"malformed MD5", "status", "200", url_, md5_.substr(0, 31) + "g", DOWNLOAD_ERR_MD5,
       "Upgrade file MD5 check failed. Failed to download.", false},
      {"URL without a file name", "status", "200", peer.BaseUrl() + "/download/", md5_, DOWNLOAD_ERR_FILE,
       "Download error.", false},
      {"not http", "status", "200", "ftp://127.0.0.1/download/OrvexConfigTool_Setup.exe", md5_,
       DOWNLOAD_ERR_NETWORK, "Network error. Failed to download.", false},
      // The client's own code for a body that ends before its length.
      {"body cut short", "cut", "200000", url_, md5_, -1, "Download error.", true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(peer.Set(c.mode, c.value)) << c.name;
    // Clears the record but not the mode just set, so DownloadsSeen counts this row's fetches
    // alone.
    ASSERT_TRUE(peer.Clear());
    DownloadRun run = WaitDownload(Download(c.url, c.md5 == "-" ? nullptr : c.md5.c_str()));
    EXPECT_EQ(1, run.ends) << c.name;
    EXPECT_EQ(DOWNLOAD_MSG_FAILED, run.end.iParam0) << c.name;
    EXPECT_EQ(c.result, run.end.iParam1) << c.name;
    EXPECT_EQ(c.text, DownloadText(run.end)) << c.name;
    EXPECT_TRUE(FolderNames(target.Path()).empty()) << c.name;
    // An MD5 of 32 zeros is well formed, so the file is fetched and then fails the comparison. One
    // with a "g" as its last digit is refused before any request is made.
    EXPECT_EQ(c.fetched ? 1u : 0u, DownloadsSeen()) << c.name;
    // The other fetched rows, a differing MD5 and a cut body, may have reported progress before
    // they failed.
    if (c.result == DOWNLOAD_ERR_NETWORK || !c.fetched) {
      EXPECT_TRUE(run.progress.empty()) << c.name;  // nothing was written
    }
  }
}

TEST_F(DownloadTaskTest, CancelInTheMiddleRemovesTheTemporaryFile) {
  ASSERT_TRUE(peer.Set("stall", "300000"));
  uint32_t id = Download(url_, md5_.c_str());
  // The temporary file is sure to be there only once body bytes have come, and the next check
  // counts it.
  ASSERT_TRUE(kit::Eventually([&] { return ProgressSeen(id); }, 20000));
  ASSERT_EQ(1u, FolderNames(target.Path()).size());  // the temporary file, beside where the installer goes
  EXPECT_EQ(0, ctx->CancelRequest(id));
  DownloadRun run = WaitDownload(id);
  EXPECT_EQ(1, run.ends);
  EXPECT_EQ(DOWNLOAD_MSG_FAILED, run.end.iParam0);
  EXPECT_EQ(DOWNLOAD_ERR_CANCELLED, run.end.iParam1);
  EXPECT_EQ("Download canceled.", DownloadText(run.end));
  EXPECT_TRUE(FolderNames(target.Path()).empty());
  EXPECT_EQ(-1, ctx->CancelRequest(id));  // gone
}

TEST_F(DownloadTaskTest, TwoDownloadsOfOneUrlAtOnceUseTheirOwnFiles) {
  // Holds both transfers open, so that the two tasks really overlap.
  ASSERT_TRUE(peer.Set("stall", "100000"));
  uint32_t a = Download(url_, md5_.c_str());
  uint32_t b = Download(url_, md5_.c_str());
  ASSERT_TRUE(kit::Eventually([&] { return ProgressSeen(a) && ProgressSeen(b); }, 20000));
  // Two entries mean that each task has a temporary name of its own, although URL and folder are
  // the same.
  EXPECT_EQ(2u, FolderNames(target.Path()).size());
  ASSERT_TRUE(peer.Release());
  EXPECT_EQ(DOWNLOAD_MSG_DONE, WaitDownload(a).end.iParam0);
  EXPECT_EQ(DOWNLOAD_MSG_DONE, WaitDownload(b).end.iParam0);
  // Both end under the same final name, so the later one replaces the earlier and one file
  // remains.
  EXPECT_EQ(std::vector<std::string>{"OrvexConfigTool_Setup.exe"}, FolderNames(target.Path()));
  EXPECT_EQ(md5_, kit::KitMd5Hex(kit::ReadFile(Final())));
}

TEST(DownloadTaskNames, FileNameFromTheUrlIsASafeBaseName) {
  // Query and fragment go first, so the slash in "?sig=a/b" does not split the name. A backslash
  // separates like a slash. Percent codes are not decoded: "%2e" becomes "_2e". Leading dots are
  // dropped and a run of dots shrinks to one, so ".." leaves no name at all. A blank, ";" and "$"
  // each turn into "_", while parentheses stay.
  struct Case {
    const char* url;
    const char* name;  // null: none
  } cases[] = {
      {"https://h/dl/Setup_4.2.exe", "Setup_4.2.exe"},
      {"https://h/dl/Setup.exe?sig=a/b#frag", "Setup.exe"},
      {"https://h/dl/..", nullptr},
      {"https://h/dl/%2e%2e%2fetc", "_2e_2e_2fetc"},
      {"https://h/dl/..\\..\\evil.exe", "evil.exe"},
      {"https://h/dl/.hidden", "hidden"},
      {"https://h/dl/a..b.exe", "a.b.exe"},
      {"https://h/dl/we ird;$(x).exe", "we_ird__(x).exe"},
      {"https://h/dl/", nullptr},
      {"https://h", nullptr},
      {"https://h?x=/y", nullptr},
      {"no-scheme/file.exe", "file.exe"},
  };
  for (const auto& c : cases) {
    // Filled beforehand, so a match below shows that the call wrote the name itself.
    char out[IPC_INSTALLER_NAME_BYTES] = "unset";
    bool ok = APPNEWESTVERSIONDOWNLOADTASK::SafeFileName(c.url, out, sizeof(out));
    EXPECT_EQ(c.name != nullptr, ok) << c.url;
    if (c.name != nullptr) {
      EXPECT_STREQ(c.name, out) << c.url;
    }
  }
  // A long name keeps its extension within the bound.
  std::string url = "https://h/" + std::string(300, 'n') + ".exe";
  char out[IPC_INSTALLER_NAME_BYTES];
  ASSERT_TRUE(APPNEWESTVERSIONDOWNLOADTASK::SafeFileName(url.c_str(), out, sizeof(out)));
  // The 304 characters are cut to 128: 124 times "n", then the four of ".exe" from offset 124 on.
  EXPECT_EQ(128u, strlen(out));
  EXPECT_STREQ(".exe", out + 124);
}

TEST(DownloadTaskNames, ResultTexts) {
  const struct {
    // 192 to 194 have texts of their own, and -2 shares that of 192. The neighbours 191 and 195
    // check the edges of that range: like -1, they fall to the general text 552.
    int32_t result, text;
  } cases[] = {{0, 551}, {192, 548}, {-2, 548}, {193, 549}, {194, 550}, {195, 552}, {-1, 552}, {191, 552}};
  for (const auto& c : cases) EXPECT_EQ(c.text, APPNEWESTVERSIONDOWNLOADTASK::ResultText(c.result)) << c.result;
}

}  // namespace
