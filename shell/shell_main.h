// The program's entry: Qt set-up, the single instance, the interface
// language, style, font and icon, the engine's start, the splash screen,
// the event loop and the engine's stop. main only calls ShellMain.
//
// Until the main window joins the start, the program runs its event loop
// with the splash screen shown; closing the splash screen, SIGTERM or
// SIGINT quits, stops the engine and ends the program with code 0.
#pragma once
#include <QString>

// The display scale as QT_SCALE_FACTOR wants it: at least 1, formatted
// with %g and 6 digits ("1", "1.25").
QString ShellScaleFactorText(double scale);

int ShellMain(int argc, char** argv);
