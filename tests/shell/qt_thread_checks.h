// For the ThreadSanitizer tree: the system's Qt libraries are not built
// for it, so their own locking (the posted-event queue of a queued signal
// from an engine thread, the connection lists) is invisible to it, and
// Qt's memory moves under those locks read as races. Reports with a frame
// inside Qt's core library are left out; races in our own code are still
// reported.
//
// A strong definition (the sanitizer's own default is weak and comes first
// in the link): include this header in one test file of a program only.
#pragma once

extern "C" const char* __tsan_default_suppressions() { return "race:libQt5Core.so.5\n"; }
