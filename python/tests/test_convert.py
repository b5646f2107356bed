"""convert: formats both ways, the abic tool's pixel rules, refusals, atomic writes."""

import os
import subprocess

import numpy as np
import pytest
from PIL import Image

import kovafabiu
from conftest import TESTDATA, release_dir, varied_images


def leftovers(folder):
    return sorted(p.name for p in folder.iterdir() if p.name.startswith("."))


def test_every_format_both_ways(tmp_path, pages):
    page = pages[4]
    (tmp_path / "page.abic").write_bytes(kovafabiu.encode(page))
    for suffix in (".pbm", ".png", ".tif", ".tiff"):
        out = tmp_path / ("page" + suffix)
        result = kovafabiu.convert(tmp_path / "page.abic", out)
        assert result.ok and result.size == (1728, 2376) and result.depth == 1, result
        again = kovafabiu.convert(out, tmp_path / ("again" + suffix + ".abic"))
        assert again.ok, again
        assert (tmp_path / ("again" + suffix + ".abic")).read_bytes() == kovafabiu.encode(page)
    rng = np.random.default_rng(2)
    levels = rng.integers(0, 16, (40, 33)).astype(np.uint8)
    (tmp_path / "grey.abic").write_bytes(kovafabiu.encode(levels, 4))
    for suffix in (".pgm", ".png", ".tif"):
        result = kovafabiu.convert(tmp_path / "grey.abic", tmp_path / ("grey" + suffix), size=(33, 40), depth=4)
        assert result.ok, result
        back = kovafabiu.convert(tmp_path / ("grey" + suffix), tmp_path / ("grey" + suffix + ".abic"))
        assert back.ok and back.depth == 4
        assert (tmp_path / ("grey" + suffix + ".abic")).read_bytes() == kovafabiu.encode(levels, 4)
    assert leftovers(tmp_path) == []


def make_inputs(folder):
    """Image files of the kinds the tool turns: each (name, the tool's arguments)."""
    rng = np.random.default_rng(77)
    made = []
    for i, (pixels, depth) in enumerate(varied_images(seed=9, count=10)):
        if depth == 1:
            Image.fromarray(pixels == 0).save(folder / f"b{i}.png")
            made.append(f"b{i}.png")
        else:
            Image.fromarray(pixels * np.uint8(17), "L").save(folder / f"g{i}.tif")
            made.append(f"g{i}.tif")
    grey = rng.integers(0, 256, (30, 41)).astype(np.uint8)
    Image.fromarray(grey, "L").save(folder / "grey8.png")
    Image.fromarray(grey, "L").save(folder / "grey8.pgm")
    (folder / "grey16.pgm").write_bytes(b"P5\n# a comment\n41 30\n1000\n" + (rng.integers(0, 1001, (30, 41)).astype(">u2")).tobytes())
    (folder / "ascii.pgm").write_bytes(b"P2\n3 2\n7\n0 1 2\n3 4 7\n")
    (folder / "ascii.pbm").write_bytes(b"P1\n# c\n5 2\n10101\n0 1 1 0 0\n")
    colour = rng.integers(0, 256, (20, 25, 3)).astype(np.uint8)
    Image.fromarray(colour, "RGB").save(folder / "colour.png")
    rgba = rng.integers(0, 256, (20, 25, 4)).astype(np.uint8)
    Image.fromarray(rgba, "RGBA").save(folder / "alpha.png")
    two = Image.fromarray((rng.random((20, 30)) < 0.5).astype(np.uint8), "P")
    two.putpalette([200, 220, 240, 10, 20, 30])
    two.save(folder / "two.png")
    wide = Image.fromarray(rng.integers(0, 16, (9, 13)).astype(np.uint8), "P")
    wide.putpalette(list(rng.integers(0, 256, 48)))
    wide.save(folder / "palette.png")
    four = Image.fromarray(rng.integers(0, 4, (9, 13)).astype(np.uint8) * 85, "L")
    four.save(folder / "grey2bit.png", bits=2)
    Image.fromarray(colour, "RGB").save(folder / "colour.tif")
    Image.fromarray(rng.integers(0, 256, (20, 25, 2)).astype(np.uint8), "LA").save(folder / "grey_alpha.png")
    see_through = wide.copy()
    see_through.info["transparency"] = 3
    see_through.save(folder / "palette_transparent.png", transparency=3)
    made += ["colour.tif", "grey_alpha.png", "palette_transparent.png"]
    made += ["grey8.png", "grey8.pgm", "grey16.pgm", "ascii.pgm", "ascii.pbm", "colour.png",
             "alpha.png", "two.png", "palette.png", "grey2bit.png"]
    return made


