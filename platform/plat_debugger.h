// Whether a debugger is attached to this process: the tracer that
// /proc/self/status names (TracerPid), as ptrace-based debuggers are.
#pragma once

// 1 when a tracer is attached, else 0 (also when the status cannot be read).
int PlatDebuggerPresent(void);
// The same from a status text (the file's contents); for tests.
int PlatDebuggerPresentInStatus(const char* statusText);
