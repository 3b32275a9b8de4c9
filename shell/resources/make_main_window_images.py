#!/usr/bin/env python3
"""Draws the main window's pictures into main_window/: the title bar's
buttons (SVG, named by the application style sheet; PNG where the window's
own sheets name PNG), the loading page's logo and the toast icons, the version pages' icons and checking animation, and the network
dialog's add button. Plain shapes in the interface's colours; the outputs are kept in the source tree so
a build needs no Python."""
import importlib.util
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location(
    "uninstall_images", os.path.join(HERE, "..", "..", "uninstall", "ui", "images", "make_images.py"))
draw = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(draw)

OUT = os.path.join(HERE, "main_window")
LIGHT = draw.hexrgb(0xEDEDED)
GREEN = draw.hexrgb(0x00A870)
CYAN = draw.hexrgb(0x4ACBD6)
RED = draw.hexrgb(0xF46055)
WHITE = (255, 255, 255)
HOVER = draw.hexrgb(0x3A3C40)
PRESS = draw.hexrgb(0x2A2C30)


def out(*parts):
    return os.path.join(OUT, *parts)


def svg(name, body, w=20, h=20):
    with open(out(name), "w", encoding="utf-8") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n%s\n</svg>\n'
                % (w, h, w, h, body))


def button_png(name, glyph, back):  # 20 x 20 (28 x 20 for the minimise of the progress page)
    w = 28 if name.startswith("statusbar_min") else 20
    c = draw.Canvas(w, 20)
    if back is not None:
        c.shade(lambda x, y: True, back)
    glyph(c, (w - 20) / 2.0)
    c.png(out(name))


def restore_glyph(c, dx):
    c.shade(lambda x, y: 7 + dx <= x <= 15 + dx and 5 <= y <= 13 and not (8.2 + dx < x < 13.8 + dx and 6.2 < y < 11.8),
            LIGHT)
    c.shade(lambda x, y: 5 + dx <= x <= 13 + dx and 7 <= y <= 15 and not (6.2 + dx < x < 11.8 + dx and 8.2 < y < 13.8),
            LIGHT)


def min_glyph(c, dx):
    draw.line(c, 5 + dx, 10, 15 + dx, 10, 1.4, LIGHT)


def logo():  # 120 x 120: the product mark
    c = draw.Canvas(120, 120)
    draw.disc(c, 60, 60, 56, draw.hexrgb(0x202224))
    draw.ring(c, 60, 60, 36, 12, GREEN)
    draw.disc(c, 60, 60, 14, LIGHT)
    c.png(out("Orvex_VMS", "icon5x.png"))


def toast_icon(name, rgb, glyph):  # 16 x 16
    c = draw.Canvas(16, 16)
    draw.disc(c, 8, 8, 7.5, rgb)
    glyph(c)
    c.png(out("Msg", name))


def tick(c):
    draw.line(c, 4.5, 8.2, 7, 10.8, 1.5, (255, 255, 255))
    draw.line(c, 7, 10.8, 11.5, 5.5, 1.5, (255, 255, 255))


def cross(c):
    draw.line(c, 5.5, 5.5, 10.5, 10.5, 1.5, (255, 255, 255))
    draw.line(c, 10.5, 5.5, 5.5, 10.5, 1.5, (255, 255, 255))


def bang(c):
    draw.line(c, 8, 4.5, 8, 9.5, 1.6, (255, 255, 255))
    draw.disc(c, 8, 11.8, 1.0, (255, 255, 255))


def title_glyphs():
    """The title bar's buttons, 20 x 20 PNG each in three states."""
    def set_glyph(c, rgb):
        draw.ring(c, 10, 10, 6.5, 1.4, rgb)
        draw.disc(c, 10, 10, 2.2, rgb)

    def help_glyph(c, rgb):
        draw.ring(c, 10, 10, 7, 1.4, rgb)
        draw.line(c, 8, 7.5, 10, 6.5, 1.4, rgb)
        draw.line(c, 10, 6.5, 12, 7.8, 1.4, rgb)
        draw.line(c, 12, 7.8, 10, 10.5, 1.4, rgb)
        draw.line(c, 10, 10.5, 10, 11.8, 1.4, rgb)
        draw.disc(c, 10, 14.2, 0.9, rgb)

    def file_glyph(c, rgb):
        for a, b in (((3, 5.5), (8, 5.5)), ((8, 5.5), (9.5, 7)), ((9.5, 7), (17, 7)), ((17, 7), (17, 15)),
                     ((17, 15), (3, 15)), ((3, 15), (3, 5.5))):
            draw.line(c, a[0], a[1], b[0], b[1], 1.4, rgb)

    def min_g(c, rgb):
        draw.line(c, 5, 10, 15, 10, 1.4, rgb)

    def max_g(c, rgb):
        for a, b in (((5, 5), (15, 5)), ((15, 5), (15, 15)), ((15, 15), (5, 15)), ((5, 15), (5, 5))):
            draw.line(c, a[0], a[1], b[0], b[1], 1.4, rgb)

    def close_g(c, rgb):
        draw.line(c, 5.5, 5.5, 14.5, 14.5, 1.4, rgb)
        draw.line(c, 14.5, 5.5, 5.5, 14.5, 1.4, rgb)

    glyphs = {"set": set_glyph, "help": help_glyph, "file": file_glyph, "min": min_g, "max": max_g,
              "close": close_g}
    for name, glyph in glyphs.items():
        for state, rgb in (("Normal", draw.hexrgb(0xB8BABD)), ("Hover", draw.hexrgb(0xFFFFFF)),
                           ("Press", CYAN)):
            c = draw.Canvas(20, 20)
            glyph(c, rgb)
            c.png(out("title_%s%s.png" % (name, state)))


