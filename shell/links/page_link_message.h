// What a page sends over the page link, read without a socket or a window:
// {"message": name, "data": {...}}. The page link (MyWebSocketServer) acts
// on the result; the fuzz target reads the same texts.
#pragma once
#include <QString>

struct PageLinkMessage {
  enum Kind {
    kNone = 0,       // not an object, no name, or a name the tool ignores
    kDownloadFile,   // a download's progress; completed when it has ended
    kRestartServer   // the page asks for the local server and host again
  };
  Kind kind = kNone;
  bool completed = false;  // kDownloadFile: "isCompleted" true
};

// A page's message text.
PageLinkMessage PageLinkMessageOf(const QString& text);
