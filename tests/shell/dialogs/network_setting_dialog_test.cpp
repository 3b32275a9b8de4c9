// orvex-test-label: tsan
// The network scope dialog over a started engine and the real local server
// stand-in: ranges written and read back, the server's address limit, its
// other error codes, replies judged by their own result, the reload only
// after a successful save, and the row list's limits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "engine/context/ipc_app_context.h"
#include "engine/requests/app_update/qzwcommhlvms.h"
#include "shell/links/ipc_qt_event_bus.h"
#include "shell/dialogs/network_setting_dialog.h"
#include "shell/widgets/qz_combo_input_ip_line_edit.h"
#include "shell/dialogs/qz_toast_dialog.h"
#include "shell/startup/shell_globals_qt.h"
#include "tests/kit/temp_dir.h"
#include "tests/shell/shell_english.h"
#include "tests/shell/shell_qt_app.h"
#include "tests/standins/local_server_standin.h"
#include "vms-libs/runtime/ssl_context_registry.h"

namespace {

const int kDialogWaitMs = 15000;

int64_t Ip(int a, int b, int c, int d) { return ((int64_t)a << 24) | (b << 16) | (c << 8) | d; }

class NetworkSettingDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::ShellQtApp(); }
  // The order matters: the certificate and the port are read from the server only once it has
  // started, the data folder exists before the engine is given it, and GetVMSComm is asked for
  // after AppReqStart. The context goes into the shared record last, when it is ready for a
  // dialog.
  void SetUp() override {
    kit::ClearToasts();
    std::string why;
    ASSERT_TRUE(server.Start(&why)) << why;
    SslContextRegistry::Instance()->AddDomain("127.0.0.1", server.CertPem().c_str());
    context.reset(new IPCAPPCONTEXT());
    ASSERT_EQ(mkdir((tmp.Path() + "/data").c_str(), 0700), 0);
    ASSERT_EQ(context->SetDataPath((tmp.Path() + "/data/").c_str()), 0);
    context->SetEventCallback(ShellEventCallback, nullptr, ShellGlobalsRecord()->eventBus());
    uint32_t id = 0;
    ASSERT_EQ(context->AppReqStart(&id, 1, 0), 0);
    ASSERT_NE(context->GetVMSComm(), nullptr);
    ASSERT_EQ(context->GetVMSComm()->SetServer("127.0.0.1", server.Port(), ""), 0);
    ShellGlobalsRecord()->setAppContext(context.get(), nullptr);
    kit::ClearToasts();
  }
  // The shared record drops its pointer before the context is stopped and destroyed, so it is
  // never left pointing at a freed engine.
  void TearDown() override {
    kit::ClearToasts();
    ShellGlobalsRecord()->setAppContext(nullptr, nullptr);
    uint32_t id = 0;
    EXPECT_EQ(context->AppReqStop(&id, 1), 0);
    context.reset();
    SslContextRegistry::Instance()->ResetForTest();
  }
  // The text of the toast on screen, waited for.
  static bool ToastShows(const QString& text) {
    return QTest::qWaitFor(
        [&] { return QZToastDialog::instance()->isVisible() && QZToastDialog::instance()->textLabel()->text() == text; },
        kDialogWaitMs);
  }
  // Runs the dialog modally; act runs once the get reply has been shown.
  int Run(NetworkSettingDialog* dialog, std::function<void()> act) {
    // exec blocks, so the action is queued first and runs inside exec's own event loop. The
    // action, or the reply it brings about, has to close the dialog, as exec returns only then.
    QTimer::singleShot(0, dialog, [dialog, act] {
      if (QTest::qWaitFor([dialog] { return dialog->isVisible() && !dialog->isLoading(); }, kDialogWaitMs)) act();
    });
    return dialog->exec();
  }
  void Manual(NetworkSettingDialog* dialog) { QTest::mouseClick(dialog->btnManual, Qt::LeftButton); }
  // Adds a row and fills it.
  void AddRange(NetworkSettingDialog* dialog, int64_t start, int64_t end) {
    QTest::mouseClick(dialog->btnIPSecAddMoreAddress, Qt::LeftButton);
    dialog->GatewayRows().last()->setAddressRange(start, end);
  }
  standin::Json Segments() {
    standin::Json state = server.State();
    // Detaching hands the list to the returned Json; the rest of the state is freed when this
    // method returns.
    return standin::Json(cJSON_DetachItemFromObject(state.get(), "segmentList"));
  }
  int SetCalls() {
    standin::Json calls = server.Calls();
    int n = 0;
    for (const cJSON* c = calls ? calls->child : nullptr; c != nullptr; c = c->next) {
      n += standin::Text(c, "path").find("setDiscoverConfig") != std::string::npos;
    }
    return n;
  }

  kit::TempDir tmp{"orvex-netscope-"};
  standin::LocalServer server;
  std::unique_ptr<IPCAPPCONTEXT> context;
  kit::EnglishTranslation english;
};

