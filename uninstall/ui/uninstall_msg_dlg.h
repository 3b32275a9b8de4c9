// CMsgDlg (dialog 11103): the message dialog of the start-up checks, 600 x
// 140 at 96 DPI, a message and OK with or without Cancel.
#pragma once
#include <stdint.h>

#include "uninstall/ui/qz_button.h"
#include "uninstall/ui/qz_frame_dialog.h"
#include "uninstall/ui/qz_static.h"

class CMsgDlg : public CQZFrameDialog {
  Q_OBJECT

 public:
  explicit CMsgDlg(uint16_t langId, QWidget* parent = nullptr);
  bool OnInitDialog() override;

  void SetMessage(const QString& text) { message_ = text; }
  void SetLayoutMode(int mode) { mode_ = mode; }  // 0 two buttons, 1 one
  CQZButton* OkButton() { return ok_; }
  CQZButton* CancelButton() { return cancel_; }
  CQZStatic* MessageText() { return text_; }

 private:
  uint16_t langId_;
  QString message_;
  int mode_ = 0;
  CQZStatic* text_ = nullptr;
  CQZButton* ok_ = nullptr;
  CQZButton* cancel_ = nullptr;
};
