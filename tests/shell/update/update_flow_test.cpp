// orvex-test-label: tsan
// The software update flow with a recording main window and a started
// engine against the stand-in update cloud (a separate program): the
// validation, optional and forced versions, the remind date, the download
// with its progress, minimise into the tray, cancel, a wrong or missing
// MD5, and the installer run after the tool's close (a test installer that
// only records that it ran), never when any check of the install step
// refuses it.
#include <gtest/gtest.h>
#include "engine/context/ipc_app_context.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include <QAction>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "shell/update/custovia_update_flow.h"
#include "shell/links/ipc_qt_event_bus.h"
#include "shell/dialogs/login_service_change_widget.h"
#include "shell/dialogs/qz_warning_dialog.h"
#include "shell/update/setting_newest_version_download_finished_widget.h"
#include "shell/update/setting_newest_version_download_widget.h"
#include "shell/update/setting_version_update_widget.h"
#include "tests/kit/other_user.h"
#include "tests/kit/peers/http_responder.h"
#include "tests/kit/peers/test_pki.h"
#include "tests/peers/update_cloud/update_cloud_client.h"
#include "tests/shell/shell_english.h"
#include "tests/shell/shell_qt_app.h"
#include "tests/shell/update/update_test_kit.h"
#include "vms-libs/runtime/ssl_context_registry.h"
#include "vms-libs/util/qzwlog.h"

namespace {

using updatetest::kWaitMs;

const char kVersion[] = "9.9.9";
const char kInstallerName[] = "OrvexConfigTool_9.9.9_Setup.exe";

// The flow's host with a tray menu that already holds an entry, styled as
// the shell styles it.
class FlowHost : public updatetest::RecordingHost {
 public:
  FlowHost() {
    tray.addAction("settings");
    tray.setStyleSheet(TrayMenuStyleSheet(160));
  }

  int Count(QAction* a) const { return tray.actions().count(a); }
  int Separators() const {
    int n = 0;
    for (QAction* a : tray.actions()) n += a->isSeparator();
    return n;
  }

};

// The visible version page of class T, or null.
template <typename T>
T* VisiblePage() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QZTitleStyleDialog*>(w);
    if (dialog != nullptr && dialog->isVisible() && dialog->contentWidget() != nullptr) {
      if (auto* page = qobject_cast<T*>(dialog->contentWidget())) return page;
    }
  }
  return nullptr;
}

// Once a visible page of class T is there (looked for from the event loop,
// so also inside modal runs), act runs on it once.
// The poll ends with its act; a test deletes the returned poll when the
// page is not to come.
template <typename T>
QPointer<QTimer> WhenPage(std::function<void(T*)> act) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, qApp, [timer, act] {
    T* page = VisiblePage<T>();
    if (page == nullptr) return;
    timer->stop();
    timer->deleteLater();
    act(page);
  });
  timer->start();
  return timer;
}

class UpdateFlowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kit::ShellQtApp();
    SslContextRegistry::Instance()->AddDomain("127.0.0.1", kit::TestPki::Shared().CaPem().c_str());
  }
  static void TearDownTestSuite() { SslContextRegistry::Instance()->ResetForTest(); }
  // The stand-in cloud is a program of its own: a test without it fails
  // here, naming it, before anything else runs.
  void SetUp() override {
    const std::string program = updatecloud::PeerProcess::DefaultProgram();
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << program << " is missing: build the target peer-update-cloud";
  }
  void TearDown() override {
    flow.reset();
    if (context != nullptr) {
      ShellGlobalsRecord()->setAppContext(nullptr, nullptr);
      uint32_t id = 0;
      EXPECT_EQ(context->AppReqStop(&id, 1), 0);
      delete context;
    }
    dataHome.reset();
    peer.Stop();
  }
  // The peer with its modes, then the engine pointed at it.
  void Start(std::vector<std::string> args) {
    args.insert(args.end(), {"--name", kInstallerName, "--version", kVersion});
    ASSERT_TRUE(peer.Start(updatecloud::PeerProcess::DefaultProgram(), tmp.Path(),
                           kit::TestPki::Shared().MakeLeaf("update.test", {"IP:127.0.0.1"}), args))
        << updatecloud::PeerProcess::DefaultProgram();
    home = tmp.Path() + "/home";
    dataHome.reset(new updatetest::DataHome(home));
    QDir().mkpath(QString::fromStdString(tmp.Path() + "/data"));
    context = new IPCAPPCONTEXT();
    ASSERT_EQ(context->SetDataPath((tmp.Path() + "/data/").c_str()), 0);
    context->SetEventCallback(ShellEventCallback, nullptr, ShellGlobalsRecord()->eventBus());
    ASSERT_EQ(context->SetDeviceApiCloudUrl(peer.BaseUrl().c_str()), 0);
    ASSERT_EQ(context->SetUpdateHostAllowList("127.0.0.1"), 0);
    uint32_t id = 0;
    ASSERT_EQ(context->AppReqStart(&id, 1, 0), 0);
    ShellGlobalsRecord()->setAppContext(context, nullptr);
    NewFlow();
  }
  // A flow as at the window's construction.
  void NewFlow() {
    flow.reset();
    host.reset(new FlowHost());
    flow.reset(new CustoviaUpdateFlow(host.get(), nullptr));
  }
  // Validation and check, up to the check's result.
  // (A page the check opens runs inside this wait: its actions are set up
  // before, with WhenPage.)
  bool Checked() {
    QSignalSpy finished(flow.get(), &CustoviaUpdateFlow::signalCheckNewestVersionFinished);
    flow->StartValidation();
    return QTest::qWaitFor([&] { return finished.count() >= 1; }, kWaitMs) && finished.first().at(0).toInt() == 0;
  }
  void RemindOn(const QDateTime& when) {
    ASSERT_EQ(context->SetAppVersionRemind(1, kVersion, (int32_t)when.toSecsSinceEpoch()), 0);
  }
  bool HelpMarked() { return host->help.styleSheet().contains("upgradeNeededNormal.svg"); }
  std::string Folder() { return updatetest::DataFolder(home); }

  kit::TempDir tmp{"orvex-update-flow-"};
  kit::EnglishTranslation english;
  updatecloud::PeerProcess peer;
  std::string home;
  std::unique_ptr<updatetest::DataHome> dataHome;
  IPCAPPCONTEXT* context = nullptr;
  std::unique_ptr<FlowHost> host;
  std::unique_ptr<CustoviaUpdateFlow> flow;
};

TEST_F(UpdateFlowTest, AFailedValidationOffersNothingUntilAskedAgain) {
  ASSERT_NO_FATAL_FAILURE(Start({"--service", "error:-40401"}));
  // Counted on this thread (a spy would count on the engine's).
  int results = 0;
  QObject counter;
  QObject::connect(ShellGlobalsRecord()->eventBus(), &IPCQtEventBus::signalMessageResponse, &counter,
                   [&](int, int, int, qlonglong) { ++results; });
  flow->StartValidation();
  ASSERT_TRUE(QTest::qWaitFor([&] { return results >= 1; }, kWaitMs));
  QCoreApplication::processEvents();
  EXPECT_EQ(flow->UpdateState(), CustoviaUpdateFlow::kStateIdle);
  EXPECT_FALSE(HelpMarked());
  EXPECT_EQ(peer.Requests().size(), 1u);  // the validation alone
  EXPECT_EQ(flow->VersionDialog(), nullptr);

  ASSERT_TRUE(peer.Set("service", "self"));
  RemindOn(QDateTime::currentDateTime());
  flow->RevalidateSoftware();
  ASSERT_TRUE(QTest::qWaitFor([&] { return flow->UpdateState() == CustoviaUpdateFlow::kStateChecked; }, kWaitMs));
  EXPECT_TRUE(HelpMarked());
  EXPECT_TRUE(host->dropDown.btnCloudService->styleSheet().contains("newVersion.svg"));
}

