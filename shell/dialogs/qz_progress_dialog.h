// QZProgressDialog: the loading overlay. A frameless child widget that
// covers its parent with a translucent grey and plays an animated GIF in
// its middle, looping, while work runs.
#pragma once
#include <QDialog>
#include <QMovie>
#include <QString>

class QLabel;

class QZProgressDialog : public QDialog {
  Q_OBJECT

 public:
  // The animation when none is named.
  static const char* const kDefaultMovie;
  // The animation's edge when the size given is negative.
  static constexpr int kDefaultMovieSize = 60;

  // An empty movie file means the default animation, a negative size 60.
  QZProgressDialog(QWidget* parent, const QString& movieFile, int size);
  ~QZProgressDialog() override;

  // Starts the animation, then shows the overlay.
  void startLoading();
  // Stops the animation, then hides the overlay.
  void stopLoading();

  QLabel* movieLabel() const { return label; }
  QMovie& loadingMovie() { return movie; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  QLabel* label = nullptr;
  QMovie movie;
};
