// Fuzz target: the frames the local server sends on the status socket, as
// the link reads them: the answers to its connect and subscribe messages
// (their "errorCode" any JSON number) and the topic messages with what
// each asks of the tool (a device page with its address and port, a web
// address, a folder, the settings). Every address the link would open is
// https or http with a host, and a device port stays within 1-65535.
//
// Input: the frame text.
// orvex-fuzz-libs: orvex_shell
// orvex-fuzz-options: -max_len=4096
#include <stdint.h>
#include <stdlib.h>

#include <QJsonObject>
#include <QString>

#include "shell/links/status_socket_message.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
  StatusAnswerAccepted(text);
  QJsonObject m;
  if (!StatusParseObject(text, &m)) return 0;
  const int64_t port = StatusDevicePort(m.value(QStringLiteral("port")));
  if (port < -1 || port > 65535) abort();
  const StatusTopic topic = StatusTopicOf(m);
  if (topic.kind == StatusTopic::kDevicePage) {
    if (!topic.url.isValid() || topic.url.scheme() != QLatin1String("https") || topic.url.host().isEmpty()) abort();
    if (topic.url.port() != -1 && (topic.url.port() < 1 || topic.url.port() > 65535)) abort();
  }
  if (topic.kind == StatusTopic::kWebAddress) {
    const QString scheme = topic.url.scheme().toLower();
    if (!topic.url.isValid() || topic.url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
      abort();
    }
  }
  return 0;
}
