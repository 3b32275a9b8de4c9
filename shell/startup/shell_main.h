// The program's entry: Qt set-up, the single instance, the interface
// language, style, font and icon, the engine's start, the splash screen,
// the event loop and the engine's stop. main only calls ShellMain.
//
// After the splash screen the main window is built; it shows itself once
// the web interface has started. Its quit, SIGTERM or SIGINT end the event
// loop; the window stops its outside programs, then the engine stops and
// the program ends with code 0.
#pragma once
#include <QString>

// The display scale as QT_SCALE_FACTOR wants it: at least 1, formatted
// with %g and 6 digits ("1", "1.25").
QString ShellScaleFactorText(double scale);

int ShellMain(int argc, char** argv);