// The remind date is compared as a whole local date: the same day of the
// year a year ago is another day, so the notice is due.
TEST_F(UpdateFlowTest, AnOptionalVersionOpensItsNoticeOnlyWhenTheRemindDateIsNotToday) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  const QDateTime now = QDateTime::currentDateTime();
  struct Case {
    const char* name;
    bool stored;
    QDateTime remind;
    bool notice;
  } cases[] = {
      {"nothing stored", false, now, false},
      {"today", true, now, false},
      {"yesterday", true, now.addDays(-1), true},
      {"the same day a year ago", true, now.addYears(-1), true},
  };
  for (const Case& c : cases) {
    if (c.stored) {
      RemindOn(c.remind);
    } else {
      ASSERT_EQ(context->SetAppVersionRemind(0, "", 0), 0);
    }
    NewFlow();
    bool shown = false;
    QString later;
    QPointer<QTimer> poll = WhenPage<SettingVersionUpdateWidget>([&](SettingVersionUpdateWidget* page) {
      shown = true;
      later = page->btnVersionUpdateRight->text();
      EXPECT_TRUE(page->titleDialog()->btnClose->isVisibleTo(page->titleDialog()));
      QTest::mouseClick(page->btnVersionUpdateRight, Qt::LeftButton);
    });
    ASSERT_TRUE(Checked()) << c.name;
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, c.notice) << c.name;
    EXPECT_TRUE(HelpMarked()) << c.name;
    EXPECT_EQ(host->closes, 0) << c.name;
    if (c.notice) {
      EXPECT_EQ(later, "Later");
      EXPECT_EQ(host->modes, (std::vector<int>{1, 0})) << c.name;
      EXPECT_TRUE(host->snapshot.isHidden());
    } else {
      EXPECT_TRUE(host->modes.empty()) << c.name;
    }
    delete poll.data();  // still polling when no notice came
  }
}

TEST_F(UpdateFlowTest, DecliningAForcedUpdateClosesTheTool) {
  ASSERT_NO_FATAL_FAILURE(Start({"--fwlist", "forced"}));
  RemindOn(QDateTime::currentDateTime());  // a forced notice opens regardless
  bool noClose = false;
  QString exitText;
  WhenPage<SettingVersionUpdateWidget>([&](SettingVersionUpdateWidget* page) {
    noClose = !page->titleDialog()->btnClose->isVisibleTo(page->titleDialog());
    exitText = page->btnVersionUpdateRight->text();
    QTest::keyClick(page->titleDialog(), Qt::Key_Escape);
  });
  ASSERT_TRUE(Checked());
  ASSERT_TRUE(QTest::qWaitFor([&] { return host->closes == 1; }, kWaitMs));
  EXPECT_TRUE(noClose);
  EXPECT_EQ(exitText, "Exit");
}

TEST_F(UpdateFlowTest, ADownloadShowsItsProgressMinimisesIntoTheTrayAndFinishes) {
  ASSERT_NO_FATAL_FAILURE(Start({"--size", "1500000", "--pace", "100000:40"}));
  RemindOn(QDateTime::currentDateTime().addDays(-2));
  QSignalSpy progress(flow.get(), &CustoviaUpdateFlow::signalNewestVersionDownload);
  WhenPage<SettingVersionUpdateWidget>([&](SettingVersionUpdateWidget* page) {
    EXPECT_EQ(page->btnVersionUpdateLeft->text(), "Upgrade Now");
    QTest::mouseClick(page->btnVersionUpdateLeft, Qt::LeftButton);
  });
  ASSERT_TRUE(Checked());
  ASSERT_TRUE(QTest::qWaitFor([&] { return VisiblePage<SettingNewestVersionDownloadWidget>() != nullptr; }, kWaitMs));
  EXPECT_EQ(flow->UpdateState(), CustoviaUpdateFlow::kStateDownloading);
  // The optional download's close button minimises: twice, the entry and
  // its one separator at the end of the menu, gone with the progress page
  // shown again.
  for (int round = 0; round < 2; ++round) {
    QZTitleStyleDialog* dialog = flow->VersionDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isModal());
    dialog->btnClose->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(host->Count(&host->entry), 1);
    EXPECT_TRUE(host->tray.actions().last()->isSeparator());
    EXPECT_TRUE(host->tray.styleSheet().contains("width: 193px;"));
    EXPECT_TRUE(host->entry.text().startsWith("Downloading new version "));
    if (round == 0) flow->slotShowDownloadStatus();  // the tray entry: the progress page again
    if (round == 0) {
      EXPECT_EQ(host->Count(&host->entry), 0);
      EXPECT_EQ(host->Separators(), 0);
      EXPECT_TRUE(host->tray.styleSheet().contains("width: 160px;"));
    }
  }
  EXPECT_EQ(host->Separators(), 1);
  EXPECT_EQ(host->tray.actions().at(host->tray.actions().size() - 2), &host->entry);
  bool finished = false;
  QString text;
  WhenPage<SettingNewestVersionDownloadFinishedWidget>([&](SettingNewestVersionDownloadFinishedWidget* page) {
    finished = true;
    text = page->pDownloadResultHintLabel->text();
    EXPECT_EQ(page->resultCode(), 0);
    page->titleDialog()->btnClose->click();
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, kWaitMs));
  EXPECT_EQ(text, "New version software downloaded.");
  EXPECT_EQ(flow->UpdateState(), CustoviaUpdateFlow::kStateDownloadEnded);
  ASSERT_GE(progress.count(), 2);
  EXPECT_EQ(progress.last().at(0).toInt(), 100);
  EXPECT_EQ(host->entry.text(), "Downloading new version 100%");
  EXPECT_EQ(host->entry.toolTip(), host->entry.text());
  // In the user-only data folder, recorded as this version's installer.
  QFileInfo file(QString::fromStdString(Folder() + kInstallerName));
  EXPECT_TRUE(file.isFile());
  EXPECT_EQ(QFileInfo(QString::fromStdString(Folder())).permissions() & 0x0077, 0);
  EXPECT_TRUE(ShellGlobals::findDownloadedInstaller(nullptr));
  EXPECT_EQ(host->closes, 0);
}

