// The start's small pieces: the language id from the two language files,
// QT_SCALE_FACTOR's text, the local server's port search on real sockets,
// the proxy style without focus rectangles, keyed texts from the compiled
// English translation, the exit dialog and the splash screen.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleOption>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include "shell/window/custovia_system_proxy_style.h"
#include "shell/dialogs/exit_widget.h"
#include "shell/startup/ipc_string_constant.h"
#include "shell/startup/qz_splash_screen.h"
#include "shell/startup/shell_globals_qt.h"
#include "shell/startup/shell_main.h"
#include "shell/startup/shell_resources.h"
#include "shell/startup/shell_start_resources.h"
#include "tests/kit/eventually.h"
#include "tests/kit/temp_dir.h"
#include "tests/shell/shell_qt_app.h"
#include "tests/shell/shell_translator.h"

namespace {

// The application object is made once for the suite, before a test builds a widget, which Qt
// requires.
class ShellStartTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kit::ShellQtApp();
    ShellInitStartResources();
  }
  // Writes up to the terminating zero, so the text must not be null; the language test checks for
  // that before calling.
  void Write(const QString& path, const char* text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  kit::TempDir tmp{"orvex-shell-start-"};
  // Must stay declared after tmp: members are initialized in order of declaration, and this one
  // reads tmp's path.
  QString dir = QString::fromStdString(tmp.Path());
};

TEST_F(ShellStartTest, LanguageFromTheTwoFiles) {
  // The first file is read as hexadecimal, the second as decimal: 1049 is 0x0419, Russian, while
  // 1036 in the first file is 0x1036 and not French. The second file counts only when the first
  // cannot be opened. With "not a number" beside "1049" the result is English, so a first file
  // that opens but holds no number does not hand over to the second.
  struct Case {
    const char* languageIni;  // null: no such file
    const char* setupIni;
    const char* file;
  } cases[] = {
      {"40C\n", nullptr, "custoviasystem_fr.qm"},
      {"1036\n", nullptr, "custoviasystem_en.qm"},  // hexadecimal 0x1036: no file of its own
      {nullptr, "1049\n", "custoviasystem_ru.qm"},
      {"407", nullptr, "custoviasystem_en.qm"},     // German (Germany) falls back to English
      {"  C07  \r\n", nullptr, "custoviasystem_ge.qm"},
      {"0x0419", "1036", "custoviasystem_ru.qm"},   // the first file wins once it opens
      {"not a number", "1049", "custoviasystem_en.qm"},
      {nullptr, "oops", "custoviasystem_en.qm"},
      {nullptr, nullptr, "custoviasystem_en.qm"},
  };
  for (const Case& c : cases) {
    QString language = dir + "/Language.ini", setup = dir + "/LanguageSetup.ini";
    // Both files of the previous row go first, so that a null entry really means no such file.
    QFile::remove(language);
    QFile::remove(setup);
    if (c.languageIni) Write(language, c.languageIni);
    if (c.setupIni) Write(setup, c.setupIni);
    EXPECT_STREQ(ShellTranslationFile(ReadLanguageId(language, setup)), c.file)
        << (c.languageIni ? c.languageIni : "-") << " / " << (c.setupIni ? c.setupIni : "-");
  }
}

TEST_F(ShellStartTest, ScaleFactorText) {
  // Values below 1, negative ones included, give "1", so the factor never shrinks the tool. Larger
  // ones keep their fraction without padding zeros.
  struct Case {
    double scale;
    const char* text;
  } cases[] = {{0.8, "1"}, {1.0, "1"}, {1.25, "1.25"}, {1.5, "1.5"}, {2.25, "2.25"}, {-3, "1"}};
  for (const Case& c : cases) EXPECT_EQ(ShellScaleFactorText(c.scale), QString(c.text)) << c.scale;
}

