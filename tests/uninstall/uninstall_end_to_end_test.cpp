// The uninstall program end to end: the test variant (the shipped flow
// with scripted dialogs) is started as its first stage in a sandbox with
// the tool's processes running, and the test checks what the second stage
// did.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/plat_instance_lock.h"
#include "tests/kit/read_file.h"
#include "tests/uninstall/sandbox.h"
#include "uninstall/uninstall_safe_delete.h"

namespace {

using kit::UninstallSandbox;

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  std::string l;
  while (std::getline(in, l)) out.push_back(l);
  return out;
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* peers = getenv("ORVEX_TEST_PEERS");
    program_ = std::string(peers ? peers : ".") + "/uninstall_scripted";
    if (!kit::Exists(program_)) GTEST_SKIP() << "test variant not built: " << program_;
    // The second stage is orphaned when the first ends; adopt it to wait.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    script_ = box_.root() + "/script";
    transcript_ = box_.root() + "/transcript";
    box_.Set("ORVEX_UNINSTALL_SCRIPT", script_);
    box_.Set("ORVEX_UNINSTALL_TRANSCRIPT", transcript_);
    box_.Set("LANG", "C");
  }
  void TearDown() override {
    for (int pid : started_) kit::EndChild(pid);
  }
  int Start(const std::string& exe) {
    int pid = kit::StartDummy(exe);
    started_.push_back(pid);
    return pid;
  }
  int RunStageOne() {
    int pid = 0;
    EXPECT_EQ(PlatProcessSpawn(program_.c_str(), nullptr, 0, &pid), 0);
    int code = -1, crashed = -1;
    EXPECT_EQ(PlatProcessWait(pid, 20000, &code, &crashed), 1);
    EXPECT_EQ(crashed, 0);
    return pid;
  }
  // The pid of the stage started with argc, from the transcript.
  int StagePid(int argc) {
    for (const auto& l : Lines(transcript_)) {
      int pid = 0, n = 0;
      if (sscanf(l.c_str(), "start %d %d", &pid, &n) == 2 && n == argc) return pid;
    }
    return 0;
  }

  UninstallSandbox box_;
  std::string program_, script_, transcript_;
  std::vector<int> started_;
};

