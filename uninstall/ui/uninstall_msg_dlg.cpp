/*
 * Shows one message with OK and, in mode 0, Cancel. Text and mode are stored by the setters and
 * read once in OnInitDialog, which builds the controls, places the buttons and centres the window.
 * The buttons end the dialog with QZ_IDOK or QZ_IDCANCEL.
 */
#include "uninstall/ui/uninstall_msg_dlg.h"

#include <QGuiApplication>
#include <QScreen>

#include "uninstall/ui/qz_draw.h"
#include "uninstall/ui/uninstall_main_dlg.h"
#include "uninstall/uninstall_texts.h"

CMsgDlg::CMsgDlg(uint16_t langId, QWidget* parent) : CQZFrameDialog(11103, parent), langId_(langId) {}

bool CMsgDlg::OnInitDialog() {
  CQZFrameDialog::OnInitDialog();
  const uint32_t back = QZHex(0x2E2F30);
  SetBackgroundColour(back);
  ResizeWindow(S(600), S(140));
  PrepareBackground();
  const int dpi = Scale();

  text_ = new CQZStatic(1112, this, UninstallTemplateText(11103, 1112));
  text_->AttachStyled(QZStaticStyle(QZHex(0xFFFFFF), back, 20, QZ_STATIC_WORDBREAK, 0), dpi);
  // The message is copied into the control here only, so a SetMessage call after initialisation
  // changes message_ but not what is shown.
  text_->SetText(message_);
  text_->setGeometry(S(24), S(20), S(552), S(54));

  UninstallMessageCaptions captions = UninstallMessageCaptionsFor(langId_);
  const uint32_t white[4] = {QZHex(0xFFFFFF), QZHex(0xFFFFFF), QZHex(0xFFFFFF), QZHex(0xFFFFFF)};
  const uint32_t okFill[4] = {QZHex(0x235A64), QZHex(0x00865A), QZHex(0x006D48), QZHex(0x00A67C)};
  ok_ = new CQZButton(1, this, QString::fromUtf8(captions.ok));
  ok_->AttachStyled(QZButtonStyle(white, okFill, back, back, 18, 0, 15), dpi);
  connect(ok_, &QAbstractButton::clicked, this, [this] { EndDialog(QZ_IDOK); });

  const uint32_t green[4] = {QZHex(0x00865A), QZHex(0x00865A), QZHex(0x00865A), QZHex(0x00865A)};
  const uint32_t cancelFill[4] = {QZHex(0x000000), QZHex(0x2E2F30), QZHex(0x1F2C2D), QZHex(0x1F2C2D)};
  cancel_ = new CQZButton(2, this, QString::fromUtf8(captions.cancel));
  cancel_->AttachStyled(QZButtonStyle(green, cancelFill, QZHex(0x00865A), QZHex(0x00865A), 18, 0, 15), dpi);
  connect(cancel_, &QAbstractButton::clicked, this, [this] { EndDialog(QZ_IDCANCEL); });

  // OK ends at 487 + 89 = 576, the right edge of the text (24 + 552); Cancel ends at 477, 10 to
  // its left.
  ok_->MoveWithRegion(S(487), S(86), S(89), S(32));
  // Any mode other than 0 hides Cancel; OK keeps its place in both layouts.
  if (mode_ == 0) {
    cancel_->MoveWithRegion(S(388), S(86), S(89), S(32));
  } else {
    cancel_->hide();
  }
  setWindowTitle("Orvex Config Tool");
  // Centred on the owner, or on the screen.
  QRect area = parentWidget() ? parentWidget()->geometry()
               : QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                  : QRect(0, 0, width(), height());
  // The size must be final by now. For example, a 600 x 140 window on a free 1920 x 1080 area has
  // the centre (959, 539) and moves to (659, 469).
  move(area.center() - QPoint(width() / 2, height() / 2));
  return true;
}
