/*
 * Builds the window frame that the confirmation and progress dialogs share, and the confirmation
 * itself. CMainDlg::OnInitDialog sizes the window, then makes and places the caption buttons;
 * CUninstallEnquireDlg::OnInitDialog runs it first and then adds its own controls. Those controls
 * take their looks from style records, and the two functions that fill such records serve the
 * other dialogs too. The confirmation's two buttons end it with QZ_IDOK or QZ_IDCANCEL.
 */
#include "uninstall/ui/uninstall_main_dlg.h"

#include "uninstall/ui/qz_draw.h"
#include "uninstall/uninstall_texts.h"

StaticStyle QZStaticStyle(uint32_t text, uint32_t background, int size, int flags, int picture) {
  StaticStyle s;
  s.text = text;
  s.background = background;
  s.fontSize = size;
  s.face = kQZFace;
  s.flags = flags;
  s.unused = 0;
  // All slots are cleared before slot 1 takes the picture, so none keeps a stray value. Controls
  // that show only text pass 0 and leave every slot empty.
  for (int& p : s.picture) p = 0;
  s.picture[1] = picture;
  return s;
}

ButtonStyle QZButtonStyle(const uint32_t text[4], const uint32_t fill[4], uint32_t frame, uint32_t outer,
                          int size, int radius, int frameMask) {
  ButtonStyle s;
  // Both arrays must hold four entries: the [4] in the parameters is only a pointer to the
  // compiler, and a shorter array would be read past its end.
  for (int i = 0; i < 4; ++i) {
    s.text[i] = text[i];
    s.fill[i] = fill[i];
    s.picture[i] = 0;
  }
  s.frame = frame;
  s.outer = outer;
  s.fontSize = size;
  s.face = kQZFace;
  s.radius = radius;
  s.frameMask = frameMask;
  return s;
}

CMainDlg::CMainDlg(int templateId, QWidget* parent) : CQZFrameDialog(templateId, parent) {}

void CMainDlg::SizeToBackground() {
  ResizeWindow(S(820), S(570));
  SetBackgroundPicture(11100);
  PrepareBackground();
}

bool CMainDlg::OnInitDialog() {
  CQZFrameDialog::OnInitDialog();
  SizeToBackground();
  const int close[4] = {100, 100, 100, 100}, minimise[4] = {101, 101, 101, 101};
  CreateCaptionButtons(close, minimise);
  // This must follow CreateCaptionButtons, as the loop uses both button pointers unchecked.
  for (CQZButton* b : {CloseButton(), MinimiseButton()}) {
    b->SetFillColours(QZHex(0xC9C9C9), QZHex(0x3F424D), QZHex(0x000000), QZHex(0x202020));
    b->SetFrameColour(QZHex(0x202020));
    b->SetRadius(0);
  }
  // At 96 DPI the close button ends at 777 + 28 = 805, 15 short of the window's 820; the minimise
  // button ends at 743 + 28 = 771, which leaves a gap of 6 between them.
  CloseButton()->MoveWithRegion(S(777), S(16), S(28), S(20));
  MinimiseButton()->MoveWithRegion(S(743), S(16), S(28), S(20));
  setWindowTitle("Orvex Config Tool");
  return true;
}

CUninstallEnquireDlg::CUninstallEnquireDlg(uint16_t langId, QWidget* parent)
    : CMainDlg(129, parent), langId_(langId) {}

bool CUninstallEnquireDlg::OnInitDialog() {
  CMainDlg::OnInitDialog();
  SizeToBackground();
  const int dpi = Scale();
  logo_ = new CQZStatic(1014, this, UninstallTemplateText(129, 1014));
  logo_->AttachStyled(QZStaticStyle(QZHex(0xFFFFFF), QZHex(0xFFFFFF), 16, QZ_STATIC_SINGLELINE, 103), dpi);
  // The template's text is dropped so that only picture 103 is left to show.
  logo_->SetText("");
  logo_->SetBackgroundFill(false);
  logo_->setGeometry(S(12), S(16), S(100), S(16));

  picture_ = new CQZStatic(1012, this);
  picture_->AttachStyled(QZStaticStyle(QZHex(0xFFFFFF), QZHex(0xFFFFFF), 20, QZ_STATIC_SINGLELINE, 11104), dpi);
  picture_->SetBackgroundFill(false);
  picture_->setGeometry(S(367), S(159), S(86), S(86));

  const uint32_t white[4] = {QZHex(0xFFFFFF), QZHex(0xFFFFFF), QZHex(0xFFFFFF), QZHex(0xFFFFFF)};
  const uint32_t green[4] = {QZHex(0xACE7EC), QZHex(0x00865A), QZHex(0x00865A), QZHex(0x00865A)};
  uninstall_ = new CQZButton(1002, this, UninstallTemplateText(129, 1002));
  uninstall_->AttachStyled(QZButtonStyle(white, green, QZHex(0x00865A), QZHex(0x000000), 22, 2, 0), dpi);
  uninstall_->SetOwnerCanvas(Canvas());
  // The button pair is centred: 202 to the left, 188 + 40 + 188 for both with their gap, and 820 -
  // 618 = 202 to the right. A change to one width or position has to be balanced in the other.
  uninstall_->MoveWithRegion(S(202), S(372), S(188), S(42));
  connect(uninstall_, &QAbstractButton::clicked, this, [this] { EndDialog(QZ_IDOK); });

  const uint32_t grey[4] = {QZHex(0x999999), QZHex(0x333333), QZHex(0x333333), QZHex(0x333333)};
  cancel_ = new CQZButton(1001, this, UninstallTemplateText(129, 1001));
  cancel_->AttachStyled(QZButtonStyle(grey, white, QZHex(0xCCCCCC), QZHex(0x000000), 22, 2, 15), dpi);
  cancel_->SetOwnerCanvas(Canvas());
  cancel_->MoveWithRegion(S(430), S(372), S(188), S(42));
  connect(cancel_, &QAbstractButton::clicked, this, [this] { EndDialog(QZ_IDCANCEL); });

  sentence_ = new CQZStatic(1005, this);
  sentence_->AttachStyled(
      QZStaticStyle(QZHex(0x9C9EA0), QZHex(0xFFFFFF), 18, QZ_STATIC_CENTER | QZ_STATIC_WORDBREAK, 0), dpi);
  sentence_->SetBackgroundFill(false);
  sentence_->setGeometry(S(160), S(265), S(500), S(70));

  UninstallConfirmTexts t = UninstallConfirmTextsFor(langId_);
  // The texts for langId_ replace the template captions that the two buttons were made with.
  sentence_->SetText(QString::fromUtf8(t.sentence));
  uninstall_->setText(QString::fromUtf8(t.uninstall));
  cancel_->setText(QString::fromUtf8(t.cancel));
  return true;
}
