// The installer's last steps: the check hashes the file it opened and
// judged (a file put in its place afterwards is neither hashed nor made
// executable), and the installer is started before the tool closes: a start
// that fails leaves the tool open and says so.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "shell/update/custovia_update_flow.h"
#include "shell/dialogs/login_service_change_widget.h"
#include "shell/dialogs/qz_warning_dialog.h"
#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"
#include "tests/shell/shell_english.h"
#include "tests/shell/shell_qt_app.h"
#include "tests/shell/update/update_test_kit.h"
#include "vms-libs/util/md5.h"

namespace {

std::string Md5Of(const std::string& bytes) {
  char hex[33] = {};
  EXPECT_EQ(Md5Hex(bytes.data(), static_cast<int32_t>(bytes.size()), hex), 0);
  return hex;
}

void WriteFile(const std::string& path, const std::string& bytes, mode_t mode) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

TEST(InstallerCheckTest, TheOpenedFileIsHashedNotWhatThePathNamesLater) {
  kit::TempDir tmp("orvex-installer-check-");
  const std::string folder = tmp.Path() + "/data";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string path = folder + "/setup.sh";
  const std::string vouched = "#!/bin/sh\necho vouched\n";
  const std::string other = "#!/bin/sh\necho other\n";
  const struct {
    const char* name;
    std::string md5;
    int expected;
  } cases[] = {
      {"the MD5 of the opened file", Md5Of(vouched), 0},
      {"the MD5 of the file now at the path", Md5Of(other), -1},
  };
  for (const auto& c : cases) {
    WriteFile(path, vouched, 0600);
    int fd = -1;
    ASSERT_EQ(UpdateOpenInstaller(QString::fromStdString(path), &fd), 0) << c.name;
    // Another file takes the name after the open.
    WriteFile(path + ".new", other, 0600);
    ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
    EXPECT_EQ(UpdateCheckOpenedInstaller(fd, QString::fromStdString(c.md5)), c.expected) << c.name;
    struct stat opened;
    ASSERT_EQ(fstat(fd, &opened), 0);
    EXPECT_EQ(opened.st_mode & 0777, c.expected == 0 ? 0700u : 0600u) << c.name;
    EXPECT_EQ(ModeOf(path), 0600u) << c.name;  // the newcomer is never made executable
    close(fd);
  }
}

// The installer a test starts inherits this process's environment: while
// the object lives, HOME, the XDG folders and the runtime folder are the
// test's own.
class ScopedHome {
 public:
  explicit ScopedHome(const std::string& root) {
    const char* const names[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"};
    for (const char* name : names) {
      const char* was = getenv(name);
      saved.push_back({name, was != nullptr, was != nullptr ? was : ""});
      const std::string folder = root + "/" + name;
      mkdir(folder.c_str(), 0700);
      setenv(name, folder.c_str(), 1);
    }
  }
  ~ScopedHome() {
    for (const Saved& s : saved) {
      if (s.had) {
        setenv(s.name, s.value.c_str(), 1);
      } else {
        unsetenv(s.name);
      }
    }
  }

 private:
  struct Saved {
    const char* name;
    bool had;
    std::string value;
  };
  std::vector<Saved> saved;
};

class InstallerStartTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::ShellQtApp(); }
  // The installer with bytes in a user-only data folder, vouched for.
  std::string Place(const std::string& bytes, int type = 1) {
    updatetest::SetNewest(record.context, type, "9.9.9", "9.9.9 Build 20260101", Md5Of(bytes).c_str());
    const std::string path =
        updatetest::PlaceInstaller(record.context, record.home, "OrvexConfigTool_9.9.9_Setup.sh", bytes, Md5Of(bytes));
    EXPECT_EQ(chmod(updatetest::DataFolder(record.home).c_str(), 0700), 0);
    return path;
  }
  // Runs the install step; the main text of each warning it showed (each
  // is answered with its first button).
  QStringList Install(CustoviaUpdateFlow* flow) {
    QStringList warnings;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* warning = dynamic_cast<QZWarningDialog*>(w);
        if (warning == nullptr || !warning->isVisible()) continue;
        warnings << warning->page()->labelMainContent->text();
        warning->btnOK->click();
      }
    });
    poll.start();
    flow->slotExcuteNewestAppVersionInstall();
    return warnings;
  }

  kit::TempDir tmp{"orvex-installer-start-"};
  ScopedHome scopedHome{tmp.Path()};
  kit::EnglishTranslation english;
  updatetest::RecordContext record{tmp.Path()};
};

TEST_F(InstallerStartTest, AnInstallerThatCannotStartLeavesTheToolOpenAndSaysSo) {
  const struct {
    const char* name;
    int type;
    int closes;
  } cases[] = {
      {"optional update: the tool stays", 1, 0},
      {"forced update: the tool closes once the warning is read", 4, 1},
  };
  for (const auto& c : cases) {
    // Vouched for, but its interpreter does not exist: exec fails.
    Place("#!" + tmp.Path() + "/no-such-interpreter\n", c.type);
    updatetest::RecordingHost host;
    CustoviaUpdateFlow flow(&host, nullptr);
    const QStringList warnings = Install(&flow);
    EXPECT_EQ(host.closes, c.closes) << c.name;
    EXPECT_EQ(warnings, QStringList{"The installer could not be started."}) << c.name;
  }
}

TEST_F(InstallerStartTest, AStartedInstallerClosesTheTool) {
  const std::string marker = tmp.Path() + "/installer-ran";
  const std::string installer = Place("#!/bin/sh\necho ran > '" + marker + "'\n");
  updatetest::RecordingHost host;
  CustoviaUpdateFlow flow(&host, nullptr);
  EXPECT_EQ(Install(&flow), QStringList());
  EXPECT_EQ(host.closes, 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return kit::ReadFile(marker) == "ran\n"; }, updatetest::kWaitMs));
  EXPECT_EQ(ModeOf(installer), 0700u);
}

}  // namespace
