// IPCForwardLane: the order in which one context's messages to the web page
// leave for the local server.
//
// Every request of the engine may be in flight beside the others: executor
// tasks start in table-slot order, not posting order, the comm engine steps
// its methods in method-slot order, and each method goes out on a pooled
// connection of its own (a warm one or one still in its handshake), so the
// server may take a later request first. For most requests that is harmless,
// but forwards carry state the page keeps (the window mode: a dialog opens,
// then closes), and a page that gets the "open" last believes a dialog is
// still up. So forwards of one context queue in a lane: each takes its place
// when it is made, on the posting thread, and sends only once every earlier
// place has been given up, which its task does when the server answered,
// the request failed or timed out, or the task ended in any other way.
//
// Places are never reused, and a place given up out of turn (a task that is
// refused or cancelled before its turn) just drops out of the lane.
//
// Threads: any; one lock guards every lane. A lane is keyed by its context's
// address and goes when its last place is given up.
#pragma once
#include <stddef.h>
#include <stdint.h>

class IPCForwardLane {
 public:
  // The value of no place: Leave ignores it, IsFront holds for it.
  static constexpr uint64_t kNoPlace = 0;

  // Takes the next place of key's lane.
  static uint64_t Join(const void* key);
  // True when no earlier place of key's lane is still taken.
  static bool IsFront(const void* key, uint64_t place);
  // Gives the place up; kNoPlace and places not taken are ignored.
  static void Leave(const void* key, uint64_t place);
  // Places still taken in key's lane.
  static size_t Taken(const void* key);
};
