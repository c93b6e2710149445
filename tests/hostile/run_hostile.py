#!/usr/bin/env python3
"""Runs every program of the suite on small hostile inputs, generated here, each under a time
and memory limit. Every case must end with a clear message and a non-zero status, or with a
correct result; never with a crash, a hang, a sanitizer report or a damaged file.

usage: run_hostile.py BIN_DIR [--sanitized] [--only NAME] [--keep] [--pending-seconds N]

Cases marked pending wait for work elsewhere; their failures are reported, not counted, and
they get --pending-seconds (default the full limit) so that a quick run stays quick.
"""
import os
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time

TIME_LIMIT = 20          # seconds per run
MEMORY_LIMIT = 1 << 30   # bytes per run

BIN = os.path.abspath(sys.argv[1])
SANITIZED = "--sanitized" in sys.argv
ONLY = sys.argv[sys.argv.index("--only") + 1] if "--only" in sys.argv else None
KEEP = "--keep" in sys.argv
PENDING_SECONDS = float(sys.argv[sys.argv.index("--pending-seconds") + 1]) if "--pending-seconds" in sys.argv else TIME_LIMIT


# ---------------------------------------------------------------- inputs

def lbm(path, width, height, resolution, body=b"", notes=b""):
    """An LBM in the version-2 form: 'LP2', the ten-byte block (H, W, R, PH, PW), the 64-byte
    block (notes, W and H as 24-bit numbers), white thumbnail and preview, then the body."""
    head = bytearray(85077)
    head[0:3] = b"LP2"
    struct.pack_into(">HHHHH", head, 3, min(height, 65535), min(width, 65535), resolution, 8, 8)
    head[13:13 + len(notes)] = notes
    head[13 + 51:13 + 54] = width.to_bytes(3, "big")
    head[13 + 54:13 + 57] = height.to_bytes(3, "big")
    head[77:85077] = b"\xff" * 85000
    with open(path, "wb") as f:
        f.write(head)
        f.write(body)


