// orvex-test-label: tsan
// The system settings dialog over a started engine and the real local
// server program: the opening loads the stored settings, the save folder's
// byte limit, Confirm (language with Language.ini, autostart entry, close
// behaviour, the folder's write test), Cancel, and the new download
// folder made, stored and received by the local server.
#include <gtest/gtest.h>
#include "engine/context/ipc_app_context.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QFontInfo>
#include <QGlyphRun>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "engine/requests/app_update/qzwcommhlvms.h"
#include "shell/widgets/qz_combo_list_delegate.h"
#include "shell/links/ipc_qt_event_bus.h"
#include "shell/dialogs/qz_toast_dialog.h"
#include "shell/dialogs/setting_option_widget.h"
#include "shell/startup/shell_language_table.h"
#include "shell/startup/shell_start_resources.h"
#include "shell/startup/shell_globals_qt.h"
#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"
#include "tests/shell/shell_english.h"
#include "tests/shell/shell_qt_app.h"
#include "tests/standins/local_server_standin.h"
#include "vms-libs/runtime/ssl_context_registry.h"
#include "vms-libs/util/util_sysinfo.h"

namespace {

class SettingsDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::ShellQtApp(); }
  // The server has to be running before its certificate and port are read, and GetVMSComm is asked
  // for only after AppReqStart. The save folder is really created, since Confirm succeeds only
  // with a folder it can write to.
  void SetUp() override {
    kit::ClearToasts();
    // The session autostart entries of this test only.
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", (tmp.Path() + "/config").c_str(), 1), 0);
    std::string why;
    ASSERT_TRUE(server.Start(&why)) << why;
    SslContextRegistry::Instance()->AddDomain("127.0.0.1", server.CertPem().c_str());
    context.reset(new IPCAPPCONTEXT());
    ASSERT_EQ(context->SetDataPath((tmp.Path() + "/data/").c_str()), 0);
    ASSERT_EQ(mkdir((tmp.Path() + "/data").c_str(), 0700), 0);
    uint32_t id = 0;
    ASSERT_EQ(context->AppReqStart(&id, 1, 0), 0);
    ASSERT_NE(context->GetVMSComm(), nullptr);
    ASSERT_EQ(context->GetVMSComm()->SetServer("127.0.0.1", server.Port(), ""), 0);
    ShellGlobalsRecord()->setAppContext(context.get(), nullptr);
    saves = QString::fromStdString(tmp.Path()) + "/saves";
    ASSERT_TRUE(QDir().mkpath(saves));
    ASSERT_EQ(context->SetExternalDataPath(saves.toLocal8Bit().constData()), 0);
  }
  void TearDown() override {
    ShellGlobalsRecord()->setAppContext(nullptr, nullptr);
    uint32_t id = 0;
    EXPECT_EQ(context->AppReqStop(&id, 1), 0);
    context.reset();
    SslContextRegistry::Instance()->ResetForTest();
  }
  // Runs the dialog modally, acts once it shows; the result of exec.
  int Run(SettingOptionWidget* dialog, std::function<void()> act) {
    QTimer::singleShot(0, dialog, [dialog, act] {
      if (QTest::qWaitFor([dialog] { return dialog->isVisible(); }, 5000)) act();
    });
    return dialog->exec();
  }
  QString LanguageIni() {
    return QString::fromStdString(kit::ReadFile(tmp.Path() + "/data/Language.ini"));
  }
  // Shows the dialog with the engine's save folder set to path.
  void OpenWith(SettingOptionWidget* dialog, const QString& path) {
    // The path is set before show because the dialog loads the stored folder as it opens. ASSERT
    // macros return from this helper only, so the calling test carries on after a failure here.
    ASSERT_EQ(context->SetExternalDataPath(path.toLocal8Bit().constData()), 0);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  }

  kit::TempDir tmp{"orvex-settings-"};
  standin::LocalServer server;
  std::unique_ptr<IPCAPPCONTEXT> context;
  kit::EnglishTranslation english;
  QString saves;
};