TEST_F(UpdateFlowTest, CancellingADownloadShowsNoResult) {
  ASSERT_NO_FATAL_FAILURE(Start({"--stall", "100000"}));
  RemindOn(QDateTime::currentDateTime().addDays(-1));
  WhenPage<SettingVersionUpdateWidget>(
      [&](SettingVersionUpdateWidget* page) { QTest::mouseClick(page->btnVersionUpdateLeft, Qt::LeftButton); });
  ASSERT_TRUE(Checked());
  SettingNewestVersionDownloadWidget* page = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (page = VisiblePage<SettingNewestVersionDownloadWidget>()) != nullptr; },
                              kWaitMs));
  QTimer::singleShot(0, [page] {
    QZWarningDialog* ask = page->confirmDialog();
    if (QTest::qWaitFor([&] { return ask->isVisible(); }, kWaitMs)) ask->btnOK->click();
  });
  QTest::mouseClick(page->btnNewestVersionDownloadCancel, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return flow->UpdateState() == CustoviaUpdateFlow::kStateDownloadEnded; },
                              kWaitMs));
  QCoreApplication::processEvents();
  EXPECT_EQ(VisiblePage<SettingNewestVersionDownloadFinishedWidget>(), nullptr);
  EXPECT_EQ(flow->DownloadPercent(), 0);
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Folder() + kInstallerName)));
  EXPECT_EQ(host->closes, 0);
}

TEST_F(UpdateFlowTest, AnInstallerThatCannotBeVouchedForIsNotOffered) {
  struct Case {
    const char* name;
    const char* mode;
    const char* value;
  } cases[] = {{"a wrong MD5", "md5", "wrong"}, {"no MD5 at all", "fwlist", "nomd5"}};
  ASSERT_NO_FATAL_FAILURE(Start({}));
  for (const Case& c : cases) {
    ASSERT_TRUE(peer.Set(c.mode, c.value)) << c.name;
    RemindOn(QDateTime::currentDateTime().addDays(-1));
    NewFlow();
    WhenPage<SettingVersionUpdateWidget>(
        [&](SettingVersionUpdateWidget* page) { QTest::mouseClick(page->btnVersionUpdateLeft, Qt::LeftButton); });
    int code = 0;
    QString text, retry;
    bool shown = false;
    WhenPage<SettingNewestVersionDownloadFinishedWidget>([&](SettingNewestVersionDownloadFinishedWidget* page) {
      shown = true;
      code = page->resultCode();
      text = page->pDownloadResultHintLabel->text();
      retry = page->btnDownloadResultLeftButton->text();
      QTest::mouseClick(page->btnDownloadResultRightButton, Qt::LeftButton);  // Cancel
    });
    ASSERT_TRUE(Checked()) << c.name;
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown; }, kWaitMs)) << c.name;
    EXPECT_EQ(code, 193) << c.name;
    EXPECT_EQ(text, "Upgrade file MD5 check failed. Failed to download.") << c.name;
    EXPECT_EQ(retry, "Retry");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Folder() + kInstallerName))) << c.name;
    EXPECT_FALSE(ShellGlobals::findDownloadedInstaller(nullptr));
    EXPECT_EQ(host->closes, 0);
    ASSERT_TRUE(peer.Set("md5", "right"));
    ASSERT_TRUE(peer.Set("fwlist", "optional"));
  }
}

