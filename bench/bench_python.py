#!/usr/bin/env python3
"""Times morvex.repair on a large photo against the same repair inside morvex-cli.

The command line's report gives each step's time: "total" minus "write" is the
run from the decoded photo and mask to the final image (the photo taken in,
the mask loaded, the repair, and the report's figures), without reading or
writing a file; "damage" plus "final" leaves out taking the photo in as well.
morvex.repair is timed from the arrays to the repaired array, which includes
converting the RGB array to the engine's 32-bit pixels and back. The two take
turns, so that a drift in the machine's speed touches both alike, and the
first run of each is left out. The repaired images must be equal to the bit.

Run by hand, with the module built and morvex-cli beside it:

    PYTHONPATH=build/python python3 bench/bench_python.py build/src/cli/morvex-cli [RUNS] [WxH]
"""

import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

import morvex

# The PPM and PGM files the tests hand to morvex-cli, which need no image library.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "python"))
import netpbm  # noqa: E402


def photo(width, height, seed):
    """A smooth photo-like image: a few blurred colour fields and some texture."""
    rng = np.random.default_rng(seed)
    small = rng.integers(0, 256, (height // 100 + 2, width // 100 + 2, 3)).astype(np.float32)
    rows = np.linspace(0, small.shape[0] - 1.001, height)
    cols = np.linspace(0, small.shape[1] - 1.001, width)
    r0 = rows.astype(int)
    c0 = cols.astype(int)
    fr = (rows - r0)[:, None, None]
    fc = (cols - c0)[None, :, None]
    image = (small[r0][:, c0] * (1 - fr) * (1 - fc) + small[r0 + 1][:, c0] * fr * (1 - fc)
             + small[r0][:, c0 + 1] * (1 - fr) * fc + small[r0 + 1][:, c0 + 1] * fr * fc)
    image += rng.normal(0, 6, (height, width, 1)).astype(np.float32)
    return np.clip(image, 0, 255).astype(np.uint8)


def scratches(width, height, seed, count=60, thickness=5):
    """Straight scratches across the photo, `thickness` pixels wide."""
    rng = np.random.default_rng(seed)
    mask = np.zeros((height, width), bool)
    ys, xs = np.mgrid[0:height, 0:width]
    for _ in range(count):
        x0, x1 = rng.integers(0, width, 2)
        y0, y1 = rng.integers(0, height, 2)
        dx, dy = float(x1 - x0), float(y1 - y0)
        length = max(1.0, (dx * dx + dy * dy) ** 0.5)
        # Distance of every pixel from the line through the two ends, in a band.
        top, bottom = max(0, min(y0, y1) - thickness), min(height, max(y0, y1) + thickness + 1)
        band_y, band_x = ys[top:bottom], xs[top:bottom]
        distance = np.abs((band_x - x0) * dy - (band_y - y0) * dx) / length
        mask[top:bottom] |= distance <= thickness / 2
    return mask


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    cli = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    width, height = (int(side) for side in (sys.argv[3] if len(sys.argv) > 3 else "4000x3000").split("x"))

    image = photo(width, height, 1)
    mask = scratches(width, height, 2)
    print(f"{width} x {height}, {mask.mean() * 100:.1f} % damaged, {runs} timed runs each "
          f"(after one untimed), on {os.cpu_count()} cores")

    with tempfile.TemporaryDirectory() as folder:
        photo_file = os.path.join(folder, "photo.ppm")
        mask_file = os.path.join(folder, "mask.pgm")
        final_file = os.path.join(folder, "final.ppm")
        netpbm.write(photo_file, image)
        netpbm.write(mask_file, mask.astype(np.uint8) * 255)

        module_ms, cli_run_ms, cli_repair_ms = [], [], []
        repaired = None
        for run in range(runs + 1):
            start = time.perf_counter()
            repaired = morvex.repair(image, mask)
            module = (time.perf_counter() - start) * 1000
            done = subprocess.run([cli, "repair", photo_file, "--mask", mask_file, "--final", final_file,
                                   "--report", "-", "--quiet"], check=True, capture_output=True)
            timings = json.loads(done.stdout)["runs"][0]["timings_ms"]
            if run == 0:
                continue
            module_ms.append(module)
            cli_run_ms.append(timings["total"] - timings["write"])
            cli_repair_ms.append(timings["damage"] + timings["final"])

        same = np.array_equal(repaired, netpbm.read(final_file))

    module = statistics.median(module_ms)
    cli_run = statistics.median(cli_run_ms)
    cli_repair = statistics.median(cli_repair_ms)
    print(f"morvex.repair:                         median {module:8.0f} ms  {sorted(round(t) for t in module_ms)}")
    print(f"morvex-cli, photo in to final image:   median {cli_run:8.0f} ms  {sorted(cli_run_ms)}")
    print(f"morvex-cli, mask and repair alone:     median {cli_repair:8.0f} ms  {sorted(cli_repair_ms)}")
    print(f"ratio morvex.repair / morvex-cli run:    {module / cli_run:.2f}")
    print(f"ratio morvex.repair / mask and repair:   {module / cli_repair:.2f}")
    print("same bits as morvex-cli:", "yes" if same else "NO")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