TEST_F(NetworkSettingDialogTest, ThreeRangesAreWrittenAndReadBack) {
  const int64_t ranges[3][2] = {{Ip(192, 168, 1, 1), Ip(192, 168, 1, 254)},
                                {Ip(10, 0, 0, 1), Ip(10, 0, 0, 200)},
                                {Ip(172, 16, 5, 10), Ip(172, 16, 5, 20)}};
  {
    // The first dialog lives only in this block, so the second one below can get the ranges only
    // from the server.
    NetworkSettingDialog dialog;
    EXPECT_EQ(dialog.height(), 223);
    EXPECT_FALSE(dialog.stackedWidget->isVisibleTo(&dialog));
    QSignalSpy reload(&dialog, &NetworkSettingDialog::signalReloadWeb);
    Run(&dialog, [&] {
      EXPECT_TRUE(dialog.btnDefault->isChecked());  // the server's default scope
      Manual(&dialog);
      EXPECT_EQ(dialog.height(), 429);
      dialog.DefaultIpWidget->setAddressRange(ranges[0][0], ranges[0][1]);
      AddRange(&dialog, ranges[1][0], ranges[1][1]);
      AddRange(&dialog, ranges[2][0], ranges[2][1]);
      QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    });
    EXPECT_TRUE(ToastShows("Success"));
    EXPECT_EQ(reload.count(), 0);  // "Save" does not reload
  }
  standin::Json segments = Segments();
  ASSERT_EQ(cJSON_GetArraySize(segments.get()), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(standin::Number(cJSON_GetArrayItem(segments.get(), i), "start"), (double)ranges[i][0]);
    EXPECT_EQ(standin::Number(cJSON_GetArrayItem(segments.get(), i), "end"), (double)ranges[i][1]);
  }
  EXPECT_FALSE(standin::Flag(server.State().get(), "isDefault"));

  NetworkSettingDialog dialog;
  Run(&dialog, [&] {
    EXPECT_TRUE(dialog.btnManual->isChecked());
    EXPECT_EQ(dialog.height(), 429);
    EXPECT_EQ(dialog.stackedWidget->currentIndex(), 1);
    EXPECT_EQ(dialog.DefaultIpWidget->startAddressValue(), ranges[0][0]);
    EXPECT_EQ(dialog.DefaultIpWidget->endAddressValue(), ranges[0][1]);
    QVector<QZComboInputIpLineEdit*> rows = dialog.GatewayRows();
    EXPECT_EQ(rows.size(), 2);
    for (int i = 0; i < rows.size(); ++i) {
      // Row 1 is DefaultIpWidget and is not in GatewayRows, so index 0 is row 2 and holds
      // ranges[1].
      EXPECT_EQ(rows[i]->rowNumber(), i + 2);
      EXPECT_EQ(rows[i]->startAddressValue(), ranges[i + 1][0]);
      EXPECT_EQ(rows[i]->endAddressValue(), ranges[i + 1][1]);
    }
    QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
  });
}

