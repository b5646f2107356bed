"""convert and convert_many: files between ABIC and PBM, PGM, PNG or TIFF.

The rules are those of the abic tool (docs/tool.md): the format follows the
extension (an image input is recognised by its content), pixels keep their
meaning (ABIC's and PBM's 1 is black; grey 0 is black and 15 white), outputs
are written to a hidden temporary file beside their final name and renamed
into place when whole, an existing output is replaced only when asked, and an
output that is its own input is refused. A conversion never raises for a file
that fails: it returns a Result saying why, and leaves no output.
"""

from __future__ import annotations

import errno
import operator
import os
import secrets
import sys
from dataclasses import dataclass
from typing import Any, Callable, Iterable, List, Optional, Tuple

from ._codec import _decode, encode, probe
from ._images import ImageFileError, read_image, to_levels, write_image

FORMATS = {
    ".abic": "abic",
    ".pbm": "pbm",
    ".pgm": "pgm",
    ".png": "png",
    ".tif": "tiff",
    ".tiff": "tiff",
}


@dataclass(frozen=True)
class Result:
    """What became of one conversion.

    Attributes
    ----------
    src, dst : str
        The input and the output, as given.
    ok : bool
        True when `dst` was written whole.
    message : str
        For a success, the size options and bytes as ``abic`` prints them
        (``"--size 1728x2376 --depth 1, 14969 bytes (34.3:1)"``) and any
        notices; for a failure, why, and then nothing was written.
    size : tuple of int or None
        (width, height) used, when known.
    depth : int or None
        1 or 4, when known.
    truncated : bool
        The ABIC input ran short; it was decoded as the format allows (the
        conversion still counts as done).
    """

    src: str
    dst: str
    ok: bool
    message: str
    size: Optional[Tuple[int, int]] = None
    depth: Optional[int] = None
    truncated: bool = False


class _Refused(Exception):
    pass


def _check_options(size: Any = None, depth: Any = None, overwrite: Any = False):
    if size is not None:
        try:
            width, height = (operator.index(v) for v in size)
        except (TypeError, ValueError):
            raise ValueError(f"size must be (width, height), not {size!r}") from None
        if width < 1 or height < 1:
            raise ValueError(f"size must be at least 1x1, not {width}x{height}")
        size = (width, height)
    if depth is not None and (isinstance(depth, bool) or depth not in (1, 4)):
        raise ValueError(f"depth must be 1, 4 or None, not {depth!r}")
    if not isinstance(overwrite, bool):
        raise ValueError(f"overwrite must be True or False, not {overwrite!r}")
    return size, depth, overwrite


def _kind(path: str) -> Optional[str]:
    return FORMATS.get(os.path.splitext(path)[1].lower())


def _write_atomically(dst: str, write: Callable[[Any], None], overwrite: bool) -> None:
    """Write to a hidden file beside `dst`, then move it into place."""
    folder, name = os.path.split(os.path.abspath(dst))
    temporary = os.path.join(folder, f".{name}.{secrets.token_hex(6)}.part")
    try:
        descriptor = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666)
    except OSError as error:
        raise _Refused(f"{dst}: cannot create a file beside it: {error.strerror}") from None
    try:
        with os.fdopen(descriptor, "wb") as out:
            write(out)
        if overwrite:
            os.replace(temporary, dst)
            return
        try:
            # A link never replaces: an output that appeared meanwhile stays.
            os.link(temporary, dst)
        except FileExistsError:
            raise _Refused(f"{dst}: exists already; pass overwrite=True to replace it") from None
        except OSError as error:
            if error.errno not in (errno.EPERM, errno.EOPNOTSUPP, errno.EXDEV, errno.EMLINK):
                raise
            # No hard links on this file system: check, then rename.
            if os.path.lexists(dst):
                raise _Refused(
                    f"{dst}: exists already; pass overwrite=True to replace it"
                ) from None
            os.rename(temporary, dst)
            return
        os.unlink(temporary)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def _encode_file(src: str, dst: str, data: bytes, size, depth, overwrite) -> Result:
    said: List[str] = []
    try:
        samples, maxval = read_image(data, said)
    except ImageFileError as error:
        raise _Refused(f"{src}: {error}") from None
    height, width = samples.shape
    if size is not None and size != (width, height):
        raise _Refused(f"{src}: the image is {width}x{height}, not the size asked ({size[0]}x{size[1]})")
    depth = depth or (1 if maxval == 1 else 4)
    try:
        coded = encode(to_levels(samples, maxval, depth, said), depth)
    except ValueError as error:
        raise _Refused(f"{src}: {error}") from None
    _write_atomically(dst, lambda out: out.write(coded), overwrite)
    raw = (width * depth + 7) // 8 * height
    message = f"--size {width}x{height} --depth {depth}, {len(coded)} bytes ({raw / len(coded):.1f}:1)"
    if said:
        message += "; " + "; ".join(said)
    return Result(src, dst, True, message, (width, height), depth)


