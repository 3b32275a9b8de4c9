#!/usr/bin/env bash
# Builds the tool with its installation folder (the program, server/ with the
# local web server stand-in and H5/ with the browser host stand-in) and
# starts it. Installs what it needs first.
#
# With a display ($DISPLAY or $WAYLAND_DISPLAY) the window opens there.
# Without one the tool runs under an X server of its own (Xvfb); once the
# web interface has started, a screenshot of the screen is saved and its
# path printed. The tool then keeps running until Ctrl-C (or SIGTERM);
# ORVEX_RUN_ONCE=1 quits it right after the screenshot.
#
#   ORVEX_SCREENSHOT_DIR   where the screenshot goes (default: build/screenshots)
#   ORVEX_RUN_WAIT_S       how long to wait for the web interface (default 180)
#   CMAKE_BUILD_PARALLEL_LEVEL how many build jobs (default: one a core)
#
# What the set-up and the build print goes to build/run-build.log, and what
# the tool and its two outside programs print under Xvfb to
# build/run-tool.log: the terminal shows only the steps and, on a failure,
# the end of the log that explains it.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build
buildlog="$PWD/build/run-build.log"
echo "Installing what the build needs and building the tool (log: build/run-build.log)..."
if ! { ./scripts/deps.sh && source scripts/shipped_config.sh &&
       ./scripts/build.sh build "${shipped_tree[@]}" -DORVEX_TESTS=OFF; } >"$buildlog" 2>&1; then
  tail -n 40 "$buildlog" >&2
  echo "run.sh: the set-up or the build failed; the whole output is in build/run-build.log" >&2
  exit 1
fi
tool=build/shell/orvex-config-tool
for part in "$tool" build/shell/server/start.sh build/shell/server/orvex-local-server build/shell/H5/webframehost; do
  if [ ! -x "$part" ]; then
    echo "run.sh: $part was not built" >&2
    exit 1
  fi
done

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Starting the tool on this display (its output: build/run-tool.log)."
  exec "$tool" "$@" >"$PWD/build/run-tool.log" 2>&1
fi

# No display: an X server of our own, the tool on it, a screenshot once the
# web interface reports that it started (the tool's log says so).
shots="${ORVEX_SCREENSHOT_DIR:-$PWD/build/screenshots}"
mkdir -p "$shots"
shot="$shots/orvex-config-tool.png"
data="${ORVEX_DATA_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}}/Korvat/Orvex Config Tool/log"
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$displayfile" 2>/dev/null &
xvfb_pid=$!
number=""
for _ in $(seq 1 100); do
  number=$(head -n 1 "$displayfile")
  [ -n "$number" ] && break
  sleep 0.1
done
rm -f "$displayfile"
if [ -z "$number" ]; then
  echo "run.sh: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$number"