TEST_F(NetworkSettingDialogTest, TheAddressLimitKeepsTheDialogOpenAndDropsTheReload) {
  NetworkSettingDialog dialog;
  QSignalSpy reload(&dialog, &NetworkSettingDialog::signalReloadWeb);
  bool stayedOpen = false;
  Run(&dialog, [&] {
    Manual(&dialog);
    // 2049 addresses, one more than the server takes.
    dialog.DefaultIpWidget->setAddressRange(Ip(10, 0, 0, 0), Ip(10, 0, 7, 255));
    // The first range covers 8 x 256 = 2048 addresses, exactly the limit, so this single address
    // is what goes over it.
    AddRange(&dialog, Ip(10, 1, 0, 1), Ip(10, 1, 0, 1));
    QTest::mouseClick(dialog.btnSearch, Qt::LeftButton);
    EXPECT_TRUE(ToastShows("All IP segments can contain up to 2048 IP addresses."));
    stayedOpen = dialog.isVisible();
    // Fewer addresses with "Save": the earlier "Save and Refresh" is void.
    dialog.GatewayRows().last()->btnClose->click();
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
  });
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(reload.count(), 0);
  EXPECT_EQ(cJSON_GetArraySize(Segments().get()), 1);
}

TEST_F(NetworkSettingDialogTest, SaveAndRefreshReloadsOnlyAfterASuccessfulSave) {
  NetworkSettingDialog dialog;
  QSignalSpy reload(&dialog, &NetworkSettingDialog::signalReloadWeb);
  int callsBefore = 0;
  Run(&dialog, [&] {
    Manual(&dialog);
    // An end before its start: stopped here, nothing sent.
    dialog.DefaultIpWidget->setAddressRange(Ip(10, 0, 0, 9), Ip(10, 0, 0, 1));
    callsBefore = SetCalls();
    QTest::mouseClick(dialog.btnSearch, Qt::LeftButton);
    EXPECT_FALSE(dialog.DefaultIpWidget->startErrorLabel->text().isEmpty());
    EXPECT_EQ(reload.count(), 0);
    dialog.DefaultIpWidget->setAddressRange(Ip(10, 0, 0, 1), Ip(10, 0, 0, 9));
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
  });
  // Two clicks but one request: the bad range never left the dialog.
  EXPECT_EQ(SetCalls(), callsBefore + 1);
  // A range stopped in the dialog keeps the pending refresh, unlike a refusal by the server, which
  // voids it in the test above.
  EXPECT_EQ(reload.count(), 1);  // the refresh asked for earlier still holds
}

TEST_F(NetworkSettingDialogTest, ServerErrorsShowTheirCode) {
  // Set before the dialog exists, so the opening get fails as well as the later save.
  ASSERT_TRUE(server.SetMode("error", -5));
  NetworkSettingDialog dialog;
  QSignalSpy reload(&dialog, &NetworkSettingDialog::signalReloadWeb);
  bool stayedOpen = false;
  Run(&dialog, [&] {
    // The get failed: its code, and the dialog as constructed.
    EXPECT_TRUE(ToastShows("Unknown Error -5."));
    EXPECT_TRUE(dialog.btnDefault->isChecked());
    EXPECT_TRUE(dialog.isEnabled());
    // Both failures show the same text; without clearing, the first toast would satisfy the second
    // wait.
    kit::ClearToasts();
    QTest::mouseClick(dialog.btnSearch, Qt::LeftButton);
    EXPECT_TRUE(ToastShows("Unknown Error -5."));
    stayedOpen = dialog.isVisible();
    // A refused save leaves the dialog open, so the test has to close it for exec to return.
    dialog.close();
  });
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(reload.count(), 0);
}

