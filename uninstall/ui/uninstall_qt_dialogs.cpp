/*
 * Runs each dialog of the uninstall flow as a local object: it is made, given its scale and data,
 * run modally, and its end code translated for the caller. No dialog outlives its call, and the
 * application object is owned here only if this class made it.
 */
#include "uninstall/ui/uninstall_qt_dialogs.h"

#include <QMessageBox>
#include <QScreen>

#include "uninstall/ui/uninstall_main_dlg.h"
#include "uninstall/ui/uninstall_msg_dlg.h"
#include "uninstall/ui/uninstall_progress_dlg.h"

namespace {

// Any end code but OK and Cancel becomes UNINSTALL_DLG_OTHER, so callers need not know the
// toolkit's codes.
int Result(int code) {
  if (code == QZ_IDOK) return UNINSTALL_DLG_OK;
  if (code == QZ_IDCANCEL) return UNINSTALL_DLG_CANCEL;
  return UNINSTALL_DLG_OTHER;
}

}  // namespace

QtUninstallDialogs::QtUninstallDialogs(int* argc, char** argv) {
  // QApplication keeps a reference to argc and uses argv, so both must outlive this object.
  if (!QApplication::instance()) app_.reset(new QApplication(*argc, argv));
}

QtUninstallDialogs::~QtUninstallDialogs() = default;

int QtUninstallDialogs::ScreenDpi() {
  QScreen* s = QGuiApplication::primaryScreen();
  // Rounded to the nearest whole number: 119.6 gives 120. Without a screen the result is 96.
  return s ? (int)(s->logicalDotsPerInchX() + 0.5) : 96;
}

void QtUninstallDialogs::SystemMessage(const std::string& text) {
  QMessageBox::information(nullptr, "Uninstall", QString::fromStdString(text));
}

int QtUninstallDialogs::Message(const std::string& text, int layout, int dpi, uint16_t langId) {
  CMsgDlg dlg(langId);
  dlg.SetScale(dpi);
  // Message and layout must be set before DoModal, as the dialog reads them only while it
  // initialises.
  dlg.SetMessage(QString::fromStdString(text));
  dlg.SetLayoutMode(layout);
  return Result(dlg.DoModal());
}

int QtUninstallDialogs::Confirm(int dpi, uint16_t langId) {
  CUninstallEnquireDlg dlg(langId);
  dlg.SetScale(dpi);
  return Result(dlg.DoModal());
}

int QtUninstallDialogs::Progress(UninstallRemoval* removal, int dpi, uint16_t langId) {
  CUninstallProgressDlg dlg(removal, langId);
  dlg.SetScale(dpi);
  return Result(dlg.DoModal());
}
