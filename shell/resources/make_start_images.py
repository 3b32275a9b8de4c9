#!/usr/bin/env python3
"""Draws the start-up pictures of the shell into start/: the splash
picture (820 x 420, the page colour with a green band), the product logo
shown on it (148 x 99), the window icon (IPCApp.ico, 32 x 32 and 16 x 16
in one icon file) and the same icon as a 48 x 48 PNG for the applications
menu's entry (orvex-config-tool.png, which the installation ships beside the
program: desktops read PNG icons, not icon files). Plain shapes in the interface's colours; the outputs are
kept in the source tree so a build needs no Python."""
import importlib.util
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location(
    "uninstall_images", os.path.join(HERE, "..", "..", "uninstall", "ui", "images", "make_images.py"))
draw = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(draw)

PAGE = draw.hexrgb(0x272727)
GREEN = draw.hexrgb(0x00A870)
LIGHT = draw.hexrgb(0xEDEDED)


def out(*parts):
    return os.path.join(HERE, "start", *parts)


def splash():
    c = draw.Canvas(820, 420, PAGE + (255,))
    # A thin green band along the top edge and a darker field for the bar.
    c.shade(lambda x, y: y < 4, GREEN)
    c.shade(lambda x, y: 240 <= y < 350 and 140 <= x < 680, draw.hexrgb(0x202020))
    c.png(out("Orvex_VMS", "StartLogo.png"), opaque=True)


def mark(c, cx, cy, r):  # a ring with a dot: a lens
    draw.ring(c, cx, cy, r, r * 0.28, GREEN)
    draw.disc(c, cx, cy, r * 0.32, LIGHT)


def logo():
    c = draw.Canvas(148, 99)
    mark(c, 74, 40, 30)
    for i, w in enumerate((96, 70)):
        y = 80 + i * 9
        draw.line(c, 74 - w / 2, y, 74 + w / 2, y, 4, LIGHT)
    c.png(out("Orvex_VMS", "OrvexConfigTool.png"))


def icon_canvas(size):
    c = draw.Canvas(size, size)
    draw.disc(c, size / 2, size / 2, size / 2 - 0.5, PAGE)
    mark(c, size / 2, size / 2, size * 0.34)
    return c


def icon_image(size):
    c = icon_canvas(size)
    # BITMAPINFOHEADER (height doubled for the mask), BGRA rows bottom-up,
    # then the 1-bit AND mask (all zero: the alpha channel decides).
    bmp = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    for y in range(size - 1, -1, -1):
        for x in range(size):
            r, g, b, a = c.px[y * size + x]
            bmp += bytes((b, g, r, a))
    row = ((size + 31) // 32) * 4
    bmp += b"\x00" * row * size
    return bmp


def icon():
    images = [(s, icon_image(s)) for s in (32, 16)]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, img in images:
        data += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    for _, img in images:
        data += img
    with open(out("IPCApp.ico"), "wb") as f:
        f.write(data)
    icon_canvas(48).png(out("orvex-config-tool.png"))


if __name__ == "__main__":
    splash()
    logo()
    icon()
