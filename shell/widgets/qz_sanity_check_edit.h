// QZSanityCheckEdit: a password field with an error tip above it, a warning
// icon and a red message, and a red border while the error shows. Focusing
// the field takes the error away. The room for the tip is kept above the
// field (the tip area) unless switched off, when an error only turns the
// border red. h below is the icon's height; tip heights are multiples of it.
// GUI thread only.
#pragma once
#include <QSize>
#include <QString>
#include <QWidget>

class QLabel;
class QSpacerItem;
class QZPasswordLineEdit;

class QZSanityCheckEdit : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString placeholderText READ placeholderText WRITE setPlaceholderText)

 public:
  QZSanityCheckEdit(QWidget* parent, const QSize& iconSize);

  QZPasswordLineEdit* lineEdit() const { return edit; }
  QString placeholderText() const;
  void setPlaceholderText(const QString& text);

  void setEditStyleSheets(const QString& normal, const QString& error);
  void setTipIconStyleSheet(const QString& style);
  void setTipIconSize(const QSize& size);
  void setTipAreaEnabled(bool on);
  void setMultiLineTip(bool on);
  void showErrorTip(const QString& message);
  void resetTip();
  void removeLastCharacter();
  void deleteCharacterBeforeCursor();

  // What the tip shows, for its owner and tests.
  QLabel* iconLabel() const { return tipIcon; }
  QLabel* messageLabel() const { return tipMessage; }
  QSpacerItem* topSpacer() const { return spacerTop; }
  QSpacerItem* iconSpacer() const { return spacerIcon; }
  bool isShowingError() const { return showingError; }

  static const char kNormalStyle[];
  static const char kErrorStyle[];
  static const char kIconStyle[];
  static const char kMessageStyle[];

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // h x factor, cut to whole pixels.
  int heights(double factor) const;
  void setSpacerHeight(QSpacerItem* spacer, int height);

  bool tipArea = true;
  bool multiLineTip = false;
  bool showingError = false;
  QString normalStyle;
  QString errorStyle;
  QLabel* tipIcon = nullptr;
  QLabel* tipMessage = nullptr;
  QZPasswordLineEdit* edit = nullptr;
  QSpacerItem* spacerTop = nullptr;
  QSpacerItem* spacerIcon = nullptr;
  QSize iconSize;
};
