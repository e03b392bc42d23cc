#!/usr/bin/python3
"""Repairs real photos with Morvex and with the methods it is measured against,
and prints one table: PSNR and SSIM over the damaged pixels, time, and the
time against OpenCV's Telea and against biharmonic inpainting. Every method
is timed on one thread of one core, as the references run; Morvex's default
once more on every core, against itself.

Run by hand on an idle machine (it takes a while: FSR takes seconds a case):

    bench/bench_repair.py --build build-bench [--pictures DIR]

where build-bench was configured with -DMORVEX_BUILD_BENCH=ON and built
bench_repairstep and the Python module (morvex_python), whose quality() measures
every method as Morvex's window and report measure a repair. The photos are the photographs among Debian's
plasma-workspace-wallpapers, fetched with `apt-get download` into the cache
folder (not committed), scaled to 1280 pixels on the long side. References:
OpenCV's cv2.inpaint (Telea) and cv2.xphoto.inpaint (FSR_FAST; Debian's
python3-opencv), scikit-image's inpaint_biharmonic (python3-skimage) and, for
the sparse samples, Delaunay linear interpolation (scipy's griddata, nearest
value outside the hull; python3-scipy).
"""

import argparse
import glob
import importlib
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

try:
    import cv2
except ImportError:
    sys.exit("bench_repair needs OpenCV's Python module: apt-get install python3-opencv")
from PIL import Image, ImageDraw, ImageFont

PHOTOS = ["BytheWater", "ColdRipple", "ColorfulCups", "DarkestHour", "EveningGlow",
          "FallenLeaf", "Grey", "Kite", "OneStandsOut", "Path"]
DAMAGE = ["grid", "scratches", "text", "blotches", "scanlines"]
SPARSE = ["sparse 1 %", "sparse 2 %", "sparse 5 %"]
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
# The cores this process may run on when it starts; it then keeps one of
# them, so that every method is timed on one thread of one core (OpenCV's
# and scikit-image's methods are single-threaded), and Morvex on every core
# only where that is said.
ALL_CORES = os.sched_getaffinity(0)


def fetch_photos(cache):
    """The wallpapers package, downloaded and unpacked once into cache."""
    root = os.path.join(cache, "x", "usr", "share", "wallpapers")
    if not os.path.isdir(root):
        os.makedirs(cache, exist_ok=True)
        subprocess.run(["apt-get", "download", "plasma-workspace-wallpapers"], cwd=cache, check=True)
        deb = glob.glob(os.path.join(cache, "plasma-workspace-wallpapers_*.deb"))[0]
        subprocess.run(["dpkg-deb", "-x", deb, os.path.join(cache, "x")], check=True)
    photos = {}
    for name in PHOTOS:
        files = glob.glob(os.path.join(root, name, "contents", "images", "*.jpg"))
        if not files:
            continue
        image = cv2.imread(files[0])[:, :, ::-1]
        h, w = image.shape[:2]
        scale = 1280 / max(h, w)
        photos[name] = np.ascontiguousarray(
            cv2.resize(image, (round(w * scale), round(h * scale)), interpolation=cv2.INTER_AREA))
    return photos


