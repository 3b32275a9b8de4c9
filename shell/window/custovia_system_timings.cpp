/*
 * Turns a text of key=value pairs into a timings record, starting from the defaults and
 * overwriting one field per accepted pair. The key table drives the parsing, so a new setting
 * needs a row there and a field in the record. The shared record is built once from the
 * environment.
 */
#include "shell/window/custovia_system_timings.h"

#include <QStringList>

namespace {

// Exactly one of the two member pointers is set in a row; the parser writes to linkField when
// field is null.
struct TimingKey {
  const char* name;
  int MainWindowTimings::*field;
  int PageLinkTimings::*linkField;
  int lowest;
  int highest;
};

const TimingKey kKeys[] = {
    {"embedTickMs", &MainWindowTimings::embedTickMs, nullptr, 1, 10000},
    {"embedMaxTries", &MainWindowTimings::embedMaxTries, nullptr, 1, 100000},
    {"progressTickMs", &MainWindowTimings::progressTickMs, nullptr, 1, 10000},
    {"dateTickMs", &MainWindowTimings::dateTickMs, nullptr, 1, 3600000},
    {"hostRestartWaitMs", &MainWindowTimings::hostRestartWaitMs, nullptr, 0, 10000},
    {"hostQuitWaitMs", &MainWindowTimings::hostQuitWaitMs, nullptr, 0, 10000},
    {"staleStopWaitMs", &MainWindowTimings::staleStopWaitMs, nullptr, 0, 10000},
    {"pageLinkPort", &MainWindowTimings::pageLinkPort, nullptr, 1, 65535},
    {"cefCheckMs", nullptr, &PageLinkTimings::cefCheckMs, 1, 3600000},
    {"serverCheckMs", nullptr, &PageLinkTimings::serverCheckMs, 1, 3600000},
    {"restartGapMs", nullptr, &PageLinkTimings::restartGapMs, 0, 3600000},
};

}  // namespace

MainWindowTimings ParseMainWindowTimings(const QString& text) {
  MainWindowTimings timings;
  const QStringList pairs = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
  for (const QString& pair : pairs) {
    const int equals = pair.indexOf(QLatin1Char('='));
    // Skips a pair with no equals sign or with nothing before it.
    if (equals <= 0) continue;
    const QString name = pair.left(equals).trimmed();
    bool ok = false;
    const int value = pair.mid(equals + 1).trimmed().toInt(&ok);
    if (!ok) continue;
    for (const TimingKey& key : kKeys) {
      // Both bounds are allowed: hostQuitWaitMs=0 is taken, pageLinkPort=0 is ignored. A repeated
      // key keeps its last valid value.
      if (name != QLatin1String(key.name) || value < key.lowest || value > key.highest) continue;
      if (key.field != nullptr) timings.*key.field = value;
      else timings.pageLink.*key.linkField = value;
    }
  }
  return timings;
}

const MainWindowTimings& ShellMainWindowTimings() {
  static const MainWindowTimings timings =
      ParseMainWindowTimings(QString::fromLocal8Bit(qgetenv("ORVEX_MAIN_WINDOW_TIMINGS")));
  return timings;
}
