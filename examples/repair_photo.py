#!/usr/bin/env python3
"""Damages a photo with scratches, repairs it with Morvex and, where OpenCV's
Python module is installed, with cv2.inpaint, prints the PSNR over the damaged
pixels and the time of each, and saves a figure: damaged, repaired, difference.

    PYTHONPATH=build/python python3 examples/repair_photo.py [PHOTO] [--figure FILE]

Without PHOTO it takes scikit-image's coffee.png where python3-skimage is
installed. Needs python3-numpy and python3-matplotlib; python3-opencv adds the
comparison.
"""

import argparse
import os
import time

import matplotlib

matplotlib.use("Agg")  # no display needed: the figure goes to a file
import matplotlib.image
import matplotlib.pyplot as plt
import numpy as np

import morvex

SAMPLE = "/usr/lib/python3/dist-packages/skimage/data/coffee.png"


def read_photo(path):
    """The photo as height x width x 3 uint8, RGB, whatever matplotlib reads it as."""
    image = matplotlib.image.imread(path)
    if image.dtype != np.uint8:
        image = np.round(np.clip(image, 0, 1) * 255).astype(np.uint8)
    if image.ndim == 2:
        image = np.stack([image] * 3, axis=-1)
    return np.ascontiguousarray(image[..., :3])


def scratches(height, width, seed=1, count=40, thickness=3):
    """A mask of straight scratches, true where damaged."""
    rng = np.random.default_rng(seed)
    ys, xs = np.mgrid[0:height, 0:width]
    mask = np.zeros((height, width), bool)
    for _ in range(count):
        (x0, x1), (y0, y1) = rng.integers(0, width, 2), rng.integers(0, height, 2)
        dx, dy = float(x1 - x0), float(y1 - y0)
        distance = np.abs((xs - x0) * dy - (ys - y0) * dx) / max(1.0, np.hypot(dx, dy))
        along = ((xs - x0) * dx + (ys - y0) * dy) / max(1.0, dx * dx + dy * dy)
        mask |= (distance <= thickness / 2) & (along >= 0) & (along <= 1)
    return mask


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("photo", nargs="?", default=SAMPLE, help="a PNG (or, with Pillow, JPEG) photo")
    parser.add_argument("--figure", default="repair_photo.png", help="where the figure goes")
    arguments = parser.parse_args()
    if not os.path.exists(arguments.photo):
        parser.error(f"{arguments.photo} does not exist; name a photo")

    photo = read_photo(arguments.photo)
    mask = scratches(*photo.shape[:2])
    damaged = photo.copy()
    damaged[mask] = 0  # no method sees what was there
    print(f"{arguments.photo}: {photo.shape[1]} x {photo.shape[0]}, {mask.mean() * 100:.1f} % damaged")

    start = time.perf_counter()
    repaired = morvex.repair(damaged, mask)
    seconds = time.perf_counter() - start
    psnr = morvex.quality(photo, repaired, mask)["psnr"]
    print(f"morvex.repair            {psnr:6.2f} dB  {seconds * 1000:7.1f} ms")

    try:
        import cv2
    except ImportError:
        print("cv2.inpaint              (OpenCV's Python module, python3-opencv, is not installed)")
    else:
        bgr = np.ascontiguousarray(damaged[..., ::-1])
        for name, flag in (("Telea", cv2.INPAINT_TELEA), ("Navier-Stokes", cv2.INPAINT_NS)):
            start = time.perf_counter()
            result = cv2.inpaint(bgr, mask.astype(np.uint8), 3, flag)[..., ::-1]
            seconds = time.perf_counter() - start
            theirs = morvex.quality(photo, np.ascontiguousarray(result), mask)["psnr"]
            print(f"cv2.inpaint {name:13s}{theirs:6.2f} dB  {seconds * 1000:7.1f} ms")

    # The difference four times brighter, so that small errors show.
    difference = np.clip(np.abs(repaired.astype(int) - photo.astype(int)) * 4, 0, 255).astype(np.uint8)
    figure, axes = plt.subplots(1, 3, figsize=(15, 15 * photo.shape[0] / photo.shape[1] / 3 + 0.4))
    titles = ("damaged", f"repaired by morvex.repair, {psnr:.2f} dB", "difference × 4")
    for axis, image, title in zip(axes, (damaged, repaired, difference), titles):
        axis.imshow(image, interpolation="nearest")
        axis.set_title(title)
        axis.axis("off")
    figure.tight_layout()
    figure.savefig(arguments.figure, dpi=100)
    print(f"figure: {arguments.figure}")


if __name__ == "__main__":
    main()
