"""convert_many on a local Dask cluster of two processes and on the local pool."""

import numpy as np
import pytest

import kovafabiu
from conftest import TESTDATA


def batch(folder, pages):
    """Four pages as PBM and as ABIC, and one corrupt ABIC among them."""
    pairs_in, pairs_out = [], []
    for i, page in enumerate(pages[:4]):
        (folder / f"p{i}.abic").write_bytes(kovafabiu.encode(page))
        pairs_in.append((str(TESTDATA / f"ccitt{i + 1}.pbm"), str(folder / f"e{i}.abic")))
        pairs_out.append((str(folder / f"p{i}.abic"), str(folder / f"d{i}.png")))
    (folder / "corrupt.abic").write_bytes(b"\xff" * 40)
    pairs_out.insert(2, (str(folder / "corrupt.abic"), str(folder / "corrupt.png")))
    return pairs_in + pairs_out


def check(folder, pages, results, pairs):
    assert [(r.src, r.dst) for r in results] == pairs
    failed = [r for r in results if not r.ok]
    assert len(failed) == 1 and failed[0].src.endswith("corrupt.abic"), results
    assert "not decoded" in failed[0].message and not (folder / "corrupt.png").exists()
    for i, page in enumerate(pages[:4]):
        assert (folder / f"e{i}.abic").read_bytes() == kovafabiu.encode(page)
        back = kovafabiu.convert(folder / f"d{i}.png", folder / f"back{i}.abic")
        assert back.ok and (folder / f"back{i}.abic").read_bytes() == kovafabiu.encode(page)
    assert all(r.size == (1728, 2376) and r.depth == 1 for r in results if r.ok)
    assert not [p for p in folder.iterdir() if p.name.startswith(".")]


def test_on_a_dask_cluster_of_two_processes(tmp_path, pages):
    distributed = pytest.importorskip("distributed")
    pairs = batch(tmp_path, pages)
    with distributed.LocalCluster(
        n_workers=2, threads_per_worker=2, processes=True, dashboard_address=":0"
    ) as cluster, distributed.Client(cluster) as client:
        results = kovafabiu.convert_many(pairs, client=client, progress=True)
    check(tmp_path, pages, results, pairs)


def test_on_the_local_pool(tmp_path, pages, capsys):
    pairs = batch(tmp_path, pages)
    # An output twice in one batch: the second is refused before anything runs.
    pairs.append((pairs[0][0], pairs[0][1]))
    results = kovafabiu.convert_many(pairs, workers=3, progress=True)
    assert "made from an earlier input" in results[-1].message
    check(tmp_path, pages, results[:-1], pairs[:-1])
    assert capsys.readouterr().out == ""
    again = kovafabiu.convert_many(pairs[:1], workers=1)
    assert not again[0].ok and "exists already" in again[0].message
    with pytest.raises(TypeError, match="unknown options"):
        kovafabiu.convert_many(pairs, colour=True)
    with pytest.raises(ValueError):
        kovafabiu.convert_many(pairs, workers=0)