def _decode_file(src: str, dst: str, kind: str, data: bytes, size, depth, overwrite) -> Result:
    found = ""
    if size is None:
        answer = probe(data)
        if answer is None:
            raise _Refused(f"{src}: not decoded: the size cannot be found (nothing to go on)")
        guess = f"--size {answer.width}x{answer.height} --depth {answer.depth}"
        if not answer.confident:
            raise _Refused(
                f"{src}: not decoded: the size was not found with confidence; the best guess is "
                f"{guess} ({answer.confidence:.2f}); give size= to decode it at a size you choose"
            )
        lines = answer.height * answer.depth
        depth = depth or answer.depth
        if lines % depth:
            raise _Refused(
                f"{src}: not decoded: the size found, {answer.width}x{lines} at depth 1, has a "
                "number of lines that is not a multiple of 4, so it cannot be the four planes "
                "of a grey image"
            )
        width, height = answer.width, lines // depth
        found = f", found by the probe ({answer.confidence:.2f})"
    else:
        width, height = size
        depth = depth or 1
    if kind == "pbm" and depth == 4:
        raise _Refused(
            f"{dst}: a PBM holds only bi-level images; with depth 4 use .pgm, .png or .tif, "
            "or give depth=1"
        )
    try:
        pixels, short = _decode(data, width, height, depth)
    except ValueError as error:
        raise _Refused(f"{src}: {error}") from None
    _write_atomically(dst, lambda out: write_image(pixels, depth, kind, out), overwrite)
    message = f"--size {width}x{height} --depth {depth}{found}"
    if short:
        message += "; warning: the data ended early; the image is decoded as the format allows"
    return Result(src, dst, True, message, (width, height), depth, short)


def _convert(src: str, dst: str, size, depth, overwrite) -> Result:
    source_kind, kind = _kind(src), _kind(dst)
    if kind is None:
        raise _Refused(f"{dst}: unknown output format: use .abic, .pbm, .pgm, .png, .tif or .tiff")
    if kind == "abic" and source_kind == "abic":
        raise _Refused(f"{src}: both are ABIC files; one side must be an image")
    if kind != "abic" and source_kind != "abic":
        raise _Refused(f"{src}: one side must be an ABIC file (.abic)")
    same = os.path.normcase(os.path.abspath(src)) == os.path.normcase(os.path.abspath(dst))
    try:
        same = same or os.path.samefile(src, dst)
    except OSError:
        pass
    if same:
        raise _Refused(f"{src}: the output {dst} is the input itself")
    if not overwrite and os.path.lexists(dst):
        raise _Refused(f"{dst}: exists already; pass overwrite=True to replace it")
    try:
        with open(src, "rb") as file:
            data = file.read()
    except OSError as error:
        raise _Refused(f"{src}: cannot read: {error.strerror or error}") from None
    if kind == "abic":
        return _encode_file(src, dst, data, size, depth, overwrite)
    return _decode_file(src, dst, kind, data, size, depth, overwrite)


def convert(src: Any, dst: Any, *, size: Any = None, depth: Any = None, overwrite: bool = False) -> Result:
    """Convert one file between ABIC and PBM, PGM, PNG or TIFF.

    The direction follows the extensions: ``.abic`` to an image decodes, an
    image to ``.abic`` encodes. Pixels, refusals and atomic writes as the
    ``abic`` tool has them (see the package README).

    Parameters
    ----------
    src, dst : str or os.PathLike
        The input and the output file.
    size : tuple of int, optional
        (width, height) of an ABIC input. Without it the probe finds the
        size, and only a confident answer is used. For an image input it
        must match the image, if given.
    depth : {1, 4}, optional
        Encoding: default 1 for bi-level images and 4 for grey and colour
        ones (grey at depth 1 is thresholded at mid-grey; other grey depths
        go to the nearest of 16 levels, halves up). Decoding: default 1, or
        the probe's with no `size`.
    overwrite : bool
        Replace `dst` if it exists; otherwise an existing output is never
        replaced, even one that appears during the conversion.

    Returns
    -------
    Result
        ``ok`` False, with the reason in ``message``, for a file that could
        not be converted; nothing is then left at `dst`.

    Raises
    ------
    ValueError
        `size`, `depth` or `overwrite` of the wrong form.
    """
    size, depth, overwrite = _check_options(size, depth, overwrite)
    src_text, dst_text = os.fspath(src), os.fspath(dst)
    if isinstance(src_text, bytes):
        src_text = os.fsdecode(src_text)
    if isinstance(dst_text, bytes):
        dst_text = os.fsdecode(dst_text)
    try:
        return _convert(src_text, dst_text, size, depth, overwrite)
    except _Refused as refusal:
        return Result(src_text, dst_text, False, str(refusal))
    except OSError as error:
        where = error.filename or dst_text
        return Result(src_text, dst_text, False, f"{where}: {error.strerror or error}")
    except Exception as error:  # a file must never stop a batch
        return Result(src_text, dst_text, False, f"{src_text}: {type(error).__name__}: {error}")


def _convert_task(src: str, dst: str, options: dict) -> Result:
    """One file, as a task of a process pool or of a Dask worker."""
    return convert(src, dst, **options)