def damage_mask(kind, shape, seed):
    """True where damaged, drawn at a size that follows the photo's."""
    h, w = shape
    rng = np.random.default_rng(seed)
    s = max(h, w) / 1280
    m = np.zeros((h, w), np.uint8)
    if kind == "grid":
        step, t = int(80 * s), max(1, int(round(2 * s)))
        for x in range(step // 2, w, step):
            m[:, x:x + t] = 1
        for y in range(step // 2, h, step):
            m[y:y + t, :] = 1
    elif kind == "scratches":
        # Fourteen long, slightly bent strokes 1 to 5 pixels wide.
        for _ in range(14):
            width = max(1, int(rng.integers(1, 6) * s))
            x0, y0 = rng.uniform(0, w), rng.uniform(0, h)
            angle = rng.uniform(0, np.pi)
            length = rng.uniform(0.2, 0.6) * np.hypot(w, h)
            points = []
            for t in np.linspace(0, 1, 20):
                bend = np.sin(t * np.pi) * length * 0.05
                points.append((x0 + np.cos(angle) * length * t - np.sin(angle) * bend,
                               y0 + np.sin(angle) * length * t + np.cos(angle) * bend))
            cv2.polylines(m, [np.array(points, np.int32)], False, 1, width, lineType=cv2.LINE_8)
    elif kind == "text":
        canvas = Image.new("L", (w, h), 0)
        ImageDraw.Draw(canvas).text((int(60 * s), int(h * 0.45)), "Summer 1987 - with love", fill=255,
                                    font=ImageFont.truetype(FONT, int(72 * s)))
        m = (np.array(canvas) >= 128).astype(np.uint8)
    elif kind == "blotches":
        for _ in range(int(120 * s * s)):
            d = rng.uniform(6, 25) * s
            axes = (max(1, int(d / 2)), max(1, int(d / 2 * rng.uniform(0.6, 1.0))))
            cv2.ellipse(m, (int(rng.uniform(0, w)), int(rng.uniform(0, h))), axes,
                        rng.uniform(0, 180), 0, 360, 1, -1)
    elif kind == "scanlines":
        y = 0
        while y < h:
            y += int(rng.integers(10, 60))
            rows = int(rng.integers(1, 4))
            m[y:y + rows, :] = 1
            y += rows
    else:  # "sparse P %": keep P % of the pixels at random
        keep = float(kind.split()[1]) / 100
        m = (rng.random((h, w)) >= keep).astype(np.uint8)
    return m.astype(bool)


def quality(module, reference, image, mask):
    """PSNR and SSIM over the damaged pixels (7 x 7 windows clipped at the
    edges, population statistics, per channel), by Morvex's own measure."""
    figures = module.quality(reference, image, mask)
    return figures["psnr"], figures["ssim"]


def timed(function, repeats):
    times, result = [], None
    for _ in range(repeats):
        start = time.perf_counter()
        result = function()
        times.append((time.perf_counter() - start) * 1e3)
    return result, statistics.median(times)


def telea(damaged, mask):
    bgr = np.ascontiguousarray(damaged[:, :, ::-1])
    return cv2.inpaint(bgr, mask.astype(np.uint8) * 255, 3, cv2.INPAINT_TELEA)[:, :, ::-1]


def fsr(damaged, mask):
    bgr = np.ascontiguousarray(damaged[:, :, ::-1])
    out = np.zeros_like(bgr)
    cv2.xphoto.inpaint(bgr, (~mask).astype(np.uint8) * 255, out, cv2.xphoto.INPAINT_FSR_FAST)
    return out[:, :, ::-1]


def biharmonic(damaged, mask):
    from skimage.restoration import inpaint_biharmonic
    out = inpaint_biharmonic(damaged, mask, channel_axis=-1)
    return np.clip(np.round(out * 255), 0, 255).astype(np.uint8)


def delaunay(damaged, mask):
    from scipy.interpolate import griddata
    ys, xs = np.nonzero(~mask)
    gy, gx = np.nonzero(mask)
    values = damaged[ys, xs].astype(np.float64)
    linear = griddata((ys, xs), values, (gy, gx), method="linear")
    outside = np.isnan(linear[:, 0])
    if outside.any():
        linear[outside] = griddata((ys, xs), values, (gy[outside], gx[outside]), method="nearest")
    out = damaged.copy()
    out[gy, gx] = np.clip(np.round(linear), 0, 255).astype(np.uint8)
    return out


def morvex_step(step, method, threads=1):
    """Morvex's repair step in a process of its own: on one thread and the
    one core this process keeps (as the references run), or with threads 0 on
    every core."""
    every_core = ALL_CORES
    def run(damaged, mask, folder, repeats):
        photo, damage, out = (os.path.join(folder, f) for f in ("photo.png", "mask.png", "out.png"))
        cv2.imwrite(photo, np.ascontiguousarray(damaged[:, :, ::-1]))
        cv2.imwrite(damage, mask.astype(np.uint8) * 255)
        ms, undefined = subprocess.run([step, photo, damage, out, method, str(repeats), str(threads)], check=True,
                                       capture_output=True, text=True,
                                       preexec_fn=(lambda: os.sched_setaffinity(0, every_core)) if threads == 0
                                       else None).stdout.split()
        return cv2.imread(out)[:, :, ::-1], float(ms), int(undefined)
    return run


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build-bench", help="build folder with bench/bench_repairstep")
    parser.add_argument("--cache", default=os.path.expanduser("~/.cache/morvex-bench"))
    parser.add_argument("--pictures", help="write one picture per damage: damaged, repaired, difference")
    parser.add_argument("--repeats", type=int, default=3, help="runs of the fast methods, median taken")
    parser.add_argument("--photos", type=int, default=len(PHOTOS))
    parser.add_argument("--skip-slow", action="store_true", help="leave out FSR (seconds a case)")
    parser.add_argument("--scaling", action="store_true",
                        help="only time the default repair on a 20-megapixel photo at several damaged shares")
    args = parser.parse_args()
    step = os.path.join(args.build, "bench", "bench_repairstep")
    if not os.access(step, os.X_OK):
        sys.exit(f"{step} is missing: configure with -DMORVEX_BUILD_BENCH=ON and build bench_repairstep")
    sys.path.insert(0, os.path.join(args.build, "python"))
    try:
        module = importlib.import_module("morvex")
    except ImportError:
        sys.exit(f"the morvex module is missing from {args.build}/python: build morvex_python")
    photos = dict(list(fetch_photos(args.cache).items())[:args.photos])
    cv2.setNumThreads(0)
    os.sched_setaffinity(0, {min(ALL_CORES)})
    if args.scaling:
        scaling(step, next(iter(photos.values())), args.repeats)
        return

    methods = [("Telea", lambda d, m, f, r: timed(lambda: telea(d, m), r)),
               ("FSR_FAST", lambda d, m, f, r: timed(lambda: fsr(d, m), 1)),
               ("biharmonic", lambda d, m, f, r: timed(lambda: biharmonic(d, m), 1)),
               ("Delaunay", lambda d, m, f, r: timed(lambda: delaunay(d, m), 1)),
               ("Morvex F-transform r1+fill", morvex_step(step, "ftransform")),
               ("Morvex smooth", morvex_step(step, "smooth")),
               ("Morvex texture", morvex_step(step, "texture"))]
    # The default once more on every core: its time against its own on one
    # thread, and the same bits.
    every_core = morvex_step(step, "texture", threads=0)
    spread = {}  # kind -> list of (ms on one thread, ms on every core)
    same_bits = True
    if args.skip_slow:
        methods = [m for m in methods if m[0] != "FSR_FAST"]
    rows = {}  # (method, kind) -> list of (psnr, ssim, ms)
    undefined = {}
    with tempfile.TemporaryDirectory() as folder:
        for p, (name, photo) in enumerate(photos.items()):
            for k, kind in enumerate(DAMAGE + SPARSE):
                mask = damage_mask(kind, photo.shape[:2], 1000 * p + k)
                damaged = photo.copy()
                damaged[mask] = 0
                for method, run in methods:
                    if method == "Delaunay" and kind not in SPARSE:
                        continue
                    if method in ("Telea", "FSR_FAST", "biharmonic") and kind in SPARSE:
                        continue  # minutes a case on scattered samples
                    out, ms, *marked = run(damaged, mask, folder, args.repeats)
                    rows.setdefault((method, kind), []).append(quality(module, photo, out, mask) + (ms,))
                    if marked:  # Morvex says which pixels it left without a value
                        left = marked[0]
                    else:  # the others leave them white: white where the photo is not near white
                        left = int((np.all(out[mask] == 255, axis=-1) & np.any(photo[mask] < 240, axis=-1)).sum())
                    undefined[method] = undefined.get(method, 0) + left
                    if method == "Morvex texture":
                        if args.pictures and p == 0:
                            write_picture(args.pictures, kind, damaged, out, photo, mask)
                        spread_out, spread_ms, _ = every_core(damaged, mask, folder, args.repeats)
                        spread.setdefault(kind, []).append((ms, spread_ms))
                        same_bits = same_bits and np.array_equal(out, spread_out)
                print(f"{name} {kind} done", file=sys.stderr, flush=True)

    kinds = DAMAGE + SPARSE
    print(f"{len(photos)} photos ({', '.join(photos)}), 1280 px on the long side; PSNR and SSIM over the "
          f"damaged pixels, means over the photos; time: median ms of each case, then the median over the "
          f"photos, every method on one thread of one core. Telea and Morvex: median of {args.repeats} runs a "
          f"case; the others one run.\n")
    print("| method | damage | PSNR dB | SSIM | ms | time / Telea | time / biharmonic | time / Delaunay |")
    print("|---|---|---|---|---|---|---|---|")
    for method, _ in methods:
        for kind in kinds:
            cases = rows.get((method, kind))
            if not cases:
                continue
            ratios = []
            for ref in ("Telea", "biharmonic", "Delaunay"):
                other = rows.get((ref, kind))
                ratios.append(f"{statistics.median(c[2] / o[2] for c, o in zip(cases, other)):.3f}" if other else "")
            print(f"| {method} | {kind} | {np.mean([c[0] for c in cases]):.2f} | {np.mean([c[1] for c in cases]):.4f} "
                  f"| {statistics.median(c[2] for c in cases):.1f} | " + " | ".join(ratios) + " |")
    print("\n| method | mean PSNR, five damages | mean SSIM | worst time / Telea | worst time / biharmonic | undefined pixels |")
    print("|---|---|---|---|---|---|")
    for method, _ in methods:
        cases = [c for kind in DAMAGE for c in rows.get((method, kind), [])]
        if not cases:
            continue
        worst = []
        for ref in ("Telea", "biharmonic"):
            pairs = [c[2] / o[2] for kind in DAMAGE for c, o in zip(rows.get((method, kind), []), rows.get((ref, kind), []))]
            worst.append(f"{max(pairs):.3f}" if pairs else "")
        print(f"| {method} | {np.mean([c[0] for c in cases]):.2f} | {np.mean([c[1] for c in cases]):.4f} | "
              + " | ".join(worst) + f" | {undefined.get(method, 0)} |")
    print(f"\nMorvex texture on every core ({len(ALL_CORES)}) against itself on one thread, median over the "
          f"photos; the same bits on both: {'yes' if same_bits else 'NO'}\n")
    print("| damage | ms, one thread | ms, every core | time, every core / one thread |")
    print("|---|---|---|---|")
    for kind in kinds:
        pairs = spread.get(kind)
        if pairs:
            print(f"| {kind} | {statistics.median(a for a, _ in pairs):.1f} | {statistics.median(b for _, b in pairs):.1f} "
                  f"| {statistics.median(b / a for a, b in pairs):.3f} |")


def blotches_covering(shape, share, seed):
    """Blotches 6-25 px across, scaled to the photo, added until they cover
    `share` of it."""
    h, w = shape
    rng = np.random.default_rng(seed)
    s = max(h, w) / 1280
    m = np.zeros((h, w), np.uint8)
    while m.mean() < share:
        for _ in range(200):
            d = rng.uniform(6, 25) * s
            axes = (max(1, int(d / 2)), max(1, int(d / 2 * rng.uniform(0.6, 1.0))))
            cv2.ellipse(m, (int(rng.uniform(0, w)), int(rng.uniform(0, h))), axes,
                        rng.uniform(0, 180), 0, 360, 1, -1)
    return m.astype(bool)


def scaling(step, photo, repeats):
    """How the default repair's time follows the damaged area on one
    20-megapixel photo (the first, scaled up): blotches covering 1 % to 16 %,
    and one damaged pixel for the fixed cost."""
    big = cv2.resize(photo, (5472, 3648), interpolation=cv2.INTER_CUBIC)
    run = morvex_step(step, "texture", threads=0)
    times = {}
    with tempfile.TemporaryDirectory() as folder:
        single = np.zeros(big.shape[:2], bool)
        single[1000, 1000] = True
        cases = [("one pixel", single)] + [(f"{p} %", blotches_covering(big.shape[:2], p / 100, p))
                                           for p in (1, 2, 4, 8, 16)]
        for label, mask in cases:
            damaged = big.copy()
            damaged[mask] = 0
            _, times[label], _ = run(damaged, mask, folder, repeats)
            print(f"{label} done", file=sys.stderr, flush=True)
    print(f"Texture repair of a 5472 x 3648 photo (20 megapixels) under blotches, on every core ({len(ALL_CORES)}), "
          f"median of {repeats} runs of the repair step (bench_repairstep):\n")
    print("| damaged | ms | time / 16 % |")
    print("|---|---:|---:|")
    for label, ms in times.items():
        print(f"| {label} | {ms:.1f} | {ms / times['16 %']:.3f} |")


def write_picture(folder, kind, damaged, repaired, photo, mask):
    """A 400 x 250 crop around the damage: damaged (marked red), repaired, and
    the difference to the photo, amplified four times."""
    os.makedirs(folder, exist_ok=True)
    ys, xs = np.nonzero(mask)
    cy, cx = int(np.median(ys)), int(np.median(xs))
    h, w = photo.shape[:2]
    y0, x0 = min(max(0, cy - 125), h - 250), min(max(0, cx - 200), w - 400)
    crop = lambda a: a[y0:y0 + 250, x0:x0 + 400]
    shown = damaged.copy()
    shown[mask] = (255, 0, 0)
    diff = np.clip(np.abs(repaired.astype(int) - photo.astype(int)) * 4, 0, 255).astype(np.uint8)
    strip = np.hstack([crop(shown), np.full((250, 4, 3), 255, np.uint8), crop(repaired),
                       np.full((250, 4, 3), 255, np.uint8), crop(diff)])
    cv2.imwrite(os.path.join(folder, f"repair-{kind.replace(' %', '').replace(' ', '')}.png"), strip[:, :, ::-1])


if __name__ == "__main__":
    main()
