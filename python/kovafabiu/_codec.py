"""encode, decode and probe over the compiled extension."""

from __future__ import annotations

import operator
import warnings
from dataclasses import dataclass
from typing import Any, Optional, Tuple

import numpy as np

from . import _kovafabiu as _ext


class AbicError(Exception):
    """The library refused a call.

    Parameters
    ----------
    code : int
        The library's result code (``RC_NO_MEMORY`` is -1, and so on), or for
        the probe its status.
    name : str, optional
        The result code's name, such as ``"RC_NO_MEMORY"``; looked up from
        `code` when not given.
    message : str, optional
        What was being done.

    Attributes
    ----------
    code : int
        The result code.
    name : str
        Its name, as ``kova_result_name`` in ``Kova_ABIC.h`` gives it.
    """

    def __init__(self, code: int, name: Optional[str] = None, message: str = "") -> None:
        self.code = int(code)
        self.name = name or _ext.result_name(self.code) or "unknown result code"
        self.message = message
        text = f"{self.name} ({self.code})"
        super().__init__(f"{message}: {text}" if message else text)


class TruncatedWarning(UserWarning):
    """The coded string ran short.

    Issued by `decode` (and the Pillow decoder) when the decoder needed bytes
    past the end of the data: the image was decoded as if zero bytes followed,
    so its last lines may be wrong. The C module says this with a message on
    standard output; from Python it is this warning instead.
    """


def _depth(depth: Any) -> int:
    if isinstance(depth, bool):
        raise ValueError(f"depth must be 1 or 4, not {depth!r}")
    try:
        value = operator.index(depth)
    except TypeError:
        raise ValueError(f"depth must be 1 or 4, not {depth!r}") from None
    if value not in (1, 4):
        raise ValueError(f"depth must be 1 or 4, not {value}")
    return value


def _dimension(name: str, value: Any) -> int:
    if isinstance(value, bool):
        raise TypeError(f"{name} must be an integer, not bool")
    try:
        return operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}") from None


def _pixels(image: Any, depth: int) -> np.ndarray:
    """The image as a 2-D uint8 array with adjacent pixels in a row, checked."""
    if type(image).__module__.startswith("PIL."):
        # Mode "1" would come out as True for white and be coded inverted.
        raise TypeError(
            "encode takes arrays with 1 = black; save a Pillow image with "
            "img.save(fp, 'ABIC') or img.tobytes('abic'), which know its modes"
        )
    array = np.asarray(image)
    if array.ndim != 2:
        raise ValueError(f"the image must be 2-D (height, width), not {array.ndim}-D")
    if array.size == 0:
        raise ValueError(f"the image is empty (shape {array.shape})")
    top = 1 if depth == 1 else 15
    if array.dtype == np.bool_:
        if depth == 4:
            raise ValueError("a bool image has depth 1; give depth=1 or values 0..15")
        array = array.view(np.uint8)
    elif array.dtype.kind in "iu":
        low, high = array.min(), array.max()
        if low < 0 or high > top:
            raise ValueError(
                f"values must lie in 0..{top} at depth {depth}; this image holds {low}..{high}"
            )
        if array.dtype != np.uint8:
            array = array.astype(np.uint8)
    else:
        raise ValueError(f"the image must hold bool or integers, not {array.dtype}")
    if array.strides[1] != 1:
        array = np.ascontiguousarray(array)
    return array


def encode(image: Any, depth: int = 1) -> bytes:
    """Code an image as an ABIC string.

    Parameters
    ----------
    image : array_like
        A 2-D array of shape (height, width), anything `numpy.asarray` takes,
        contiguous or not. Depth 1: bool or the integers 0 and 1, 1 being
        black as in ABIC files. Depth 4: the integers 0..15, 0 black and 15
        white.
    depth : {1, 4}
        Bits per pixel.

    Returns
    -------
    bytes
        The whole ABIC file, exactly the bytes ``Kova_EncodeABIC`` codes.

    Raises
    ------
    ValueError
        The image is not 2-D, is empty or too large, holds values out of range
        for the depth, or the depth is neither 1 nor 4.
    TypeError
        A Pillow image (use ``img.save(fp, "ABIC")``, which knows its modes).
    AbicError
        The library refused (``RC_NO_MEMORY`` when memory ran out).

    Examples
    --------
    >>> import numpy as np, kovafabiu
    >>> page = np.zeros((100, 200), dtype=np.uint8)
    >>> page[40:60, 50:150] = 1                      # a black bar
    >>> coded = kovafabiu.encode(page)
    >>> bool((kovafabiu.decode(coded, 200, 100) == page).all())
    True
    """
    depth = _depth(depth)
    pixels = _pixels(image, depth)
    coded, rc = _ext.encode(pixels, depth)
    if coded is None:
        raise AbicError(rc, message="encode")
    return coded


