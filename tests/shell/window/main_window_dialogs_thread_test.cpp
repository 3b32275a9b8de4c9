// orvex-test-label: tsan
// orvex-test-lock: desktop
// The main window in this process over a started engine, a test
// installation with the real local server stand-in and a host that never
// makes a window (offscreen: no X server to find one on): the construction
// (a stale server stopped, the server and host started, the splash
// percentages, the loading page counting to 99, the start-failed toast and
// the buttons after the last try), the first showing once, the exit
// dialog's choice with window modes 1 and 0 told to the server, hiding to
// the tray (minimising where there is no tray), the settings dialog from
// the tray menu, the language files, the page address and the save folder
// published, and close() stopping both processes.
#include <gtest/gtest.h>
#include "engine/context/ipc_app_context.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>
#include <memory>
#include <string>

#include "shell/startup/shell_language_table.h"
#include "tests/kit/missing_glyphs.h"
#include "tests/shell/shell_translator.h"
#include "platform/plat_x11_window.h"
#include "shell/startup/qz_single_application.h"
#include "shell/window/custovia_system.h"
#include "shell/window/custovia_system_frame_math.h"
#include "shell/dialogs/exit_widget.h"
#include "shell/dialogs/login_service_change_widget.h"
#include "shell/links/local_link_settings.h"
#include "shell/startup/qz_splash_screen.h"
#include "shell/dialogs/qz_toast_dialog.h"
#include "shell/dialogs/setting_option_widget.h"
#include "shell/startup/shell_globals_qt.h"
#include "shell/startup/ipc_string_constant.h"
#include "shell/dialogs/qz_warning_dialog.h"
#include "shell/startup/shell_start_resources.h"
#include "shell/window/web_host_process.h"
#include "tests/kit/read_file.h"
#include "tests/kit/text_fit.h"
#include "tests/kit/x_server.h"
#include "tests/kit/temp_dir.h"
#include "tests/shell/window/main_window_install.h"
#include "tests/shell/shell_english.h"
#include "tests/shell/shell_qt_app.h"

namespace {

// Restores an environment variable at the end of a test.
class EnvGuard {
 public:
  EnvGuard(const char* name, const std::string& value) : name_(name) {
    const char* old = getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~EnvGuard() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

class MainWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kit::ShellQtApp();
    // Short periods, and a page link port of this program's own. Read once.
    setenv("ORVEX_MAIN_WINDOW_TIMINGS",
           ("pageLinkPort=" + std::to_string(standin::FreePort()) +
            ",embedTickMs=5,embedMaxTries=20,progressTickMs=2,staleStopWaitMs=5000")
               .c_str(),
           1);
    ShellMainWindowTimings();
    unsetenv("ORVEX_MAIN_WINDOW_TIMINGS");
  }
  void SetUp() override {
    kit::ClearToasts();
    ASSERT_TRUE(install.Ok());
    if (getenv("DISPLAY") != nullptr) {
      display_ = getenv("DISPLAY");
      unsetenv("DISPLAY");  // no X server: the host's window is never found
    }
    context.reset(new IPCAPPCONTEXT());
    ASSERT_EQ(mkdir((tmp.Path() + "/data").c_str(), 0700), 0);
    ASSERT_EQ(context->SetDataPath((tmp.Path() + "/data/").c_str()), 0);
    uint32_t id = 0;
    ASSERT_EQ(context->AppReqStart(&id, 1, 0), 0);
    ShellGlobalsRecord()->setAppContext(context.get(), nullptr);
    port = standin::FreePort();
    ShellGlobalsRecord()->setServerPort(port);
    saves = QString::fromStdString(tmp.Path()) + "/saves";
    ASSERT_TRUE(QDir().mkpath(saves));
    ASSERT_EQ(context->SetExternalDataPath(saves.toLocal8Bit().constData()), 0);
  }
  void TearDown() override {
    window.reset();
    splash.reset();
    // The window's close() quits the application; until an application
    // loop runs and ends, every later modal loop would return at once.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    ShellGlobals* record = ShellGlobalsRecord();
    if (record->translator() != nullptr) QCoreApplication::removeTranslator(record->translator());
    record->setAppContext(nullptr, nullptr);
    uint32_t id = 0;
    EXPECT_EQ(context->AppReqStop(&id, 1), 0);
    context.reset();
    if (!display_.empty()) setenv("DISPLAY", display_.c_str(), 1);
  }
  void Build() {
    splash.reset(new QZSplashScreen(QPixmap(820, 420)));
    splash->setProgress(10);
    window.reset(new CustoviaSystem(splash.get()));
  }
  // The server answers its control channel (it listens and keeps state).
  bool ServerUp() {
    return kit::Eventually([&] { return !install.Control("GET", "/state").empty(); }, 15000);
  }
  // Runs act once a modal dialog shows, from inside its loop.
  void WhenShown(QWidget* dialog, std::function<void()> act) {
    QTimer::singleShot(0, dialog, [dialog, act] {
      if (QTest::qWaitFor([dialog] { return dialog->isVisible(); }, 5000)) act();
    });
  }
  QString Data() const { return QString::fromStdString(tmp.Path()) + "/data/"; }