// The result cell is shared with the download-folder request: a reply is
// judged by its own result, whatever another request wrote into the cell
// after it.
TEST_F(NetworkSettingDialogTest, EachReplyIsJudgedByItsOwnResult) {
  // In the failing case the server's code is -5, but the expected text carries -10 once the cell
  // holds 0; the test above, with the cell left alone, sees -5.
  struct Case {
    const char* name;
    bool serverFails;
    int cellAfter;
    bool closes;
    const char* toast;
  } cases[] = {
      {"a success, the cell then rewritten with a failure", false, -5, true, "Success"},
      {"a failure, the cell then rewritten with 0", true, 0, false, "Unknown Error -10."},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(server.SetMode(c.serverFails ? "error" : "normal", -5)) << c.name;
    NetworkSettingDialog dialog;
    // Atomic because the hook reads it on the engine's thread while the test sets it on the
    // dialog's. It stays false through the opening get, so only replies from the save onward have
    // the cell rewritten.
    std::atomic<bool> armed{false};
    bool stayedOpen = false;
    // On the engine's thread, before the dialog's queued slot runs.
    QMetaObject::Connection hook = QObject::connect(
        ShellGlobalsRecord()->eventBus(), &IPCQtEventBus::signalMessageResponse, ShellGlobalsRecord()->eventBus(),
        [&](int, int, int, qlonglong) {
          // The direct connection runs this inside the emit, so the cell already holds the other
          // value when the queued slot judges the reply.
          if (armed) context->SetDownloadPathReply(c.cellAfter);
        },
        Qt::DirectConnection);
    Run(&dialog, [&] {
      kit::ClearToasts();
      armed = true;
      QTest::mouseClick(dialog.btnOK, Qt::LeftButton);  // default scope
      EXPECT_TRUE(ToastShows(c.toast)) << c.name;
      stayedOpen = dialog.isVisible();
      dialog.close();
    });
    // The event bus outlives this round, while the hook refers to the round's local variables, so
    // it must go before they do.
    QObject::disconnect(hook);
    EXPECT_EQ(stayedOpen, !c.closes) << c.name;
    kit::ClearToasts();
  }
}

TEST_F(NetworkSettingDialogTest, RowsAreNumberedAndLimited) {
  NetworkSettingDialog dialog;
  Run(&dialog, [&] {
    Manual(&dialog);
    for (int i = 0; i < 4; ++i) QTest::mouseClick(dialog.btnIPSecAddMoreAddress, Qt::LeftButton);
    // Rows 1 to 5: deleting row 3 renumbers 4 and 5 to 3 and 4.
    QZComboInputIpLineEdit* four = dialog.GatewayRows()[2];
    dialog.GatewayRows()[1]->btnClose->click();
    ASSERT_EQ(dialog.GatewayRows().size(), 3);
    // The same widget moves up a place; the rows are not built anew, so a pointer to a remaining
    // one stays valid.
    EXPECT_EQ(dialog.GatewayRows()[1], four);
    EXPECT_EQ(four->rowNumber(), 3);
    EXPECT_EQ(dialog.GatewayRows()[2]->rowNumber(), 4);
    // The bound of 200 ends the loop should the button never be disabled.
    while (dialog.btnIPSecAddMoreAddress->isEnabled() && dialog.GatewayRows().size() < 200) {
      QTest::mouseClick(dialog.btnIPSecAddMoreAddress, Qt::LeftButton);
    }
    EXPECT_EQ(dialog.GatewayRows().size(), 99);  // 100 rows with the first
    dialog.GatewayRows()[50]->btnClose->click();
    EXPECT_TRUE(dialog.btnIPSecAddMoreAddress->isEnabled());
    // Every row empty in manual search: the empty text, nothing sent.
    int before = SetCalls();
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    EXPECT_EQ(dialog.DefaultIpWidget->startErrorLabel->text(), QString("Required."));
    EXPECT_EQ(SetCalls(), before);
    dialog.close();
  });
}

}  // namespace