TEST_F(EndToEnd, TheSecondStageRemovesTheInstallationInOrder) {
  box_.InstallFiles();
  box_.Register(UNINSTALL_PRODUCT_NAME, box_.install);
  box_.ToolRegistry();
  auto links = box_.Shortcuts();
  kit::WriteText(box_.data + "/Language.ini", "0409");
  std::string rec = box_.downloads + "/cam/rec";
  kit::WriteText(rec + ".inf", "i");
  kit::WriteText(rec + "0.dat", "d");
  kit::WriteText(rec + "1.dat", "d");
  kit::TempDir outside("orvex-keep-");
  kit::WriteText(outside.Path() + "/mine.inf", "keep");
  kit::WriteText(box_.IndexPath(), UninstallSandbox::IndexRecord(1, 8, 4, rec) +
                                       UninstallSandbox::IndexRecord(1, 0, 4, outside.Path() + "/mine"));
  int tool = Start(box_.install + "/" UNINSTALL_TOOL_EXE);
  int host = Start(box_.install + "/H5/" UNINSTALL_BROWSER_HOST_EXE);
  int server = Start(box_.install + "/server/vms-server");
  kit::WriteText(box_.install + "/server/app.pid", std::to_string(server) + "\r\n");
  kit::WriteText(script_, "tool-running ok\nconfirm ok\nclose ok\n");

  int first = RunStageOne();
  int second = 0;
  ASSERT_TRUE(kit::Eventually([&] { return (second = StagePid(2)) != 0; }, 10000));
  int code = -1, crashed = -1;
  ASSERT_EQ(PlatProcessWait(second, 60000, &code, &crashed), 1);
  EXPECT_EQ(crashed, 0);

  std::vector<std::string> want = {
      "start " + std::to_string(first) + " 1",
      "exit " + std::to_string(first),
      "start " + std::to_string(second) + " 2",
      "message 0 96 1033 Orvex Config Tool is running. Are you sure you want to close the program "
      "and continue the installation?",
      "confirm 96 1033 Uninstall/Cancel",
      "progress-dialog 96",
      "progress 0 Uninstallng",
      "progress 1 Uninstallng",
      "progress 5 Uninstallng",
      "progress 20 Uninstallng",
      "progress 25 Uninstallng",
      "progress 30 Uninstallng",
      "progress 60 Uninstallng",  // the last file's name, checked below
      "progress 90",
      "progress 100 Uninstallation complete.",
      "done 0 Close Uninstallation complete. Click Close to exit.",
      "close",
      "exit " + std::to_string(second),
  };
  auto lines = Lines(transcript_);
  ASSERT_EQ(lines.size(), want.size()) << kit::ReadFile(transcript_);
  // The first stage notes its exit as it ends, after it has started the
  // second: on a loaded machine that line may come among any of the second
  // stage's. It must follow the first stage's start and is then taken out;
  // the other lines keep their order.
  const std::string firstExit = want[1];
  want.erase(want.begin() + 1);
  auto exitAt = std::find(lines.begin(), lines.end(), firstExit);
  ASSERT_NE(exitAt, lines.end()) << kit::ReadFile(transcript_);
  EXPECT_GT(exitAt - lines.begin(), 0) << kit::ReadFile(transcript_);
  lines.erase(exitAt);
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i] == "progress 60 Uninstallng" || want[i] == "progress 90") {
      EXPECT_EQ(lines[i].rfind(want[i].substr(0, want[i].find(' ', 9)) + " ", 0), 0u) << lines[i];
      EXPECT_NE(lines[i].find(" Deleting file "), std::string::npos) << lines[i];
    } else {
      EXPECT_EQ(lines[i], want[i]);
    }
  }
  EXPECT_EQ(kit::Reaped(tool), 1);
  EXPECT_EQ(kit::Reaped(host), 1);
  EXPECT_EQ(kit::Reaped(server), 1);
  for (const auto& l : links) EXPECT_FALSE(kit::Exists(l)) << l;
  EXPECT_FALSE(kit::Exists(rec + ".inf"));
  EXPECT_FALSE(kit::Exists(rec + "1.dat"));
  EXPECT_TRUE(kit::Exists(outside.Path() + "/mine.inf"));
  EXPECT_FALSE(UninstallIsProductRegistered(UNINSTALL_PRODUCT_NAME));
  EXPECT_FALSE(kit::Exists(box_.install));
  EXPECT_FALSE(kit::Exists(box_.data));
  // The private copy went with the second stage; the program it was made
  // from stays.
  EXPECT_TRUE(std::filesystem::is_empty(box_.temp)) << std::filesystem::directory_iterator(box_.temp)->path();
  EXPECT_TRUE(kit::Exists(program_));
}

TEST_F(EndToEnd, WhileOneRunsASecondSaysSoAndEnds) {
  box_.InstallFiles();
  box_.Register(UNINSTALL_PRODUCT_NAME, box_.install);
  ASSERT_EQ(PlatInstanceLockAcquire("Korvat-Orvex-WARDLINE-UNINSTALL-V1"), 1);
  int first = RunStageOne();
  EXPECT_EQ(Lines(transcript_), (std::vector<std::string>{"start " + std::to_string(first) + " 1",
                                                          "system-message Uninstallation is running.",
                                                          "exit " + std::to_string(first)}));
  EXPECT_EQ(PlatInstanceLockRelease("Korvat-Orvex-WARDLINE-UNINSTALL-V1"), 0);
  EXPECT_TRUE(std::filesystem::is_empty(box_.temp));
  EXPECT_TRUE(kit::Exists(box_.install + "/" UNINSTALL_TOOL_EXE));
}

TEST_F(EndToEnd, AMissingUninstallKeyEndsSilently) {
  box_.InstallFiles();
  int first = RunStageOne();
  EXPECT_EQ(Lines(transcript_), (std::vector<std::string>{"start " + std::to_string(first) + " 1",
                                                          "exit " + std::to_string(first)}));
  EXPECT_TRUE(std::filesystem::is_empty(box_.temp));
}

}  // namespace