class _StderrBar:
    """A plain progress line on standard error, for when tqdm is missing."""

    def __init__(self, total: int) -> None:
        self.total, self.done = total, 0
        self.update(0)

    def update(self, count: int) -> None:
        self.done += count
        filled = 30 * self.done // max(self.total, 1)
        sys.stderr.write(f"\r[{'#' * filled}{'.' * (30 - filled)}] {self.done}/{self.total} files")
        sys.stderr.flush()

    def close(self) -> None:
        sys.stderr.write("\n")
        sys.stderr.flush()


def _local_bar(total: int):
    try:
        from tqdm import tqdm
    except ImportError:
        return _StderrBar(total)
    return tqdm(total=total, unit="file", file=sys.stderr)


def _run_local(items, options, workers, progress) -> List[Result]:
    import multiprocessing
    from concurrent.futures import ProcessPoolExecutor, as_completed

    count = workers or os.cpu_count() or 1
    count = max(1, min(count, len(items)))
    # A fresh server process forks the workers: no thread of the caller's
    # (holding a lock at the moment of a fork) is copied into them.
    methods = multiprocessing.get_all_start_methods()
    context = multiprocessing.get_context("forkserver" if "forkserver" in methods else "spawn")
    results: List[Optional[Result]] = [None] * len(items)
    bar = _local_bar(len(items)) if progress else None
    try:
        with ProcessPoolExecutor(max_workers=count, mp_context=context) as pool:
            futures = {
                pool.submit(_convert_task, src, dst, options): i
                for i, (src, dst) in enumerate(items)
            }
            for future in as_completed(futures):
                i = futures[future]
                try:
                    results[i] = future.result()
                except Exception as error:  # the worker process died
                    src, dst = items[i]
                    results[i] = Result(src, dst, False, f"{src}: the conversion's process failed: {error}")
                if bar:
                    bar.update(1)
    finally:
        if bar:
            bar.close()
    return results  # type: ignore[return-value]


def _run_on_cluster(items, options, client, progress) -> List[Result]:
    futures = client.map(
        _convert_task,
        [src for src, _ in items],
        [dst for _, dst in items],
        options=options,
        pure=False,
    )
    if progress:
        from distributed import progress as dask_progress

        dask_progress(futures)
    results = []
    for (src, dst), future in zip(items, futures):
        try:
            results.append(future.result())
        except Exception as error:  # the task or its worker died
            results.append(Result(src, dst, False, f"{src}: the task failed on the cluster: {error}"))
    return results


def convert_many(
    pairs: Iterable[Tuple[Any, Any]],
    *,
    client: Any = None,
    workers: Optional[int] = None,
    progress: bool = False,
    **options: Any,
) -> List[Result]:
    """Convert many files at once, on a Dask cluster or a local pool of processes.

    Parameters
    ----------
    pairs : iterable of (src, dst)
        The conversions, each as `convert` takes it.
    client : dask.distributed.Client, optional
        Run every file as a task on this cluster. The worker reads and writes
        the files itself, so the paths must name the same files on every
        worker: storage that they share (NFS, a cluster file system, one
        machine's disk for a LocalCluster), and kovafabiu must be installed
        on the workers.
    workers : int, optional
        Without a client: processes in the local pool (default: one per CPU,
        at most one per file).
    progress : bool
        Show a progress bar: Dask's own with a client, else on standard error
        (tqdm when installed).
    **options
        `size`, `depth` and `overwrite`, as `convert` takes them, for every
        file.

    Returns
    -------
    list of Result
        One per pair, in the order given. A file that fails is a Result with
        ``ok`` False and its reason; it never stops the others and leaves no
        output. An output that an earlier pair already makes is refused.

    Raises
    ------
    ValueError
        Options of the wrong form, or `workers` below 1.
    TypeError
        An option that `convert` does not take.
    """
    unknown = set(options) - {"size", "depth", "overwrite"}
    if unknown:
        raise TypeError(f"convert_many() got unknown options: {', '.join(sorted(unknown))}")
    size, depth, overwrite = _check_options(**options)
    if workers is not None and (isinstance(workers, bool) or operator.index(workers) < 1):
        raise ValueError(f"workers must be at least 1, not {workers!r}")
    checked = {"size": size, "depth": depth, "overwrite": overwrite}

    listed = []
    for pair in pairs:
        src, dst = pair
        listed.append((os.fsdecode(os.fspath(src)), os.fsdecode(os.fspath(dst))))
    results: List[Optional[Result]] = [None] * len(listed)
    work, where = [], []
    made = set()
    for i, (src, dst) in enumerate(listed):
        key = os.path.normcase(os.path.abspath(dst))
        if key in made:
            results[i] = Result(src, dst, False, f"{src}: the output {dst} is made from an earlier input already")
            continue
        made.add(key)
        work.append((src, dst))
        where.append(i)
    if work:
        if client is not None:
            done = _run_on_cluster(work, checked, client, progress)
        else:
            done = _run_local(work, checked, workers, progress)
        for i, result in zip(where, done):
            results[i] = result
    return results  # type: ignore[return-value]