def white_body(width, height):
    """Sound groups of white: 128 columns a byte, the rest in one byte or two, 0xFF."""
    group = bytearray(b"\xef" * (width // 128))
    rest = width % 128
    for n, code in ((64, 0xD), (32, 0xC), (16, 0xB), (10, 0xA)):
        if rest >= n:
            group.append(code << 4 | 0xF)
            rest -= n
    if rest:
        group.append(rest << 4 | 0xF)
    group.append(0xFF)
    return bytes(group) * (height // 4)


def bmp(path, width, height, resolution_ppm=3937):
    """A monochrome BMP, white."""
    row = (width + 31) // 32 * 4
    pixels = b"\xff" * row * height
    header = b"BM" + struct.pack("<IHHI", 62 + len(pixels), 0, 0, 62)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 1, 0, len(pixels), resolution_ppm, resolution_ppm, 2, 2)
    with open(path, "wb") as f:
        f.write(header + info + b"\x00\x00\x00\x00\xff\xff\xff\x00" + pixels)


def gerber(path, body):
    with open(path, "w") as f:
        f.write("%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0100*%\nD10*\n" + body + "M02*\n")


def setup_table(path, angle_error=0.0):
    """A setup table with the start-up defaults' essentials: drum 1 of 120 mm, active."""
    t = bytearray(5044)
    t[0] = 1
    struct.pack_into("<d", t, 4256, 120.0)
    struct.pack_into("<i", t, 4288, 1)
    struct.pack_into("<d", t, 4292, angle_error)
    struct.pack_into("<i", t, 4512, 1)
    with open(path, "wb") as f:
        f.write(t)


def job_record(gerber_path, aperture_path="", pos=(0.0, 0.0), size=(1.0, 1.0)):
    r = bytearray(9168)
    g = gerber_path.encode()[:250]
    r[0] = len(g)
    r[1:1 + len(g)] = g
    a = aperture_path.encode()[:250]
    r[4518] = len(a)
    r[4519:4519 + len(a)] = a
    struct.pack_into("<dddd", r, 9040, pos[0], pos[1], size[0], size[1])
    r[9073], r[9074] = 2, 4
    r[9076], r[9077] = 1, 1
    return bytes(r)


# ---------------------------------------------------------------- running

class Case:
    def __init__(self, name, prepare, command, expect, check=None, pending=None, interrupt=None, environment=None):
        self.name = name
        self.prepare = prepare      # fn(dir) -> None
        self.command = command      # fn(dir) -> argv (program name first)
        self.expect = expect        # "refused", "done" or "either"
        self.check = check          # fn(dir, result) -> problem text or None
        self.pending = pending      # who finishes it; a failure is reported, not counted
        self.interrupt = interrupt  # (seconds, signal): sent while the command runs
        self.environment = environment  # fn(dir) -> variables set for the run


class Result:
    def __init__(self, code, out, err, seconds, timed_out):
        self.code, self.out, self.err, self.seconds, self.timed_out = code, out, err, seconds, timed_out


def run(argv, env, interrupt=None, limit=TIME_LIMIT):
    program = os.path.join(BIN, argv[0])
    if SANITIZED:
        # AddressSanitizer reserves terabytes of address space: its own RSS limit stands in.
        command = [program] + argv[1:]
    else:
        command = ["prlimit", "--as=%d" % MEMORY_LIMIT, "--", program] + argv[1:]
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    timed_out = False
    try:
        if interrupt:
            try:
                out, err = process.communicate(timeout=interrupt[0])
            except subprocess.TimeoutExpired:
                process.send_signal(interrupt[1])
                out, err = process.communicate(timeout=TIME_LIMIT)
        else:
            out, err = process.communicate(timeout=limit)
    except subprocess.TimeoutExpired:
        process.kill()
        out, err = process.communicate()
        timed_out = True
    return Result(process.returncode, out.decode(errors="replace"), err.decode(errors="replace"),
                  time.monotonic() - start, timed_out)


def judge(case, result, limit):
    if result.timed_out:
        return "still running after %g s" % limit
    for marker in ("Sanitizer", "runtime error:", "LeakSanitizer"):
        if marker in result.err:
            return "sanitizer report:\n" + result.err[-3000:]
    if result.code < 0:
        return "killed by signal %d" % -result.code
    if result.code >= 128 and not case.interrupt:
        return "ended with status %d" % result.code
    if case.expect == "refused":
        if result.code == 0:
            return "status 0, expected a refusal"
        if not result.err.strip():
            return "refused without a message on stderr"
    elif case.expect == "done" and result.code != 0:
        return "status %d, expected success: %s" % (result.code, result.err.strip()[-500:])
    return None


# ---------------------------------------------------------------- the cases

def in_dir(d, *parts):
    return os.path.join(d, *parts)


def plot(d, film, *extra):
    # The films here are not made at a plotter resolution: name one, as an operator must.
    resolution = [] if "--resolution" in extra else ["--resolution", "2032"]
    return ["plotdeck", "plot", in_dir(d, film), "--stick", in_dir(d, "out.ljb"), "--intensity", "100"] + resolution + list(extra)


def no_output(name):
    def check(d, result):
        leftovers = [f for f in os.listdir(d) if f.startswith(name)]
        return "left behind: %s" % leftovers if leftovers else None
    return check


def all_of(*checks):
    def check(d, result):
        for c in checks:
            problem = c(d, result)
            if problem:
                return problem
        return None
    return check


def says(text, stream="err"):
    def check(d, result):
        where = result.err if stream == "err" else result.out
        return None if text in where else "%r not in std%s: %s" % (text, stream, where.strip()[-400:])
    return check


def status(code):
    return lambda d, result: None if result.code == code else "status %d, expected %d" % (result.code, code)


def huge_header(d):
    lbm(in_dir(d, "huge.lbm"), (1 << 24) - 1, (1 << 24) - 1, 1000)
    lbm(in_dir(d, "huge-body.lbm"), (1 << 24) - 1, (1 << 24) - 1, 1000, body=b"\xff" * 100000)


def bad_table(value):
    def prepare(d):
        lbm(in_dir(d, "small.lbm"), 256, 256, 1000, white_body(256, 256))
        setup_table(in_dir(d, "home", "MX700.phs"), value)
    return prepare


def long_film(d):
    # 500 mm along the axis at 100 dpi; its columns become the axis.
    lbm(in_dir(d, "long.lbm"), 1984, 64, 100, white_body(1984, 64))


def big_film(d):
    # 300 mm square at 4,000 dpi in stripes of 8 and 4 pixels: seconds of work, so that a stop
    # arrives in the middle.
    one = b"\x80\x8f\x40\x4f" * (47232 // 24) + b"\xff"
    other = b"\x8f\x80\x4f\x40" * (47232 // 24) + b"\xff"
    lbm(in_dir(d, "big.lbm"), 47232, 47232, 4000, (one + other) * (47232 // 8))


def aperture_job(target):
    def prepare(d):
        gerber(in_dir(d, "b.gbr"), "X0Y0D03*\n")
        if target == "fifo":
            os.mkfifo(in_dir(d, "list.fifo"))
            path = in_dir(d, "list.fifo")
        elif target == "big":
            path = in_dir(d, "list.big")
            with open(path, "wb") as f:
                f.truncate(10 << 30)   # sparse: no disk is used
        else:
            path = target
        with open(in_dir(d, "j.wpr"), "wb") as f:
            f.write(job_record(in_dir(d, "b.gbr"), path))
    return prepare


def long_settings_line(d):
    with open(in_dir(d, "config", "drumplot", "derevov.ini"), "wb") as f:
        f.truncate(100 << 20)   # one line of 100 MB (sparse)


def memory_setting(value):
    def prepare(d):
        with open(in_dir(d, "config", "drumplot", "derevov.ini"), "w") as f:
            f.write("[Setup]\r\nJednotka=Inch\r\nmemory=%s\r\n" % value)
    return prepare


def far_board(d):
    # A flash 20,000 inches out: the board's origin can be no job file's.
    with open(in_dir(d, "far.gbr"), "w") as f:
        f.write("%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0100*%\nD10*\nX200000000Y0D03*\nX0Y0D03*\nM02*\n")
    gerber(in_dir(d, "b.gbr"), "X0Y0D03*\n")
    with open(in_dir(d, "j.wpr"), "wb") as f:
        f.write(job_record(in_dir(d, "b.gbr")))


def simple_job(d):
    gerber(in_dir(d, "b.gbr"), "X0Y0D03*\nX10000Y10000D03*\n")
    with open(in_dir(d, "j.wpr"), "wb") as f:
        f.write(job_record(in_dir(d, "b.gbr")))


def stale_part(d):
    bmp(in_dir(d, "in.bmp"), 512, 512)
    part = in_dir(d, "out.lbm.0badf00d.part")
    with open(part, "wb") as f:
        f.write(b"x" * 1000)
    old = time.time() - 3600
    os.utime(part, (old, old))


def table_dir_unwritable(d):
    setup_table(in_dir(d, "t.phs"))
    os.mkdir(in_dir(d, "home", "MX700.phs"))   # the table's place is taken: every write fails


def step_repeat_bomb(d):
    gerber(in_dir(d, "bomb.gbr"), "%SRX100000Y100000I0.01J0.01*%\nX0Y0D03*\n%SR*%\n")
    with open(in_dir(d, "j.wpr"), "wb") as f:
        f.write(job_record(in_dir(d, "bomb.gbr")))


def step_repeat_blocks(d):
    gerber(in_dir(d, "blocks.gbr"), "".join("%%SRX1000Y1000I0.001J0.001*%%\nX%dY0D03*\n" % i for i in range(2000)) + "%SR*%\n")
    with open(in_dir(d, "j.wpr"), "wb") as f:
        f.write(job_record(in_dir(d, "blocks.gbr")))


def polarity_flips(d):
    gerber(in_dir(d, "flips.gbr"), "".join("%%LP%s*%%\nX%dY%dD03*\n" % ("CD"[i % 2], i % 1000, i // 1000) for i in range(200000)))


def job_kept(d, result):
    with open(in_dir(d, "j.wpr"), "rb") as f:
        data = f.read()
    return None if len(data) == 9168 else "the job file changed (%d bytes)" % len(data)


CASES = [
    # Bounded time and memory.
    Case("lbm-huge-header-plot", huge_header, lambda d: plot(d, "huge.lbm"), "refused",
         all_of(says("bytes of body"), no_output("out.ljb"))),
    Case("lbm-huge-header-plot-rotation", huge_header, lambda d: plot(d, "huge.lbm", "--rotation"), "refused"),
    Case("lbm-huge-header-info", huge_header, lambda d: ["plotdeck", "info", in_dir(d, "huge-body.lbm")], "either",
         says("damaged or missing", "out")),
    Case("setup-angle-minus-infinity", bad_table(float("-inf")), lambda d: plot(d, "small.lbm"), "refused",
         all_of(says("angle-error"), no_output("out.ljb"))),
    Case("setup-angle-nan", bad_table(float("nan")), lambda d: plot(d, "small.lbm"), "refused", says("angle-error")),
    Case("setup-angle-1e300", bad_table(1e300), lambda d: plot(d, "small.lbm"), "refused", says("angle-error")),
    Case("job-aperture-list-dev-zero", aperture_job("/dev/zero"),
         lambda d: ["filmsetter", "export", in_dir(d, "j.wpr"), "-o", in_dir(d, "out.lbm")], "refused",
         all_of(says("character device"), no_output("out.lbm"))),
    Case("job-aperture-list-fifo", aperture_job("fifo"),
         lambda d: ["filmsetter", "export", in_dir(d, "j.wpr"), "-o", in_dir(d, "out.lbm")], "refused", says("FIFO")),
    Case("job-aperture-list-10gb", aperture_job("big"),
         lambda d: ["filmsetter", "export", in_dir(d, "j.wpr"), "-o", in_dir(d, "out.lbm")], "refused",
         says("bytes such a file can hold")),
    Case("job-file-is-dev-zero", lambda d: None, lambda d: ["filmsetter", "list", "/dev/zero"], "refused",
         says("character device")),
    Case("settings-100mb-line", long_settings_line, lambda d: ["filmsetter", "settings"], "either",
         says("bytes such a file can hold")),
    Case("info-of-a-fifo", lambda d: os.mkfifo(in_dir(d, "f.lbm")), lambda d: ["plotdeck", "info", in_dir(d, "f.lbm")],
         "refused", says("FIFO")),
    Case("plot-of-a-fifo", lambda d: os.mkfifo(in_dir(d, "f.lbm")), lambda d: plot(d, "f.lbm"), "refused"),
    Case("view-of-a-fifo", lambda d: os.mkfifo(in_dir(d, "f.gbr")),
         lambda d: ["plotdeck", "view", in_dir(d, "f.gbr"), "-o", in_dir(d, "v.png")], "refused", says("FIFO")),
    Case("output-onto-a-fifo", lambda d: os.mkfifo(in_dir(d, "out.bmp")),
         lambda d: ["stripemaker", "-o", in_dir(d, "out.bmp")], "refused",
         all_of(says("FIFO, not a file"), lambda d, r: None if stat.S_ISFIFO(os.stat(in_dir(d, "out.bmp")).st_mode)
                else "the FIFO was replaced")),
    Case("plot-without-room-for-scratch", lambda d: lbm(in_dir(d, "f.lbm"), 256, 256, 1000, white_body(256, 256)),
         lambda d: plot(d, "f.lbm"), "refused", all_of(says("scratch file"), no_output("out.ljb")),
         environment=lambda d: {"TMPDIR": in_dir(d, "f.lbm")}),
    Case("pixfilm-of-dev-zero", lambda d: None, lambda d: ["pixfilm", "/dev/zero", in_dir(d, "z.lbm")], "refused",
         says("character device")),
    Case("setup-import-of-dev-zero", lambda d: None, lambda d: ["plotdeck", "setup", "import", "/dev/zero"], "refused"),
    Case("lbm-body-far-too-short", lambda d: lbm(in_dir(d, "short.lbm"), 4096, 40000, 1000, white_body(4096, 400)),
         lambda d: plot(d, "short.lbm"), "refused", says("bytes of body")),
    Case("step-repeat-100000-squared", step_repeat_bomb,
         lambda d: ["plotdeck", "view", in_dir(d, "bomb.gbr"), "-o", in_dir(d, "v.png")], "refused",
         says("step-and-repeat")),
    Case("step-repeat-100000-squared-export", step_repeat_bomb,
         lambda d: ["filmsetter", "export", in_dir(d, "j.wpr"), "-o", in_dir(d, "out.lbm")], "refused",
         says("step-and-repeat")),
    Case("step-repeat-2000-blocks", step_repeat_blocks,
         lambda d: ["plotdeck", "view", in_dir(d, "blocks.gbr"), "-o", in_dir(d, "v.png")], "refused",
         says("step-and-repeat")),
    Case("polarity-200000-changes", polarity_flips,
         lambda d: ["plotdeck", "view", in_dir(d, "flips.gbr"), "-o", in_dir(d, "v.png")], "done"),
    # Memory setting, silent cuts, stops, writes that fail, inputs as outputs.
    Case("memory-setting-negative", memory_setting("-1"), lambda d: ["filmsetter", "settings"], "done",
         all_of(says("the default of 64 MB is used"), says("Memory: 64 MB", "out"))),
    Case("memory-setting-absurd", memory_setting("99999999"), lambda d: ["filmsetter", "settings"], "done",
         says("Memory: 64 MB", "out")),
    Case("film-longer-than-the-axis", long_film, lambda d: plot(d, "long.lbm", "--resolution", "16256"), "refused",
         all_of(says("mm long along the drum axis"), no_output("out.ljb"))),
    Case("plot-interrupted", big_film, lambda d: plot(d, "big.lbm", "--resolution", "2032"), "refused",
         all_of(status(130), no_output("out.ljb")), interrupt=(0.5, signal.SIGINT)),
    Case("plot-terminated", big_film, lambda d: plot(d, "big.lbm", "--resolution", "2032"), "refused",
         all_of(status(143), no_output("out.ljb")), interrupt=(0.5, signal.SIGTERM)),
    Case("import-of-a-board-20000-inches-out", far_board,
         lambda d: ["filmsetter", "import", in_dir(d, "j.wpr"), in_dir(d, "far.gbr")], "refused",
         all_of(says("inches"), job_kept)),
    Case("setup-import-that-cannot-be-saved", table_dir_unwritable,
         lambda d: ["plotdeck", "setup", "import", in_dir(d, "t.phs")], "refused",
         lambda d, r: "success printed" if "Imported" in r.out else None),
    Case("export-onto-its-job", simple_job,
         lambda d: ["filmsetter", "export", in_dir(d, "j.wpr"), "-o", in_dir(d, "j.wpr")], "refused", job_kept),
    Case("plot-stick-onto-its-film", lambda d: lbm(in_dir(d, "f.lbm"), 256, 256, 1000, white_body(256, 256)),
         lambda d: ["plotdeck", "plot", in_dir(d, "f.lbm"), "--stick", in_dir(d, "f.lbm")], "refused"),
    Case("pixfilm-onto-its-input", lambda d: bmp(in_dir(d, "x.bmp"), 512, 512),
         lambda d: ["pixfilm", in_dir(d, "x.bmp"), in_dir(d, "x.bmp")], "refused"),
    Case("no-mark-defined", simple_job, lambda d: ["filmsetter", "mark", in_dir(d, "j.wpr"), "M1"], "refused",
         all_of(says("No mark defined"), lambda d, r: "stdout: " + r.out if r.out.strip() else None)),
    Case("stale-temporary-removed", stale_part, lambda d: ["pixfilm", in_dir(d, "in.bmp"), in_dir(d, "out.lbm")], "done",
         all_of(says("0badf00d.part"),
                lambda d, r: "still there" if os.path.exists(in_dir(d, "out.lbm.0badf00d.part")) else None)),
]


def main():
    failures, pending_failures = [], []
    started = time.monotonic()
    for case in CASES:
        if ONLY and case.name != ONLY:
            continue
        d = tempfile.mkdtemp(prefix="hostile-")
        for sub in ("home", "config/drumplot", "data"):
            os.makedirs(in_dir(d, sub), exist_ok=True)
        env = dict(os.environ, HOME=d, DRUMPLOT_HOME=in_dir(d, "home"), XDG_CONFIG_HOME=in_dir(d, "config"),
                   XDG_DATA_HOME=in_dir(d, "data"), DRUMPLOT_DEVICE="sim:" + in_dir(d, "no-plotter"))
        if SANITIZED:
            env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=1",
                                                          "hard_rss_limit_mb=%d" % (MEMORY_LIMIT >> 20)]))
            env["UBSAN_OPTIONS"] = ":".join(filter(None, [env.get("UBSAN_OPTIONS"), "print_stacktrace=1:halt_on_error=1"]))
        try:
            case.prepare(d)
            if case.environment:
                env.update(case.environment(d))
            limit = PENDING_SECONDS if case.pending else TIME_LIMIT
            result = run(case.command(d), env, case.interrupt, limit)
            problem = judge(case, result, limit) or (case.check(d, result) if case.check else None)
        finally:
            if not KEEP:
                shutil.rmtree(d, ignore_errors=True)
        mark = "ok" if not problem else ("PENDING (%s)" % case.pending if case.pending else "FAIL")
        print("%-40s %-16s %6.2f s  status %d" % (case.name, mark, result.seconds, result.code))
        if problem:
            print("    " + problem.replace("\n", "\n    "))
            (pending_failures if case.pending else failures).append(case.name)
    print("%d cases in %.1f s; %d failed; %d pending on other work: %s" %
          (len(CASES) if not ONLY else 1, time.monotonic() - started, len(failures), len(pending_failures),
           ", ".join(pending_failures) or "none"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
