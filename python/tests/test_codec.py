"""encode, decode and probe: round trips, the C call's exact bytes, errors, threads."""

import ctypes
import re
import threading
import warnings

import numpy as np
import pytest

import kovafabiu
from kovafabiu import _kovafabiu as ext
from kovafabiu._codec import _decode
from conftest import release_dir, varied_images


@pytest.fixture(autouse=True)
def no_leaks():
    yield
    assert ext._live_blocks() == 0


class C_Library:
    """The shipped module (libKovafabiu.so) through ctypes, as a peer."""

    def __init__(self, folder):
        self.memory = ctypes.CDLL(str(next(folder.rglob("libkova_global_memory.so"))), mode=ctypes.RTLD_GLOBAL)
        ctypes.CDLL(str(next(folder.rglob("libKovatkrnu.so"))), mode=ctypes.RTLD_GLOBAL)
        self.lib = ctypes.CDLL(str(next(folder.rglob("libKovafabiu.so"))))
        self.memory.GlobalHandle.restype = ctypes.c_void_p
        self.memory.GlobalHandle.argtypes = [ctypes.c_void_p]
        self.memory.GlobalUnlock.argtypes = [ctypes.c_void_p]
        self.memory.GlobalFree.argtypes = [ctypes.c_void_p]

    def encode(self, pixels, depth):
        height, width = pixels.shape
        stride = (width * depth + 7) // 8
        if depth == 1:
            raster = np.packbits(pixels, axis=1)
        else:
            padded = np.zeros((height, stride * 2), np.uint8)
            padded[:, :width] = pixels
            raster = (padded[:, 0::2] << 4) | padded[:, 1::2]
        raster = np.ascontiguousarray(raster)
        coded = ctypes.POINTER(ctypes.c_uint8)()
        size = ctypes.c_int32()
        rc = self.lib.Kova_EncodeABIC(raster.ctypes.data_as(ctypes.c_void_p), 1, width, height,
                                      ctypes.byref(coded), ctypes.byref(size), 1 if depth == 1 else 0)
        assert rc == 1
        result = ctypes.string_at(coded, size.value)
        handle = self.memory.GlobalHandle(ctypes.cast(coded, ctypes.c_void_p))
        self.memory.GlobalUnlock(handle)
        self.memory.GlobalFree(handle)
        return result


@pytest.fixture(scope="module")
def c_library():
    folder = release_dir()
    if folder is None:
        pytest.skip("KOVA_RELEASE_DIR not set (make test sets it to build/release)")
    return C_Library(folder)


def test_round_trip_and_the_c_calls_bytes_on_a_varied_set(c_library):
    for pixels, depth in varied_images(seed=1414, count=60):
        coded = kovafabiu.encode(pixels, depth)
        assert coded == c_library.encode(pixels, depth), (pixels.shape, depth)
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            back = kovafabiu.decode(coded, pixels.shape[1], pixels.shape[0], depth)
        assert back.dtype == np.uint8 and back.shape == pixels.shape
        np.testing.assert_array_equal(back, pixels)


def test_the_ccitt_pages_code_as_the_c_call(pages, c_library):
    for page in pages[:3]:
        coded = kovafabiu.encode(page)
        assert coded == c_library.encode(page, 1)
        np.testing.assert_array_equal(kovafabiu.decode(coded, 1728, 2376), page)


def test_any_array_like_codes_alike():
    rng = np.random.default_rng(5)
    base = (rng.random((50, 70)) < 0.2).astype(np.uint8)
    expected = kovafabiu.encode(base)
    wide = np.zeros((50, 140), np.uint8)
    wide[:, ::2] = base
    forms = [
        base.astype(bool),
        base.astype(np.int64),
        base.tolist(),
        np.asfortranarray(base),
        wide[:, ::2],  # not contiguous
        base[::-1][::-1],
    ]
    for form in forms:
        assert kovafabiu.encode(form) == expected
    grey = rng.integers(0, 16, (31, 33))
    assert kovafabiu.encode(grey, depth=4) == kovafabiu.encode(grey.astype(np.uint8).T.copy().T, 4)


def test_decode_takes_every_buffer_kind_without_a_copy():
    pixels = np.eye(40, dtype=np.uint8)
    coded = kovafabiu.encode(pixels)
    padded = b"xx" + coded
    for data in (coded, bytearray(coded), memoryview(padded)[2:], np.frombuffer(coded, np.uint8)):
        np.testing.assert_array_equal(kovafabiu.decode(data, 40, 40), pixels)
    # A bytearray being read is held: it cannot be resized meanwhile.
    array = bytearray(coded)
    view = memoryview(array)
    with pytest.raises(BufferError):
        array.extend(b"0")
    view.release()


