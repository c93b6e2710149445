#!/usr/bin/python3
"""Renders every Gerber file of a corpus with gerber_render and with gerbv (the reference) and
reports, per file, the area where the two pictures disagree by more than two pixels, as a
fraction of the reference's dark area. A report, not a test: always exits 0 once it has run.

    bench/fidelity.py [--dpi 300] [--corpus DIR ...] [--files GLOB] [--out DIR] [--markdown]

By default it covers the shared corpus (every folder, tracespace-fixtures included) and the
engine's own fixtures in tests/engine/fixtures (shown as folder "fixtures").

Per file it leaves NAME.ref.png (gerbv), NAME.ours.png and NAME.diff.png in --out; in the diff
grey = dark in both, red = ours only, blue = reference only (pale when within two pixels of
the other picture, saturated when beyond, which is what the table counts).
"""
import argparse
import fnmatch
import math
import os
import re
import subprocess
import sys

try:
    import numpy as np
    from PIL import Image
except ImportError:
    print("fidelity.py needs numpy and PIL from Debian; install them with\n"
          "  sudo apt-get install -y python3-numpy python3-pil\n"
          "and run the script with /usr/bin/python3.", file=sys.stderr)
    sys.exit(2)

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MAX_PIXELS = 40_000_000   # per picture; the DPI is lowered for larger drawings
PROBE_DPI = 20            # cheap gerbv render used only to estimate the picture size
GERBV_BORDER = 5          # percent of width/height that gerbv adds around the drawing
TOLERANCE = 2             # Chebyshev distance (pixels) within which a difference is forgiven
SEARCH = 4                # alignment refinement, +-pixels around the bounding-box alignment
SCALE_LIMIT = 0.02        # bounding-box size mismatch flagged beyond 2% (and beyond 2 px)

# --- selecting files ------------------------------------------------------------------------

RS274X = re.compile(r"%(FS[LTD]?[AI]|ADD\d)")
DRILL = re.compile(r"(?m)^(M48\b|T\d+C\d)")
RS274D = re.compile(r"[XY][+-]?\d+[^*\n]*D0?[123]\*")
# Image-level statements gerber_render ignores by design, and their neutral values.
IMAGE_STATEMENT = re.compile(r"%(OF|SF|MI|IP|IR)([^*%]*)\*")
NEUTRAL = re.compile(r"^(OF(A0*\.?0*)?(B0*\.?0*)?|SF(A1\.?0*)?(B1\.?0*)?|MI(A0)?(B0)?|IPPOS|IR0)$")
# Standard aperture definitions (code, size, second size) and plain data words (G, X/Y/I/J, D).
APERTURE = re.compile(r"%ADD0*(\d+)[CROP],\s*(\d*\.?\d+)(?:X\s*(\d*\.?\d+))?")
WORD = re.compile(r"(?:G0*(\d+))?((?:[XYIJ][+-]?[\d.]+)*)(?:D0*(\d+))?")


def classify(path):
    """Returns (kind, flags, thinnest): kind 'gerber', 'rs274d' or None for anything else; the
    flags name image statements gerber_render ignores; thinnest is the smallest size of a
    standard aperture the file selects, in inches (None if there is none)."""
    with open(path, "rb") as f:
        data = f.read().rstrip(b"\0\x1a")  # old files may end in NUL or DOS end-of-file padding
    if b"\0" in data:
        return None, [], None
    text = data.decode("latin-1")
    if DRILL.search(text):
        return None, [], None
    if RS274X.search(text):
        # Image statements may share one %...% block with others ("%IR0*IPPOS*MIA1B0*%").
        statements = [w.strip() for block in re.findall(r"%([^%]*)%", text) for w in block.split("*")]
        flags = sorted({w for w in statements
                        if re.match(r"(OF|SF|MI|IP|IR)", w) and not NEUTRAL.match(w)})
        inch = 1 / 25.4 if "%MOMM" in text else 1.0
        used = drawn_apertures(text)
        sizes = [min(float(a), float(b or a)) * inch
                 for code, a, b in APERTURE.findall(text) if code in used]
        return "gerber", flags, min(sizes, default=None)
    if RS274D.search(text):
        return "rs274d", [], None
    return None, [], None


