"""The Python module morvex against morvex-cli and against misuse.

Run by ctest with PYTHONPATH naming the module's build folder and MORVEX_CLI
naming the morvex-cli built beside it; the comparisons with morvex-cli skip
without it. Images go to and from morvex-cli as PPM and PGM files, which
need no image library.
"""

import ctypes
import json
import mmap
import os
import subprocess
import sys
import threading
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import morvex
import netpbm

CLI = os.environ.get("MORVEX_CLI")
needs_cli = pytest.mark.skipif(not CLI, reason="MORVEX_CLI names no morvex-cli to compare with")


def run_cli(*arguments):
    """Runs morvex-cli and returns its standard output; a failure fails the test."""
    done = subprocess.run([CLI, *map(str, arguments)], capture_output=True, timeout=600)
    assert done.returncode == 0, done.stderr.decode()
    return done.stdout


def photo(height, width, seed):
    """A photo-like image: smooth colour fields under a little noise."""
    rng = np.random.default_rng(seed)
    ys = np.linspace(0, 3, height)[:, None, None]
    xs = np.linspace(0, 4, width)[None, :, None]
    phase = rng.uniform(0, 6.3, (1, 1, 3))
    image = 128 + 90 * np.sin(xs * rng.uniform(0.5, 2) + phase) * np.cos(ys * rng.uniform(0.5, 2) - phase)
    image = image + rng.normal(0, 8, (height, width, 3))
    return np.clip(image, 0, 255).astype(np.uint8)