TEST_F(SettingsDialogTest, OpeningLoadsTheStoredSettings) {
  ASSERT_EQ(context->SetExitMode(1), 0);
  ASSERT_EQ(context->SetLanguage(7), 0);
  SettingOptionWidget dialog;
  EXPECT_EQ(dialog.windowFlags(), Qt::WindowFlags(0x801));
  EXPECT_FALSE(dialog.etStoragePath->isEnabled());
  ASSERT_EQ(dialog.comboBoxLanguage->count(), 23);
  EXPECT_EQ(dialog.comboBoxLanguage->itemText(0), "English");
  EXPECT_EQ(dialog.comboBoxLanguage->itemText(7), "Latina");
  EXPECT_EQ(dialog.comboBoxLanguage->itemText(12), QString::fromUtf8("繁體中文"));
  EXPECT_EQ(dialog.comboBoxLanguage->itemText(22), QString::fromUtf8("Română"));
  EXPECT_NE(qobject_cast<QZComboListDelegate*>(dialog.comboBoxLanguage->itemDelegate()), nullptr);
  // Gives the caller's choice, 0 for quitting, to contradict the stored mode 1 that show then
  // loads.
  dialog.setCloseBehaviour(0);
  EXPECT_FALSE(dialog.isMinimizeToTray());
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_TRUE(dialog.isMinimizeToTray());  // the stored mode wins over the caller's
  EXPECT_EQ(dialog.comboBoxLanguage->currentIndex(), 7);
  EXPECT_EQ(dialog.chosenSavePath(), saves);
  // The field shows the path with a leading space, while chosenSavePath and the tool tip hold it
  // bare; compare paths against those two.
  EXPECT_EQ(dialog.etStoragePath->text(), " " + saves);
  EXPECT_EQ(dialog.etStoragePath->toolTip(), saves);
  EXPECT_FALSE(dialog.checkBoxAutoBoot->isChecked());
  EXPECT_EQ(dialog.label_4->text(), "System Settings");
  EXPECT_EQ(dialog.btnTray->text(), "Minimize to Tray");
  EXPECT_EQ(dialog.btnPathChangeTo->text(), "Browse");
  EXPECT_EQ(dialog.size(), QSize(616, 338));
  EXPECT_EQ(dialog.etStoragePath->size(), QSize(340, 32));
  EXPECT_EQ(dialog.comboBoxLanguage->size(), QSize(212, 34));
  EXPECT_EQ(dialog.btnOK->size(), QSize(89, 32));
  QImage ok = dialog.btnOK->grab().toImage();
  EXPECT_EQ(ok.pixelColor(6, 4), QColor("#00a870"));
  QImage page = dialog.grab().toImage();
  EXPECT_EQ(page.pixelColor(300, 100), QColor("#272727"));
  // Hidden so that the next show loads the settings afresh from the engine and the autostart
  // entry.
  dialog.hide();

  // An entry made meanwhile and a mode of neither kind.
  ASSERT_EQ(SetAutoStartValue(SETTING_AUTOSTART_NAME, "/opt/tool/orvex-config-tool", 1), 0);
  ASSERT_EQ(context->SetExitMode(7), 0);
  dialog.setCloseBehaviour(0);
  dialog.show();
  EXPECT_TRUE(dialog.checkBoxAutoBoot->isChecked());
  EXPECT_FALSE(dialog.isMinimizeToTray());  // the caller's choice stays
}

// The hidden dialog leaves its language list unmeasured (the rows in other
// scripts would load their fallback fonts); opened, the list lays out every
// row, one under the other, in the combo box's font.
TEST_F(SettingsDialogTest, LanguageListLaysOutWhenOpened) {
  SettingOptionWidget dialog;
  QCoreApplication::processEvents();
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.comboBoxLanguage->showPopup();
  QAbstractItemView* list = dialog.comboBoxLanguage->view();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
  EXPECT_EQ(list->font(), dialog.comboBoxLanguage->font());
  QRect above;
  for (int row = 0; row < SHELL_LANGUAGE_COUNT; ++row) {
    const QRect r = list->visualRect(list->model()->index(row, 0));
    EXPECT_GT(r.height(), 0) << row;
    EXPECT_GE(r.width(), list->viewport()->width()) << row;
    if (row > 0) {
      // QRect::bottom() is the last pixel row inside, not one past it: a row at 0 with height 30
      // has bottom 29, so the next must start at 30. Gaps and overlaps both fail.
      EXPECT_EQ(r.top(), above.bottom() + 1) << row;
    }
    above = r;
  }
  dialog.comboBoxLanguage->hidePopup();
}