def drawn_apertures(text):
    """D codes the file strokes with outside regions (G36..G37) or flashes."""
    used, current, region, op = set(), None, False, 1
    for word in text.split("*"):
        m = WORD.fullmatch(re.sub(r"[%\s]", "", word))
        if not m:
            continue
        g, coords, d = m.groups()
        if g in ("36", "37"):
            region = g == "36"
        if d and int(d) >= 10:
            current = d
            continue
        op = int(d) if d else op
        if (d or coords) and (op == 3 or (op == 1 and not region)):
            used.add(current)
    return used


def corpus_files(corpus, pattern):
    for root, dirs, files in os.walk(corpus):
        dirs.sort()
        for name in sorted(files):
            rel = os.path.relpath(os.path.join(root, name), corpus)
            if pattern is None or fnmatch.fnmatch(rel, pattern):
                yield rel

# --- rendering ------------------------------------------------------------------------------


def run(cmd, timeout):
    """Runs cmd; returns None on success, else a short reason."""
    try:
        p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=timeout, text=True, errors="replace")
    except subprocess.TimeoutExpired:
        return "timeout"
    except OSError as e:
        return "cannot run: %s" % e.strerror
    if p.returncode != 0:
        last = (p.stderr.strip().splitlines() or ["exit %d" % p.returncode])[-1]
        return "exit %d: %s" % (p.returncode, last[:80])
    return None


def picture_size(png):
    try:
        with Image.open(png) as im:
            return im.size
    except (OSError, ValueError):
        return None


def gerbv(args, path, dpi, out, window=None):
    """Black artwork on white, no antialiasing, a border of GERBV_BORDER percent, or exactly
    the window (x, y, w, h in inches) when one is given: gerbv's own bounding box leaves out
    the bulge of arcs and cuts them off. Returns (error, picture size). gerbv exits 0 even when
    it cannot read a file: it then writes a 1x1 picture, as for a file that draws nothing, and an
    empty file when the drawing is smaller than a pixel."""
    area = ["-B", str(GERBV_BORDER)]
    if window:
        x, y, w, h = window
        area = ["-B", "0", "-O", "%.6fx%.6f" % (x, y), "-W", "%.6fx%.6f" % (w, h)]
    err = run([args.gerbv, "-x", "png", "-D", str(dpi)] + area +
              ["-b", "#FFFFFF", "-f", "#000000FF", "-o", out, path], args.timeout)
    size = None if err else picture_size(out)
    if err is None and size is None:
        err = "wrote no picture"
    return err, size


def ours(args, path, dpi, out):
    """Returns (error, window): the window is the area the picture shows (x, y, w, h in
    inches), as gerber_render reports it."""
    try:
        p = subprocess.run([args.renderer, path, "--dpi", str(dpi), "-o", out], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=args.timeout, text=True, errors="replace")
    except subprocess.TimeoutExpired:
        return "timeout", None
    except OSError as e:
        return "cannot run: %s" % e.strerror, None
    if p.returncode != 0:
        last = (p.stderr.strip().splitlines() or ["exit %d" % p.returncode])[-1]
        return "exit %d: %s" % (p.returncode, last[:80]), None
    if not os.path.exists(out):
        return "wrote no picture", None
    m = re.search(r"window (\S+) (\S+) (\S+) (\S+)", p.stdout)
    return None, tuple(float(v) for v in m.groups()) if m else None


def dark_mask(png):
    im = Image.open(png)
    if im.mode in ("RGBA", "LA", "PA") or "transparency" in im.info:
        im = im.convert("RGBA")
        white = Image.new("RGBA", im.size, (255, 255, 255, 255))
        im = Image.alpha_composite(white, im)
    return np.asarray(im.convert("L")) < 128

