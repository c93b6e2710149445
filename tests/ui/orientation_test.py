#!/usr/bin/env python3
"""Every picture of the F test job shows the F the same way up as the film, with the mark in
the same corner, and holds every pad whole; a film made by pixfilm from a BMP of the F says
which way up it is and turns over with --mirror.

The job: the letter F (docs/orientation/F.gbr, with a 0.2-inch square pad that reaches beyond the
file's coordinates) as one board, and a round mark (a single flash, so its board has no size at
all) level with the board's origin corner, to its right. Read in file order, a film exported
without mirror shows the F upright with the mark level with the F's foot; a mirrored one shows
both turned over. Each picture is reduced to its ink (anything not white), its frame lines and
label band are cut away, and the F's bars and the mark are located.

Usage: orientation_test.py BIN_DIR SOURCE_DIR
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib


def read_png(path):
    """The picture as rows of booleans: True where a pixel is not white."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, palette = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [body[i:i + 3] for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    assert interlace == 0, path
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    bits = depth * channels
    stride = (width * bits + 7) // 8
    bpp = max(1, bits // 8)
    raw = zlib.decompress(idat)
    # Large pictures are looked at through every step-th pixel each way.
    step = max(1, max(width, height) // 1000)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride if kind else 0):  # filter 0 leaves the bytes as they are
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        previous = line
        if y % step:
            continue
        ink = []
        for x in range(0, width, step):
            if depth < 8:
                value = (line[x * depth // 8] >> (8 - depth - (x * depth) % 8)) & ((1 << depth) - 1)
                if colour == 3:
                    ink.append(palette[value] != b"\xff\xff\xff")
                else:
                    ink.append(value != (1 << depth) - 1)
            else:
                px = line[x * channels:(x + 1) * channels]
                if colour == 3:
                    ink.append(palette[px[0]] != b"\xff\xff\xff")
                else:
                    ink.append(any(v < 200 for v in px[:3 if channels >= 3 else 1]))
        rows.append(ink)
    return rows


def runs(profile):
    """[start, end) of each run of True."""
    found, start = [], None
    for i, v in enumerate(profile + [False]):
        if v and start is None:
            start = i
        elif not v and start is not None:
            found.append((start, i))
            start = None
    return found


def artwork(rows):
    """The part of the picture inside its frame lines and above its label band."""
    height, width = len(rows), len(rows[0])
    lines = [y for y in range(height) if sum(rows[y]) >= 0.97 * width]
    if len(lines) >= 2:
        rows = rows[lines[0] + 1:lines[-1]]
    elif len(lines) == 1:
        rows = rows[:lines[0]]
    height = len(rows)
    columns = [x for x in range(width) if sum(r[x] for r in rows) >= 0.97 * height]
    if len(columns) >= 2:
        rows = [r[columns[0] + 1:columns[-1]] for r in rows]
    # Frame lines are a few pixels thick: drop what is left of them at the edges.
    while rows and sum(rows[0]) >= 0.9 * len(rows[0]):
        rows = rows[1:]
    while rows and sum(rows[-1]) >= 0.9 * len(rows[-1]):
        rows = rows[:-1]
    return rows


def locate(rows, with_mark):
    """(upright, mark_low, whole): the F's top bar at the top, the mark level with the F's foot,
    nothing touching the picture's edges."""
    height, width = len(rows), len(rows[0])
    column_ink = [any(r[x] for r in rows) for x in range(width)]
    blobs = runs(column_ink)
    assert len(blobs) >= (2 if with_mark else 1), "found %d column runs" % len(blobs)
    f_left, f_right = blobs[0][0], (blobs[-2][1] if with_mark else blobs[-1][1])
    f_rows = [y for y in range(height) if any(rows[y][f_left:f_right])]
    top, bottom = f_rows[0], f_rows[-1]
    # Between the stem and the pad only the bars are inked: the top bar and the middle one.
    a = f_left + (f_right - f_left) * 20 // 100
    b = f_left + (f_right - f_left) * 50 // 100
    third = (bottom - top) // 3
    upper = sum(sum(rows[y][a:b]) for y in range(top, top + third))
    lower = sum(sum(rows[y][a:b]) for y in range(bottom - third, bottom + 1))
    upright = upper > lower
    mark_low = None
    if with_mark:
        m_left, m_right = blobs[-1]
        m_rows = [y for y in range(height) if any(rows[y][m_left:m_right])]
        mark_low = (m_rows[0] + m_rows[-1]) / 2 > (top + bottom) / 2
    whole = not (any(rows[0]) or any(rows[-1]) or any(r[0] for r in rows) or any(r[-1] for r in rows))
    return upright, mark_low, whole


def main():
    bin_dir, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp()
    failures = []
    try:
        env = dict(os.environ, DRUMPLOT_HOME=os.path.join(work, "home"), XDG_CONFIG_HOME=os.path.join(work, "config"))
        env.pop("DISPLAY", None)

        def run(program, *args):
            done = subprocess.run([os.path.join(bin_dir, program), "-q"] + list(args), cwd=work, env=env,
                                  capture_output=True, text=True)
            if done.returncode != 0:
                raise SystemExit("%s %s exited %d: %s" % (program, " ".join(args), done.returncode, done.stderr))

        shutil.copy(os.path.join(source, "docs", "orientation", "F.gbr"), work)
        with open(os.path.join(work, "mark.gbr"), "w") as f:
            f.write("%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.2000*%\nD10*\nX1000Y1000D03*\nM02*\n")
        run("filmsetter", "settings", "--unit", "mm", "--mark", "1,ring," + os.path.join(work, "mark.gbr"))
        run("filmsetter", "import", "f.WPR", "F.gbr", "--at", "5,5")
        run("filmsetter", "mark", "f.WPR", "ring", "--at", "40,5")
        run("filmsetter", "export", "f.WPR", "-o", "film.lbm", "--dpi", "1016")
        run("filmsetter", "export", "f.WPR", "-o", "mirrored.lbm", "--dpi", "1016", "--mirror")
        run("filmsetter", "preview", "f.WPR", "-o", "preview.png", "--size", "400x300")
        run("filmsetter", "preview", "f.WPR", "-o", "preview-mirrored.png", "--size", "400x300", "--mirror")
        run("filmsetter", "print", "f.WPR", "-o", "page.pdf")
        run("plotdeck", "preview", "film.lbm", "-o", "film.png")
        run("plotdeck", "preview", "mirrored.lbm", "-o", "film-mirrored.png")
        run("plotdeck", "view", "F.gbr", "-o", "view.png")
        run("plotdeck", "plot", "film.lbm", "--resolution", "2032", "--intensity", "150", "--stick",
            os.path.join(work, "f.ljb"))
        run("plotsim", "render", "f.ljb", "-o", "exposure.png", "--scale", "5")
        # The F as a BMP (stored bottom row first) through pixfilm: the film keeps the stored
        # order unless told to turn it over.
        run("plotdeck", "view", "F.gbr", "-o", "F.bmp")
        run("pixfilm", "F.bmp", "bmp.lbm", "--dpi", "8192")
        run("pixfilm", "F.bmp", "bmp-mirror.lbm", "--dpi", "8192", "--mirror")
        run("plotdeck", "preview", "bmp.lbm", "-o", "bmp-film.png")
        run("plotdeck", "preview", "bmp-mirror.lbm", "-o", "bmp-film-mirror.png")

        pictures = [
            # (picture, has the mark, upright as designed)
            ("preview.png", True, True),
            ("preview-mirrored.png", True, False),
            ("film.png", True, True),
            ("film-mirrored.png", True, False),
            ("view.png", False, True),
            ("exposure.png", True, True),
            ("bmp-film.png", False, False),
            ("bmp-film-mirror.png", False, True),
        ]
        if shutil.which("pdftoppm"):
            subprocess.run(["pdftoppm", "-r", "60", "-png", "-singlefile", "page.pdf", "page"], cwd=work, check=True)
            pictures.append(("page.png", True, True))
        for name, with_mark, as_designed in pictures:
            upright, mark_low, whole = locate(artwork(read_png(os.path.join(work, name))), with_mark)
            if upright != as_designed:
                failures.append("%s shows the F %s" % (name, "upright" if upright else "upside down"))
            if with_mark and mark_low != as_designed:
                failures.append("%s shows the mark level with the F's %s" % (name, "foot" if mark_low else "top"))
            if not whole:
                failures.append("%s cuts the artwork at its edge" % name)
            print("%s: F %s, mark %s, %s" % (name, "upright" if upright else "upside down",
                                             "-" if mark_low is None else ("low" if mark_low else "high"),
                                             "whole" if whole else "cut"))
    finally:
        shutil.rmtree(work)
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