BAD_ARGUMENTS = [
    # (call, exception, words in the message)
    (lambda: kovafabiu.encode(np.zeros((3, 3, 3), np.uint8)), ValueError, "2-D"),
    (lambda: kovafabiu.encode(np.zeros(5, np.uint8)), ValueError, "2-D"),
    (lambda: kovafabiu.encode(np.zeros((0, 5), np.uint8)), ValueError, "empty"),
    (lambda: kovafabiu.encode(np.full((2, 2), 2)), ValueError, "0..1"),
    (lambda: kovafabiu.encode(np.full((2, 2), -1)), ValueError, "0..1"),
    (lambda: kovafabiu.encode(np.full((2, 2), 16), depth=4), ValueError, "0..15"),
    (lambda: kovafabiu.encode(np.zeros((2, 2), np.float32)), ValueError, "bool or integers"),
    (lambda: kovafabiu.encode(np.zeros((2, 2), bool), depth=4), ValueError, "depth 1"),
    (lambda: kovafabiu.encode(np.zeros((2, 2), np.uint8), depth=2), ValueError, "1 or 4"),
    (lambda: kovafabiu.decode(b"", 0, 5), ValueError, "at least 1"),
    (lambda: kovafabiu.decode(b"", 5, -1), ValueError, "at least 1"),
    (lambda: kovafabiu.decode(b"", 5, 5, depth=8), ValueError, "1 or 4"),
    (lambda: kovafabiu.decode(b"", 2**31, 1), ValueError, "too large"),
    (lambda: kovafabiu.decode(b"", 2**16, 2**16), ValueError, "pixels"),
    (lambda: kovafabiu.decode(b"", 1, 2**30, depth=4), ValueError, "too large"),
    (lambda: kovafabiu.decode("text", 5, 5), TypeError, "str"),
    (lambda: kovafabiu.decode(np.zeros(10)[::2], 5, 5), TypeError, "contiguous"),
    (lambda: kovafabiu.decode(b"", 5.0, 5), TypeError, "integer"),
    (lambda: kovafabiu.probe(b"", max_width=70000), ValueError, "max_width"),
    (lambda: kovafabiu.encode(__import__("PIL.Image").Image.new("1", (8, 8))), TypeError, "Pillow"),
]


@pytest.mark.parametrize("call, error, words", BAD_ARGUMENTS)
def test_bad_arguments_are_named(call, error, words):
    with pytest.raises(error, match=words):
        call()


def test_a_short_string_warns_and_prints_nothing(pages, capfd):
    coded = kovafabiu.encode(pages[0])
    with pytest.warns(kovafabiu.TruncatedWarning, match="ran short"):
        cut = kovafabiu.decode(coded[: len(coded) // 2], 1728, 2376)
    np.testing.assert_array_equal(cut[:600], pages[0][:600])
    # Every short call warns, not only the first of the process.
    with pytest.warns(kovafabiu.TruncatedWarning):
        kovafabiu.decode(b"", 8, 8)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        kovafabiu.decode(coded, 1728, 2376)
    assert capfd.readouterr().out == ""


def test_library_refusals_raise_abic_error():
    pixels = np.ones((20, 20), np.uint8)
    for call in (lambda: kovafabiu.encode(pixels), lambda: kovafabiu.decode(b"\0" * 10, 20, 20)):
        ext._fail_global_allocation(1)
        try:
            with pytest.raises(kovafabiu.AbicError) as raised:
                call()
        finally:
            ext._fail_global_allocation(0)
        assert raised.value.code == -1 and raised.value.name == "RC_NO_MEMORY"
        assert "RC_NO_MEMORY" in str(raised.value)
    assert kovafabiu.AbicError(-7).name == "RC_READ_FAILED"


def test_probe_finds_pages_and_grey_images(pages):
    found = kovafabiu.probe(kovafabiu.encode(pages[1]))
    assert (found.width, found.height, found.depth, found.confident) == (1728, 2376, 1, True)
    assert 0.5 < found.confidence <= 1.0
    assert found.runner_up is None or isinstance(found.runner_up, kovafabiu.Probe)
    from kovafabiu._images import read_image, to_levels
    from conftest import TESTDATA

    samples, maxval = read_image((TESTDATA / "sandra.pgm").read_bytes(), [])
    grey = kovafabiu.probe(kovafabiu.encode(to_levels(samples, maxval, 4, []), 4))
    assert (grey.width, grey.height, grey.depth, grey.confident) == (150, 179, 4, True)
    assert kovafabiu.probe(b"") is None
    assert kovafabiu.probe(memoryview(b"\x00\x00\x00")) is None or not kovafabiu.probe(b"\0\0\0").confident


def test_threads_share_nothing(pages):
    coded = [kovafabiu.encode(p) for p in pages[:4]]
    failures = []

    def work(i):
        for _ in range(3):
            j = (i + _) % 4
            if not np.array_equal(kovafabiu.decode(coded[j], 1728, 2376), pages[j]):
                failures.append(("decode", j))
            if kovafabiu.encode(pages[j][:400]) != kovafabiu.encode(pages[j][:400].copy()):
                failures.append(("encode", j))
        # The short-string flag is the calling thread's own.
        for data, short in ((coded[i][:100], True), (coded[i], False)):
            if _decode(data, 1728, 2376, 1)[1] != short:
                failures.append(("short", i, short))
        found = kovafabiu.probe(coded[i])
        if (found.width, found.height) != (1728, 2376):
            failures.append(("probe", i))

    threads = [threading.Thread(target=work, args=(i % 4,)) for i in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []


def test_version_is_the_librarys():
    from conftest import ROOT
    import re

    text = (ROOT / "CMakeLists.txt").read_text()
    assert kovafabiu.__version__ == re.search(r"project\(Kovafabiu VERSION ([0-9.]+)", text).group(1)


def test_the_extension_stands_alone():
    # It needs no library of ours at run time, and lets nothing of the codec
    # out (so a process that also loads libKovafabiu.so keeps the two apart).
    import shutil
    import subprocess

    readelf = shutil.which("readelf")
    if readelf is None:
        pytest.skip("readelf (binutils) not installed")
    dynamic = subprocess.run([readelf, "-d", "-W", ext.__file__], capture_output=True, text=True, check=True).stdout
    needed = re.findall(r"\(NEEDED\).*\[(.*)\]", dynamic)
    assert needed and not [n for n in needed if "ova" in n], needed
    symbols = subprocess.run([readelf, "--dyn-syms", "-W", ext.__file__], capture_output=True, text=True, check=True).stdout
    defined = {line.split()[-1] for line in symbols.splitlines()
               if " GLOBAL " in line and " UND " not in line}
    assert defined == {"PyInit__kovafabiu"}, defined
