"""PPM and PGM files, the formats morvex-cli reads and writes that need no
image library: the tests and the benchmark hand arrays to morvex-cli and
read its images back through them."""

import numpy as np


def write(path, array):
    """Writes an H x W x 3 uint8 array as a binary PPM, an H x W one as a PGM."""
    array = np.ascontiguousarray(array, dtype=np.uint8)
    magic = b"P6" if array.ndim == 3 else b"P5"
    with open(path, "wb") as file:
        file.write(b"%s\n%d %d\n255\n" % (magic, array.shape[1], array.shape[0]))
        file.write(array.tobytes())


def read(path):
    """Reads a binary PPM (H x W x 3) or PGM (H x W) with a maximum of 255."""
    with open(path, "rb") as file:
        data = file.read()
    fields = []
    position = 0
    # Four fields: magic, width, height, maximum; "#" starts a comment.
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b"#":
            position = data.index(b"\n", position) + 1
            continue
        end = position
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    magic, width, height, maximum = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    if maximum != 255 or magic not in (b"P5", b"P6"):
        raise ValueError(f"{path}: not an 8-bit binary PPM or PGM")
    channels = 3 if magic == b"P6" else 1
    pixels = np.frombuffer(data, np.uint8, width * height * channels, position + 1)
    return pixels.reshape((height, width, 3) if channels == 3 else (height, width))
