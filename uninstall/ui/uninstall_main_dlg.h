// CMainDlg, the frame shared by the confirmation and progress dialogs
// (820 x 570 at 96 DPI over the background picture, close and minimise
// caption buttons), and CUninstallEnquireDlg, the confirmation (dialog 129).
#pragma once
#include <stdint.h>

#include "uninstall/ui/qz_button.h"
#include "uninstall/ui/qz_frame_dialog.h"
#include "uninstall/ui/qz_static.h"

class CMainDlg : public CQZFrameDialog {
  Q_OBJECT

 public:
  explicit CMainDlg(int templateId, QWidget* parent = nullptr);
  bool OnInitDialog() override;

 protected:
  // The window again at 820 x 570 with the background (the dialogs redo it
  // after the shared set-up).
  void SizeToBackground();

 private:
  CQZStatic* static_ = nullptr;  // kept as the frame has it; not bound
};

class CUninstallEnquireDlg : public CMainDlg {
  Q_OBJECT

 public:
  explicit CUninstallEnquireDlg(uint16_t langId, QWidget* parent = nullptr);
  bool OnInitDialog() override;

  CQZButton* UninstallButton() { return uninstall_; }
  CQZButton* CancelButton() { return cancel_; }
  CQZStatic* Sentence() { return sentence_; }

 private:
  uint16_t langId_;
  CQZStatic* logo_ = nullptr;
  CQZStatic* picture_ = nullptr;
  CQZStatic* sentence_ = nullptr;
  CQZButton* uninstall_ = nullptr;
  CQZButton* cancel_ = nullptr;
};

// Style records of the dialogs, shared by the dialog classes.
StaticStyle QZStaticStyle(uint32_t text, uint32_t background, int size, int flags, int picture);
ButtonStyle QZButtonStyle(const uint32_t text[4], const uint32_t fill[4], uint32_t frame, uint32_t outer,
                          int size, int radius, int frameMask);