TEST_F(SettingsDialogTest, SaveFolderLimitIsCountedInBytes) {
  const QString base = saves + "/";
  // Lengths are filled up from the byte length of base, which depends on the temporary folder and
  // must stay below 150. With a base of 41 ASCII bytes the third case adds 54 two-byte letters and
  // one 'a': 41 + 108 + 1 = 150 bytes in 96 characters. The fourth adds 55 + 1 = 56 letters, 41 +
  // 112 = 153 bytes, so it fails although it has only 97 characters.
  struct Case {
    QString path;
    bool ok;
    const char* error;
  } cases[] = {
      {base + QString(150 - base.toUtf8().size(), 'a'), true, ""},
      {base + QString(151 - base.toUtf8().size(), 'a'), false,
       "The length of storage path exceeds the upper limit. Please select a new one."},
      // Two bytes a letter: 150 bytes in far fewer characters.
      {base + QString((150 - base.toUtf8().size()) / 2, QChar(0x00E9)) + ((150 - base.toUtf8().size()) % 2 ? "a" : ""),
       true, ""},
      {base + QString((151 - base.toUtf8().size()) / 2 + 1, QChar(0x00E9)), false,
       "The length of storage path exceeds the upper limit. Please select a new one."},
      {QString(), false, "Path invalid."},
  };
  for (const Case& c : cases) {
    SettingOptionWidget dialog;
    OpenWith(&dialog, c.path);
    EXPECT_EQ(dialog.checkSavePath(), c.ok) << c.path.toUtf8().size();
    EXPECT_EQ(dialog.labelError->text(), QString(c.error)) << c.path.toUtf8().size();
    EXPECT_TRUE(dialog.labelError->isVisible());
  }
}

TEST_F(SettingsDialogTest, ConfirmAppliesAndStores) {
  // The engine and its stored settings carry over from case to case. The second case turns off
  // what the first turned on, so it also proves that the autostart entry is removed and the mode
  // goes back to 0.
  struct Case {
    int language;
    const char* ini;
    bool tray, autostart;
  } cases[] = {{7, "0x80A", true, true}, {0, "0x409", false, false}, {3, "0xC07", true, false}};
  for (const Case& c : cases) {
    SettingOptionWidget dialog;
    QSignalSpy changed(&dialog, &SettingOptionWidget::LanguageChanged);
    int result = Run(&dialog, [&] {
      dialog.comboBoxLanguage->setCurrentIndex(c.language);
      (c.tray ? dialog.btnTray : dialog.btnQuit)->setChecked(true);
      dialog.checkBoxAutoBoot->setChecked(c.autostart);
      QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    });
    EXPECT_EQ(result, 1) << c.ini;
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(LanguageIni(), QString(c.ini));
    EXPECT_EQ(context->GetLanguageIndex(), c.language);
    EXPECT_EQ(context->GetExitMode(), c.tray ? 1 : 0);
    EXPECT_EQ(AutoStartValueExists(SETTING_AUTOSTART_NAME), c.autostart ? 1 : 0);
    EXPECT_TRUE(QDir(saves).entryList(QDir::Files).isEmpty());  // the write test leaves nothing
  }
  // Confirming the same language again installs it again and rewrites the file.
  QFile::remove(QString::fromStdString(tmp.Path() + "/data/Language.ini"));
  SettingOptionWidget dialog;
  QSignalSpy changed(&dialog, &SettingOptionWidget::LanguageChanged);
  // No language is picked here, so the dialog confirms index 3, which it loaded from the last
  // case.
  EXPECT_EQ(Run(&dialog, [&] { QTest::mouseClick(dialog.btnOK, Qt::LeftButton); }), 1);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(LanguageIni(), "0xC07");
}

TEST_F(SettingsDialogTest, AFolderStoredInTheOtherSystemsFormIsShownAndConfirmedAsANativePath) {
  QString stored = saves + "/";
  stored.replace('/', '\\');
  ASSERT_EQ(context->SetExternalDataPath(stored.toLocal8Bit().constData()), 0);
  SettingOptionWidget dialog;
  QString shown;
  int result = Run(&dialog, [&] {
    shown = dialog.etStoragePath->toolTip();
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
  });
  EXPECT_EQ(shown, saves + "/");
  // Confirm tests writing to the folder, so a result of 1 means the converted path was the one
  // used on disk.
  EXPECT_EQ(result, 1);
}