  kit::TempDir tmp{"orvex-mw-"};
  mwtest::TestInstall install{mwtest::HostKind::kSleeper};
  EnvGuard installDir{"ORVEX_INSTALL_DIR", install.Dir()};
  EnvGuard configHome{"XDG_CONFIG_HOME", tmp.Path() + "/config"};
  std::string display_;
  std::unique_ptr<IPCAPPCONTEXT> context;
  std::unique_ptr<QZSplashScreen> splash;
  std::unique_ptr<CustoviaSystem> window;
  kit::EnglishTranslation english;
  int port = 0;
  QString saves;
};

TEST_F(MainWindowTest, StartsBothProcessesGivesUpOnTheWindowAndStopsBothAtClose) {
  const int stale = install.StartServer(standin::FreePort());
  ASSERT_GT(stale, 1);
  Build();
  // The stale server went before the new one was started.
  EXPECT_TRUE(mwtest::ProcessGone(stale));
  EXPECT_EQ(splash->progress(), 80);
  EXPECT_EQ(window->applicationFolder().toStdString(), install.Dir());
  EXPECT_EQ(window->stackedWidget->currentIndex(), 1);
  EXPECT_FALSE(window->btnSet->isEnabled());
  for (QWidget* w : {(QWidget*)window->btnHelp, (QWidget*)window->btnSet, (QWidget*)window->btnMin,
                     (QWidget*)window->btnMax, (QWidget*)window->btnRestore, (QWidget*)window->btnClose})
    EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
  EXPECT_EQ(window->labelWelcome->text(), "Initializing...Please wait");
  EXPECT_EQ(window->windowTitle(), "Orvex Config Tool");
  const qint64 host = window->webHost()->Pid();
  ASSERT_GT(host, 0);
  ASSERT_TRUE(kit::Eventually([&] { return install.ServerPid() > 1 && install.ServerPid() != stale; }, 15000));
  const int server = install.ServerPid();
  EXPECT_FALSE(mwtest::ProcessGone(server));
  // The loading page counts to 99 and stays; the splash follows; the close
  // button shows.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->loadingPercent() == 99; }, 10000)) << window->loadingPercent();
  ASSERT_TRUE(QTest::qWaitFor([&] { return splash->progress() == 99; }, 5000)) << splash->progress();
  EXPECT_EQ(window->progressBar->value(), 99);
  EXPECT_FALSE(window->btnClose->isHidden());
  // No window to embed: after the last try the toast, and the menus
  // become reachable.
  ASSERT_TRUE(QTest::qWaitFor(
      [] { return QZToastDialog::instance()->textLabel()->text() == "Start failed, please close and restart again"; },
      10000));
  EXPECT_EQ(window->webContainer(), nullptr);
  for (QWidget* w : {(QWidget*)window->btnHelp, (QWidget*)window->btnSet, (QWidget*)window->btnMin,
                     (QWidget*)window->btnMax, (QWidget*)window->btnFileOpen})
    EXPECT_FALSE(w->isHidden()) << w->objectName().toStdString();
  // The start-up topic shows the window once.
  window->slotShowClient();
  ASSERT_TRUE(QTest::qWaitFor([&] { return splash->progress() == 100; }, 5000)) << splash->progress();
  EXPECT_FALSE(splash->isVisible());
  EXPECT_TRUE(window->isVisible());
  window->hide();
  window->slotShowClient();
  EXPECT_FALSE(window->isVisible());
  // Quit: both processes end.
  window->close();
  EXPECT_TRUE(mwtest::ProcessGone(host));
  EXPECT_TRUE(kit::Eventually([&] { return mwtest::ProcessGone(server); }, 5000));
  EXPECT_FALSE(window->webHost()->IsRunning());
}

TEST_F(MainWindowTest, ExitDialogChoiceWindowModesAndTheTray) {
  Build();
  ASSERT_TRUE(ServerUp());
  ASSERT_TRUE(kit::Eventually([&] { return install.ServerPid() > 1; }, 15000));
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  ASSERT_EQ(window->trayOnClose(), 0);
  // The close button asks; confirming with the box checked goes to the tray
  // and stores the choice.
  ExitWidget* exit = window->exitDialog();
  WhenShown(exit, [exit] {
    exit->checkBoxTray->setChecked(true);
    exit->btnExit->click();
  });
  window->slotCloseButtonClick();
  EXPECT_EQ(window->trayOnClose(), 1);
  EXPECT_EQ(context->GetExitMode(), 1);
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(ShellGlobalsRecord()->isHiddenToTray());
  } else {
    // No tray: minimised, so the window stays reachable.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isMinimized(); }, 5000));
    EXPECT_TRUE(window->isVisible());
  }
  EXPECT_TRUE(kit::Eventually([&] { return install.WindowModes() == "10"; }, 10000)) << install.WindowModes();
  // The next click goes to the tray at once, without the dialog.
  window->showNormal();
  window->slotCloseButtonClick();
  EXPECT_FALSE(exit->isVisible());
  EXPECT_NE(window->isVisible() && !window->isMinimized(), true);
  // A close from the desktop never quits and never hides without a way back.
  window->showNormal();
  QCloseEvent event;
  QCoreApplication::sendEvent(window.get(), &event);
  EXPECT_FALSE(event.isAccepted());
  // The tray menu's system settings: window modes around the dialog.
  SettingOptionWidget* settings = window->settingsDialog();
  WhenShown(settings, [settings] { settings->reject(); });
  window->systemSettingsAction()->trigger();
  EXPECT_TRUE(kit::Eventually([&] { return install.WindowModes() == "1010"; }, 10000)) << install.WindowModes();
  // The tray menu: system settings, a separator, exit.
  ASSERT_EQ(window->trayMenu()->actions().size(), 3);
  EXPECT_EQ(window->trayMenu()->actions().at(0)->toolTip(), "System Settings");
  EXPECT_TRUE(window->trayMenu()->actions().at(1)->isSeparator());
  EXPECT_EQ(window->quitAction()->text(), "Exit");
  window->close();
}

