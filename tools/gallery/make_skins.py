#!/usr/bin/env python3
"""Writes res/skins/*.svg: the console's skin bitmaps, one file per resource number.

Sizes are the pixel sizes of the controls at the template font (7 x 14 base units).
Run from anywhere; the output folder is found from this file's place.
"""
import os

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "res", "skins")
FONT = "Arial, Liberation Sans, DejaVu Sans, WenQuanYi Micro Hei, sans-serif"

PANEL, PANEL_DARK, EDGE = "#262a30", "#15181c", "#3d444d"
GROOVE = "#07090b"
AMBER, AMBER_HI = "#ff9a1f", "#ffd27a"

files = {}


def svg(w, h, body, defs=""):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
            f'<defs>{defs}</defs>{body}</svg>\n')


def lin(id_, stops, x2=0, y2=1):
    s = "".join(f'<stop offset="{o}" stop-color="{c}"/>' for o, c in stops)
    return f'<linearGradient id="{id_}" x1="0" y1="0" x2="{x2}" y2="{y2}">{s}</linearGradient>'


def channel(w, h, active, vertical_scale=None):
    """Horizontal slider channel: dark plate, recessed groove, amber fill when active."""
    defs = lin("plate", [(0, "#2e333a"), (1, PANEL_DARK)]) + lin("fill", [(0, AMBER_HI), (1, AMBER)])
    gy, gh = h / 2 - 2, 4
    body = f'<rect width="{w}" height="{h}" fill="url(#plate)"/>'
    body += f'<rect x="0.5" y="0.5" width="{w-1}" height="{h-1}" fill="none" stroke="{EDGE}" stroke-opacity="0.5"/>'
    body += f'<rect x="3" y="{gy}" width="{w-6}" height="{gh}" rx="2" fill="{GROOVE}"/>'
    body += f'<rect x="3" y="{gy+gh-1}" width="{w-6}" height="1" fill="#4a525c" opacity="0.6"/>'
    if active:
        body += f'<rect x="3.5" y="{gy+0.5}" width="{w-7}" height="{gh-1}" rx="1.5" fill="url(#fill)"/>'
    # ticks along the top edge every tenth of the travel
    for i in range(11):
        x = 3 + (w - 6) * i / 10
        body += f'<rect x="{x:.1f}" y="2" width="1" height="{2 if i % 5 else 3}" fill="#6b7480"/>'
    return svg(w, h, body, defs)


def hthumb(w, h):
    defs = lin("cap", [(0, "#f4f6f8"), (0.45, "#b9c0c8"), (1, "#7c858f")], x2=1, y2=0)
    body = f'<rect x="0.5" y="0.5" width="{w-1}" height="{h-1}" rx="1.5" fill="url(#cap)" stroke="#0b0d10"/>'
    body += f'<rect x="{w/2-0.5}" y="2" width="1" height="{h-4}" fill="#1b1e22"/>'
    return svg(w, h, body, defs)


# page slider: 105 x 10 dialog units
files["142-slider-channel"] = channel(184, 18, False)
files["155-slider-channel-filled"] = channel(184, 18, True)
files["141-slider-thumb"] = hthumb(11, 18)
# header volume: 67 x 11 dialog units
files["134-volume-channel"] = channel(117, 19, False)
files["169-volume-channel-filled"] = channel(117, 19, True)
files["133-volume-thumb"] = hthumb(10, 19)


def fader_channel(w=39, h=116):
    # thumb centre runs from y 8 (+12 dB, top margin 1) to y 107 (-24 dB, bottom margin 2)
    defs = lin("plate", [(0, "#2b3036"), (1, PANEL_DARK)], x2=1, y2=0)
    body = f'<rect width="{w}" height="{h}" fill="url(#plate)"/>'
    gx = 26.5
    body += f'<rect x="{gx}" y="5" width="4" height="{h-10}" rx="2" fill="{GROOVE}"/>'
    body += f'<rect x="{gx+3}" y="5" width="1" height="{h-10}" fill="#4a525c" opacity="0.6"/>'
    for db in range(12, -25, -3):
        y = 8 + (12 - db) * 99 / 36
        major = db % 12 == 0
        body += f'<rect x="{14 if major else 16}" y="{y-0.5:.1f}" width="{4 if major else 2}" height="1" fill="{AMBER if db == 0 else "#7d8791"}"/>'
        if major:
            label = f"{db:+d}" if db else "0"
            body += (f'<text x="13" y="{y+2.5:.1f}" font-family="{FONT}" font-size="7" fill="#aab3bd" '
                     f'text-anchor="end">{label}</text>')
    return svg(w, h, body, defs)


def fader_thumb(w=21, h=14):
    defs = lin("cap", [(0, "#f7f8fa"), (0.5, "#b4bbc3"), (0.51, "#9aa2ab"), (1, "#d5dade")])
    body = f'<rect x="0.5" y="0.5" width="{w-1}" height="{h-1}" rx="2.5" fill="url(#cap)" stroke="#0b0d10"/>'
    body += f'<rect x="2" y="{h/2-0.5}" width="{w-4}" height="1" fill="#111"/>'
    body += f'<rect x="2" y="{h/2+0.5}" width="{w-4}" height="1" fill="#fff" opacity="0.7"/>'
    return svg(w, h, body, defs)


