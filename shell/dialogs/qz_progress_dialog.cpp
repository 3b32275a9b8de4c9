#include "shell/dialogs/qz_progress_dialog.h"

#include <QLabel>
#include <QPainter>

#include "shell/startup/shell_resources.h"

const char* const QZProgressDialog::kDefaultMovie = ":/CustoviaSystem/Resources/loading_1.gif";

QZProgressDialog::QZProgressDialog(QWidget* parent, const QString& movieFile, int size)
    : QDialog(parent) {
  ShellInitResources();
  // The frameless hint alone makes it a plain child of its parent, not a
  // window of its own.
  setWindowFlags(Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setModal(false);
  label = new QLabel(this);
  QString file = movieFile.isEmpty() ? QString::fromLatin1(kDefaultMovie) : movieFile;
  int edge = size < 0 ? kDefaultMovieSize : size;
  movie.setFileName(file);
  movie.setScaledSize(QSize(edge, edge));
  label->setFixedSize(edge, edge);
  label->setAttribute(Qt::WA_TranslucentBackground);
  // Loops for ever, also for a file that names a finite loop count.
  connect(&movie, &QMovie::finished, &movie, &QMovie::start);
  label->setMovie(&movie);
}

QZProgressDialog::~QZProgressDialog() {
  // The label shows the movie; it must let go before the movie goes.
  label->setMovie(nullptr);
}

void QZProgressDialog::startLoading() {
  movie.start();
  show();
}

void QZProgressDialog::stopLoading() {
  movie.stop();
  hide();
}

void QZProgressDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(204, 204, 204, 60));
}

void QZProgressDialog::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  if (parentWidget()) setFixedSize(parentWidget()->size());
  label->move((width() - label->width()) / 2, (height() - label->height()) / 2);
}
