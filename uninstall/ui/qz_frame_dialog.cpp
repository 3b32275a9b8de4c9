/*
 * Adds window commands to the base dialog: two picture buttons send their ids to one command
 * routine, which cancels, minimises, or switches between the work area and a remembered rectangle.
 * Full-screen mode keeps a saved rectangle of its own. Each change of size sets the new fixed size
 * before the geometry, because setGeometry is held to the fixed size in force.
 */
#include "uninstall/ui/qz_frame_dialog.h"

#include <QGuiApplication>
#include <QScreen>

#include "uninstall/ui/qz_draw.h"

CQZFrameDialog::CQZFrameDialog(int templateId, QWidget* parent) : CQZDialogBase(templateId, parent) {}

bool CQZFrameDialog::OnInitDialog() {
  CQZDialogBase::OnInitDialog();
  return true;
}

// The dialog needs its width before this call: at 400 the close button starts at x 362 and ends 10
// pixels short of the right edge. One style record serves both buttons, with just the pictures
// replaced in between.
void CQZFrameDialog::CreateCaptionButtons(const int closeImages[4], const int minimiseImages[4]) {
  buttonCount_ = 5;
  ButtonStyle s;
  for (int i = 0; i < 4; ++i) {
    s.text[i] = QZHex(0xFFFFFF);
    s.fill[i] = QZHex(0x24262A);
    s.picture[i] = closeImages[i];
  }
  s.frame = QZHex(0x24262A);
  s.outer = QZHex(0x24262A);
  s.fontSize = 12;
  s.face = kQZFace;
  s.radius = 0;
  s.frameMask = 0;
  close_ = new CQZButton(100, this);
  close_->AttachStyled(s, Scale());
  close_->MoveWithRegion(width() - 38, 6, 28, 20);
  close_->SetTooltip("Close");
  close_->show();
  close_->raise();
  connect(close_, &QAbstractButton::clicked, this, [this] { OnCommand(100); });
  for (int i = 0; i < 4; ++i) s.picture[i] = minimiseImages[i];
  minimise_ = new CQZButton(105, this);
  minimise_->AttachStyled(s, Scale());
  minimise_->MoveWithRegion(-38, 0, 28, 20);  // the dialog places it
  minimise_->SetTooltip("Minimize");
  minimise_->show();
  minimise_->raise();
  connect(minimise_, &QAbstractButton::clicked, this, [this] { OnCommand(105); });
}

void CQZFrameDialog::OnCommand(int id) {
  switch (id) {
    case 100: EndDialog(QZ_IDCANCEL); break;
    case 105: showMinimized(); break;
    case 102: {
      QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
      if (maximised_) {
        setFixedSize(restoreRect_.size());
        setGeometry(restoreRect_);
        maximised_ = false;
      } else {
        // The work area: the screen without its panels.
        restoreRect_ = geometry();
        QRect area = screen ? screen->availableGeometry() : geometry();
        setFixedSize(area.size());
        setGeometry(area);
        maximised_ = true;
      }
      break;
    }
  }
}

void CQZFrameDialog::SetFullScreenMode(bool on) {
  // Saved just on the way in; a second call with true would otherwise overwrite the rectangle to
  // return to with the screen-sized one.
  if (!fullScreen_) {
    savedMaximised_ = maximised_;
    savedRect_ = geometry();
  }
  fullScreen_ = on;
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (on) {
    QRect all = screen ? screen->geometry() : geometry();
    setFixedSize(all.size());
    setGeometry(all);
  } else {
    setFixedSize(savedRect_.size());
    setGeometry(savedRect_);
    if (savedMaximised_) {
      maximised_ = false;
      OnCommand(102);
    }
  }
}
