"""The Pillow plugin: a decoder and an encoder named "abic", and saving to .abic.

Registered when kovafabiu is imported. An ABIC file holds no header, so Pillow
cannot open one by itself; read it with ``Image.frombytes(mode, size, data,
"abic")`` (the size from where the file came, or from `kovafabiu.probe`).
"""

from __future__ import annotations

from typing import Any, Tuple

import numpy as np
from PIL import Image, ImageFile

from ._codec import decode, encode

FORMAT = "ABIC"


def _depth_of_mode(mode: str) -> int:
    if mode == "1":
        return 1
    if mode == "L":
        return 4
    raise ValueError(f"ABIC holds Pillow modes '1' (depth 1) and 'L' (16 grey levels), not '{mode}'")


def grey_levels(values: np.ndarray) -> np.ndarray:
    """8-bit grey to the 16 levels: the nearest one, halves rounded up.

    Parameters
    ----------
    values : numpy.ndarray
        Samples 0..255.

    Returns
    -------
    numpy.ndarray
        uint8 levels 0..15, ``(30 v + 255) // 510``, as the abic tool scales.
    """
    return ((values.astype(np.uint32) * 30 + 255) // 510).astype(np.uint8)


class AbicDecoder(ImageFile.PyDecoder):
    """Pillow decoder "abic": the whole coded string into a mode "1" or "L" image.

    Mode "1": ABIC's 1 (black) becomes Pillow's 0. Mode "L": level v becomes
    17 v. A string that runs short issues `kovafabiu.TruncatedWarning`.
    """

    def decode(self, buffer: bytes) -> Tuple[int, int]:
        """Decode `buffer`, which holds the whole string (`Image.frombytes`).

        Parameters
        ----------
        buffer : bytes
            The coded string.

        Returns
        -------
        tuple of int
            ``(-1, 0)``: finished, no error.
        """
        depth = _depth_of_mode(self.mode)
        width, height = self.state.xsize, self.state.ysize
        pixels = decode(buffer, width, height, depth)
        if depth == 1:
            self.set_as_raw(np.packbits(pixels, axis=1).tobytes(), "1;I")
        else:
            self.set_as_raw((pixels * np.uint8(17)).tobytes(), "L")
        return -1, 0


class AbicEncoder(ImageFile.PyEncoder):
    """Pillow encoder "abic": a mode "1" image at depth 1, mode "L" at 16 levels.

    Mode "1": Pillow's 0 (black) is coded as ABIC's 1. Mode "L": each sample
    goes to the nearest of the 16 levels, halves rounded up.
    """

    _pushes_fd = True

    def encode(self, bufsize: int) -> Tuple[int, int, bytes]:
        """Code the whole image at once.

        Parameters
        ----------
        bufsize : int
            Ignored: the string is returned whole.

        Returns
        -------
        tuple
            ``(length, 1, data)``: the string's length, finished, the string.
        """
        depth = _depth_of_mode(self.mode)
        picture = Image.Image()._new(self.im)
        x0, y0, x1, y1 = self.state.extents()
        if (x1 - x0, y1 - y0) != picture.size:
            picture = picture.crop((x0, y0, x1, y1))
        samples = np.asarray(picture)
        if depth == 1:
            coded = encode(~samples, 1)  # True is white in mode "1"
        else:
            coded = encode(grey_levels(samples), 4)
        return len(coded), 1, coded


def _save(im: Image.Image, fp: Any, filename: Any) -> None:
    if im.mode not in ("1", "L"):
        raise OSError(
            f"cannot write mode {im.mode} as ABIC: convert to '1' (bi-level) or 'L' (grey) first"
        )
    ImageFile._save(im, fp, [("abic", (0, 0) + im.size, 0, im.mode)])


def register() -> None:
    """Register the "abic" decoder and encoder, and saving as ABIC (.abic)."""
    Image.register_decoder("abic", AbicDecoder)
    Image.register_encoder("abic", AbicEncoder)
    Image.register_save(FORMAT, _save)
    Image.register_extension(FORMAT, ".abic")
    Image.register_mime(FORMAT, "image/x-abic")


__all__ = ["AbicDecoder", "AbicEncoder", "register", "grey_levels"]
