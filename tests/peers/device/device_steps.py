"""Answers of the stand-in device (device_peer.py) that change from one
request to the next: a device that reports its progress (a connection that
is being made, an antenna search that is running) answers the same question
differently as time goes on. The fixture says the answers in order:

    "get_connect_status": {"_sequence": [
        {"error_code": 0, "status": 1, "_times": 3},
        {"error_code": 0, "status": 0}]}

The first request of that action (or section) gets the first answer, as
many times as its "_times" says (default 1), then the next; the last one
stays. "_times" is never sent. An action of "do" and a section a "get"
names may be such a sequence; each device counts its own, from its start.
A section of a whole-module get (no names) shows its current answer and
does not advance.
"""

import copy
import threading

SEQUENCE = "_sequence"
TIMES = "_times"


def is_sequence(value):
    return isinstance(value, dict) and isinstance(value.get(SEQUENCE), list)


def _times(step):
    try:
        return max(1, int(step.get(TIMES, 1))) if isinstance(step, dict) else 1
    except (TypeError, ValueError):
        return 1


def _without_times(step):
    step = copy.deepcopy(step)
    if isinstance(step, dict):
        step.pop(TIMES, None)
    return step


class Steps:
    """The count of answers each sequence of one device has given."""

    def __init__(self):
        self.lock = threading.Lock()
        self.counts = {}

    def _at(self, steps, n):
        for step in steps:
            n -= _times(step)
            if n < 0:
                return step
        return steps[-1]

    def pick(self, key, value, advance=True):
        """value as it is, or when it is a sequence the answer of this
        request of it (key names the action or section), advancing it
        unless advance is false (where it stands)."""
        if not is_sequence(value):
            return value
        steps = value[SEQUENCE]
        if not steps:
            return {}
        with self.lock:
            n = self.counts.get(key, 0)
            if advance:
                self.counts[key] = n + 1
        return _without_times(self._at(steps, n))

    def current(self, module_name, module):
        """A copy of a module with each sequence section at its answer."""
        if not isinstance(module, dict):
            return copy.deepcopy(module)
        return {k: (self.pick((module_name, k), v, advance=False) if is_sequence(v) else copy.deepcopy(v))
                for k, v in module.items()}
