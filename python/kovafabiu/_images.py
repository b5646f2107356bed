"""Reading and writing the image files that convert handles, with the abic tool's pixel rules.

An image is held as the tool holds it: one brightness sample per pixel, 0 black
and `maxval` white; a bi-level image is one whose maxval is 1. PBM and PGM are
read here (P1, P2, P4, P5; 8 and 16 bits; comments), PNG and TIFF through Pillow.
"""

from __future__ import annotations

import io
from typing import List, Tuple

import numpy as np

Picture = Tuple[np.ndarray, int]  # samples (height, width), maxval


class ImageFileError(Exception):
    """An input that cannot be read as an image, with the reason."""


def _tokens(data: bytes, count: int) -> Tuple[List[int], int]:
    """The first `count` header numbers of a Netpbm file and where its data starts."""
    values: List[int] = []
    i = 2
    n = len(data)
    while len(values) < count:
        while i < n and (data[i] in b" \t\r\n\f\v" or data[i] == ord("#")):
            if data[i] == ord("#"):
                while i < n and data[i] not in b"\r\n":
                    i += 1
            else:
                i += 1
        start = i
        while i < n and 48 <= data[i] <= 57:
            i += 1
        if start == i:
            raise ImageFileError("the header ends early or holds something other than numbers")
        values.append(int(data[start:i]))
    return values, i


def _read_netpbm(data: bytes) -> Picture:
    kind = data[1:2]
    pbm = kind in (b"1", b"4")
    (width, height, *rest), end = _tokens(data, 2 if pbm else 3)
    maxval = 1 if pbm else rest[0]
    if width < 1 or height < 1:
        raise ImageFileError(f"the size {width}x{height} holds no pixels")
    if not 1 <= maxval <= 65535:
        raise ImageFileError(f"maxval {maxval} is outside 1..65535")
    if width * height > (1 << 30):
        raise ImageFileError(f"the image has more than {1 << 30} pixels")
    pixels = width * height
    if kind in (b"4", b"5"):
        body = data[end + 1 :]  # one whitespace byte after the header
        if kind == b"4":
            stride = (width + 7) // 8
            if len(body) < stride * height:
                raise ImageFileError("the file ends before its last line")
            bits = np.frombuffer(body, np.uint8, stride * height).reshape(height, stride)
            black = np.unpackbits(bits, axis=1)[:, :width]
            return (1 - black).astype(np.uint16), 1
        size = 2 if maxval > 255 else 1
        if len(body) < pixels * size:
            raise ImageFileError("the file ends before its last line")
        samples = np.frombuffer(body, ">u2" if size == 2 else np.uint8, pixels)
        samples = samples.astype(np.uint16).reshape(height, width)
    else:
        text = data[end:]
        if kind == b"1":
            digits = np.frombuffer(bytes(c for c in text if c in b"01"), np.uint8) - 48
            if digits.size < pixels:
                raise ImageFileError("the file ends before its last line")
            return (1 - digits[:pixels]).astype(np.uint16).reshape(height, width), 1
        lines = [line.split(b"#", 1)[0] for line in text.splitlines()]
        numbers = b" ".join(lines).split()
        if len(numbers) < pixels:
            raise ImageFileError("the file ends before its last line")
        try:
            samples = np.array([int(v) for v in numbers[:pixels]], np.int64)
        except ValueError:
            raise ImageFileError("a sample is not a number") from None
        samples = samples.reshape(height, width)
    if samples.max() > maxval:
        raise ImageFileError(f"a sample is above the maxval {maxval}")
    return samples.astype(np.uint16), maxval


def _png_grey(rgba: np.ndarray, said: List[str], alpha: bool, colour: bool) -> np.ndarray:
    """Colour to grey and transparency over white, as libpng does them for the tool.

    Grey first (the default coefficients 6968, 23434 and 2366 of 32768,
    truncated), then each pixel composed over white in 8 bits.
    """
    r, g, b, a = (rgba[..., i].astype(np.uint32) for i in range(4))
    grey = (6968 * r + 23434 * g + 2366 * b) >> 15 if colour else r
    if colour:
        said.append("colour turned into grey")
    if alpha:
        said.append("transparency laid over white")
        t = grey * a + 255 * (255 - a) + 128
        grey = (t + (t >> 8)) >> 8
    return grey.astype(np.uint16)


def _open(data: bytes, said: List[str]):
    from PIL import Image

    try:
        picture = Image.open(io.BytesIO(data))
        if getattr(picture, "n_frames", 1) > 1:
            said.append("only the first page was read")
        picture.load()
    except Exception as error:  # Pillow raises many kinds for a damaged file
        raise ImageFileError(f"cannot read it: {error}") from None
    return picture