files["138-fader-channel"] = fader_channel()
files["137-fader-thumb"] = fader_thumb()


def key(w, h, lit, led=None, glyph=None, face=("#e9ecef", "#b7bec6")):
    """A console key: light face so dark captions read; lit keys glow amber."""
    top, bottom = (("#ffe2b0", "#ffb347") if lit else face)
    defs = lin("face", [(0, top), (1, bottom)])
    body = f'<rect width="{w}" height="{h}" rx="3" fill="#0b0d10"/>'
    inset = 1.5 if lit else 1
    body += (f'<rect x="{inset}" y="{inset}" width="{w-2*inset}" height="{h-2*inset}" rx="2.5" '
             f'fill="url(#face)" stroke="{"#c46d00" if lit else "#7b838c"}" stroke-width="1"/>')
    if not lit:
        body += f'<rect x="2.5" y="2" width="{w-5}" height="1" fill="#ffffff" opacity="0.8"/>'
    if led:
        body += f'<rect x="4" y="{h/2-1.5}" width="3" height="3" rx="1" fill="{led}"/>'
    if glyph:
        body += glyph
    return svg(w, h, body, defs)


files["152-button"] = key(88, 25, False, led="#4a3a22")
files["154-button-pressed"] = key(88, 25, True, led="#fff3c0")
files["158-selector"] = key(88, 25, False, led="#23384a", face=("#e3e8ee", "#aab4bf"))
files["157-selector-pressed"] = key(88, 25, True, led="#ffffff")


def phase_glyph(w, h, colour):
    cx, cy = w / 2, h / 2
    return (f'<circle cx="{cx}" cy="{cy}" r="5.5" fill="none" stroke="{colour}" stroke-width="1.6"/>'
            f'<line x1="{cx-6}" y1="{cy+6}" x2="{cx+6}" y2="{cy-6}" stroke="{colour}" stroke-width="1.6"/>')


files["161-phase"] = key(26, 25, False, glyph=phase_glyph(26, 25, "#2a2f35"))
files["160-phase-inverted"] = key(26, 25, True, glyph=phase_glyph(26, 25, "#7a1e00"))

# connect and language: one bitmap for every state, white and black captions both read
files["168-header-button"] = svg(88, 25, (
    '<rect width="88" height="25" rx="3" fill="#0b0d10"/>'
    '<rect x="1" y="1" width="86" height="23" rx="2.5" fill="url(#f)" stroke="#56616d"/>'
    '<rect x="2.5" y="2" width="83" height="1" fill="#fff" opacity="0.35"/>'),
    lin("f", [(0, "#9fabb8"), (1, "#6f7c8a")]))


def speaker(muted):
    colour = "#ff5a4a" if muted else "#d8dee4"
    body = '<rect width="18" height="18" rx="3" fill="#121519" stroke="#3d444d"/>'
    body += f'<path d="M3.5 7 H6 L10 3.5 V14.5 L6 11 H3.5 Z" fill="{colour}"/>'
    if muted:
        body += f'<path d="M11.5 6.5 L15.5 11.5 M15.5 6.5 L11.5 11.5" stroke="{colour}" stroke-width="1.6" stroke-linecap="round"/>'
    else:
        body += ('<path d="M12 6.5 Q13.6 9 12 11.5" fill="none" stroke="#d8dee4" stroke-width="1.3"/>'
                 '<path d="M13.8 4.8 Q16.6 9 13.8 13.2" fill="none" stroke="#d8dee4" stroke-width="1.3"/>')
    return svg(18, 18, body)


files["172-speaker"] = speaker(False)
files["173-speaker-muted"] = speaker(True)


def background(w=1265, h=653, header=28):
    defs = (lin("hdr", [(0, "#33383f"), (0.5, "#23272d"), (1, "#181b1f")])
            + lin("body", [(0, "#1d2126"), (1, "#121417")]))
    body = f'<rect width="{w}" height="{h}" fill="url(#body)"/>'
    body += f'<rect width="{w}" height="{header}" fill="url(#hdr)"/>'
    for y in range(3, header - 2, 3):
        body += f'<rect x="0" y="{y}" width="{w}" height="1" fill="#ffffff" opacity="0.025"/>'
    body += f'<rect x="0" y="{header-1}" width="{w}" height="1" fill="{AMBER}" opacity="0.55"/>'
    body += f'<rect x="0" y="0" width="{w}" height="1" fill="#59616b"/>'
    return svg(w, h, body, defs)


files["167-window-background"] = background()


