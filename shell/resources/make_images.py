#!/usr/bin/env python3
"""Draws the shell's pictures (PNG and the animated GIF) into this folder:
plain shapes in the interface's colours at the sizes the widgets show them.
The drawing helpers are the uninstaller's (same canvas, PNG and LZW code).
Run it again after changing a shape; the outputs are kept in the source
tree so a build needs no Python."""
import importlib.util
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location(
    "uninstall_images", os.path.join(HERE, "..", "..", "uninstall", "ui", "images", "make_images.py"))
draw = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(draw)

WHITE = (255, 255, 255)
GREEN = draw.hexrgb(0x00A870)
AMBER = draw.hexrgb(0xF5A623)
RED = draw.hexrgb(0xF46055)


def out(name):
    return os.path.join(HERE, name)


def notice_icon(name, rgb, glyph):  # 48 x 48: a disc with a white glyph
    c = draw.Canvas(48, 48)
    draw.disc(c, 24, 24, 23, rgb)
    glyph(c)
    c.png(out(name))


def exclamation(c):
    draw.line(c, 24, 12, 24, 28, 4.4, WHITE)
    draw.disc(c, 24, 35.5, 2.6, WHITE)


def check(c):
    draw.line(c, 14, 25, 21, 32, 4.2, WHITE)
    draw.line(c, 21, 32, 34, 17, 4.2, WHITE)


def cross(c):
    draw.line(c, 16, 16, 32, 32, 4.2, WHITE)
    draw.line(c, 32, 16, 16, 32, 4.2, WHITE)


def chevron(name, rgb):  # 16 x 16: a left-pointing chevron
    c = draw.Canvas(16, 16)
    draw.line(c, 10.5, 3, 5, 8, 1.8, rgb)
    draw.line(c, 5, 8, 10.5, 13, 1.8, rgb)
    c.png(out(name))


def spinner():  # 60 x 60, twelve frames of a turning ring of dots, transparent
    size, frames_n, dots = 60, 12, 12
    palette = [(0, 0, 0), GREEN, draw.hexrgb(0x4DC29B), draw.hexrgb(0x99DCC6)]
    palette += [(0, 0, 0)] * (8 - len(palette))
    gif = bytearray(b"GIF89a" + struct.pack("<HHBBB", size, size, 0x80 | 2, 0, 0))
    for p in palette:
        gif += bytes(p)
    gif += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for f in range(frames_n):
        idx = [0] * (size * size)
        for d in range(dots):
            a = 2 * math.pi * d / dots
            cx, cy = 30 + 21 * math.sin(a), 30 - 21 * math.cos(a)
            age = (f - d) % dots
            colour = 1 if age == 0 else 2 if age < 4 else 3
            for y in range(size):
                for x in range(size):
                    if math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= 4.2:
                        idx[y * size + x] = colour
        # Disposal 2 (back to the background) with index 0 transparent.
        gif += b"\x21\xF9\x04" + struct.pack("<BHB", 0x09, 7, 0) + b"\x00"
        gif += b"\x2C" + struct.pack("<HHHHB", 0, 0, size, size, 0)
        gif += draw.lzw_pixels(idx, 3)
    gif += b"\x3B"
    with open(out("loading_1.gif"), "wb") as f:
        f.write(gif)


if __name__ == "__main__":
    notice_icon("warning_max.png", AMBER, exclamation)
    notice_icon("success_max.png", GREEN, check)
    notice_icon("error_max.png", RED, cross)
    chevron("return.png", draw.hexrgb(0x8C8E90))
    chevron("return_press.png", draw.hexrgb(0x1C1E20))
    spinner()