TEST_F(MainWindowTest, LanguageFilesPageAddressAndSaveFolder) {
  const QString languageIni = Data() + "Language.ini";
  const QString setupIni = QString::fromStdString(install.Dir()) + "/LanguageSetup.ini";
  auto write = [](const QString& path, const QString& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
  };
  auto firstLine = [](const QString& path) {
    return QString::fromStdString(kit::ReadFile(path.toStdString())).section('\n', 0, 0);
  };
  // No Language.ini: the installer's decimal id is written as hexadecimal.
  write(setupIni, "1049\n");
  Build();
  EXPECT_EQ(firstLine(languageIni), "0x419");
  QSignalSpy changed(window.get(), &CustoviaSystem::LanguageChanged);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(ShellGlobalsRecord()->translator()->language(), "ru_RU");
  // 0xC0A: Spanish; an id the table lacks changes nothing.
  write(languageIni, "0xC0A\n");
  window->hide();
  window->show();
  EXPECT_EQ(ShellGlobalsRecord()->translator()->language(), "es_ES");
  write(languageIni, "0x407\n");
  window->hide();
  window->show();
  EXPECT_EQ(ShellGlobalsRecord()->translator()->language(), "es_ES");
  EXPECT_EQ(changed.count(), 2);
  // The page address: the locale of Language.ini, the VMS id of the
  // settings, the override only from the installation folder and only a
  // loopback https one.
  const QString id = ShellLocalLinkSettings().vmsId;
  write(languageIni, "0x411\n");
  EXPECT_EQ(window->CurrentPageAddress(), QString("https://localhost:%1/index.html?tempKey=1&language=ja_JP&vmsId=%2#/vms/device")
                                              .arg(port)
                                              .arg(id));
  write(languageIni, "0x409\n");
  write(QString::fromStdString(install.Dir()) + "/url.txt", "https://127.0.0.1:3000/\nsecond\n");
  EXPECT_EQ(window->CurrentPageAddress(),
            QString("https://127.0.0.1:3000/?tempKey=1&language=en_US&vmsId=%1#/vms/device").arg(id));
  write(QString::fromStdString(install.Dir()) + "/url.txt", "http://198.51.100.7/\n");
  EXPECT_TRUE(window->CurrentPageAddress().startsWith(QString("https://localhost:%1/index.html?").arg(port)));
  EXPECT_EQ(window->LocaleOfLangId(0xC04), "zh_TW");
  EXPECT_EQ(window->LocaleOfLangId(0x407), "");
  // The save folder: a native path, stored, and sent to the server as it
  // is, also when an older run stored it in the other system's form.
  ASSERT_TRUE(ServerUp());
  ASSERT_EQ(context->SetExternalDataPath("\\data\\Export\\\\"), 0);
  window->PublishDownloadPath();
  EXPECT_STREQ(context->GetExternalDataPath(), "/data/Export/");
  EXPECT_TRUE(kit::Eventually([&] { return install.DownloadPath() == "/data/Export/"; }, 10000))
      << install.DownloadPath();
  EXPECT_EQ(window->TodayDownloadFolder(), "/data/Export/" + QDate::currentDate().toString("yyyyMMdd") + "/");
  window->close();
}

