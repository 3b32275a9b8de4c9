// Fuzz target: what a page sends over the page link ({"message": name,
// "data": {...}}) and the Origin a connecting page names, as the link
// reads them. Only the two names the tool acts on come out as actions.
//
// Input: the Origin header up to the first newline, then the message text.
// orvex-fuzz-libs: orvex_shell
// orvex-fuzz-options: -max_len=4096
#include <stdint.h>
#include <stdlib.h>

#include <QString>

#include "shell/links/my_web_socket_server.h"
#include "shell/links/page_link_message.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  fuzz::Input in(data, size);
  const std::string origin = in.Until('\n');
  const std::string text = in.Rest();
  const QString originText = QString::fromUtf8(origin.data(), static_cast<int>(origin.size()));
  // Only the server's own origins, the host's start page, or none.
  if (MyWebSocketServer::IsAllowedOrigin(originText, 8100) && !originText.isEmpty() &&
      originText != QLatin1String(MyWebSocketServer::kHostStartOrigin) &&
      originText != QLatin1String("https://localhost:8100") && originText != QLatin1String("https://127.0.0.1:8100")) {
    abort();
  }
  const PageLinkMessage m = PageLinkMessageOf(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
  if (m.kind != PageLinkMessage::kDownloadFile && m.completed) abort();
  return 0;
}