// A cloud whose installer is a small script that records its run, behind
// the stand-in's validation (which sends the client on to it). No body a
// test gives an installer does more than write its marker in the test's
// folder: should a check regress, the file that ran says so and nothing
// else happens.
class InstallerRunTest : public UpdateFlowTest {
 protected:
  void SetUp() override {
    UpdateFlowTest::SetUp();
    marker = tmp.Path() + "/installer-ran";
    script = "#!/bin/sh\necho \"$0\" > '" + marker + "'\n";
    altered = "#!/bin/sh\necho altered > '" + marker + "'\n";
    service.On("/eap/v1/batchGetIntlFwList", [this](const kit::HttpRequestSeen&) {
      kit::HttpReply r;
      r.headers.push_back({"Content-Type", "application/json"});
      r.body = "{\"errorCode\":0,\"result\":{\"fwList\":[{\"errorCode\":0,\"fwVer\":\"9.9.9 Build 20260101\","
               "\"fwType\":" + std::to_string(type.load()) + ",\"fwUrl\":\"https://127.0.0.1:" +
               std::to_string(port) + "/OrvexConfigTool_9.9.9_Setup.sh\",\"fwMD5\":\"" + kit::KitMd5Hex(script) +
               "\",\"fwReleaseLog\":\"Release 9.9.9\"}]}}";
      return r;
    });
    // A validation that comes here (the client moved on) stays here.
    service.On("/eap/v1/validateForSoftware", [this](const kit::HttpRequestSeen&) {
      kit::HttpReply r;
      r.headers.push_back({"Content-Type", "application/json"});
      r.body = "{\"errorCode\":0,\"result\":{\"serverUrlV2\":\"https://127.0.0.1:" + std::to_string(port) + "\"}}";
      return r;
    });
    service.Static("/OrvexConfigTool_9.9.9_Setup.sh", script);
    port = service.StartTls(kit::TestPki::Shared().MakeLeaf("update.test", {"IP:127.0.0.1"}));
    ASSERT_GT(port, 0);
  }
  void TearDown() override {
    StopLog();
    UpdateFlowTest::TearDown();
  }
  std::string Installer() { return Folder() + "OrvexConfigTool_9.9.9_Setup.sh"; }
  // The engine's log into a file of the test, and back.
  void StartLog() {
    logPath = tmp.Path() + "/flow-" + std::to_string(++logs) + ".log";
    ASSERT_EQ(QZWLogSetFile(logPath.c_str()), 0);
  }
  std::string StopLog() {
    if (logPath.empty()) return std::string();
    QZWLogClose();
    QZWLogReset();
    std::string text = kit::ReadFile(logPath);
    logPath.clear();
    return text;
  }
  // Answers the installer question that follows a refused install with
  // Cancel; *text is the question (empty until it came).
  QPointer<QTimer> CancelInstallerQuestion(QString* text) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, text] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* warning = dynamic_cast<QZWarningDialog*>(w);
        if (warning == nullptr || !warning->isVisible()) continue;
        timer->stop();
        timer->deleteLater();
        *text = warning->page()->labelMainContent->text();
        warning->btnCancel->click();
        return;
      }
    });
    timer->start();
    return timer;
  }

  kit::HttpResponder service;
  std::atomic<int> type{1};
  int port = 0;
  std::string marker, script, altered, logPath;
  int logs = 0;
};