def _decode(data: Any, width: Any, height: Any, depth: Any) -> Tuple[np.ndarray, bool]:
    """decode without the warning: the array and whether the string ran short."""
    depth = _depth(depth)
    width = _dimension("width", width)
    height = _dimension("height", height)
    if isinstance(data, str):
        raise TypeError("data must be bytes-like (bytes, bytearray, memoryview, numpy), not str")
    image, rc, short = _ext.decode(data, width, height, depth)
    if image is None:
        raise AbicError(rc, message="decode")
    return image, short


def decode(data: Any, width: int, height: int, depth: int = 1) -> np.ndarray:
    """Decode an ABIC string of known size.

    Parameters
    ----------
    data : bytes-like
        The coded string: bytes, bytearray, memoryview, a numpy array or
        anything else with the buffer protocol, C-contiguous. It is read where
        it lies, not copied.
    width, height : int
        The image's size in pixels (an ABIC file does not hold it; `probe`
        recovers it).
    depth : {1, 4}
        Bits per pixel.

    Returns
    -------
    numpy.ndarray
        uint8, shape (height, width): 0/1 (1 black) at depth 1, 0..15
        (0 black) at depth 4.

    Raises
    ------
    ValueError
        Width or height below 1, a size the codec cannot hold or of more than
        2**30 pixels (a gigapixel, as the abic tool), or a depth other than 1 or 4.
    TypeError
        `data` has no contiguous buffer, or the sizes are not integers.
    AbicError
        The library refused (``RC_NO_MEMORY`` when memory ran out).

    Warns
    -----
    TruncatedWarning
        The string ran short; the rest was decoded as if zero bytes followed.

    Notes
    -----
    The codec decodes into its own packed block (an eighth of the array's size
    at depth 1, half at depth 4), which is unpacked once into the result
    array; the array is the only allocation visible to Python.
    """
    image, short = _decode(data, width, height, depth)
    if short:
        warnings.warn(
            TruncatedWarning(
                f"the ABIC data ({memoryview(data).nbytes} bytes) ran short of a "
                f"{width}x{height} depth {depth} image; the rest was decoded as if zero bytes "
                "followed"
            ),
            stacklevel=2,
        )
    return image


@dataclass(frozen=True)
class Probe:
    """A size the probe found for a headerless ABIC string.

    Attributes
    ----------
    width, height : int
        The image's size; at depth 4, `height` counts the grey image's lines
        (each coded four times, once per plane).
    depth : int
        1 or 4.
    confident : bool
        True when decoding at this size ends exactly on the string's last byte
        and no other size came near: safe to decode without asking.
    confidence : float
        0..1; above 0.5 only for a size that ends on the string's end. A
        runner-up's is 0.0: the probe rates only its best answer.
    runner_up : Probe or None
        The next best size when it came close, as ``abic probe`` names it.
    depth_known : bool
        Whether the depth was told from the planes (rather than assumed).
    trailing_bytes : int
        Bytes after the end of the coded image (appended junk), else 0.
    """

    width: int
    height: int
    depth: int
    confident: bool
    confidence: float
    runner_up: Optional["Probe"] = None
    depth_known: bool = True
    trailing_bytes: int = 0


def probe(data: Any, *, max_width: int = 0) -> Optional[Probe]:
    """Recover the size of a headerless ABIC string.

    Parameters
    ----------
    data : bytes-like
        The coded string, read where it lies (buffer protocol), not copied.
    max_width : int, optional
        Widest width to try; 0 (the default) tries every width up to 65535.

    Returns
    -------
    Probe or None
        The best size, confident or a guess; None when there is nothing to go
        on (too short, or blank at every width).

    Raises
    ------
    ValueError
        `max_width` out of range, or data longer than the library reads.
    AbicError
        The probe could not run (out of memory).

    Examples
    --------
    >>> import numpy as np, kovafabiu
    >>> page = np.zeros((301, 256), dtype=np.uint8)  # 301 lines: no four stacked planes
    >>> page[20:280:12, 16:240] = 1                  # ruled lines
    >>> page[:, 100:104] = 1
    >>> found = kovafabiu.probe(kovafabiu.encode(page))
    >>> (found.width, found.height, found.depth, found.confident)
    (256, 301, 1, True)
    """
    if isinstance(data, str):
        raise TypeError("data must be bytes-like (bytes, bytearray, memoryview, numpy), not str")
    max_width = _dimension("max_width", max_width)
    status, best, runner, confidence, runner_close, depth_known, trailing = _ext.probe(
        data, max_width
    )
    if best is None:
        raise AbicError(status, _ext.probe_status_name(status), "probe")
    if status == _ext.PROBE_NOTHING:
        return None
    second = None
    if runner is not None and runner_close:
        second = Probe(runner[0], runner[1], runner[2], False, 0.0, None, depth_known, 0)
    return Probe(
        best[0],
        best[1],
        best[2],
        status == _ext.PROBE_CONFIDENT,
        float(confidence),
        second,
        depth_known,
        trailing,
    )