TEST_F(MainWindowTest, FolderButtonsAndTheLicencePageOpenThroughXdgOpenAsItsOneArgument) {
  // A stand-in xdg-open on the path records its arguments, one a line.
  kit::TempDir bin("orvex-fake-open-");
  const std::string record = bin.Path() + "/arguments";
  const std::string fake = bin.Path() + "/xdg-open";
  {
    QFile f(QString::fromStdString(fake));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + record + "'\n").c_str());
  }
  ASSERT_EQ(chmod(fake.c_str(), 0755), 0);
  const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (bin.Path() + ":" + oldPath).c_str(), 1);
  Build();
  const std::string folder = bin.Path() + "/a b;touch x$(id)";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
  // The save folder, stored in the other system's form by an older run.
  std::string stored = folder + "/";
  for (char& c : stored) c = c == '/' ? '\\' : c;
  ASSERT_EQ(context->SetExternalDataPath(stored.c_str()), 0);
  window->slotOpenFileButtonClick();
  EXPECT_TRUE(kit::Eventually([&] { return kit::ReadFile(record) == folder + "/\n"; }, 10000)) << kit::ReadFile(record);
  // The page's "open folder": an existing folder opens, a missing one not.
  window->slotOpenFolder(QString::fromStdString(bin.Path() + "/missing"));
  window->slotOpenFolder(QString::fromStdString(folder));
  EXPECT_TRUE(kit::Eventually([&] { return kit::ReadFile(record) == folder + "/\n" + folder + "\n"; }, 10000))
      << kit::ReadFile(record);
  // Help, Open Source Licenses: the installation's licence page.
  window->slotHelpServiceChangeChecked(1);
  const std::string licences = QDir(window->applicationFolder()).absoluteFilePath("licenses/index.html").toStdString();
  EXPECT_TRUE(kit::Eventually([&] { return kit::ReadFile(record) == folder + "/\n" + folder + "\n" + licences + "\n"; }, 10000))
      << kit::ReadFile(record);
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(bin.Path() + "/x")));
}