// A listener on 127.0.0.1 at port (0: any); the port, or -1.
int Listen(int port, int* fd) {
  *fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t n = sizeof(a);
  // For port 0 the kernel picks the port, so getsockname reads the real one back into the address.
  // A failure at any of the three steps closes the socket and sets fd to -1, which tells the
  // caller there is nothing to close.
  if (bind(*fd, reinterpret_cast<sockaddr*>(&a), n) != 0 || listen(*fd, 8) != 0 ||
      getsockname(*fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
    close(*fd);
    *fd = -1;
    return -1;
  }
  return ntohs(a.sin_port);
}

TEST_F(ShellStartTest, PortSearchTakesTheFirstFreePortAndStopsAtTheLast) {
  // Two busy ports in a row, the next one free.
  int fds[2] = {-1, -1}, base = -1;
  // Other programs may hold the neighbouring ports, so the search for a suitable run is repeated.
  // If the kernel gives 40000, sockets are kept on 40000 and 40001, while 40002 is opened once to
  // prove it can be had. base stays -1 until such a run is found.
  for (int attempt = 0; attempt < 50 && base < 0; ++attempt) {
    int first = Listen(0, &fds[0]);
    // Staying at 65000 or below keeps base + 5 within the valid port numbers.
    if (first <= 0 || first > 65000) {
      if (fds[0] >= 0) close(fds[0]);
      continue;
    }
    int probe = -1;
    // The probe is tried only once the second port is held. If it fails, Listen has already closed
    // it, so the branch below releases just the two kept sockets.
    if (Listen(first + 1, &fds[1]) == first + 1 && Listen(first + 2, &probe) == first + 2) {
      close(probe);  // free again: the one the search must find
      base = first;
    } else {
      close(fds[0]);
      if (fds[1] >= 0) close(fds[1]);
      fds[0] = fds[1] = -1;
    }
  }
  // Without a base the ranges below would mean nothing, so the test ends here.
  ASSERT_GT(base, 0);
  // The first two ports are busy, so the third is the answer although the range runs on.
  EXPECT_EQ(FindFreePortInRange(base, base + 5), base + 2);
  // A range of one port works, so both ends belong to it.
  EXPECT_EQ(FindFreePortInRange(base + 2, base + 2), base + 2);
  EXPECT_EQ(FindFreePortInRange(base, base + 1), -1);  // all taken: a failure, not a port past the range
  EXPECT_EQ(FindFreePortInRange(65536, 70000), -1);    // nothing beyond 65535
  close(fds[0]);
  close(fds[1]);
}

TEST_F(ShellStartTest, ProxyStyleDrawsNoFocusRectangle) {
  CustoviaSystemProxyStyle style;
  QStyleOptionFocusRect focus;
  focus.rect = QRect(2, 2, 40, 20);
  QStyleOptionButton button;
  button.rect = QRect(2, 2, 40, 20);
  button.state = QStyle::State_Enabled | QStyle::State_Raised;
  // Round 0 draws a button panel and round 1 the focus rectangle. The panel is the control: it
  // must leave marks, which shows that an unchanged picture in round 1 comes from the style and
  // not from drawing that never works.
  for (int frame = 0; frame <= 1; ++frame) {
    QImage image(48, 28, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it needs a known start to be compared with.
    image.fill(Qt::transparent);
    // Shares its pixels with image until the painter writes; image then detaches and this one
    // stays transparent.
    QImage blank = image;
    {
      // The inner block ends the painter before the two images are compared.
      QPainter painter(&image);
      if (frame) style.drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter);
      else style.drawPrimitive(QStyle::PE_PanelButtonCommand, &button, &painter);
    }
    EXPECT_EQ(image == blank, frame == 1) << (frame ? "focus rectangle" : "button panel");
  }
}

TEST_F(ShellStartTest, KeyedTextsComeFromTheTranslation) {
  // With no translation installed, the key itself comes back.
  EXPECT_EQ(IPCStringConstant::tr("IPCAPP_APP_RUNNING"), QString("IPCAPP_APP_RUNNING"));
  QTranslator english;
  ASSERT_TRUE(english.load(ShellTranslationPath(0x0409)));
  // Declared after the translator it refers to, so it is destroyed first.
  kit::InstalledTranslator installed(&english);
  EXPECT_EQ(IPCStringConstant::tr("IPCAPP_NAME_CN"), QString("Orvex Config Tool"));
  EXPECT_EQ(IPCStringConstant::tr("IPCAPP_APP_RUNNING"), QString("The program is running."));
  EXPECT_EQ(IPCStringConstant::tr("INITIALIZING"), QString("Initializing...Please wait"));
  // A key the translation lacks also comes back as it is, so a missing text shows up on screen by
  // its name.
  EXPECT_EQ(IPCStringConstant::tr("NO_SUCH_KEY"), QString("NO_SUCH_KEY"));
}

TEST_F(ShellStartTest, StartResourcesExist) {
  QImage splash(":/CustoviaSystem/Resources/Orvex_VMS/StartLogo.png");
  // The splash screen lays its labels over this picture: the right edge of the widest is at 160 +
  // 500 = 660 and the bottom of the lowest at 320 + 16 = 336. A smaller picture would cut them
  // off.
  EXPECT_GE(splash.width(), 660);
  EXPECT_GE(splash.height(), 336);
  // The size of the splash screen's logo label, so the logo fits it without scaling.
  EXPECT_EQ(QImage(":/CustoviaSystem/Resources/Orvex_VMS/OrvexConfigTool.png").size(), QSize(148, 99));
  EXPECT_FALSE(QIcon(":/CustoviaSystem/Resources/IPCApp.ico").isNull());
  EXPECT_TRUE(QFile::exists(":/VMSStylesheet.qss"));
  EXPECT_TRUE(QFile::exists(":/Resources/Address/address.json"));
}

// Runs the dialog and acts on it once it shows; exec's result.
int ExecWith(ExitWidget& dialog, const std::function<void()>& act) {
  // exec blocks, so the action is queued beforehand and runs inside exec's own event loop. It must
  // close the dialog, or exec does not return. If the dialog has not shown within 5 seconds, it is
  // ended with -99, a result no case expects. Capturing by reference holds because exec returns
  // after the action has run.
  QTimer::singleShot(0, [&] {
    if (QTest::qWaitFor([&] { return dialog.isVisible(); }, 5000)) act();
    else dialog.done(-99);
  });
  return dialog.exec();
}

TEST_F(ShellStartTest, ExitDialogChoices) {
  // One dialog serves all the cases, so they also show that it can be opened again after each way
  // of closing.
  ExitWidget dialog;
  EXPECT_EQ(dialog.windowFlags(), Qt::WindowFlags(0x801));
  EXPECT_EQ(dialog.size(), QSize(400, 196));
  EXPECT_FALSE(dialog.isTrayChecked());
  // Exit alone gives 1; Cancel, the close button and Escape all give 0, so a caller needs to test
  // for one value.
  struct Case {
    const char* what;
    std::function<void()> act;
    int result;
  } cases[] = {
      {"Exit", [&] { QTest::mouseClick(dialog.btnExit, Qt::LeftButton); }, 1},
      {"Cancel", [&] { QTest::mouseClick(dialog.btnCancel, Qt::LeftButton); }, 0},
      {"close button", [&] { QTest::mouseClick(dialog.btnClose, Qt::LeftButton); }, 0},
      {"Escape", [&] { QTest::keyClick(&dialog, Qt::Key_Escape); }, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ExecWith(dialog, c.act), c.result) << c.what;
  // Exit with the box checked; the box keeps its state for the next opening.
  EXPECT_EQ(ExecWith(dialog,
                     [&] {
                       dialog.checkBoxTray->setChecked(true);
                       QTest::mouseClick(dialog.btnExit, Qt::LeftButton);
                     }),
            1);
  EXPECT_TRUE(dialog.isTrayChecked());
  // Cancelling does not reset the box, so its state says nothing about how the dialog was closed.
  EXPECT_EQ(ExecWith(dialog, [&] { QTest::mouseClick(dialog.btnCancel, Qt::LeftButton); }), 0);
  EXPECT_TRUE(dialog.isTrayChecked());
}

TEST_F(ShellStartTest, ExitDialogTextsFollowTheLanguage) {
  ExitWidget dialog;
  EXPECT_EQ(dialog.labelConfirm->text(), QString("CLOSE_WIDGET_LABEL"));  // no translation installed
  {
    // The block removes the marking translator before the English one goes in. Within it, the
    // translator is declared first and so outlives its installation.
    kit::MarkingTranslator marking("[x]");
    kit::InstalledTranslator installed(&marking);
    // The dialog was built before this translator came, so the marked texts show that it renews
    // them on a change of language and not just in its constructor.
    EXPECT_EQ(dialog.labelConfirm->text(), QString("[x]CLOSE_WIDGET_LABEL"));
    EXPECT_EQ(dialog.btnExit->text(), QString("[x]TRAYICON_QUIT"));
    EXPECT_EQ(dialog.btnCancel->text(), QString("[x]IPCAPP_SETTING_ADD_SCHEDULE_CANCEL"));
    EXPECT_EQ(dialog.checkBoxTray->text(), QString("[x]CLOSE_WIDGET_CHECKBOX_NAME"));
  }
  QTranslator english;
  ASSERT_TRUE(english.load(ShellTranslationPath(0x0409)));
  kit::InstalledTranslator installed(&english);
  EXPECT_EQ(dialog.labelExit->text(), QString("Exit"));
  EXPECT_EQ(dialog.labelConfirm->text(), QString("Are you sure you want to exit the program?"));
  EXPECT_EQ(dialog.checkBoxTray->text(), QString("Minimize to tray"));
  EXPECT_EQ(dialog.btnCancel->text(), QString("Cancel"));
}

TEST_F(ShellStartTest, SplashProgress) {
  QPixmap picture(":/CustoviaSystem/Resources/Orvex_VMS/StartLogo.png");
  QZSplashScreen splash(picture);
  EXPECT_EQ(splash.size(), picture.size());
  // These places are fixed, not worked out from the picture.
  EXPECT_EQ(splash.percentLabel->geometry(), QRect(160, 260, 500, 27));
  EXPECT_EQ(splash.progressBar->geometry(), QRect(160, 300, 500, 6));
  EXPECT_EQ(splash.logoLabel->geometry(), QRect(336, 90, 148, 99));
  EXPECT_EQ(splash.textLabel->geometry(), QRect(160, 320, 500, 16));
  EXPECT_EQ(splash.percentLabel->text(), QString("0%"));
  EXPECT_EQ(splash.progress(), 0);
  // The rows run in order on one splash screen, and a refused value keeps the one before: after
  // 10, both 101 and -1 leave value and label at 10. The ends 0 and 100 are accepted, and progress
  // may go backwards, as from 100 to 0.
  struct Step {
    int set;
    int value;
    const char* label;
  } steps[] = {{10, 10, "10%"}, {101, 10, "10%"}, {-1, 10, "10%"}, {100, 100, "100%"}, {0, 0, "0%"},
               {55, 55, "55%"}};
  for (const Step& s : steps) {
    splash.setProgress(s.set);
    EXPECT_EQ(splash.progress(), s.value) << s.set;
    EXPECT_EQ(splash.percentLabel->text(), QString(s.label)) << s.set;
  }
  splash.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
  // A plain QSplashScreen hides when clicked; this one has to stay up, with its picture still
  // held.
  QTest::mouseClick(&splash, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  EXPECT_TRUE(splash.isVisible());
  EXPECT_FALSE(splash.pixmap().isNull());
}

// Closed, the splash screen lets go of its picture and its window; the
// values stay, and showing it again builds the window again.
TEST_F(ShellStartTest, ClosedSplashLetsGo) {
  QZSplashScreen splash(QPixmap(":/CustoviaSystem/Resources/Orvex_VMS/StartLogo.png"));
  splash.setProgress(99);
  splash.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
  // Makes sure there is a window to lose, so the null handle further down means a change.
  ASSERT_NE(splash.windowHandle(), nullptr);
  splash.close();
  // The release need not be finished when close returns, so it is polled for, and events are
  // processed by hand because no event loop is running here.
  ASSERT_TRUE(kit::Eventually([&] {
    QCoreApplication::processEvents();
    return splash.pixmap().isNull() && splash.windowHandle() == nullptr;
  }));
  // Progress may still arrive after closing, so value and label must work without picture and
  // window.
  splash.setProgress(100);
  EXPECT_EQ(splash.progress(), 100);
  EXPECT_EQ(splash.percentLabel->text(), QString("100%"));
  // Written as numbers because the picture can no longer be asked; the size must outlive it.
  EXPECT_EQ(splash.size(), QSize(820, 420));
  splash.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
  EXPECT_TRUE(splash.isVisible());
  // A click keeps it up, as before: no letting go while it shows.
  QTest::mouseClick(&splash, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  // Gives a release queued by the click the chance to run before the window is checked.
  QCoreApplication::processEvents();
  EXPECT_NE(splash.windowHandle(), nullptr);
}

}  // namespace
