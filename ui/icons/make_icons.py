#!/usr/bin/env python3
"""Draws the window's images (tool-bar buttons with their disabled looks, and the program icon)
as PNG files next to this script. Only the standard library is used; run it again after changing
a shape. Shapes are painted in a 0..1 square and sampled 4x4 times per pixel for smooth edges."""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write_png(path, size, pixels):
    raw = b"".join(b"\0" + bytes(v for px in pixels[y * size:(y + 1) * size] for v in px) for y in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def render(size, layers):
    """layers: list of (inside(x, y) -> bool, (r, g, b, a)), painted in order."""
    samples = 4
    pixels = []
    for py in range(size):
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) / size
                    y = (py + (sy + 0.5) / samples) / size
                    r = g = b = a = 0.0
                    for inside, color in layers:
                        if inside(x, y):
                            ca = color[3] / 255
                            r = color[0] / 255 * ca + r * (1 - ca)
                            g = color[1] / 255 * ca + g * (1 - ca)
                            b = color[2] / 255 * ca + b * (1 - ca)
                            a = ca + a * (1 - ca)
                    acc = [acc[0] + r, acc[1] + g, acc[2] + b, acc[3] + a]
            n = samples * samples
            a = acc[3] / n
            if a == 0:
                pixels.append((0, 0, 0, 0))
            else:
                pixels.append(tuple(int(round(min(1, c / n / a) * 255)) for c in acc[:3]) + (int(round(a * 255)),))
    return pixels


def grey(color):
    """The disabled look: the colour's brightness, pale, half transparent."""
    r, g, b, a = color
    v = int(0.3 * r + 0.59 * g + 0.11 * b)
    v = 150 + v * 90 // 255
    return (v, v, v, a * 3 // 5)


def circle(cx, cy, radius):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def ring(cx, cy, inner, outer):
    return lambda x, y: inner ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= outer ** 2


def triangle(p1, p2, p3):
    def side(a, b, x, y):
        return (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0])

    def inside(x, y):
        d1, d2, d3 = side(p1, p2, x, y), side(p2, p3, x, y), side(p3, p1, x, y)
        return (d1 >= 0 and d2 >= 0 and d3 >= 0) or (d1 <= 0 and d2 <= 0 and d3 <= 0)

    return inside


def rect(x0, y0, x1, y1, radius=0.0):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + radius), x1 - radius)
        cy = min(max(y, y0 + radius), y1 - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 + 1e-12

    return inside


def gear(cx, cy, body, tooth, hole, teeth=8):
    def inside(x, y):
        dx, dy = x - cx, y - cy
        d = math.hypot(dx, dy)
        if d < hole:
            return False
        if d <= body:
            return True
        if d > tooth:
            return False
        angle = (math.atan2(dy, dx) / (2 * math.pi) * teeth) % 1.0
        return 0.25 <= angle <= 0.75

    return inside


def start_layers(c=lambda v: v):
    return [(circle(0.5, 0.5, 0.46), c((38, 150, 60, 255))),
            (ring(0.5, 0.5, 0.40, 0.46), c((24, 110, 40, 255))),
            (triangle((0.39, 0.28), (0.39, 0.72), (0.75, 0.5)), c((255, 255, 255, 255)))]


def stop_layers(c=lambda v: v):
    return [(circle(0.5, 0.5, 0.46), c((200, 48, 40, 255))),
            (ring(0.5, 0.5, 0.40, 0.46), c((150, 30, 26, 255))),
            (rect(0.33, 0.33, 0.67, 0.67, 0.04), c((255, 255, 255, 255)))]


def preferences_layers(c=lambda v: v):
    return [(gear(0.5, 0.5, 0.33, 0.46, 0.14, 8), c((80, 100, 130, 255))),
            (ring(0.5, 0.5, 0.14, 0.20), c((50, 66, 90, 255)))]


def program_layers():
    return [(rect(0.04, 0.04, 0.96, 0.96, 0.18), (30, 100, 190, 255)),
            (rect(0.04, 0.04, 0.96, 0.50, 0.18), (60, 135, 220, 110)),
            (rect(0.20, 0.30, 0.48, 0.40, 0.03), (255, 214, 90, 255)),
            (rect(0.20, 0.36, 0.80, 0.76, 0.04), (255, 196, 50, 255)),
            (triangle((0.50, 0.44), (0.36, 0.60), (0.64, 0.60)), (30, 100, 190, 255)),
            (rect(0.45, 0.58, 0.55, 0.70), (30, 100, 190, 255))]


def main():
    for name, layers in (("start", start_layers), ("stop", stop_layers), ("preferences", preferences_layers)):
        write_png(os.path.join(HERE, name + ".png"), 32, render(32, layers()))
        write_png(os.path.join(HERE, name + "-disabled.png"), 32, render(32, layers(grey)))
    for size in (16, 32, 48, 64, 128, 256):
        write_png(os.path.join(HERE, "kobix-server-%d.png" % size), size, render(size, program_layers()))


if __name__ == "__main__":
    main()