# --- comparing ------------------------------------------------------------------------------


def crop(mask):
    """Crops a mask to its dark pixels; returns (crop, y0, x0) or (None, 0, 0) when blank."""
    rows, cols = np.flatnonzero(mask.any(axis=1)), np.flatnonzero(mask.any(axis=0))
    if rows.size == 0:
        return None, 0, 0
    return mask[rows[0]:rows[-1] + 1, cols[0]:cols[-1] + 1], rows[0], cols[0]


def overlap(a, b, dy, dx):
    """Number of pixels dark in both a and in b moved by (dy, dx)."""
    y0, y1 = max(0, dy), min(a.shape[0], b.shape[0] + dy)
    x0, x1 = max(0, dx), min(a.shape[1], b.shape[1] + dx)
    if y0 >= y1 or x0 >= x1:
        return 0
    return int(np.count_nonzero(a[y0:y1, x0:x1] & b[y0 - dy:y1 - dy, x0 - dx:x1 - dx]))


def align(ref, our):
    """Best (dy, dx) moving our crop onto the reference crop: the bounding-box centres matched,
    then refined +-SEARCH pixels for the largest intersection over union."""
    cy, cx = round((ref.shape[0] - our.shape[0]) / 2), round((ref.shape[1] - our.shape[1]) / 2)
    nr, no = int(np.count_nonzero(ref)), int(np.count_nonzero(our))
    best = None
    for dy in range(cy - SEARCH, cy + SEARCH + 1):
        for dx in range(cx - SEARCH, cx + SEARCH + 1):
            inter = overlap(ref, our, dy, dx)
            iou = inter / (nr + no - inter)
            # Ties go to the offset nearest the bounding-box alignment.
            key = (iou, -abs(dy - cy) - abs(dx - cx))
            if best is None or key > best[0]:
                best = (key, dy, dx)
    _, dy, dx = best
    at_edge = abs(dy - cy) == SEARCH or abs(dx - cx) == SEARCH
    return dy, dx, at_edge


def dilate(mask, r=TOLERANCE):
    """Dilation by a (2r+1) x (2r+1) square, done as two separable passes of shifted ORs."""
    out = mask.copy()
    for s in range(1, r + 1):
        out[s:] |= mask[:-s]
        out[:-s] |= mask[s:]
    rows = out.copy()
    for s in range(1, r + 1):
        out[:, s:] |= rows[:, :-s]
        out[:, :-s] |= rows[:, s:]
    return out


def compare(ref_png, our_png, diff_png, invert_ref):
    """Returns the comparison fields of a report row and writes the diff picture."""
    ref_full, our_full = dark_mask(ref_png), dark_mask(our_png)
    if invert_ref:  # gerbv draws %IPNEG pictures negative, gerber_render positive
        ref_full = ~ref_full
    ref, ry, rx = crop(ref_full)
    our, oy, ox = crop(our_full)
    res = {"dark": int(np.count_nonzero(ref)) if ref is not None else 0, "flags": []}
    if ref is None or our is None:
        if ref is None and our is None:
            res.update(extra=0.0, missing=0.0)
        else:
            res["flags"].append("reference blank" if ref is None else "ours blank")
        return res
    dy, dx, at_edge = align(ref, our)
    # Offset that moves a pixel of our picture onto the reference picture (x right, y down).
    res["offset"] = (int(rx + dx - ox), int(ry + dy - oy))
    if at_edge:
        res["flags"].append("alignment at search edge")
    hr, wr = ref.shape
    ho, wo = our.shape
    if any(abs(o - r) > 2 and abs(o / r - 1) > SCALE_LIMIT for o, r in ((wo, wr), (ho, hr))):
        res["flags"].append("scale mismatch %.3fx%.3f" % (wo / wr, ho / hr))
    # Common canvas holding both crops, TOLERANCE pixels of blank around them.
    y0, x0 = min(0, dy) - TOLERANCE, min(0, dx) - TOLERANCE
    h = max(hr, ho + dy) - y0 + TOLERANCE
    w = max(wr, wo + dx) - x0 + TOLERANCE
    a = np.zeros((h, w), bool)   # ours
    b = np.zeros((h, w), bool)   # reference
    a[dy - y0:dy - y0 + ho, dx - x0:dx - x0 + wo] = our
    b[-y0:-y0 + hr, -x0:-x0 + wr] = ref
    extra = a & ~dilate(b)
    missing = b & ~dilate(a)
    res["extra"] = np.count_nonzero(extra) / res["dark"]
    res["missing"] = np.count_nonzero(missing) / res["dark"]
    picture = np.full((h, w, 3), 255, np.uint8)
    picture[a & ~b] = (255, 190, 190)
    picture[b & ~a] = (190, 190, 255)
    picture[a & b] = (150, 150, 150)
    picture[extra] = (230, 0, 0)
    picture[missing] = (0, 0, 230)
    Image.fromarray(picture).save(diff_png)
    return res

