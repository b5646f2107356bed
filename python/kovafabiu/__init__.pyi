# Type stubs of the public interface of kovafabiu.
import os
from dataclasses import dataclass
from typing import Any, Iterable, List, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str

_Path = Union[str, os.PathLike[str]]
_Buffer = Any  # bytes, bytearray, memoryview, numpy arrays: anything with the buffer protocol

class AbicError(Exception):
    code: int
    name: str
    message: str
    def __init__(self, code: int, name: Optional[str] = ..., message: str = ...) -> None: ...

class TruncatedWarning(UserWarning): ...

@dataclass(frozen=True)
class Probe:
    width: int
    height: int
    depth: int
    confident: bool
    confidence: float
    runner_up: Optional[Probe] = ...
    depth_known: bool = ...
    trailing_bytes: int = ...

@dataclass(frozen=True)
class Result:
    src: str
    dst: str
    ok: bool
    message: str
    size: Optional[Tuple[int, int]] = ...
    depth: Optional[int] = ...
    truncated: bool = ...

def encode(image: npt.ArrayLike, depth: int = ...) -> bytes: ...
def decode(data: _Buffer, width: int, height: int, depth: int = ...) -> npt.NDArray[np.uint8]: ...
def probe(data: _Buffer, *, max_width: int = ...) -> Optional[Probe]: ...
def convert(
    src: _Path,
    dst: _Path,
    *,
    size: Optional[Tuple[int, int]] = ...,
    depth: Optional[int] = ...,
    overwrite: bool = ...,
) -> Result: ...
def convert_many(
    pairs: Iterable[Tuple[_Path, _Path]],
    *,
    client: Any = ...,
    workers: Optional[int] = ...,
    progress: bool = ...,
    size: Optional[Tuple[int, int]] = ...,
    depth: Optional[int] = ...,
    overwrite: bool = ...,
) -> List[Result]: ...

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