def meter_background(chinese):
    """Scales and names behind the system page's twelve meters; drawn at 5,6 on the page.

    It must end before the page's group boxes at 470 dialog units (822 px): the output
    scale sits in the narrow strip right of the last meter, the Clip and Limit names of
    the lamp rows left of the first one.
    """
    w, h = 816, 322
    ox, oy = 5, 6  # where the page draws this bitmap
    top, height = round(19 * 1.75), round(151 * 1.75)
    bottom = top + height - oy
    slot = height // 17
    names_en = ["Music L", "Music R", "Mic A", "Mic B", "Main L", "Main R", "Center", "SUB",
                "Rear L", "Rear R", "Surr L", "Surr R"]
    names_zh = ["音乐左", "音乐右", "话筒A", "话筒B", "主左", "主右", "中置", "超低音",
                "后置左", "后置右", "环绕左", "环绕右"]
    names = names_zh if chinese else names_en
    defs = lin("bg", [(0, "#20242a"), (1, "#14171b")])
    body = f'<rect width="{w}" height="{h}" rx="4" fill="url(#bg)" stroke="#3d444d"/>'
    xs = [round((29 + i * 400 / 11) * 1.75) - ox for i in range(12)]
    mw = round(30 * 1.75)
    for group, first, last, top_db in ((0, 0, 3, 0), (1, 4, 11, 12)):
        x0, x1 = xs[first] - 3, xs[last] + mw + 1
        # input scale left of its meters, output scale right of its meters
        sx, anchor, tick = (x0 - 3, "end", x0 - 2) if group == 0 else (w - 3, "end", x1 - 3)
        box_x = 3 if group == 0 else x0
        box_w = (x1 - box_x) if group == 0 else (w - 2 - x0)
        body += f'<rect x="{box_x}" y="{top-oy-8}" width="{box_w}" height="{height+30}" rx="3" fill="#0e1013" stroke="#2c3238"/>'
        for lamp in range(16):
            y = bottom - lamp * slot - (slot - 6) / 2
            db = top_db - 45 + 3 * lamp
            if lamp % 2 == 1 or lamp == 0:
                size = 7.5 if group == 0 else 7  # the output strip is narrow
                body += (f'<text x="{sx}" y="{y+3:.1f}" font-family="{FONT}" font-size="{size}" fill="#9aa4ae" '
                         f'text-anchor="{anchor}">{f"{db:+d}" if group == 0 else db}</text>')
            body += f'<rect x="{tick}" y="{y-0.5:.1f}" width="3" height="1" fill="#59626c"/>'
        if group == 0:
            clip_y = bottom - 16 * slot - (slot - 6) / 2
            body += (f'<text x="{sx}" y="{clip_y+3:.1f}" font-family="{FONT}" font-size="8" fill="#ffe14d" '
                     f'text-anchor="{anchor}">{"削波" if chinese else "Clip"}</text>')
            body += (f'<text x="{sx}" y="{top-oy+3}" font-family="{FONT}" font-size="8" fill="#ffa53a" '
                     f'text-anchor="{anchor}">{"压限" if chinese else "Limit"}</text>')
        unit = "dB" if group == 0 else "dBv"
        body += (f'<text x="{sx}" y="{top-oy-12}" font-family="{FONT}" font-size="8" fill="#6f7883" '
                 f'text-anchor="{anchor}">{unit}</text>')
    for i, x in enumerate(xs):
        body += (f'<text x="{x + mw / 2:.1f}" y="{bottom + 16}" font-family="{FONT}" font-size="10" '
                 f'fill="#d5dbe1" text-anchor="middle">{names[i]}</text>')
    title = ("输入电平", "输出电平") if chinese else ("INPUT", "OUTPUT")
    body += (f'<text x="{(xs[0] + xs[3] + mw) / 2:.1f}" y="{top-oy-12}" font-family="{FONT}" font-size="10" '
             f'fill="{AMBER}" text-anchor="middle" letter-spacing="1">{title[0]}</text>')
    body += (f'<text x="{(xs[4] + xs[11] + mw) / 2:.1f}" y="{top-oy-12}" font-family="{FONT}" font-size="10" '
             f'fill="{AMBER}" text-anchor="middle" letter-spacing="1">{title[1]}</text>')
    return svg(w, h, body, defs)


files["170-meter-background-zh"] = meter_background(True)
files["174-meter-background-en"] = meter_background(False)

os.makedirs(OUT, exist_ok=True)
for old in os.listdir(OUT):
    if old.endswith(".svg"):
        os.remove(os.path.join(OUT, old))
for name, text in sorted(files.items()):
    with open(os.path.join(OUT, name + ".svg"), "w", encoding="utf-8") as f:
        f.write(text)
with open(os.path.join(OUT, "skins.qrc"), "w", encoding="utf-8") as f:
    f.write('<!DOCTYPE RCC><RCC version="1.0">\n<qresource prefix="/skins">\n')
    for name in sorted(files):
        f.write(f'  <file alias="{name}.svg">{name}.svg</file>\n')
    f.write("</qresource>\n</RCC>\n")
print(f"{len(files)} skins written to {os.path.normpath(OUT)}")
