// Opening a folder, a file or a web address with the desktop's own program
// for it, through xdg-open (from the set-up's xdg-utils).
#pragma once
#include <QString>

// Starts xdg-open with target as its one argument, never as part of a
// command line a shell splits. true when it started (what it then opens is
// the desktop's business); false, logged, when it could not be started.
bool ShellOpenWithDesktop(const QString& target);