// Every dialog a user can open, as the program draws it (its style sheet
// and style), saved as a picture to look at: $ORVEX_SCREENSHOT_DIR, or
// shell-screenshots/ in the working folder. Each is opened the way the user
// opens it and grabbed from inside its own loop.
TEST_F(MainWindowTest, EveryDialogAUserCanOpenIsSavedAsAPicture) {
  ShellInitStartResources();
  QFile sheet(QStringLiteral(":/VMSStylesheet.qss"));
  ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
  const QString oldSheet = qApp->styleSheet();
  const QFont oldFont = qApp->font();
  qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
  // The program's font, as its start sets it.
  qApp->setFont(QFont(IPCStringConstant::tr("IPCAPP_FONT_NAME"), 10));
  const char* env = getenv("ORVEX_SCREENSHOT_DIR");
  const QString dir = env != nullptr && *env != '\0' ? QString::fromLocal8Bit(env) : QDir::currentPath() + "/shell-screenshots";
  ASSERT_TRUE(QDir().mkpath(dir));
  Build();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  // Under an X server the window's pixels as the server holds them, which
  // is what a user sees; on the offscreen platform the widget as drawn.
  const bool underX = QGuiApplication::platformName() == QLatin1String("xcb");
  auto save = [&](QWidget* w, const QString& name) {
    const QString path = dir + "/" + name + ".png";
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w)) << name.toStdString();
    QCoreApplication::processEvents();  // the paint of the exposure
    const QPixmap picture = underX ? w->screen()->grabWindow(w->winId()) : w->grab();
    EXPECT_FALSE(picture.isNull()) << name.toStdString();
    EXPECT_TRUE(picture.save(path)) << path.toStdString();
  };
  auto modal = [&](const QString& name, std::function<void()> open) {
    bool shot = false;
    QTimer::singleShot(0, qApp, [&] {
      QWidget* w = nullptr;
      if (!QTest::qWaitFor([&] { return (w = QApplication::activeModalWidget()) != nullptr && w->isVisible(); }, 5000))
        return;
      save(w, name);
      const QStringList cut = kit::TextsThatDoNotFit(w);
      EXPECT_TRUE(cut.isEmpty()) << name.toStdString() << ": " << cut.join(" | ").toStdString();
      shot = true;
      w->close();
    });
    open();
    EXPECT_TRUE(shot) << name.toStdString();
  };
  modal("exit", [&] { window->slotCloseButtonClick(); });
  modal("system-settings", [&] { window->slotShowSystemSettings(); });
  // The system settings dialog once more in every language, each text
  // drawn with real glyphs (Thai, Chinese, Japanese and Korean come from
  // the fonts the desktop falls back to).
  for (int i = 0; i < SHELL_LANGUAGE_COUNT; ++i) {
    QTranslator language;
    ASSERT_TRUE(language.load(ShellLanguageFile(i))) << i;
    kit::InstalledTranslator installed(&language);
    const QString name = QStringLiteral("system-settings-") + QString::fromLatin1(kShellLanguages[i].code);
    QStringList unreadable, cut;
    int missing = -1;
    QTimer::singleShot(0, qApp, [&] {
      QWidget* w = nullptr;
      if (!QTest::qWaitFor([&] { return (w = QApplication::activeModalWidget()) != nullptr && w->isVisible(); }, 5000))
        return;
      save(w, name);
      missing = kit::MissingGlyphsUnder(w, &unreadable);
      cut = kit::TextsThatDoNotFit(w);
      w->close();
    });
    window->slotShowSystemSettings();
    EXPECT_EQ(missing, 0) << name.toStdString() << ": " << unreadable.join(" | ").toStdString();
    EXPECT_TRUE(cut.isEmpty()) << name.toStdString() << ": " << cut.join(" | ").toStdString();
    // The title bar's drop-downs in the same language, each text whole.
    const QString code = QString::fromLatin1(kShellLanguages[i].code);
    window->slotShowCEF(0);
    for (LoginServiceChangeWidget* menu : {window->UpdateHelpDropDown(), window->settingsDropDown()}) {
      if (menu == window->UpdateHelpDropDown()) window->slotHelpButtonClick();
      else window->slotSetButtonClick();
      // Measured while it shows; an activation still on its way from the
      // dialog's end may close it again (it closes when it loses the
      // activation), so the picture is taken where it stayed.
      ASSERT_TRUE(menu->isVisible());
      const QString menuName = (menu == window->UpdateHelpDropDown() ? "help-menu-" : "settings-menu-") + code;
      const QStringList menuCut = kit::TextsThatDoNotFit(menu);
      EXPECT_TRUE(menuCut.isEmpty()) << menuName.toStdString() << ": " << menuCut.join(" | ").toStdString();
      if (QTest::qWaitForWindowExposed(menu, 2000) && menu->isVisible()) {
        QCoreApplication::processEvents();
        const QPixmap picture = underX ? menu->screen()->grabWindow(menu->winId()) : menu->grab();
        picture.save(dir + "/" + menuName + ".png");
      }
      menu->close();
    }
  }
  modal("network-settings", [&] { window->slotShowNetrorkSettings(); });
  modal("software-version", [&] { window->slotHelpServiceChangeChecked(0); });
  // The drop-downs of the title bar are plain windows.
  window->slotSetButtonClick();
  LoginServiceChangeWidget* settings = window->UpdateHelpDropDown();
  window->slotHelpButtonClick();
  ASSERT_TRUE(QTest::qWaitFor([&] { return settings->isVisible(); }, 5000));
  save(settings, "help-menu");
  // A second start's message.
  QZWarningDialog running(nullptr, kWarningIconWarning, false);
  running.setTexts(IPCStringConstant::tr("IPCAPP_NAME_CN"), IPCStringConstant::tr("IPCAPP_APP_RUNNING"),
                   IPCStringConstant::tr("IPCAPP_APP_RUNNING_NOTICE"));
  running.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&running));
  save(&running, "program-running");
  running.close();
  window->close();
  qApp->setStyleSheet(oldSheet);
  qApp->setFont(oldFont);
}