def test_pixel_rules_are_the_tools(tmp_path):
    folder = release_dir()
    if folder is None:
        pytest.skip("KOVA_RELEASE_DIR not set (make test sets it to build/release)")
    tool = folder / "tools" / "abic"
    for name in make_inputs(tmp_path):
        for depth in (None, 1, 4):
            ours = tmp_path / f"{name}.{depth}.ours.abic"
            theirs = tmp_path / f"{name}.{depth}.tool.abic"
            result = kovafabiu.convert(tmp_path / name, ours, depth=depth)
            assert result.ok, result
            args = [str(tool), "encode", "-q", str(tmp_path / name), "-o", str(theirs)]
            if depth:
                args += ["--depth", str(depth)]
            subprocess.run(args, check=True, capture_output=True)
            assert ours.read_bytes() == theirs.read_bytes(), (name, depth, result.message)


def test_refusals_leave_nothing(tmp_path, pages):
    abic = tmp_path / "page.abic"
    abic.write_bytes(kovafabiu.encode(pages[0][:300]))
    (tmp_path / "there.png").write_bytes(b"old")
    (tmp_path / "junk.png").write_bytes(b"this is no image")
    (tmp_path / "empty.pbm").write_bytes(b"")
    (tmp_path / "short.pbm").write_bytes(b"P4\n100 100\n\0\0")
    (tmp_path / "blank.abic").write_bytes(b"")
    (tmp_path / "tiny.pbm").write_bytes(b"P4\n3 2\n\0\0")
    (tmp_path / "broken.png").write_bytes(b"\x89PNG\r\n\x1a\n" + bytes(30))
    cases = [
        # (src, dst, options, words in the message)
        ("page.abic", "there.png", {}, "exists already"),
        ("page.abic", "page.abic", {}, "both are ABIC"),
        ("junk.png", "x.png", {}, "must be an ABIC"),
        ("page.abic", "out.jpg", {}, "unknown output format"),
        ("page.abic", "out.pbm", {"size": (1728, 300), "depth": 4}, "PBM holds only bi-level"),
        ("missing.abic", "out.png", {"size": (5, 5)}, "cannot read"),
        ("junk.png", "out.abic", {}, "not a PBM, PGM, PNG or TIFF"),
        ("empty.pbm", "out.abic", {}, "empty"),
        ("short.pbm", "out.abic", {}, "ends before"),
        ("blank.abic", "out.png", {}, "nothing to go on"),
        ("page.abic", "nofolder/out.png", {"size": (1728, 300)}, "cannot create"),
        ("tiny.pbm", "out.abic", {"size": (5, 5)}, "not the size asked"),
        ("broken.png", "out.abic", {}, "cannot read it"),
    ]
    for src, dst, options, words in cases:
        result = kovafabiu.convert(tmp_path / src, tmp_path / dst, **options)
        assert not result.ok and words in result.message, (src, dst, result)
    assert (tmp_path / "there.png").read_bytes() == b"old"
    assert not (tmp_path / "out.png").exists() and not (tmp_path / "out.abic").exists()
    assert leftovers(tmp_path) == []
    replaced = kovafabiu.convert(abic, tmp_path / "there.png", size=(1728, 300), overwrite=True)
    assert replaced.ok and (tmp_path / "there.png").read_bytes()[:4] == b"\x89PNG"


def test_an_unsure_probe_is_not_decoded_and_a_short_file_says_so(tmp_path, pages):
    coded = kovafabiu.encode(pages[3])
    (tmp_path / "cut.abic").write_bytes(coded[: len(coded) // 3])
    result = kovafabiu.convert(tmp_path / "cut.abic", tmp_path / "cut.png")
    assert not result.ok and "not decoded" in result.message
    result = kovafabiu.convert(tmp_path / "cut.abic", tmp_path / "cut.png", size=(1728, 2376))
    assert result.ok and result.truncated and "ended early" in result.message


@pytest.mark.parametrize("options", [{"size": (0, 5)}, {"size": "big"}, {"depth": 2}, {"overwrite": "yes"}])
def test_bad_options_raise(tmp_path, options):
    with pytest.raises(ValueError):
        kovafabiu.convert(tmp_path / "a.abic", tmp_path / "a.png", **options)
