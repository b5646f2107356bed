"""The Pillow plugin: the "abic" decoder and encoder, and saving to .abic."""

import io

import numpy as np
import pytest
from PIL import Image

import kovafabiu
from kovafabiu._pillow import grey_levels


def test_bilevel_both_ways(pages):
    page = pages[2]
    coded = kovafabiu.encode(page)
    picture = Image.frombytes("1", (1728, 2376), coded, "abic")
    # ABIC's 1 is black, Pillow's 0.
    np.testing.assert_array_equal(np.asarray(picture), page == 0)
    out = io.BytesIO()
    picture.save(out, "ABIC")
    assert out.getvalue() == coded
    assert picture.tobytes("abic") == coded


def test_grey_both_ways_at_17_v():
    rng = np.random.default_rng(11)
    levels = rng.integers(0, 16, (37, 51)).astype(np.uint8)
    coded = kovafabiu.encode(levels, 4)
    picture = Image.frombytes("L", (51, 37), coded, "abic")
    np.testing.assert_array_equal(np.asarray(picture), levels * 17)
    assert picture.tobytes("abic") == coded


def test_grey_goes_to_the_nearest_level_halves_up():
    values = np.arange(256, dtype=np.uint8)
    levels = grey_levels(values)
    # Level l is 17 l; 8.5 above it is half way, and goes up.
    assert levels[0] == 0 and levels[8] == 0 and levels[9] == 1 and levels[255] == 15
    assert (np.abs(levels.astype(int) * 17 - values) <= 8.5).all()
    picture = Image.fromarray(np.tile(values, (3, 1)), "L")
    coded = picture.tobytes("abic")
    assert coded == kovafabiu.encode(np.tile(levels, (3, 1)), 4)


def test_save_by_file_name(tmp_path, pages):
    path = tmp_path / "page.abic"
    Image.fromarray(pages[0] == 0).save(path)
    assert path.read_bytes() == kovafabiu.encode(pages[0])


@pytest.mark.parametrize("mode", ["RGB", "P", "I", "LA"])
def test_other_modes_are_refused(mode):
    picture = Image.new(mode, (8, 8))
    with pytest.raises(OSError, match="convert to '1'"):
        picture.save(io.BytesIO(), "ABIC")
    with pytest.raises(ValueError, match="modes '1'"):
        Image.frombytes(mode, (8, 8), b"", "abic")


def test_a_short_string_warns_through_pillow():
    with pytest.warns(kovafabiu.TruncatedWarning):
        Image.frombytes("1", (100, 100), b"\x12", "abic")