def _scaled_back(picture, bits: int) -> Picture:
    """Grey of `bits` bits as its own levels (Pillow widens 2 and 4 bits to 8)."""
    top = (1 << bits) - 1
    if picture.mode == "1":
        return np.asarray(picture).astype(np.uint16), 1
    samples = np.asarray(picture).astype(np.int64)
    if bits == 16:
        return np.clip(samples, 0, 65535).astype(np.uint16), 65535
    return (samples // (255 // top)).astype(np.uint16), top


def _read_png(data: bytes, said: List[str]) -> Picture:
    picture = _open(data, said)
    bits, colour_type = data[24], data[25]
    transparent = "transparency" in picture.info
    if colour_type == 0 and not transparent:
        return _scaled_back(picture, bits)
    if colour_type == 3:
        entries = np.array(picture.getpalette() or [], np.uint32).reshape(-1, 3)
        if 1 <= len(entries) <= 2:
            light = 299 * entries[:, 0] + 587 * entries[:, 1] + 114 * entries[:, 2]
            if len(light) == 1:
                bright = np.array([1 if light[0] >= 127500 else 0], np.uint16)
            else:
                bright = np.array([0, 1] if light[0] <= light[1] else [1, 0], np.uint16)
            index = np.asarray(picture).astype(np.int64)
            return bright[np.minimum(index, len(bright) - 1)], 1
    alpha = transparent or colour_type in (4, 6)
    colour = colour_type in (2, 3, 6)
    rgba = np.asarray(picture.convert("RGBA"))
    return _png_grey(rgba, said, alpha, colour), 255


def _read_tiff(data: bytes, said: List[str]) -> Picture:
    picture = _open(data, said)
    tags = picture.tag_v2
    bits = tags.get(258, (1,))
    bits = bits[0] if isinstance(bits, tuple) else bits
    samples = tags.get(277, 1)
    photometric = tags.get(262, 0)
    tiled = 322 in tags
    grey_kind = samples == 1 and photometric in (0, 1)
    if grey_kind and not tiled and bits in (1, 2, 4, 8, 16):
        return _scaled_back(picture, bits)
    # As libtiff's RGBA reading: colour to grey by luminance, rounded.
    rgb = np.asarray(picture.convert("RGB")).astype(np.uint32)
    grey = (299 * rgb[..., 0] + 587 * rgb[..., 1] + 114 * rgb[..., 2] + 500) // 1000
    if grey_kind and bits == 1:
        return (grey >= 128).astype(np.uint16), 1
    said.append("colour turned into grey")
    return grey.astype(np.uint16), 255


def read_image(data: bytes, said: List[str]) -> Picture:
    """Read a PBM, PGM, PNG or TIFF file from its bytes, recognised by content.

    Parameters
    ----------
    data : bytes
        The whole file.
    said : list of str
        Notices about turns taken (colour to grey, ...) are appended here.

    Returns
    -------
    tuple
        (samples, maxval): uint16 samples of shape (height, width), 0 black.

    Raises
    ------
    ImageFileError
        Not one of the four formats, or damaged.
    """
    if not data:
        raise ImageFileError("the file is empty")
    if data[:1] == b"P" and data[1:2] in (b"1", b"2", b"4", b"5"):
        return _read_netpbm(data)
    if data[:8] == b"\x89PNG\r\n\x1a\n":
        return _read_png(data, said)
    if data[:4] in (b"II*\x00", b"MM\x00*"):
        return _read_tiff(data, said)
    raise ImageFileError("not a PBM, PGM, PNG or TIFF file")


def to_levels(samples: np.ndarray, maxval: int, depth: int, said: List[str]) -> np.ndarray:
    """Samples to ABIC pixel values, as the abic tool turns them.

    Depth 1: black (1) every sample at most half the maxval. Depth 4: the
    nearest of 16 levels, halves rounded up; a bi-level image gives 0 and 15.

    Parameters
    ----------
    samples : numpy.ndarray
        uint16, 0 black, `maxval` white.
    maxval : int
        The samples' white.
    depth : {1, 4}
        The ABIC depth.
    said : list of str
        Notices are appended here.

    Returns
    -------
    numpy.ndarray
        uint8 pixel values for `kovafabiu.encode`.
    """
    v = samples.astype(np.uint32)
    if depth == 1:
        if maxval != 1:
            said.append("grey thresholded at mid-grey")
        return (2 * v <= maxval).astype(np.uint8)
    if maxval == 15:
        return v.astype(np.uint8)
    if maxval != 1:
        said.append(f"scaled from {maxval + 1} to 16 grey levels")
    return ((30 * v + maxval) // (2 * maxval)).astype(np.uint8)


def write_image(pixels: np.ndarray, depth: int, kind: str, out) -> None:
    """Write decoded ABIC pixels to an open binary file.

    PBM and PGM raw (PGM at maxval 15), PNG, TIFF (bi-level as CCITT Group 4,
    grey as 8-bit grey with LZW); grey in PNG and TIFF as 17 v.

    Parameters
    ----------
    pixels : numpy.ndarray
        uint8 (height, width): 0/1 with 1 black, or 0..15 with 0 black.
    depth : {1, 4}
        Which of the two.
    kind : {"pbm", "pgm", "png", "tiff"}
        The output format.
    out : file
        Where to write.
    """
    from PIL import Image

    height, width = pixels.shape
    if kind == "pbm":
        out.write(b"P4\n%d %d\n" % (width, height))
        out.write(np.packbits(pixels, axis=1).tobytes())
        return
    if kind == "pgm":
        out.write(b"P5\n%d %d\n15\n" % (width, height))
        out.write(np.ascontiguousarray(pixels).tobytes())
        return
    if depth == 1:
        picture = Image.fromarray(pixels == 0)  # mode "1", True white
    else:
        picture = Image.fromarray(pixels * np.uint8(17), "L")
    if kind == "png":
        picture.save(out, "PNG")
    else:
        picture.save(out, "TIFF", compression="group4" if depth == 1 else "tiff_lzw")