export QT_QPA_PLATFORM=xcb
tool_pid=""
cleanup() {
  if [ -n "$tool_pid" ] && kill -0 "$tool_pid" 2>/dev/null; then
    kill -TERM "$tool_pid" 2>/dev/null || true
    wait "$tool_pid" 2>/dev/null || true
  fi
  kill -TERM "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

marker=$(mktemp)
toollog="$PWD/build/run-tool.log"
"$tool" "$@" >"$toollog" 2>&1 &
tool_pid=$!
echo "The tool runs under Xvfb on $DISPLAY (pid $tool_pid; its output: build/run-tool.log); waiting for the web interface..."
shown=""
for _ in $(seq 1 $((${ORVEX_RUN_WAIT_S:-180} * 2))); do
  if ! kill -0 "$tool_pid" 2>/dev/null; then
    echo "run.sh: the tool ended before its window was shown; its output is in build/run-tool.log" >&2
    exit 1
  fi
  # A second copy only shows "The program is running." on a screen nobody
  # sees: say so here and end it.
  if grep -q "the program is already running" "$toollog" 2>/dev/null; then
    echo "run.sh: the tool is already running (another copy of it holds this user's instance); end that one first" >&2
    exit 1
  fi
  # The log of this start: newer than the marker made just before it.
  log=$(find "$data" -maxdepth 1 -name 'QZCustoviaUtility_*.log' -newer "$marker" 2>/dev/null | sort | tail -n 1 || true)
  if [ -n "$log" ] && grep -q "CustoviaSystem:: main window shown" "$log"; then
    shown=yes
    break
  fi
  sleep 0.5
done
rm -f "$marker"
if [ -z "$shown" ]; then
  echo "run.sh: the web interface did not start in time; the log is in $data" >&2
  exit 1
fi
sleep 2  # the page paints once it has loaded
python3 - "$DISPLAY" "$shot" <<'PY'
# The X server's whole screen as a PNG, through libxcb (no other packages).
import ctypes, ctypes.util, struct, sys, zlib

display, path = sys.argv[1].encode(), sys.argv[2]
xcb = ctypes.CDLL(ctypes.util.find_library("xcb"))


class Screen(ctypes.Structure):
    _fields_ = [("root", ctypes.c_uint32), ("default_colormap", ctypes.c_uint32),
                ("white_pixel", ctypes.c_uint32), ("black_pixel", ctypes.c_uint32),
                ("current_input_masks", ctypes.c_uint32), ("width", ctypes.c_uint16),
                ("height", ctypes.c_uint16)]


class ScreenIterator(ctypes.Structure):
    _fields_ = [("data", ctypes.POINTER(Screen)), ("rem", ctypes.c_int), ("index", ctypes.c_int)]


class Cookie(ctypes.Structure):
    _fields_ = [("sequence", ctypes.c_uint)]


class ImageReply(ctypes.Structure):
    _fields_ = [("response_type", ctypes.c_uint8), ("depth", ctypes.c_uint8)]


xcb.xcb_connect.restype = ctypes.c_void_p
xcb.xcb_get_setup.restype = ctypes.c_void_p
xcb.xcb_get_setup.argtypes = [ctypes.c_void_p]
xcb.xcb_setup_roots_iterator.restype = ScreenIterator
xcb.xcb_setup_roots_iterator.argtypes = [ctypes.c_void_p]
xcb.xcb_get_image.restype = Cookie
xcb.xcb_get_image.argtypes = [ctypes.c_void_p, ctypes.c_uint8, ctypes.c_uint32, ctypes.c_int16, ctypes.c_int16,
                              ctypes.c_uint16, ctypes.c_uint16, ctypes.c_uint32]
xcb.xcb_get_image_reply.restype = ctypes.POINTER(ImageReply)
xcb.xcb_get_image_reply.argtypes = [ctypes.c_void_p, Cookie, ctypes.c_void_p]
xcb.xcb_get_image_data.restype = ctypes.POINTER(ctypes.c_uint8)
xcb.xcb_get_image_data.argtypes = [ctypes.POINTER(ImageReply)]
xcb.xcb_get_image_data_length.restype = ctypes.c_int
xcb.xcb_get_image_data_length.argtypes = [ctypes.POINTER(ImageReply)]

c = xcb.xcb_connect(display, None)
screen = xcb.xcb_setup_roots_iterator(xcb.xcb_get_setup(c)).data.contents
w, h = screen.width, screen.height
reply = xcb.xcb_get_image_reply(c, xcb.xcb_get_image(c, 2, screen.root, 0, 0, w, h, 0xFFFFFFFF), None)
if not reply or reply.contents.depth != 24:
    sys.exit("run.sh: the screen could not be read")
data = ctypes.string_at(xcb.xcb_get_image_data(reply), xcb.xcb_get_image_data_length(reply))
rows = bytearray()
for y in range(h):
    line = data[y * w * 4:(y + 1) * w * 4]
    rows.append(0)
    rgb = bytearray(w * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]  # BGRX -> RGB
    rows += rgb


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


with open(path, "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b""))
PY
echo "Screenshot of the window with the web interface: $shot"
if [ "${ORVEX_RUN_ONCE:-0}" = "1" ]; then
  exit 0
fi
echo "The tool keeps running; Ctrl-C stops it."
wait "$tool_pid"