STROKE = 'fill="none" stroke="%s" stroke-width="1.4" stroke-linecap="round" stroke-linejoin="round"'


def update_svgs():
    for state, colour in (("Normal", "#B8BABD"), ("Hover", "#FFFFFF"), ("Press", "#4ACBD6")):
        stroke = STROKE % colour
        svg("Orvex_VMS/upgradeNeeded%s.svg" % state,
            '<circle cx="10" cy="10" r="7.5" %s/><path d="M10 14 V6.5 M6.8 9.5 L10 6.3 L13.2 9.5" %s/>'
            '<circle cx="16" cy="4" r="2.5" fill="#E84545"/>' % (stroke, stroke))
    svg("Orvex_VMS/newVersion.svg", '<circle cx="4" cy="4" r="3" fill="#E84545"/>', 8, 8)


def version_icon(name, size, rgb, glyph):
    """A disc with a white glyph drawn on a 16-unit grid, scaled to size."""
    c = draw.Canvas(size, size)
    k = size / 16.0
    draw.disc(c, size / 2.0, size / 2.0, size / 2.0 - 0.5, rgb)
    for (ax, ay), (bx, by), width in glyph:
        draw.line(c, ax * k, ay * k, bx * k, by * k, width * k, WHITE)
    c.png(out(name))


VERSION_TICK = (((4.3, 8.3), (7, 11), 1.6), ((7, 11), (11.8, 5.6), 1.6))
VERSION_CROSS = (((5.4, 5.4), (10.6, 10.6), 1.6), ((10.6, 5.4), (5.4, 10.6), 1.6))
VERSION_ARROW = (((8, 12), (8, 4.6), 1.5), ((5, 7.6), (8, 4.6), 1.5), ((11, 7.6), (8, 4.6), 1.5))


def check_loading():  # 24 x 24, eight frames of a turning ring of dots, transparent
    size, frames_n, dots = 24, 8, 8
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
            cx, cy = 12 + 8.5 * math.sin(a), 12 - 8.5 * math.cos(a)
            age = (f - d) % dots
            colour = 1 if age == 0 else 2 if age < 3 else 3
            for y in range(size):
                for x in range(size):
                    if math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= 2.2:
                        idx[y * size + x] = colour
        # Disposal 2 (back to the background) with index 0 transparent.
        gif += b"\x21\xF9\x04" + struct.pack("<BHB", 0x09, 10, 0) + b"\x00"
        gif += b"\x2C" + struct.pack("<HHHHB", 0, 0, size, size, 0)
        gif += draw.lzw_pixels(idx, 3)
    gif += b"\x3B"
    with open(out("Check_loading_24.gif"), "wb") as f:
        f.write(gif)


def add_svg():  # 16 x 16: the network dialog's add button, a plus in a circle
    stroke = STROKE % "#B8BABD"
    svg("Orvex_VMS/addNormal.svg", '<circle cx="8" cy="8" r="6.8" %s/><path d="M8 4.8 V11.2 M4.8 8 H11.2" %s/>'
        % (stroke, stroke), 16, 16)


if __name__ == "__main__":
    for state, back in (("normal", None), ("hover", HOVER), ("press", PRESS)):
        button_png("statusbar_restore_%s.png" % state, restore_glyph, back)
        button_png("statusbar_min_%s.png" % state, min_glyph, back)
    logo()
    toast_icon("Suc.png", GREEN, tick)
    toast_icon("Error.png", draw.hexrgb(0xE84545), cross)
    toast_icon("Warning.png", draw.hexrgb(0xF5A623), bang)
    title_glyphs()
    update_svgs()
    # Each at the size its label is fixed to.
    version_icon("versioncheck_error.png", 16, RED, VERSION_CROSS)
    version_icon("versioncheck_success.png", 24, GREEN, VERSION_TICK)
    version_icon("versioncheck_upgrade.png", 32, CYAN, VERSION_ARROW)
    check_loading()
    add_svg()