// Every language's name in the list is drawn with real glyphs: the style
// sheet's font is there, and the fonts the desktop falls back to cover
// Thai, Chinese, Japanese, Korean, Cyrillic and Vietnamese. A character no
// installed font has is drawn as glyph 0, the empty box.
TEST_F(SettingsDialogTest, EveryLanguageNameIsDrawnWithoutAMissingGlyph) {
  SettingOptionWidget dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  const QFont font = dialog.comboBoxLanguage->font();
  // QFontInfo reports the font really used, whereas QFont would only repeat the requested family
  // even if it were not installed.
  EXPECT_EQ(QFontInfo(font).family().toStdString(), "Manrope");
  ASSERT_EQ(dialog.comboBoxLanguage->count(), SHELL_LANGUAGE_COUNT);
  for (int i = 0; i < dialog.comboBoxLanguage->count(); ++i) {
    const QString name = dialog.comboBoxLanguage->itemText(i);
    QTextLayout layout(name, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int glyphs = 0, missing = 0;
    // A name can fall into several runs, for instance when a fallback font draws part of it, so
    // the glyphs are counted over all of them.
    for (const QGlyphRun& run : layout.glyphRuns()) {
      for (quint32 index : run.glyphIndexes()) {
        ++glyphs;
        if (index == 0) ++missing;
      }
    }
    // Guards the next check: a layout without glyphs would also count no missing ones.
    EXPECT_GT(glyphs, 0) << name.toStdString();
    EXPECT_EQ(missing, 0) << name.toStdString();
  }
}

TEST_F(SettingsDialogTest, AnUnwritableFolderKeepsTheDialogOpen) {
  ASSERT_EQ(context->SetExitMode(0), 0);
  // The folder is never created, so the write test in Confirm fails. The language, close behaviour
  // and autostart chosen below all differ from the stored ones, which makes visible how far
  // Confirm got.
  ASSERT_EQ(context->SetExternalDataPath((saves + "/missing").toLocal8Bit().constData()), 0);
  SettingOptionWidget dialog;
  bool stayed = false;
  QString toast;
  int result = Run(&dialog, [&] {
    dialog.comboBoxLanguage->setCurrentIndex(2);
    dialog.btnTray->setChecked(true);
    dialog.checkBoxAutoBoot->setChecked(true);
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    stayed = dialog.isVisible();
    toast = QZToastDialog::instance()->textLabel()->text();
    QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
  });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(toast, "Chemin non valide.");  // said in the language just chosen
  // The language and the autostart entry took effect; the close behaviour waits.
  EXPECT_EQ(LanguageIni(), "0x40C");
  EXPECT_EQ(AutoStartValueExists(SETTING_AUTOSTART_NAME), 1);
  // Confirm does its work in steps without undoing earlier ones: language and autostart are
  // applied before the folder test, the exit mode only after it has passed. Cancelling afterwards
  // does not take the first two back.
  EXPECT_EQ(context->GetExitMode(), 0);
}

// The chosen "When Closing" button reads as chosen under the program's
// style sheet, before and after a Confirm that fails: its mark is the
// accent green, the other's is not. (Drawn by the base style in the
// sheet's white text colour, the mark lay white on the white indicator
// and both buttons looked unchosen.)
TEST_F(SettingsDialogTest, TheChosenCloseBehaviourReadsAsChosenAfterAFailedConfirm) {
  // The style sheet is a Qt resource, so the resources have to be set up before it can be opened.
  ShellInitStartResources();
  QFile sheet(QStringLiteral(":/VMSStylesheet.qss"));
  ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
  // qApp is shared by all tests in the process, so the old sheet is kept and put back at the end.
  const QString oldSheet = qApp->styleSheet();
  qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
  ASSERT_EQ(context->SetExitMode(0), 0);
  SettingOptionWidget dialog;
  OpenWith(&dialog, saves + "/missing");
  // Finds the centre of the radio button's mark by asking the current style where the indicator
  // lies, then reads that pixel from a picture of the button. Asking the style keeps the check on
  // the mark when the sheet changes its size or spacing.
  auto mark = [](QRadioButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    const QRect indicator = button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button);
    return button->grab().toImage().pixelColor(indicator.center());
  };
  const QColor green("#00a870");
  struct Look {
    const char* when;
    std::function<void()> before;
  } looks[] = {
      {"at the opening", [] {}},
      {"after a failed Confirm", [&] { QTest::mouseClick(dialog.btnOK, Qt::LeftButton); }},
  };
  for (const Look& look : looks) {
    look.before();
    ASSERT_TRUE(dialog.isVisible()) << look.when;
    ASSERT_TRUE(dialog.btnQuit->isChecked()) << look.when;
    EXPECT_EQ(mark(dialog.btnQuit), green) << look.when;
    EXPECT_NE(mark(dialog.btnTray), green) << look.when;
  }
  dialog.hide();
  qApp->setStyleSheet(oldSheet);
}

TEST_F(SettingsDialogTest, CancelAndCloseStoreNothing) {
  for (const char* button : {"btnCancel", "btnClose"}) {
    SettingOptionWidget dialog;
    int result = Run(&dialog, [&] {
      dialog.comboBoxLanguage->setCurrentIndex(5);
      dialog.btnTray->setChecked(true);
      QTest::mouseClick(dialog.findChild<QPushButton*>(button), Qt::LeftButton);
    });
    EXPECT_EQ(result, 0) << button;
    EXPECT_EQ(context->GetExitMode(), 0) << button;
    EXPECT_EQ(context->GetLanguageIndex(), 0) << button;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(tmp.Path() + "/data/Language.ini")));
  }
}

