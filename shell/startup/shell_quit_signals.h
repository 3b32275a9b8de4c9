// A quit asked by the system: SIGTERM and SIGINT end the event loop (the
// program then stops the engine and exits as after a quit from the
// interface). The handler only writes a byte into a pipe; the GUI thread
// reads it and quits.
#pragma once

class QObject;

// Installs the handlers once per process; the reader is a child of owner.
// 0, or -1 when the pipe or the handlers cannot be set.
int ShellQuitOnSignals(QObject* owner);
