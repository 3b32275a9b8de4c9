// The main window's periods, bounds and its page link port, in one record
// read once from the environment (ORVEX_MAIN_WINDOW_TIMINGS), so the tests
// can run the whole tool with short timers and a link port of their own.
//
// The variable is a list "key=value,key=value" of whole numbers; unknown
// keys and values that do not parse or are out of range keep the default:
//   embedTickMs, embedMaxTries, progressTickMs, dateTickMs,
//   hostRestartWaitMs, hostQuitWaitMs, staleStopWaitMs, pageLinkPort,
//   cefCheckMs, serverCheckMs, restartGapMs
// GUI thread only.
#pragma once
#include <QString>

#include "shell/links/my_web_socket_server.h"

struct MainWindowTimings {
  int embedTickMs = 50;         // the host window is looked for at each tick
  int embedMaxTries = 300;      // ticks without the window before giving up
  int progressTickMs = 35;      // the loading percentage counts up per tick
  int dateTickMs = 60000;       // the dated download folder is checked per tick
  int hostRestartWaitMs = 1000;  // the old host's end is awaited this long at most
  int hostQuitWaitMs = 3000;    // the same at quit
  int staleStopWaitMs = 5000;   // a stale local server's end is awaited this long
  int pageLinkPort = MyWebSocketServer::kPort;
  PageLinkTimings pageLink;
};

// The record of a text in the form above over the defaults.
MainWindowTimings ParseMainWindowTimings(const QString& text);
// The record in force: the environment's, read on first use.
const MainWindowTimings& ShellMainWindowTimings();