# --- one file -------------------------------------------------------------------------------


def check_file(args, path, rel, kind, image_flags, thinnest):
    row = {"file": rel, "tool": rel.split(os.sep)[0], "dpi": None, "flags": []}
    if kind == "rs274d":
        row["flags"].append("not compared (no aperture definitions)")
        return row
    row["flags"] += image_flags
    base = os.path.join(args.out, rel.replace(os.sep, "__"))
    ref_png, our_png, diff_png = base + ".ref.png", base + ".ours.png", base + ".diff.png"
    for stale in (ref_png, our_png, diff_png):
        if os.path.exists(stale):
            os.remove(stale)
    # Estimate the picture size from a coarse render and lower the DPI to stay under the cap.
    dpi = args.dpi
    _, size = gerbv(args, path, PROBE_DPI, ref_png)
    if size and size[0] * size[1] > 1:
        pixels = (size[0] + 1) * (size[1] + 1) * (dpi / PROBE_DPI) ** 2  # +1: rounding
        if pixels > MAX_PIXELS:
            dpi = int(dpi * math.sqrt(MAX_PIXELS / pixels))
    row["dpi"] = dpi
    if thinnest is not None and thinnest * dpi < 1:
        # gerbv draws strokes thinner than a pixel only where they cover pixel centres, so such
        # lines come and go with the sub-pixel position of the drawing.
        row["flags"].append("aperture < 1 px")
    our_err, window = ours(args, path, dpi, our_png)
    ref_err, size = gerbv(args, path, dpi, ref_png, window)
    if size == (1, 1):  # compared as a blank reference (that 1x1 pixel is black)
        Image.new("1", (1, 1), 1).save(ref_png)
        row["flags"].append("gerbv drew nothing")
    for who, err in (("gerbv", ref_err), ("ours", our_err)):
        if err:
            row["flags"].append(who + (" timeout" if err == "timeout" else " failed: " + err))
    if ref_err or our_err:
        return row
    try:
        res = compare(ref_png, our_png, diff_png, "IPNEG" in image_flags)
        row["flags"] += res.pop("flags")
        row.update(res)
    except Exception as e:  # e.g. an unreadable picture: report it and go on with the next file
        row["flags"].append("compare failed: %s: %s" % (type(e).__name__, e))
    return row

# --- report ---------------------------------------------------------------------------------


def sort_key(row):
    if "extra" in row:
        return (1, -(row["extra"] + row["missing"]), row["file"])
    return (0 if row["dpi"] else 2, 0, row["file"])  # failures first, uncompared last


def table(rows):
    head = ["file", "tool", "dpi", "dark px", "extra %", "missing %", "offset", "flags"]
    body = []
    for r in rows:
        pct = (lambda v: "%.3f" % (100 * v)) if "extra" in r else (lambda v: "-")
        body.append([r["file"], r["tool"], str(r["dpi"] or "-"),
                     str(r["dark"]) if "dark" in r else "-",
                     pct(r.get("extra")), pct(r.get("missing")),
                     "%+d,%+d" % r["offset"] if "offset" in r else "-", ", ".join(r["flags"])])
    return head, body


