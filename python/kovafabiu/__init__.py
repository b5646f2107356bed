"""kovafabiu: the ABIC image codec for Python.

ABIC codes bi-level (1 bit per pixel) and 16-level grey (4 bits) images with an
adaptive binary arithmetic coder over a 7-pixel context. A file is the coded
string alone, without a header: the size comes from outside, or from `probe`.

The four calls:

- `encode` (image, depth=1) -> bytes
- `decode` (data, width, height, depth=1) -> numpy.ndarray
- `probe` (data) -> Probe or None
- `convert` (src, dst, ...) and `convert_many` (pairs, ...) -> Result(s)

Importing the package also registers a Pillow decoder and encoder named
"abic" and saving to ``.abic`` files. Every function releases the GIL while
the codec or the probe runs and may be called from many threads at once.
"""

from ._kovafabiu import __version__
from ._codec import AbicError, Probe, TruncatedWarning, decode, encode, probe
from ._convert import Result, convert, convert_many
from . import _pillow

_pillow.register()

__all__ = [
    "__version__",
    "AbicError",
    "Probe",
    "Result",
    "TruncatedWarning",
    "convert",
    "convert_many",
    "decode",
    "encode",
    "probe",
]
