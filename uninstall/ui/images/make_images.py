#!/usr/bin/env python3
"""Draws the uninstaller's pictures (PNG and the animated GIF) into this
folder. They are plain shapes in the dialogs' own colours, at the sizes the
dialogs place them. Run it again after changing a shape; the outputs are
kept in the source tree so a build needs no Python."""
import math
import struct
import zlib

SS = 4  # supersampling for smooth edges


def hexrgb(h):
    return ((h >> 16) & 255, (h >> 8) & 255, h & 255)


class Canvas:
    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(fill) for _ in range(w * h)]

    def shade(self, inside, rgb, alpha=1.0):
        """Blends rgb over every pixel by the share of its samples inside."""
        for y in range(self.h):
            for x in range(self.w):
                n = 0
                for sy in range(SS):
                    for sx in range(SS):
                        if inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS):
                            n += 1
                if n:
                    a = alpha * n / (SS * SS)
                    p = self.px[y * self.w + x]
                    pa = p[3] / 255.0
                    oa = a + pa * (1 - a)
                    for i in range(3):
                        c = (rgb[i] * a + p[i] * pa * (1 - a)) / oa if oa else 0
                        p[i] = int(round(c))
                    p[3] = int(round(oa * 255))

    def png(self, path, opaque=False):
        raw = bytearray()
        for y in range(self.h):
            raw += b"\x00"
            for x in range(self.w):
                p = self.px[y * self.w + x]
                raw += bytes(p[:3]) if opaque else bytes(p)
        raw = bytes(raw)
        def chunk(kind, data):
            c = struct.pack(">I", len(data)) + kind + data
            return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
        ihdr = struct.pack(">IIBBBBB", self.w, self.h, 8, 2 if opaque else 6, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
                    chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def line(c, ax, ay, bx, by, width, rgb):
    c.shade(lambda x, y: seg_dist(x, y, ax, ay, bx, by) <= width / 2, rgb)


def disc(c, cx, cy, r, rgb):
    c.shade(lambda x, y: math.hypot(x - cx, y - cy) <= r, rgb)


def ring(c, cx, cy, r, width, rgb):
    c.shade(lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= width / 2, rgb)


WHITE = (255, 255, 255)
GREEN = hexrgb(0x00865A)
GREY = hexrgb(0x9C9EA0)


def close_glyph():  # 100: 10 x 9
    c = Canvas(10, 9)
    line(c, 1, 0.5, 9, 8.5, 1.4, WHITE)
    line(c, 9, 0.5, 1, 8.5, 1.4, WHITE)
    c.png("100.png")


def minimise_glyph():  # 101: 10 x 2
    c = Canvas(10, 2)
    c.shade(lambda x, y: 0.5 <= x <= 9.5, WHITE)
    c.png("101.png")


def logo():  # 103: 78 x 19, a mark and three bars
    c = Canvas(78, 19)
    disc(c, 9.5, 9.5, 9, GREEN)
    ring(c, 9.5, 9.5, 4.5, 2.2, WHITE)
    for i, w in enumerate((54, 40, 48)):
        y = 3.5 + i * 6
        line(c, 23, y, 23 + w, y, 2.6, WHITE if i == 0 else GREY)
    c.png("103.png")


def check_mark():  # 149: 24 x 24, a check mark in a circle
    c = Canvas(24, 24)
    disc(c, 12, 12, 11.5, GREEN)
    line(c, 6.5, 12.5, 10.5, 16.5, 2.4, WHITE)
    line(c, 10.5, 16.5, 17.5, 8, 2.4, WHITE)
    c.png("149.png")


def background():  # 11100: 820 x 570, opaque
    top, bottom = hexrgb(0x2C2E34), hexrgb(0x1B1C20)
    c = Canvas(820, 570, (0, 0, 0, 255))
    for y in range(570):
        t = y / 569.0
        rgb = [int(round(top[i] + (bottom[i] - top[i]) * t)) for i in range(3)]
        if y < 52:  # the caption band
            rgb = list(hexrgb(0x24262A))
        for x in range(820):
            c.px[y * 820 + x] = rgb + [255]
    c.png("11100.png", opaque=True)


def enquire_picture():  # 11104: 86 x 86, a ring with a bin
    c = Canvas(86, 86)
    ring(c, 43, 43, 40, 3, GREEN)
    c.shade(lambda x, y: 30 <= x <= 56 and 33 <= y <= 60 and not (33 <= x <= 53 and 33 <= y <= 57), WHITE)
    line(c, 26, 29, 60, 29, 3, WHITE)
    line(c, 38, 24, 48, 24, 3, WHITE)
    for x in (38, 43, 48):
        line(c, x, 38, x, 52, 2.4, WHITE)
    c.png("11104.png")


def lzw_pixels(indices, min_code):
    """LZW data of literal codes only, with a clear code often enough that
    the code width never grows; every decoder reads it."""
    clear, end = 1 << min_code, (1 << min_code) + 1
    width = min_code + 1
    codes = []
    run = (1 << min_code) - 3
    for i, v in enumerate(indices):
        if i % run == 0:
            codes.append(clear)
        codes.append(v)
    codes.append(end)
    out, acc, bits = bytearray(), 0, 0
    for code in codes:
        acc |= code << bits
        bits += width
        while bits >= 8:
            out.append(acc & 255)
            acc >>= 8
            bits -= 8
    if bits:
        out.append(acc & 255)
    blocks = bytearray([min_code])
    for i in range(0, len(out), 255):
        part = out[i:i + 255]
        blocks += bytes([len(part)]) + part
    return bytes(blocks + b"\x00")


def spinner():  # 105: 32 x 32, eight frames of a turning ring of dots
    palette = [(255, 255, 255), GREEN, hexrgb(0x7FC2AC), hexrgb(0xCCE7DE)]
    palette += [(0, 0, 0)] * (8 - len(palette))
    frames = []
    for f in range(8):
        idx = [0] * (32 * 32)
        for d in range(8):
            a = 2 * math.pi * d / 8
            cx, cy = 16 + 11 * math.sin(a), 16 - 11 * math.cos(a)
            age = (f - d) % 8
            colour = 1 if age == 0 else 2 if age < 3 else 3
            for y in range(32):
                for x in range(32):
                    if math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= 3.2:
                        idx[y * 32 + x] = colour
        frames.append(idx)
    gif = bytearray(b"GIF89a" + struct.pack("<HHBBB", 32, 32, 0x80 | 2, 0, 0))
    for p in palette:
        gif += bytes(p)
    gif += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for idx in frames:
        gif += b"\x21\xF9\x04" + struct.pack("<BHB", 0x04, 8, 0) + b"\x00"
        gif += b"\x2C" + struct.pack("<HHHHB", 0, 0, 32, 32, 0)
        gif += lzw_pixels(idx, 3)
    gif += b"\x3B"
    with open("105.gif", "wb") as f:
        f.write(gif)


if __name__ == "__main__":
    close_glyph()
    minimise_glyph()
    logo()
    check_mark()
    background()
    enquire_picture()
    spinner()
