// CQZStatic: a text or a picture drawn by its owner, transparently over the
// owner dialog's background: in direct mode straight onto the widget, in
// double-buffered mode over a copy of the owner's canvas.
#pragma once
#include <stdint.h>

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

// Style flags of a static.
enum {
  QZ_STATIC_BOLD = 0x01,
  QZ_STATIC_ITALIC = 0x02,
  QZ_STATIC_UNDERLINE = 0x04,
  QZ_STATIC_STRIKEOUT = 0x08,
  QZ_STATIC_ANTIALIAS = 0x10,
  QZ_STATIC_CENTER = 0x20,
  QZ_STATIC_RIGHT = 0x80,
  QZ_STATIC_SINGLELINE = 0x100,
  QZ_STATIC_WORDBREAK = 0x200,
};

struct StaticStyle {
  uint32_t text;
  uint32_t background;
  int fontSize;
  QString face;
  int flags;
  int unused;
  int picture[4];  // the second one is the static's picture (0: text only)
};

class CQZStatic : public QWidget {
  Q_OBJECT

 public:
  CQZStatic(int id, QWidget* parent, const QString& text = QString());

  int Id() const { return id_; }
  void AttachStyled(const StaticStyle& style, int dpi);
  void SetText(const QString& text);
  QString Text() const { return text_; }
  void SetBackgroundFill(bool on) { fillBackground_ = on; update(); }
  // Double-buffered over canvas (not owned); null goes back to direct.
  void SetOwnerCanvas(const QPixmap* canvas);
  void SetTextColour(uint32_t c) { textColour_ = c; update(); }
  bool HasPicture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void Draw(QPainter* p);

  int id_;
  QString text_;
  uint32_t textColour_ = 0;
  uint32_t background_ = 0xFFFFFF;
  int flags_ = QZ_STATIC_SINGLELINE;
  bool fillBackground_ = true;
  bool direct_ = true;
  bool picture_ = false;
  bool stretch_ = false;
  QImage image_;
  const QPixmap* canvas_ = nullptr;
};
