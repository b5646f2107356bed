"""Shared fixtures: the repository's test pages and seeded sets of varied images."""

import os
from pathlib import Path

import numpy as np
import pytest

ROOT = Path(__file__).resolve().parents[2]
TESTDATA = ROOT / "testdata"


def release_dir():
    """The CMake release build to compare against (make test sets it), or None."""
    value = os.environ.get("KOVA_RELEASE_DIR")
    return Path(value) if value else None


def read_pbm(path):
    """A raw PBM (P4) as a (height, width) uint8 array, 1 black."""
    data = Path(path).read_bytes()
    fields = data.split(maxsplit=3)
    assert fields[0] == b"P4"
    width, height = int(fields[1]), int(fields[2])
    bits = np.frombuffer(fields[3], np.uint8, (width + 7) // 8 * height)
    return np.unpackbits(bits.reshape(height, -1), axis=1)[:, :width].copy()


@pytest.fixture(scope="session")
def pages():
    """The eight CCITT pages, 1728x2376, as arrays."""
    found = sorted(TESTDATA.glob("ccitt*.pbm"))
    assert len(found) == 8, "testdata/ is made by scripts/fetch-testdata.sh"
    return [read_pbm(p) for p in found]


def varied_images(seed, count):
    """Seeded images of many shapes and kinds: (pixels, depth).

    Widths around the byte and word edges and tiny ones, sparse and dense
    noise, stripes and blocks that the context model predicts well, and grey
    ramps and noise at depth 4.
    """
    rng = np.random.default_rng(seed)
    images = []
    widths = [1, 2, 3, 7, 8, 9, 15, 16, 17, 63, 64, 65, 127, 300]
    for i in range(count):
        width = int(widths[i % len(widths)]) if i < len(widths) else int(rng.integers(1, 400))
        height = int(rng.integers(1, 120))
        kind = i % 5
        if kind == 0:
            image = (rng.random((height, width)) < rng.uniform(0.01, 0.6)).astype(np.uint8)
            images.append((image, 1))
        elif kind == 1:
            image = np.zeros((height, width), np.uint8)
            for _ in range(int(rng.integers(1, 6))):
                y, x = rng.integers(0, height), rng.integers(0, width)
                image[y : y + rng.integers(1, 40), x : x + rng.integers(1, 80)] = 1
            images.append((image, 1))
        elif kind == 2:
            image = ((np.arange(width)[None, :] // max(1, width // 7) + np.arange(height)[:, None]) % 2).astype(np.uint8)
            images.append((image, 1))
        elif kind == 3:
            ramp = np.linspace(0, 15, width)[None, :] + rng.normal(0, 1.5, (height, width))
            images.append((np.clip(np.rint(ramp), 0, 15).astype(np.uint8), 4))
        else:
            images.append((rng.integers(0, 16, (height, width)).astype(np.uint8), 4))
    return images