TEST_F(InstallerRunTest, TheCheckedInstallerRunsAfterTheToolsClose) {
  struct Case {
    const char* name;
    int type;
  } cases[] = {{"optional: from the result page", 1}, {"forced: at once after the download", 4}};
  for (const Case& c : cases) {
    type = c.type;
    if (context == nullptr) {
      ASSERT_NO_FATAL_FAILURE(Start({"--service", "https://127.0.0.1:" + std::to_string(port)}));
    } else {
      ASSERT_TRUE(peer.Set("service", "https://127.0.0.1:" + std::to_string(port)));
      QFile::remove(QString::fromStdString(marker));
      QFile::remove(QString::fromStdString(Installer()));
      NewFlow();
    }
    RemindOn(QDateTime::currentDateTime().addDays(-1));
    WhenPage<SettingVersionUpdateWidget>(
        [&](SettingVersionUpdateWidget* page) { QTest::mouseClick(page->btnVersionUpdateLeft, Qt::LeftButton); });
    int closesAtRun = -1;
    if (c.type != 4) {
      WhenPage<SettingNewestVersionDownloadFinishedWidget>([&](SettingNewestVersionDownloadFinishedWidget* page) {
        EXPECT_EQ(page->btnDownloadResultRightButton->text(), "Install");
        QTest::mouseClick(page->btnDownloadResultRightButton, Qt::LeftButton);
      });
    }
    ASSERT_TRUE(Checked()) << c.name;
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(QString::fromStdString(marker)); }, kWaitMs))
        << c.name;
    closesAtRun = host->closes;
    EXPECT_EQ(closesAtRun, 1) << c.name;
    EXPECT_EQ(kit::ReadFile(marker), Installer() + "\n") << c.name;  // started by its own path
    struct stat st;
    ASSERT_EQ(stat(Installer().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << c.name;
    ASSERT_EQ(stat(Folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
}

// Each check of the install step refuses on its own: every case is the
// downloaded installer with all else right but one thing, and reaches the
// refusal of that one thing (its log line; the link, which cannot be
// opened without following it, none of the others). The user is asked to
// download it again; nothing runs and the file is never made executable.
TEST_F(InstallerRunTest, EachCheckOfTheInstallStepRefusesOnItsOwn) {
  const char kFolder[] = "the installer folder is not user-only, it is not run";
  const char kOwner[] = "the installer is not a file of this user, it is not run";
  const char kMd5[] = "the installer's MD5 differs, it is not run";
  struct Case {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner, fileOwner;  // 0: this user
    bool link;                     // the installer a link to a right copy
    const char* recordedMd5;       // null: the script's
    const char* reason;            // null: none of the three
  } cases[] = {
      {"a folder others can read", 0755, 0, 0, false, nullptr, kFolder},
      {"a folder the group can write", 0770, 0, 0, false, nullptr, kFolder},
      {"a user-only folder of another user", 0700, kit::kOtherUid, 0, false, nullptr, kFolder},
      {"an installer of another user", 0700, 0, kit::kOtherUid, false, nullptr, kOwner},
      {"a link to the right installer", 0700, 0, 0, true, nullptr, nullptr},
      {"a wrong MD5, all else right", 0700, 0, 0, false, "0123456789abcdef0123456789abcdef", kMd5},
  };
  type = 4;
  ASSERT_NO_FATAL_FAILURE(Start({"--service", "https://127.0.0.1:" + std::to_string(port)}));
  // The cases of another user's file need a user to hand the file to: the
  // others still run without one, and the test then says what it left out.
  const std::string refused = kit::OtherUserRefused();
  std::string notRun;
  for (const Case& c : cases) {
    if ((c.folderOwner != 0 || c.fileOwner != 0) && !refused.empty()) {
      notRun += std::string(notRun.empty() ? "" : ", ") + "\"" + c.name + "\"";
      continue;
    }
    QFile::remove(QString::fromStdString(marker));
    QFile::remove(QString::fromStdString(Installer()));
    QFile::remove(QString::fromStdString(Folder() + "copy.sh"));
    const std::string md5 = c.recordedMd5 != nullptr ? c.recordedMd5 : kit::KitMd5Hex(script);
    updatetest::PlaceInstaller(context, home, "OrvexConfigTool_9.9.9_Setup.sh", script, md5);
    if (c.link) {
      ASSERT_EQ(rename(Installer().c_str(), (Folder() + "copy.sh").c_str()), 0);
      ASSERT_EQ(symlink((Folder() + "copy.sh").c_str(), Installer().c_str()), 0);
    }
    if (c.fileOwner != 0) {
      ASSERT_EQ(chown(Installer().c_str(), c.fileOwner, (gid_t)-1), 0) << c.name;
    }
    ASSERT_EQ(chown(Folder().c_str(), c.folderOwner != 0 ? c.folderOwner : getuid(), (gid_t)-1), 0);
    ASSERT_EQ(chmod(Folder().c_str(), c.folderMode), 0);
    NewFlow();
    RemindOn(QDateTime::currentDateTime());
    WhenPage<SettingVersionUpdateWidget>([&](SettingVersionUpdateWidget* page) {
      EXPECT_EQ(page->btnVersionUpdateLeft->text(), "Install") << c.name;
      QTest::mouseClick(page->btnVersionUpdateLeft, Qt::LeftButton);
    });
    QString question;
    QPointer<QTimer> poll = CancelInstallerQuestion(&question);
    ASSERT_NO_FATAL_FAILURE(StartLog());
    ASSERT_TRUE(Checked()) << c.name;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !question.isEmpty(); }, kWaitMs)) << c.name;
    const std::string log = StopLog();
    delete poll.data();
    EXPECT_EQ(question, "The upgrade file does not exist. Do you want to download it again?") << c.name;
    EXPECT_EQ(host->closes, 1) << c.name;  // cancelling the question of a forced update
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(marker))) << c.name;
    for (const char* reason : {kFolder, kOwner, kMd5}) {
      EXPECT_EQ(log.find(reason) != std::string::npos, c.reason == reason) << c.name << ": " << reason << "\n" << log;
    }
    struct stat st;
    ASSERT_EQ(stat(Installer().c_str(), &st), 0);  // the link: its target
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.name << ": never made executable";
    chown(Folder().c_str(), getuid(), (gid_t)-1);
    chmod(Folder().c_str(), 0700);
  }
  // The control: the same installer with all right is run.
  QFile::remove(QString::fromStdString(marker));
  QFile::remove(QString::fromStdString(Installer()));
  updatetest::PlaceInstaller(context, home, "OrvexConfigTool_9.9.9_Setup.sh", script, kit::KitMd5Hex(script));
  ASSERT_EQ(chmod(Folder().c_str(), 0700), 0);
  NewFlow();
  RemindOn(QDateTime::currentDateTime());
  WhenPage<SettingVersionUpdateWidget>(
      [&](SettingVersionUpdateWidget* page) { QTest::mouseClick(page->btnVersionUpdateLeft, Qt::LeftButton); });
  ASSERT_TRUE(Checked());
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(QString::fromStdString(marker)); }, kWaitMs));
  EXPECT_EQ(kit::ReadFile(marker), Installer() + "\n");
  EXPECT_EQ(host->closes, 1);
  if (!notRun.empty()) GTEST_SKIP() << "not run: " << notRun << ": " << refused;
}

