// What the status socket's test catches of the desktop's URL handling: the
// addresses the tool would open in the browser or file manager. A header of
// the test's own name, so the build's moc step finds its QObject.
#pragma once
#include <QList>
#include <QObject>
#include <QUrl>

class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> urls;

 public slots:
  void open(const QUrl& url) { urls << url; }
};