TEST_F(SettingsDialogTest, TheNewDownloadFolderReachesTheLocalServer) {
  // Passes engine events on to the event bus, by which the dialog learns of the server's answer
  // and can show Success.
  context->SetEventCallback(ShellEventCallback, nullptr, ShellGlobalsRecord()->eventBus());
  // Two missing levels, the second with Cyrillic letters, so the test covers making parent folders
  // and carrying a name beyond ASCII through local 8-bit text to the server.
  const QString made = saves + "/new/Видео";
  SettingOptionWidget dialog;
  OpenWith(&dialog, made);
  dialog.applyDownloadPath();
  EXPECT_TRUE(QDir(made).exists());
  char stored[512] = {};
  ASSERT_EQ(context->GetExternalDataPathConfig(stored, sizeof stored), 0);
  EXPECT_EQ(QString::fromLocal8Bit(stored), made);
  EXPECT_EQ(QString::fromLocal8Bit(context->GetExternalDataPath()), made);
  // The request id is not 0 while an answer is outstanding. No event loop has run since the call,
  // so the answer cannot have been handled yet.
  EXPECT_NE(dialog.downloadPathRequestId(), 0u);
  // Success once the server has answered.
  EXPECT_TRUE(QTest::qWaitFor([] { return QZToastDialog::instance()->textLabel()->text() == "Success"; }, 15000));
  ASSERT_TRUE(kit::Eventually(
      [&] { return standin::Text(server.State().get(), "downloadPath") == made.toStdString(); }, 15000));
  EXPECT_FALSE(standin::Flag(server.State().get(), "downloadPathIsDefault"));
  EXPECT_EQ(context->GetDownloadPathReply(), 0);
}

TEST_F(SettingsDialogTest, AFolderThatCannotBeMadeChangesNothing) {
  // A plain file stands where a folder would be needed, which stops the creation whatever rights
  // the tests run with; a read-only folder would not stop root.
  QFile blocker(saves + "/file");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  SettingOptionWidget dialog;
  OpenWith(&dialog, saves + "/file/sub");
  size_t calls = (size_t)cJSON_GetArraySize(server.Calls().get());
  dialog.applyDownloadPath();
  EXPECT_EQ(dialog.labelError->text(), "Path invalid.");
  char stored[512] = {};
  // OpenWith sets the folder only in the running engine, so the stored entry must still be absent
  // or empty.
  EXPECT_TRUE(context->GetExternalDataPathConfig(stored, sizeof stored) != 0 || stored[0] == '\0');
  EXPECT_EQ((size_t)cJSON_GetArraySize(server.Calls().get()), calls);
}

TEST_F(SettingsDialogTest, TheFolderChangeShowsTheServersAnswerWhenItArrives) {
  context->SetEventCallback(ShellEventCallback, nullptr, ShellGlobalsRecord()->eventBus());
  const struct {
    const char* name;
    const char* mode;
    const char* shown;
  } cases[] = {
      {"the server refuses", "error", "Failed to save data path. Please try again later."},
      {"the server takes it", "normal", "Success"},
  };
  for (const auto& c : cases) {
    kit::ClearToasts();
    // The label outlives each dialog and each case, so an earlier Success would spoil the checks
    // below.
    QZToastDialog::instance()->textLabel()->setText(QString());
    ASSERT_TRUE(server.SetMode(c.mode, -40101)) << c.name;
    SettingOptionWidget dialog;
    OpenWith(&dialog, saves + "/" + c.mode);
    dialog.applyDownloadPath();
    // The answer arrives after the dialog is hidden and must still be shown. The dialog object has
    // to live until then, and does, as it ends with this round.
    dialog.hide();
    // Nothing is claimed before the answer.
    EXPECT_NE(QZToastDialog::instance()->textLabel()->text(), "Success") << c.name;
    EXPECT_TRUE(QTest::qWaitFor([&] { return QZToastDialog::instance()->textLabel()->text() == c.shown; }, 15000))
        << c.name << ": " << QZToastDialog::instance()->textLabel()->text().toStdString();
    // The id returns to 0 for a refusal too, so a failed request is not left pending.
    EXPECT_EQ(dialog.downloadPathRequestId(), 0u) << c.name;  // answered
  }
}

}  // namespace