def damage(height, width, seed, share=0.15):
    """A mask, true where damaged: rectangles of every size and single pixels."""
    rng = np.random.default_rng(seed)
    mask = rng.random((height, width)) < share / 3
    for _ in range(1 + height * width // 400):
        y, x = rng.integers(0, height), rng.integers(0, width)
        mask[y:y + rng.integers(1, 6), x:x + rng.integers(1, 12)] = True
    mask[0, 0] = False  # one known pixel at least
    return mask


def same(a, b):
    """Whether two images are equal to the bit; names the first pixel that is not."""
    assert a.shape == b.shape, (a.shape, b.shape)
    differ = np.argwhere(np.any(a != b, axis=-1) if a.ndim == 3 else a != b)
    assert len(differ) == 0, f"{len(differ)} pixels differ, first at (y, x) = {tuple(differ[0])}: {a[tuple(differ[0])]} against {b[tuple(differ[0])]}"
    return True


# repair and synth against morvex-cli.

REPAIR_CASES = [
    # (height, width, seed, keywords for morvex.repair, the same for morvex-cli)
    (48, 64, 1, {}, []),
    (1, 9, 2, {}, []),
    (61, 97, 3, {"radius": 8}, ["--radius", 8]),
    (80, 120, 4, {"fill_gaps": True}, ["--fill-gaps"]),
    (80, 120, 5, {"shape": "cosine", "radius": 3, "fill_gaps": True},
     ["--shape", "cosine", "--radius", 3, "--fill-gaps"]),
    (70, 50, 6, {"radius": 5, "convergence": True}, ["--radius", 5, "--convergence"]),
    (203, 301, 7, {"radius": 1, "fill_gaps": True, "shape": "linear", "convergence": False},
     ["--radius", 1, "--fill-gaps", "--shape", "linear"]),
    (64, 90, 8, {"method": "ftransform"}, ["--method", "ftransform"]),
    (64, 90, 9, {"method": "smooth", "radius": 6}, ["--method", "smooth", "--radius", 6]),
]


@needs_cli
@pytest.mark.parametrize("height, width, seed, options, arguments", REPAIR_CASES)
def test_repair_equals_morvex_cli(tmp_path, height, width, seed, options, arguments):
    image = photo(height, width, seed)
    mask = damage(height, width, seed + 100)
    netpbm.write(tmp_path / "photo.ppm", image)
    netpbm.write(tmp_path / "mask.pgm", mask.astype(np.uint8) * 255)
    report = run_cli("repair", tmp_path / "photo.ppm", "--mask", tmp_path / "mask.pgm",
                     "--final", tmp_path / "final.ppm", "--report", "-", "--quiet", *arguments)
    expected = netpbm.read(tmp_path / "final.ppm")

    repaired = morvex.repair(image, mask, **options)
    assert same(repaired, expected)
    # A uint8 mask counts every non-zero byte, as cv2.inpaint does; morvex-cli
    # takes light pixels of its mask file.
    levels = np.where(mask, np.random.default_rng(seed).integers(1, 256, mask.shape), 0).astype(np.uint8)
    assert same(morvex.repair(image, levels, **options), expected)

    run = json.loads(report)["runs"][0]
    figures = morvex.quality(image, repaired, mask)
    assert figures["damaged"] == run["damaged_pixels"] == mask.sum()
    assert figures["undefined"] == run["undefined_pixels"]["final_damaged"]
    if run["psnr_damaged_db"] == "inf":
        assert figures["psnr"] == float("inf")
    else:
        assert figures["psnr"] == pytest.approx(run["psnr_damaged_db"], abs=0.0006)


def test_repair_keeps_known_pixels_and_takes_the_rest_from_reconstruct():
    image = photo(57, 83, 11)
    mask = damage(57, 83, 12)
    for radius, fill_gaps in ((1, True), (6, False), (6, True)):
        repaired = morvex.repair(image, mask, radius=radius, fill_gaps=fill_gaps)
        reconstructed = morvex.reconstruct(image, ~mask, radius, fill_gaps=fill_gaps)
        assert same(repaired[~mask], image[~mask])
        assert same(repaired[mask], reconstructed[mask])


def test_a_method_option_given_makes_the_others_take_the_synthetic_defaults():
    image = photo(40, 60, 13)
    mask = damage(40, 60, 14)
    assert same(morvex.repair(image, mask, radius=8),
                morvex.repair(image, mask, radius=8, fill_gaps=False, shape="linear", convergence=False))
    assert same(morvex.repair(image, mask, fill_gaps=True), morvex.repair(image, mask, radius=200, fill_gaps=True))
    # No option at all is the photo method, which is neither of those.
    assert not np.array_equal(morvex.repair(image, mask), morvex.repair(image, mask, fill_gaps=True))


def test_reconstruct_keeps_a_constant_image_constant():
    image = np.full((30, 45, 3), (12, 200, 77), np.uint8)
    known = np.zeros((30, 45), bool)
    known[::4, ::3] = True
    for shape in ("linear", "cosine"):
        assert same(morvex.reconstruct(image, known, 5, shape=shape, fill_gaps=True), image)


def selector(height, width, seed):
    """A selector image and the area it gives with --area-color #ff0000."""
    rng = np.random.default_rng(seed)
    area = np.zeros((height, width), bool)
    area[height // 4: height // 2, width // 3:] = True
    area |= rng.random((height, width)) < 0.05
    picture = np.zeros((height, width, 3), np.uint8)
    picture[..., 1] = 90
    picture[area] = (255, 0, 0)
    return picture, area


SYNTH_CASES = [
    # (seed, (width, height), points, keywords for morvex.synth, the same for morvex-cli)
    (0, (800, 600), 50, {}, []),
    (7, (64, 48), 40, {"distortion": "grid"}, ["--distortion", "grid"]),
    (12345, (201, 97), 300, {"radius": 40, "distortion": "scratches", "count_x": 4, "count_y": 4},
     ["--radius", 40, "--distortion", "scratches", "--count-x", 4, "--count-y", 4]),
    (99, (50, 50), 20, {"shape": "cosine", "fill_gaps": True, "distortion": "waves", "count_x": 2, "count_y": 0},
     ["--shape", "cosine", "--fill-gaps", "--distortion", "waves", "--count-x", 2, "--count-y", 0]),
    (5, (120, 90), 100, {"hsv": ((350, 10), (128, 255), (128, 255)), "convergence": True, "radius": 15,
                         "distortion": "lines"},
     ["--hsv", "350-10,128-255,128-255", "--convergence", "--radius", 15, "--distortion", "lines"]),
    (3, (64, 48), 30, {"rgb": ((0, 40), (100, 200), 255), "radius": 10}, ["--rgb", "0-40,100-200,255", "--radius", 10]),
    (2147483647, (33, 1), 5, {"radius": 2, "distortion": "grid", "count_x": 1},
     ["--radius", 2, "--distortion", "grid", "--count-x", 1]),
    (8, (90, 60), 200, {"area": True, "distortion": "grid"}, ["--distortion", "grid"]),
]


@needs_cli
@pytest.mark.parametrize("seed, size, points, options, arguments", SYNTH_CASES)
def test_synth_equals_morvex_cli(tmp_path, seed, size, points, options, arguments):
    options = dict(options)
    arguments = list(arguments)
    area = None
    if options.get("area"):
        # A selector smaller than the canvas: points land only on its red
        # pixels, and none beyond it.
        picture, area = selector(size[1] - 7, size[0] - 11, seed)
        netpbm.write(tmp_path / "selector.ppm", picture)
        options["area"] = area
        arguments += ["--area", tmp_path / "selector.ppm", "--area-color", "#ff0000"]
    pattern = options.get("distortion", "none") != "none"
    files = ["--output", tmp_path / "output.ppm"] + (["--final", tmp_path / "final.ppm"] if pattern else [])
    report = run_cli("synth", "--seed", seed, "--size", f"{size[0]}x{size[1]}", "--points", points,
                     "--report", "-", "--quiet", *files, *arguments)
    run = json.loads(report)["runs"][0]

    result = morvex.synth(seed, size, points, **options)
    height = size[1]
    width = size[0]
    assert same(result["output"], netpbm.read(tmp_path / "output.ppm"))
    mask = result["mask"]
    assert mask.shape == (height, width) and mask.dtype == bool
    table = result["points"]
    assert table.shape == (points, 5) and table.dtype == np.int32
    xs, ys = table[:, 0], table[:, 1]
    assert ((0 <= xs) & (xs < width) & (0 <= ys) & (ys < height)).all()
    if area is not None:
        assert area[ys, xs].all()
    if pattern:
        final = result["final"]
        assert same(final, netpbm.read(tmp_path / "final.ppm"))
        # The final image keeps the output wherever the pattern left a pixel.
        assert same(final[~mask], result["output"][~mask])
        figures = morvex.quality(result["output"], final, mask)
        assert figures["damaged"] == run["damaged_pixels"]
        assert figures["undefined"] == run["undefined_pixels"]["final_damaged"]
    else:
        assert result["final"] is None
        # Without a pattern the mask is that of the points: every pixel but theirs.
        assert not mask[ys, xs].any()
        assert (~mask).sum() == len({(x, y) for x, y in zip(xs, ys)})


def test_synth_repeats_itself_and_colours_within_the_ranges():
    first = morvex.synth(42, (70, 50), 400, rgb=((10, 20), 30, (40, 250)), distortion="scratches")
    second = morvex.synth(42, (70, 50), 400, rgb=((10, 20), 30, (40, 250)), distortion="scratches")
    for key in ("output", "final", "mask", "points"):
        assert np.array_equal(first[key], second[key])
    colours = first["points"][:, 2:]
    assert ((10 <= colours[:, 0]) & (colours[:, 0] <= 20)).all()
    assert (colours[:, 1] == 30).all()
    assert ((40 <= colours[:, 2]) & (colours[:, 2] <= 250)).all()
    assert not np.array_equal(first["points"], morvex.synth(43, (70, 50), 400)["points"])


@needs_cli
def test_version_is_morvex_cli_s():
    assert run_cli("--version").decode().split() == ["morvex-cli", morvex.__version__]


# Array layouts: read in place or copied, never written.

def layouts():
    """Views of one image and one mask in every layout NumPy makes, by name."""
    image = photo(41, 67, 21)
    mask = damage(41, 67, 22)
    wide_image = np.zeros((50, 80, 3), np.uint8)
    wide_image[4:45, 6:73] = image
    wide_mask = np.zeros((50, 80), bool)
    wide_mask[4:45, 6:73] = mask
    doubled_image = np.repeat(np.repeat(image, 2, axis=0), 2, axis=1)
    doubled_mask = np.repeat(np.repeat(mask, 2, axis=0), 2, axis=1)
    bgr = np.ascontiguousarray(image[..., ::-1])
    read_only_image = image.copy()
    read_only_image.flags.writeable = False
    read_only_mask = mask.copy()
    read_only_mask.flags.writeable = False
    row = mask[3]
    return image, mask, [
        ("crop of a larger array", wide_image[4:45, 6:73], wide_mask[4:45, 6:73]),
        ("every other pixel", doubled_image[::2, ::2], doubled_mask[::2, ::2]),
        ("rows upside down", image[::-1], mask[::-1]),
        ("columns right to left", image[:, ::-1], mask[:, ::-1]),
        ("Fortran order", np.asfortranarray(image), np.asfortranarray(mask)),
        ("channels reversed", bgr[..., ::-1], mask.T.copy().T),
        ("read-only", read_only_image, read_only_mask),
        ("uint8 mask", image, mask.astype(np.uint8)),
        ("broadcast rows", np.broadcast_to(image[3], image.shape), np.broadcast_to(row, mask.shape)),
    ]


LAYOUT_NAMES = [name for name, _, _ in layouts()[2]]


@pytest.mark.parametrize("name", LAYOUT_NAMES)
def test_any_layout_gives_the_same_result_and_stays_untouched(name):
    image, mask, cases = layouts()
    view_image, view_mask = next((i, m) for n, i, m in cases if n == name)
    image = np.ascontiguousarray(view_image)
    mask = np.ascontiguousarray(view_mask)
    before_image = view_image.copy()
    before_mask = view_mask.copy()
    results = [
        (morvex.repair(view_image, view_mask), morvex.repair(image, mask)),
        (morvex.repair(view_image, view_mask, radius=4),
         morvex.repair(image, mask, radius=4)),
        (morvex.reconstruct(view_image, view_mask, 3, fill_gaps=True),
         morvex.reconstruct(image, mask, 3, fill_gaps=True)),
    ]
    for got, expected in results:
        assert same(got, expected)
        assert got.flags.c_contiguous and got.flags.writeable and got.flags.owndata
        assert got.dtype == np.uint8
    assert morvex.quality(view_image, results[0][0], view_mask) == morvex.quality(image, results[0][0], mask)
    assert np.array_equal(view_image, before_image) and np.array_equal(view_mask, before_mask)


def array_before_unreadable_memory(array):
    """A copy of array whose last byte is the last one before a page that may
    not be read: a read past the array's end stops the process."""
    libc = ctypes.CDLL(None, use_errno=True)
    page = mmap.PAGESIZE
    size = array.nbytes
    total = -(-size // page) * page + page
    memory = mmap.mmap(-1, total, prot=mmap.PROT_READ | mmap.PROT_WRITE)
    start = np.frombuffer(memory, np.uint8).ctypes.data
    libc.mprotect.argtypes = (ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int)
    assert libc.mprotect(start + total - page, page, 0) == 0, os.strerror(ctypes.get_errno())
    copy = np.frombuffer(memory, np.uint8, size, total - page - size).view(array.dtype).reshape(array.shape)
    copy[...] = array
    copy.flags.writeable = False
    return copy


@pytest.mark.parametrize("height, width", [(23, 37), (1, 1), (5, 16), (16, 5)])
def test_nothing_past_an_array_s_end_is_read(height, width):
    image = photo(height, width, 61)
    mask = damage(height, width, 62)
    guarded_image = array_before_unreadable_memory(image)
    guarded_mask = array_before_unreadable_memory(mask.astype(np.uint8))
    guarded_known = array_before_unreadable_memory(~mask)
    assert same(morvex.repair(guarded_image, guarded_mask), morvex.repair(image, mask))
    assert same(morvex.reconstruct(guarded_image, guarded_known, 2), morvex.reconstruct(image, ~mask, 2))
    assert repr(morvex.quality(guarded_image, guarded_image, guarded_mask)) == repr(morvex.quality(image, image, mask))
    assert morvex.synth(1, (width, height), 3, area=guarded_known)["points"].shape == (3, 5)


def test_results_are_new_arrays_that_share_nothing():
    image = photo(20, 30, 31)
    mask = damage(20, 30, 32)
    first = morvex.repair(image, mask)
    second = morvex.repair(image, mask)
    assert not np.shares_memory(first, image) and not np.shares_memory(first, second)
    result = morvex.synth(1, (30, 20), 10, distortion="grid")
    for key in ("output", "final", "mask", "points"):
        assert result[key].flags.c_contiguous and result[key].flags.owndata


# Bad input: the exception a caller expects, with a message that says what is wrong.

IMAGE = photo(20, 30, 41)
MASK = damage(20, 30, 42)
HUGE_IMAGE = np.broadcast_to(np.zeros(3, np.uint8), (100000, 100000, 3))
HUGE_MASK = np.broadcast_to(False, (100000, 100000))

BAD_CALLS = [
    # (what, call, exception, part of the message)
    ("unknown method", lambda: morvex.repair(IMAGE, MASK, method="telea"), ValueError,
     r'method: "telea" is no repair method \(ftransform, smooth, texture\)'),
    ("image of two dimensions", lambda: morvex.repair(IMAGE[..., 0], MASK), ValueError,
     r"image: shape \(20, 30\) is not height × width × 3"),
    ("image with alpha", lambda: morvex.repair(np.zeros((20, 30, 4), np.uint8), MASK), ValueError,
     r"image: shape \(20, 30, 4\)"),
    ("image of floats", lambda: morvex.repair(IMAGE.astype(np.float32), MASK), ValueError,
     "image: dtype float32 is not uint8"),
    ("image from a list", lambda: morvex.repair([[[1, 2, 3]]], [[False]]), ValueError, "image: dtype int64"),
    ("image of no pixel", lambda: morvex.repair(np.zeros((0, 5, 3), np.uint8), np.zeros((0, 5), bool)),
     ValueError, r"image: shape \(0, 5, 3\) has no pixel"),
    ("image that is no array", lambda: morvex.repair(None, MASK), ValueError, "image: shape"),
    ("mask of another size", lambda: morvex.repair(IMAGE, MASK[1:]), ValueError,
     r"mask: shape \(19, 30\) is not the image's height × width, \(20, 30\)"),
    ("mask of ints", lambda: morvex.repair(IMAGE, MASK.astype(np.int32)), ValueError,
     "mask: dtype int32 is neither bool nor uint8"),
    ("mask of three dimensions", lambda: morvex.repair(IMAGE, MASK[..., None]), ValueError,
     r"mask: shape \(20, 30, 1\) is not height × width"),
    ("mask damaging every pixel", lambda: morvex.repair(IMAGE, np.ones((20, 30), bool)), ValueError,
     "mask: every pixel is damaged; nothing is left to repair from"),
    ("nothing known", lambda: morvex.reconstruct(IMAGE, np.zeros((20, 30), bool), 3), ValueError,
     "known: no pixel is known"),
    ("radius 0", lambda: morvex.repair(IMAGE, MASK, radius=0), ValueError, r"radius: 0 is out of range \(1 to 1000\)"),
    ("radius 1001", lambda: morvex.reconstruct(IMAGE, MASK, 1001), ValueError, r"radius: 1001 is out of range"),
    ("radius beyond any int", lambda: morvex.repair(IMAGE, MASK, radius=10 ** 30), ValueError,
     r"radius: 10{30} is out of range"),
    ("radius of a fraction", lambda: morvex.repair(IMAGE, MASK, radius=2.5), TypeError,
     "radius: expected a whole number, got float"),
    ("radius True", lambda: morvex.repair(IMAGE, MASK, radius=True), TypeError, "radius: expected a whole number"),
    ("radius None", lambda: morvex.reconstruct(IMAGE, MASK, None), TypeError, "radius: expected a whole number"),
    ("unknown shape", lambda: morvex.repair(IMAGE, MASK, shape="square"), ValueError,
     r'shape: "square" is no shape \(linear, cosine\)'),
    ("shape by number", lambda: morvex.repair(IMAGE, MASK, shape=1), TypeError, "shape: expected a name, got int"),
    ("fill gaps as a word", lambda: morvex.repair(IMAGE, MASK, fill_gaps="yes"), TypeError,
     "fill_gaps: expected True or False, got str"),
    ("convergence as a number", lambda: morvex.repair(IMAGE, MASK, convergence=1), TypeError,
     "convergence: expected True or False"),
    ("unknown option", lambda: morvex.repair(IMAGE, MASK, radious=3), TypeError, "incompatible function arguments"),
    ("negative seed", lambda: morvex.synth(-1), ValueError, r"seed: -1 is out of range \(0 to 2147483647\)"),
    ("seed past the last", lambda: morvex.synth(2 ** 31), ValueError, "seed: 2147483648 is out of range"),
    ("side 0", lambda: morvex.synth(1, (0, 5)), ValueError, r"size: 0 is out of range \(1 to 50000\)"),
    ("side too long", lambda: morvex.synth(1, (5, 50001)), ValueError, "size: 50001 is out of range"),
    ("size of one side", lambda: morvex.synth(1, (5,)), ValueError, r"size: expected \(width, height\)"),
    ("size as text", lambda: morvex.synth(1, "800x600"), ValueError, r"size: expected \(width, height\)"),
    ("too many points", lambda: morvex.synth(1, (5, 5), 1000001), ValueError,
     r"points: 1000001 is out of range \(0 to 1000000\)"),
    ("unknown pattern", lambda: morvex.synth(1, (5, 5), distortion="spots"), ValueError,
     r'distortion: "spots" is no pattern \(none, grid, lines, waves, scratches\)'),
    ("too many figures", lambda: morvex.synth(1, (5, 5), count_y=1001), ValueError, "count_y: 1001 is out of range"),
    ("colour out of range", lambda: morvex.synth(1, (5, 5), rgb=((0, 300), 0, 0)), ValueError,
     r"rgb: 300 is out of range \(0 to 255\)"),
    ("hue out of range", lambda: morvex.synth(1, (5, 5), hsv=(360, 0, 0)), ValueError,
     r"hsv: 360 is out of range \(0 to 359\)"),
    ("backwards green", lambda: morvex.synth(1, (5, 5), rgb=(0, (200, 100), 0)), ValueError,
     "rgb: the green range 200-100 runs backwards; give the lower end first"),
    ("backwards saturation", lambda: morvex.synth(1, (5, 5), hsv=((350, 10), (200, 100), 0)), ValueError,
     "hsv: the saturation range 200-100 runs backwards"),
    ("two ranges", lambda: morvex.synth(1, (5, 5), rgb=(0, 0)), ValueError, "rgb: expected three ranges"),
    ("range of three ends", lambda: morvex.synth(1, (5, 5), rgb=((0, 1, 2), 0, 0)), ValueError,
     "rgb: expected three ranges"),
    ("rgb and hsv", lambda: morvex.synth(1, (5, 5), rgb=(0, 0, 0), hsv=(0, 0, 0)), ValueError,
     "rgb and hsv: give one of them"),
    ("area beside the canvas", lambda: morvex.synth(1, (5, 5), area=np.pad(np.ones((3, 3), bool), ((5, 0), (0, 0)))),
     ValueError, "area: no pixel of the area lies on the 5 × 5 canvas"),
    ("area of floats", lambda: morvex.synth(1, (5, 5), area=np.ones((5, 5))), ValueError,
     "area: dtype float64 is neither bool nor uint8"),
    ("quality of two sizes", lambda: morvex.quality(IMAGE, IMAGE[1:], MASK), ValueError,
     r"image: shape \(19, 30, 3\) is not the reference's, \(20, 30, 3\)"),
    ("quality's mask of another size", lambda: morvex.quality(IMAGE, IMAGE, MASK[:, 1:]), ValueError,
     r"mask: shape \(20, 29\)"),
    ("photo too large for memory", lambda: morvex.repair(HUGE_IMAGE, HUGE_MASK), MemoryError,
     "image: A 100000 × 100000 canvas needs"),
    ("side beyond an image", lambda: morvex.repair(np.broadcast_to(np.zeros(3, np.uint8), (1, 2 ** 31, 3)),
                                                   np.broadcast_to(False, (1, 2 ** 31))),
     MemoryError, "image: a 2147483648 × 1 canvas is larger than an image can hold"),
    ("canvas too large for memory", lambda: morvex.synth(1, (50000, 50000)), MemoryError,
     "size: A 50000 × 50000 canvas needs"),
    ("quality of a huge image", lambda: morvex.quality(HUGE_IMAGE, HUGE_IMAGE, HUGE_MASK), MemoryError,
     "reference: A 100000 × 100000 canvas"),
]


@pytest.mark.parametrize("what, call, exception, message", BAD_CALLS, ids=[case[0] for case in BAD_CALLS])
def test_bad_input_raises_with_a_message(what, call, exception, message):
    before = IMAGE.copy(), MASK.copy()
    with pytest.raises(exception, match=message):
        call()
    assert np.array_equal(IMAGE, before[0]) and np.array_equal(MASK, before[1])


# The GIL.

GIL_CALLS = [
    ("repair", lambda image, mask: morvex.repair(image, mask)),
    ("reconstruct", lambda image, mask: morvex.reconstruct(image, ~mask, 2, fill_gaps=True)),
    ("synth", lambda image, mask: morvex.synth(3, (1500, 1000), 20000, distortion="grid")),
    ("quality", lambda image, mask: morvex.quality(image, image, mask)),
]


@pytest.mark.parametrize("name", [name for name, _ in GIL_CALLS])
def test_other_threads_run_while_the_engine_works(name):
    """A counter on this thread advances while a call on another thread is
    inside the engine. The switch interval is set far beyond the call's
    length, so that the interpreter never takes the GIL from a thread that
    holds it: this thread can run only where the call lets the GIL go, or
    once it has returned and its thread has ended."""
    call = dict(GIL_CALLS)[name]
    image = photo(1000, 1500, 51)
    mask = damage(1000, 1500, 52, share=0.05)
    function = getattr(morvex, name)
    entered = threading.Event()
    result = {}

    def profile(frame, event, argument):
        if event == "c_call" and argument is function:
            entered.set()

    def work():
        sys.setprofile(profile)
        try:
            result["value"] = call(image, mask)
        finally:
            sys.setprofile(None)

    interval = sys.getswitchinterval()
    sys.setswitchinterval(120)
    try:
        worker = threading.Thread(target=work)
        worker.start()
        assert entered.wait(timeout=300)
        counter = 0
        for _ in range(100000):
            counter += 1
        returned_meanwhile = "value" in result
    finally:
        sys.setswitchinterval(interval)
        worker.join(timeout=300)
    assert counter == 100000
    assert not returned_meanwhile, f"morvex.{name} kept the GIL: nothing else ran until it returned"
    assert "value" in result


def test_calls_on_several_threads_at_once_give_each_its_own_result():
    cases = [(photo(90 + 7 * i, 120 - 5 * i, i), damage(90 + 7 * i, 120 - 5 * i, 70 + i)) for i in range(6)]
    alone = [morvex.repair(image, mask) for image, mask in cases]
    synthetic = [morvex.synth(seed, (150, 100), 200, distortion="scratches")["final"] for seed in range(6)]
    with ThreadPoolExecutor(4) as pool:
        together = list(pool.map(lambda case: morvex.repair(*case), cases))
        synthetic_together = list(pool.map(
            lambda seed: morvex.synth(seed, (150, 100), 200, distortion="scratches")["final"], range(6)))
    for first, second in zip(alone + synthetic, together + synthetic_together):
        assert same(first, second)


# Documentation.

def test_every_function_explains_itself():
    assert "bit for bit" in morvex.__doc__
    options = {
        morvex.repair: ("image", "mask", "radius", "shape", "fill_gaps", "convergence", "ValueError", "MemoryError"),
        morvex.reconstruct: ("image", "known", "radius", "shape", "fill_gaps", "convergence"),
        morvex.synth: ("seed", "size", "points", "rgb", "hsv", "area", "distortion", "count_x", "count_y",
                       "'output'", "'final'", "'mask'", "'points'"),
        morvex.quality: ("reference", "image", "mask", "'psnr'", "'ssim'", "'undefined'", "'damaged'"),
    }
    for function, words in options.items():
        for word in words:
            assert word in function.__doc__, (function.__name__, word)
    assert morvex.__version__.count(".") >= 1
