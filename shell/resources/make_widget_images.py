#!/usr/bin/env python3
"""Draws the pictures of the small widgets (the error tip's warning icon and
the header's sort arrows) into widgets/: plain shapes in the interface's
colours at the sizes the widgets show them, SVG where the widgets name SVG
files. The PNG helpers are those of make_images.py. Run it again after
changing a shape; the outputs are kept in the source tree."""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("shell_images", os.path.join(HERE, "make_images.py"))
images = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(images)
draw = images.draw

OUT = os.path.join(HERE, "widgets")


def svg(name, w, h, body):
    with open(os.path.join(OUT, name), "w", encoding="utf-8") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n%s\n</svg>\n'
                % (w, h, w, h, body))


def warning():  # 16 x 16: the tip's red disc with a white exclamation mark
    c = draw.Canvas(16, 16)
    draw.disc(c, 8, 8, 7.5, draw.hexrgb(0xFF3E20))
    draw.line(c, 8, 3.6, 8, 9.2, 1.8, images.WHITE)
    draw.disc(c, 8, 11.9, 1.1, images.WHITE)
    c.png(os.path.join(OUT, "warning.png"))


def sort_arrows():  # 8 x 5 each: a filled triangle, grey when plain, white when highlighted
    for state, colour in (("Normal", "#7A7E84"), ("Hover", "#FFFFFF")):
        svg("Orvex_VMS/SortUp%s.svg" % state, 8, 5, '<path d="M0 5 L4 0 L8 5 Z" fill="%s"/>' % colour)
        svg("Orvex_VMS/SortDown%s.svg" % state, 8, 5, '<path d="M0 0 L8 0 L4 5 Z" fill="%s"/>' % colour)


if __name__ == "__main__":
    warning()
    sort_arrows()
