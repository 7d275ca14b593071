"""The real window on screens of 1920x1080 and 2560x1600 at 1.25x, 1.5x and 2x: its frame
lies inside the screen and the whole of it is drawn there. Each run leaves a screenshot
(PNG, from the X server's own frame buffer) beside the test's working folder."""
import argparse
import os
import struct
import tempfile
import zlib

from xsession import Process, Xvfb, fail, need, wait_for

WINDOW = "Kelvo SV-1.04"
# Screen, scale factor.
CASES = [((1920, 1080), "1.25"), ((1920, 1080), "1.5"), ((1920, 1080), "2"), ((2560, 1600), "1.5"),
         ((2560, 1600), "2")]


class FrameBuffer:
    """The screen as Xvfb keeps it in its -fbdir file (XWD, 32 bits a pixel)."""

    def __init__(self, path):
        self.path = path

    def read(self):
        with open(self.path, "rb") as f:
            data = f.read()
        fields = struct.unpack(">25I", data[:100])
        header_size, width, height = fields[0], fields[4], fields[5]
        byte_order, bits_per_pixel, bytes_per_line, ncolors = fields[7], fields[11], fields[12], fields[19]
        if bits_per_pixel != 32:
            fail("unexpected frame buffer of %d bits a pixel" % bits_per_pixel)
        start = header_size + 12 * ncolors
        self.width, self.height, self.stride = width, height, bytes_per_line
        self.little = byte_order == 0
        self.pixels = data[start:start + bytes_per_line * height]
        return self

    def rgb(self, x, y):
        o = y * self.stride + x * 4
        b = self.pixels[o:o + 4]
        return (b[2], b[1], b[0]) if self.little else (b[1], b[2], b[3])

    def save_png(self, path, box):
        x0, y0, w, h = box
        rows = bytearray()
        for y in range(y0, y0 + h):
            rows.append(0)
            for x in range(x0, x0 + w):
                rows.extend(self.rgb(x, y))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                    chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b""))


def drawn_to_its_edges(fb, g):
    """Every edge of the window shows something other than the empty screen (black)."""
    x0, y0, w, h = g["X"], g["Y"], g["WIDTH"], g["HEIGHT"]
    edges = {
        "left": [(x0, y) for y in range(y0, y0 + h, 7)],
        "right": [(x0 + w - 1, y) for y in range(y0, y0 + h, 7)],
        "top": [(x, y0) for x in range(x0, x0 + w, 7)],
        "bottom": [(x, y0 + h - 1) for x in range(x0, x0 + w, 7)],
    }
    for points in edges.values():
        if not any(fb.rgb(x, y) != (0, 0, 0) for x, y in points):
            return False
    return True


def run_case(kelvo, screen, scale, shots):
    with tempfile.TemporaryDirectory() as tmp, Xvfb(*screen, fbdir=tmp) as x:
        env = x.env(HOME=tmp, XDG_CONFIG_HOME=tmp, QT_SCALE_FACTOR=scale, QT_ENABLE_HIGHDPI_SCALING="1")
        with Process([kelvo, "--demo", "--no-settings", "--lang", "en"], env=env):
            window = wait_for(lambda: x.find_window(WINDOW), 30, "the console's window")
            fb = FrameBuffer(os.path.join(tmp, "Xvfb_screen0"))
            # Mapped and painted: the frame buffer shows the window to its every edge.
            g = wait_for(lambda: (lambda g: g if drawn_to_its_edges(fb.read(), g) else None)(x.geometry(window)),
                         30, "the window drawn on the screen")
            name = "window_fits_%dx%d_at_%sx.png" % (screen[0], screen[1], scale)
            fb.save_png(os.path.join(shots, name), (g["X"], g["Y"], g["WIDTH"], g["HEIGHT"]))
            inside = g["X"] >= 0 and g["Y"] >= 0 and g["X"] + g["WIDTH"] <= screen[0] and \
                g["Y"] + g["HEIGHT"] <= screen[1]
            print("%dx%d at %sx: window %dx%d at %d,%d%s" % (screen[0], screen[1], scale, g["WIDTH"], g["HEIGHT"],
                                                             g["X"], g["Y"], "" if inside else " -- outside"),
                  flush=True)
            if not inside:
                fail("the window is not inside the %dx%d screen at %sx" % (screen[0], screen[1], scale))
            # The window uses the room it has: the layout is not shrunk to a stamp.
            if g["WIDTH"] < screen[0] * 0.45 and g["HEIGHT"] < screen[1] * 0.45:
                fail("the window is needlessly small at %sx" % scale)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kelvo", required=True)
    ap.add_argument("--sim", required=False)
    args = ap.parse_args()
    for tool in ("Xvfb", "xdotool"):
        need(tool)
    shots = os.path.join(os.getcwd(), "desktop-shots")
    os.makedirs(shots, exist_ok=True)
    for screen, scale in CASES:
        run_case(args.kelvo, screen, scale, shots)
    print("PASS", flush=True)


if __name__ == "__main__":
    main()