// Changed after a finished download, before the user's Install: the file
// on disk no longer has the MD5 the cloud named, and is not run.
TEST_F(InstallerRunTest, AnInstallerChangedAfterItsDownloadIsNotRun) {
  type = 1;
  ASSERT_NO_FATAL_FAILURE(Start({"--service", "https://127.0.0.1:" + std::to_string(port)}));
  RemindOn(QDateTime::currentDateTime().addDays(-1));
  WhenPage<SettingVersionUpdateWidget>(
      [&](SettingVersionUpdateWidget* page) { QTest::mouseClick(page->btnVersionUpdateLeft, Qt::LeftButton); });
  std::string downloaded;
  WhenPage<SettingNewestVersionDownloadFinishedWidget>([&](SettingNewestVersionDownloadFinishedWidget* page) {
    downloaded = kit::ReadFile(Installer());
    // Rewritten in place: the same file, mode and owner, another body.
    FILE* f = fopen(Installer().c_str(), "r+");
    ASSERT_NE(f, nullptr);
    fwrite(altered.data(), 1, altered.size(), f);
    fclose(f);
    QTest::mouseClick(page->btnDownloadResultRightButton, Qt::LeftButton);  // Install
  });
  QString question;
  QPointer<QTimer> poll = CancelInstallerQuestion(&question);
  ASSERT_NO_FATAL_FAILURE(StartLog());
  ASSERT_TRUE(Checked());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !question.isEmpty(); }, kWaitMs));
  const std::string log = StopLog();
  delete poll.data();
  EXPECT_EQ(downloaded, script);
  EXPECT_EQ(question, "The upgrade file does not exist. Do you want to download it again?");
  EXPECT_NE(log.find("the installer's MD5 differs, it is not run"), std::string::npos) << log;
  EXPECT_EQ(host->closes, 0);  // an optional update: the tool stays
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(marker)));
  struct stat st;
  ASSERT_EQ(stat(Installer().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // never made executable
}

}  // namespace