def print_table(head, body, markdown):
    if markdown:
        print("| " + " | ".join(head) + " |")
        print("|" + "|".join("---:" if h in ("dpi", "dark px", "extra %", "missing %") else "---"
                             for h in head) + "|")
        for line in body:
            print("| " + " | ".join(c.replace("|", "\\|") for c in line) + " |")
        return
    widths = [max(len(x) for x in col) for col in zip(head, *body)]
    for line in [head] + body:
        print("  ".join(c.ljust(w) for c, w in zip(line, widths)).rstrip())


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--dpi", type=int, default=300)
    p.add_argument("--corpus", action="append",
                   help="a folder of artwork (may be given more than once)")
    p.add_argument("--renderer", default=os.path.join(REPO, "build/bin/gerber_render"))
    p.add_argument("--gerbv", default="gerbv")
    p.add_argument("--out", default="/tmp/fidelity", help="pictures are written here")
    p.add_argument("--files", metavar="GLOB", help="only files whose corpus-relative path matches")
    p.add_argument("--timeout", type=float, default=120, help="seconds per render")
    p.add_argument("--markdown", action="store_true", help="print the table as Markdown")
    args = p.parse_args()
    if not args.corpus:
        args.corpus = [c for c in ("/work/shared/corpus", os.path.join(REPO, "tests/engine/fixtures"))
                       if os.path.isdir(c)]
    for c in args.corpus:
        if not os.path.isdir(c):
            p.error("no corpus at %s" % c)
    if args.dpi <= 0:
        p.error("--dpi must be positive")
    os.makedirs(args.out, exist_ok=True)
    if not os.path.exists(args.renderer):
        print("note: %s does not exist; every file will show 'ours failed'" % args.renderer,
              file=sys.stderr)

    rows, skipped = [], 0
    for corpus in args.corpus:
        # Files of a corpus whose top level holds files (not folders) are shown under its name.
        flat = any(os.path.isfile(os.path.join(corpus, n)) and classify(os.path.join(corpus, n))[0]
                   for n in os.listdir(corpus))
        prefix = os.path.basename(os.path.normpath(corpus)) if flat else ""
        for rel in corpus_files(corpus, args.files):
            path = os.path.join(corpus, rel)
            kind, image_flags, thinnest = classify(path)
            if kind is None:
                skipped += 1
                continue
            shown = os.path.join(prefix, rel) if prefix else rel
            print("%-60s" % shown, end=" ", file=sys.stderr, flush=True)
            row = check_file(args, path, shown, kind, image_flags, thinnest)
            print(", ".join(row["flags"]) or "done", file=sys.stderr)
            rows.append(row)
    rows.sort(key=sort_key)
    print_table(*table(rows), args.markdown)
    report(rows, skipped, args)
    return 0


def report(rows, skipped, args):
    compared = [r for r in rows if "extra" in r]
    print("\n%d Gerber files, %d compared, %d other files skipped; pictures in %s"
          % (len(rows), len(compared), skipped, args.out))
    folders = {}
    for r in compared:
        parts = r["file"].split(os.sep)
        folder = os.sep.join(parts[:2]) if parts[0] == "tracespace-fixtures" and len(parts) > 2 else parts[0]
        folders.setdefault(folder, []).append(r["extra"] + r["missing"])
    print("\nper folder, disagreement beyond %d px (extra + missing):" % TOLERANCE)
    for folder in sorted(folders):
        v = sorted(folders[folder])
        print("  %-36s %3d files  median %7.3f%%  worst %7.3f%%"
              % (folder, len(v), 100 * v[len(v) // 2], 100 * v[-1]))
    if compared:
        total = sorted(r["extra"] + r["missing"] for r in compared)
        print("all: median %.3f%%, worst %.3f%%" % (100 * total[len(total) // 2], 100 * total[-1]))


if __name__ == "__main__":
    sys.exit(main())
