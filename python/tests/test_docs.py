"""The documentation holds: README examples run, doctests pass, stubs match the code."""

import ast
import dataclasses
import doctest
import inspect
import re
import shutil
from pathlib import Path

import kovafabiu
from conftest import TESTDATA

PACKAGE_README = Path(__file__).resolve().parents[1] / "README.md"


def test_the_readme_examples_run(tmp_path, monkeypatch, capsys):
    shutil.copy(TESTDATA / "ccitt1.pbm", tmp_path / "page.pbm")
    for i in range(1, 5):
        shutil.copy(TESTDATA / f"ccitt{i}.pbm", tmp_path / f"page{i}.pbm")
    monkeypatch.chdir(tmp_path)
    blocks = re.findall(r"```python\n(.*?)```", PACKAGE_README.read_text(), re.S)
    assert len(blocks) >= 3
    namespace = {"__name__": "readme"}
    for block in blocks:
        exec(compile(block, str(PACKAGE_README), "exec"), namespace)
    said = capsys.readouterr().out
    assert "1728 2376 1 True" in said
    assert "True --size 1728x2376 --depth 1, 14969 bytes (34.3:1)" in said
    assert said.count("True --size 1728x2376 --depth 1") >= 5


def test_the_docstring_examples_pass():
    for module in (kovafabiu._codec, kovafabiu._convert, kovafabiu._pillow, kovafabiu._images):
        failed, _ = doctest.testmod(module, optionflags=doctest.ELLIPSIS)
        assert failed == 0, module.__name__


def stub_tree():
    return ast.parse((Path(kovafabiu.__file__).parent / "__init__.pyi").read_text())


def test_the_stubs_name_what_the_package_has():
    tree = stub_tree()
    functions = {n.name: n for n in tree.body if isinstance(n, ast.FunctionDef)}
    classes = {n.name: n for n in tree.body if isinstance(n, ast.ClassDef)}
    public = set(kovafabiu.__all__) - {"__version__"}
    assert set(functions) | set(classes) == public
    for name, node in functions.items():
        stub_args = [a.arg for a in node.args.args + node.args.kwonlyargs]
        runtime = inspect.signature(getattr(kovafabiu, name)).parameters
        named = [p for p, v in runtime.items() if v.kind != inspect.Parameter.VAR_KEYWORD]
        assert stub_args[: len(named)] == named, name
    for name in ("Probe", "Result"):
        fields = [f.name for f in dataclasses.fields(getattr(kovafabiu, name))]
        stubbed = [n.target.id for n in classes[name].body if isinstance(n, ast.AnnAssign)]
        assert fields == stubbed, name


def test_everything_public_has_a_docstring():
    for name in kovafabiu.__all__:
        if name != "__version__":
            assert (getattr(kovafabiu, name).__doc__ or "").strip(), name
    assert kovafabiu.__doc__
    assert (Path(kovafabiu.__file__).parent / "py.typed").exists()
