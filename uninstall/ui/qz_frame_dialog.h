// CQZFrameDialog: a CQZDialogBase with its own caption buttons (close, id
// 100, cancels; minimise, id 105), maximise and restore to the work area
// (command 102), and a full-screen mode (the dialog's message 12045).
#pragma once
#include <QRect>

#include "uninstall/ui/qz_button.h"
#include "uninstall/ui/qz_dialog_base.h"
#include "uninstall/ui/qz_static.h"

class CQZFrameDialog : public CQZDialogBase {
  Q_OBJECT

 public:
  explicit CQZFrameDialog(int templateId, QWidget* parent = nullptr);

  bool OnInitDialog() override;
  // Picture ids of the close and minimise buttons in their four states.
  void CreateCaptionButtons(const int closeImages[4], const int minimiseImages[4]);
  // Commands 100 (close: cancel), 105 (minimise), 102 (maximise / restore).
  void OnCommand(int id);
  // Message 12045: true enters full-screen mode, false leaves it.
  void SetFullScreenMode(bool on);

  CQZButton* CloseButton() { return close_; }
  CQZButton* MinimiseButton() { return minimise_; }
  bool Maximised() const { return maximised_; }
  bool FullScreen() const { return fullScreen_; }
  int CaptionHeight() const { return captionHeight_; }

 private:
  CQZStatic* statics_[2] = {nullptr, nullptr};
  CQZButton* close_ = nullptr;
  CQZButton* minimise_ = nullptr;
  int captionHeight_ = 32;
  int buttonCount_ = 0;
  bool fullScreen_ = false;
  bool maximised_ = false;
  bool savedMaximised_ = false;
  QRect savedRect_;
  QRect restoreRect_;
};
