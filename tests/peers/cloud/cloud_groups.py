"""The device groups of the stand-in cloud's device-management API, as far
as they go beyond a list of whole devices: switches kept per mode, channels
moved one by one, the group-name rule and the refusals a fixture names.
cloud_peer.answer_dm calls these with the cloud's lock held.

A device entry of a group ({"deviceId", "channelBitmap", and its switches
"alarmSwitch", "cameraAlarmSwitch", "videoBlockSwitch"}) may keep the
switches of each mode apart: "modes": {"1": {switches}, "2": {switches}}.
A mode it does not list falls back to the entry's own switch keys, so a
fixture that gives one set gives it for every mode.

Bitmaps and switch texts hold one character a channel. They are aligned at
their ends: the last character stands for channel 0, the one before it for
channel 1 (the form the app's move and alarm entries take), and a shorter
text stands for "0" on its missing channels.

- getDeviceAlarmConfigByPage answers the switches of its "modeId".
- updateDeviceAlarmConfig sets, in its "modeId", for every channel whose
  character of the entry's "channelBitmap" is "1", the characters of the
  switch keys the entry carries; an entry without a bitmap replaces the
  texts whole.
- A move (between two groups, or from several) takes out of the source
  entry only the channels of the entry's bitmap ("101" moves channels 0 and
  2 and leaves channel 1 where it was); the source entry goes when no
  channel is left; the channels join the destination's entry of the device
  (or a new one). An empty bitmap, on either side, moves the whole entry.
  Deleting a group moves its entries into "-1" the same way.
  Moved channels take the switches a moved device starts with: mode 1 all
  off; mode 2 the alarm and camera alarm on, the lens mask off.
- A new group has active mode 1.
- A group name outside 1 to 32 characters (add, rename) is refused with the
  "badRequest" code.
- "dmRefusals": [{"comm", "match": {param: value}, "code"}]: a call of that
  comm whose params hold those values is refused with the code (a code
  name of "codes" or a number), and nothing changes.
"""

import copy

SWITCH_KEYS = ("alarmSwitch", "cameraAlarmSwitch", "videoBlockSwitch")
# The switches of a moved channel, per mode.
MOVED_SWITCHES = {"1": {"alarmSwitch": "0", "cameraAlarmSwitch": "0", "videoBlockSwitch": "0"},
                  "2": {"alarmSwitch": "1", "cameraAlarmSwitch": "1", "videoBlockSwitch": "0"}}
NAME_MIN = 1
NAME_MAX = 32
NEW_GROUP_MODE = 1


def refusal(fixture, codes, comm, params):
    """The code a fixture's "dmRefusals" gives this call, or None."""
    for rule in fixture.get("dmRefusals", []):
        if rule.get("comm") != comm:
            continue
        match = rule.get("match", {})
        if all(str(params.get(k, "")) == str(v) for k, v in match.items()):
            code = rule.get("code", "badRequest")
            return codes.get(code, -1) if isinstance(code, str) else int(code)
    return None


def name_refused(comm, params):
    """Whether the call's group name breaks the name rule."""
    if comm not in ("addDeviceGroup", "setDeviceGroupName"):
        return False
    name = params.get("deviceGroupName", "")
    return not isinstance(name, str) or not NAME_MIN <= len(name) <= NAME_MAX


def _bit(text, channel):
    text = text if isinstance(text, str) else ""
    return text[len(text) - 1 - channel] if channel < len(text) else "0"


def _put(text, channel, value):
    """text with channel set to value, padded with "0" on the left."""
    text = text if isinstance(text, str) else ""
    width = max(len(text), channel + 1)
    chars = list(text.rjust(width, "0"))
    chars[width - 1 - channel] = value
    return "".join(chars)


def _channels(bitmap):
    return [k for k in range(len(bitmap)) if _bit(bitmap, k) == "1"]


def switches_of(device, mode):
    """The switch texts of a device entry in a mode."""
    kept = device.get("modes", {}).get(str(mode))
    if isinstance(kept, dict):
        return {k: kept.get(k, device.get(k, "")) for k in SWITCH_KEYS}
    return {k: device.get(k, "") for k in SWITCH_KEYS}


def alarm_row(device, mode):
    row = {"deviceId": device.get("deviceId", ""), "channelBitmap": device.get("channelBitmap", "")}
    row.update(switches_of(device, mode))
    return row


def update_alarms(group, mode, items):
    """updateDeviceAlarmConfig on a group: the switches of one mode."""
    for item in items:
        for d in group["devices"]:
            if d.get("deviceId") != item.get("deviceId"):
                continue
            # Generated entries share their template's "modes": each gets its own.
            d["modes"] = copy.deepcopy(d.get("modes", {}))
            kept = d["modes"].setdefault(str(mode), switches_of(d, mode))
            bitmap = item.get("channelBitmap", "")
            for k in SWITCH_KEYS:
                if k not in item:
                    continue
                if not bitmap:
                    kept[k] = item[k]
                    continue
                for ch in _channels(bitmap):
                    kept[k] = _put(kept.get(k, ""), ch, _bit(item[k], ch))


def _join(dest, device_id, channels):
    """Channels of a device added to dest's entry of it (a new entry when
    there is none), with the switches of a moved channel; channels None: the
    whole device, which has no bitmap."""
    entry = next((d for d in dest["devices"] if d.get("deviceId") == device_id), None)
    if entry is None:
        entry = {"deviceId": device_id, "channelBitmap": ""}
        dest["devices"].append(entry)
    if channels is None:
        entry["channelBitmap"] = ""
        entry["modes"] = {m: dict(s) for m, s in MOVED_SWITCHES.items()}
        return
    entry["modes"] = copy.deepcopy(entry.get("modes", {}))
    for ch in channels:
        entry["channelBitmap"] = _put(entry.get("channelBitmap", ""), ch, "1")
        for m, s in MOVED_SWITCHES.items():
            kept = entry.setdefault("modes", {}).setdefault(m, switches_of(entry, m))
            for k in SWITCH_KEYS:
                kept[k] = _put(kept.get(k, ""), ch, s[k])


def move(src, dest, item):
    """One move entry: its channels from src into dest."""
    if src is None or dest is None or src is dest:
        return
    device_id = item.get("deviceId")
    for d in list(src["devices"]):
        if d.get("deviceId") != device_id:
            continue
        wanted = item.get("channelBitmap", "")
        have = d.get("channelBitmap", "")
        if not have:
            src["devices"].remove(d)
            _join(dest, device_id, None)
            continue
        taken = [ch for ch in _channels(wanted or have) if _bit(have, ch) == "1"]
        for ch in taken:
            d["channelBitmap"] = _put(d["channelBitmap"], ch, "0")
        if not _channels(d["channelBitmap"]):
            src["devices"].remove(d)
        _join(dest, device_id, taken)


def empty_into(group, ungrouped):
    """A deleted group's devices, whole, into the ungrouped group."""
    for d in list(group["devices"]):
        move(group, ungrouped, {"deviceId": d.get("deviceId"), "channelBitmap": d.get("channelBitmap", "")})