// The embedded page is another program's window, which takes the mouse
// events over it: it must leave the side and bottom bands to the window,
// so that a press anywhere in a band resizes. A widget in the page's place
// stands for it here.
TEST_F(MainWindowTest, TheEmbeddedPageLeavesTheBorderBandsFree) {
  Build();
  QWidget* stand = new QWidget();
  window->localSettingLayout->addWidget(stand);
  window->slotShowCEF(0);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  window->resize(1200, 800);
  QTRY_COMPARE(window->size(), QSize(1200, 800));
  QTest::qWait(0);
  const QRect page(stand->mapTo(window.get(), QPoint(0, 0)), stand->size());
  EXPECT_GE(page.left(), FRAME_BAND_PX);
  EXPECT_LE(page.right(), window->width() - 1 - FRAME_BAND_PX);
  EXPECT_LE(page.bottom(), window->height() - 1 - FRAME_BAND_PX);
  EXPECT_GT(page.width(), 1000);
  window->close();
}

TEST_F(MainWindowTest, TitleBarDoubleClickAndScaleChange) {
  Build();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  // On the loading page (no minimise button) a double click does nothing.
  QTest::mouseDClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 20));
  EXPECT_FALSE(window->isMaximized());
  window->slotShowCEF(0);
  EXPECT_FALSE(window->btnMin->isHidden());
  EXPECT_FALSE(window->btnMax->isHidden());
  QTest::mouseDClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));  // below the title bar
  EXPECT_FALSE(window->isMaximized());
  QTest::mouseDClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 20));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->isMaximized(); }, 5000));
  EXPECT_FALSE(window->btnRestore->isHidden());
  EXPECT_TRUE(window->btnMax->isHidden());
  QTest::mouseDClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 20));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isMaximized(); }, 5000));
  EXPECT_TRUE(window->btnRestore->isHidden());
  EXPECT_FALSE(window->btnMax->isHidden());
  // A scale change fixes the size until the next mouse release.
  window->slotDpiChanged(144);
  EXPECT_DOUBLE_EQ(window->displayScale(), 1.5);
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
  EXPECT_EQ(window->maximumSize(), QSize(16777215, 16777215));
  // The cursor follows the border bands.
  const QRect g = window->geometry();
  window->UpdateFrameCursor(QPoint(g.right() - 3, g.bottom() - 3));
  EXPECT_EQ(window->cursor().shape(), Qt::SizeFDiagCursor);
  window->UpdateFrameCursor(g.center());
  EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
  window->close();
}

