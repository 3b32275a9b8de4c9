#!/usr/bin/env python3
"""Draws the pictures of the shell's dialogs (drop-down menu, welcome page,
IP range rows, settings dialog) into dialogs/: plain shapes in the
interface's colours at the sizes the widgets show them, SVG where the
widgets name SVG files. The PNG helpers are those of make_images.py. Run it
again after changing a shape; the outputs are kept in the source tree."""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("shell_images", os.path.join(HERE, "make_images.py"))
images = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(images)
draw = images.draw

OUT = os.path.join(HERE, "dialogs")


def svg(name, w, h, body):
    with open(os.path.join(OUT, name), "w", encoding="utf-8") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n%s\n</svg>\n'
                % (w, h, w, h, body))


def close_button(name, rgb, back):  # 28 x 20: a cross, on a band when hovered or pressed
    c = draw.Canvas(28, 20)
    if back is not None:
        c.shade(lambda x, y: True, back)
    draw.line(c, 10, 6, 18, 14, 1.6, rgb)
    draw.line(c, 18, 6, 10, 14, 1.6, rgb)
    c.png(os.path.join(OUT, name))


def welcome_background():  # 460 x 400, opaque: a dark band fading into the page colour
    top, bottom = draw.hexrgb(0x2B3A40), draw.hexrgb(0x3E3F40)
    c = draw.Canvas(460, 400, (0, 0, 0, 255))
    for y in range(400):
        t = min(1.0, y / 220.0)
        rgb = [int(round(top[i] + (bottom[i] - top[i]) * t)) for i in range(3)]
        for x in range(460):
            c.px[y * 460 + x] = rgb + [255]
    c.png(os.path.join(OUT, "welcome_page_bg.png"), opaque=True)


if __name__ == "__main__":
    svg("Orvex_VMS/deleteDownload20Normal.svg", 20, 20,
        '<circle cx="10" cy="10" r="9" fill="#4c545c"/>'
        '<path d="M6.5 6.5 L13.5 13.5 M13.5 6.5 L6.5 13.5" stroke="#FFFFFF" stroke-width="1.6" '
        'stroke-linecap="round"/>')
    svg("Orvex_VMS/cloudLogo.svg", 16, 16,
        '<path d="M4.5 12.5 H12 A3 3 0 0 0 11.6 6.6 A4 4 0 0 0 4 7.6 A2.5 2.5 0 0 0 4.5 12.5 Z" '
        'fill="none" stroke="#FFFFFF" stroke-opacity="0.8" stroke-width="1.3"/>')
    svg("Orvex_VMS/localLogo.svg", 18, 18,
        '<rect x="2" y="3" width="14" height="9" rx="1" fill="none" stroke="#FFFFFF" stroke-opacity="0.8" '
        'stroke-width="1.3"/><path d="M6 15 H12 M9 12 V15" stroke="#FFFFFF" stroke-opacity="0.8" '
        'stroke-width="1.3"/>')
    svg("Orvex_VMS/OrvexVMSLog.svg", 200, 38,
        '<circle cx="19" cy="19" r="15" fill="#00a870"/><circle cx="19" cy="19" r="6" fill="#FFFFFF"/>'
        '<rect x="44" y="10" width="140" height="5" rx="2.5" fill="#FFFFFF"/>'
        '<rect x="44" y="23" width="96" height="5" rx="2.5" fill="#FFFFFF" fill-opacity="0.6"/>')
    svg("Orvex_VMS/checkBoxNormal.svg", 16, 16,
        '<rect x="0.5" y="0.5" width="15" height="15" rx="2" fill="#00a870"/>'
        '<path d="M4 8.2 L7 11 L12 5.2" fill="none" stroke="#FFFFFF" stroke-width="1.6" stroke-linecap="round"/>')
    svg("Orvex_VMS/checkBoxUncheckNormal.svg", 16, 16,
        '<rect x="0.5" y="0.5" width="15" height="15" rx="2" fill="none" stroke="#8C8E90"/>')
    close_button("statusbar_close_normal.png", draw.hexrgb(0xFFFFFF), None)
    close_button("statusbar_close_hover.png", draw.hexrgb(0xFFFFFF), draw.hexrgb(0xE81123))
    close_button("statusbar_close_press.png", draw.hexrgb(0xFFFFFF), draw.hexrgb(0xB50F1E))
    welcome_background()
