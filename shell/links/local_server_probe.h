// LocalServerProbe: one plain HTTP GET to the local web server on
// 127.0.0.1 (Host "localhost:<port>"), for the page link's readiness
// probe. A small client of its own on the GUI thread's event loop, so the
// probe starts no network threads and asks nothing of the desktop's proxy
// or connection managers. The body comes back whole (Content-Length,
// chunked or up to the close); a connection that fails, or gives no
// complete reply within the time-out, gives an empty body. A request
// carries the caller's generation, given back with its answer, so that the
// caller can tell answers to requests of an earlier state of its own from
// current ones; a request that is dropped (by a newer one, or cancel) is
// never answered.
// GUI thread only.
#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

class LocalServerProbe : public QObject {
  Q_OBJECT

 public:
  static constexpr int kTimeoutMs = 10000;
  static constexpr int kMaxReplyBytes = 1024 * 1024;

  explicit LocalServerProbe(QObject* parent = nullptr);
  ~LocalServerProbe() override;

  // Starts a GET of path for generation; a request still out is dropped
  // first.
  void get(quint16 port, const QString& path, quint32 generation = 0);
  // Drops the request still out, if any.
  void cancel();
  bool isBusy() const { return busy; }
  // The body of a whole reply text; false while it is not complete.
  static bool BodyOf(const QByteArray& reply, bool closed, QByteArray* body);

 signals:
  void finished(quint32 generation, QByteArray body);

 private:
  void finish(const QByteArray& body);
  void onReadable(bool closed);

  QTcpSocket socket;
  QTimer timeout;
  QByteArray reply;
  bool busy = false;
  quint32 generation = 0;
};