// On an X server without a window manager (the tool's headless mode): the
// title bar's drop-downs open above the window and take the keyboard, also
// after a later copy's start has brought the window to the front; Escape
// closes them and their button is released. The maximise button maximises
// (the window takes the screen's free area) and the restore button puts it
// back, where nobody else would act on the request. Runs as
// DropDownsUnderX; elsewhere it skips.
TEST_F(MainWindowTest, OnABareXServerTheDropDownsAndMaximiseWorkAfterASecondStart) {
  if (QGuiApplication::platformName() != QLatin1String("xcb") || display_.empty())
    GTEST_SKIP() << "needs an X server of the test's own without a window manager";
  EnvGuard display("DISPLAY", display_);
  ASSERT_EQ(PlatX11WindowManagerRuns(nullptr), 0);
  // Where a top-level window stands on the X server: the root's children
  // go from the bottom to the top.
  auto stacking = [&](QWidget* w) {
    const std::vector<kit::XWindow> tops = kit::XTopLevels(display_);
    for (size_t i = 0; i < tops.size(); ++i)
      if (tops[i].id == static_cast<uint32_t>(w->winId())) return static_cast<int>(i);
    return -1;
  };
  Build();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  window->slotShowCEF(0);
  LoginServiceChangeWidget* help = window->UpdateHelpDropDown();
  struct DropDown {
    const char* name;
    QPushButton* button;
    std::function<void()> open;
    QWidget* menu;
  } dropDowns[] = {
      {"help", window->btnHelp, [&] { window->slotHelpButtonClick(); }, help},
      {"settings", window->btnSet, [&] { window->slotSetButtonClick(); }, window->settingsDropDown()},
  };
  for (int start = 1; start <= 3; ++start) {
    if (start > 1) QZSingleApplication::BringToFront(window.get());  // a later copy's hand-over
    for (const DropDown& d : dropDowns) {
      SCOPED_TRACE(std::string(d.name) + ", start " + std::to_string(start));
      d.open();
      ASSERT_TRUE(QTest::qWaitFor([&] { return d.menu->isVisible(); }, 5000));
      EXPECT_TRUE(QTest::qWaitFor([&] { return stacking(d.menu) > stacking(window.get()); }, 5000))
          << stacking(d.menu) << " below " << stacking(window.get());
      EXPECT_TRUE(QTest::qWaitFor([&] { return d.menu->isActiveWindow(); }, 5000));
      EXPECT_TRUE(d.button->isChecked());
      QWidget* keys = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : QApplication::activeWindow();
      ASSERT_NE(keys, nullptr);
      QTest::keyClick(keys, Qt::Key_Escape);
      EXPECT_TRUE(QTest::qWaitFor([&] { return !d.menu->isVisible(); }, 5000));
      EXPECT_FALSE(d.button->isChecked());
      d.menu->hide();
    }
  }
  // Maximise and restore change the window, and the buttons follow.
  const QRect normal = window->geometry();
  const QRect screen = window->windowHandle()->screen()->availableGeometry();
  ASSERT_NE(normal, screen);
  window->btnMax->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->geometry() == screen; }, 5000)) << window->geometry().width();
  EXPECT_TRUE(window->btnMax->isHidden());
  EXPECT_FALSE(window->btnRestore->isHidden());
  QZSingleApplication::BringToFront(window.get());
  QTest::qWait(0);
  EXPECT_EQ(window->geometry(), screen);
  EXPECT_FALSE(window->btnRestore->isHidden());
  window->btnRestore->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->geometry() == normal; }, 5000));
  EXPECT_FALSE(window->btnMax->isHidden());
  EXPECT_TRUE(window->btnRestore->isHidden());
  // A double click on the title bar does the same.
  QTest::mouseDClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 20));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->geometry() == screen; }, 5000));
  QTest::mouseDClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 20));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->geometry() == normal; }, 5000));
  window->close();
}

}  // namespace
