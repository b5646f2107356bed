"""Builds the kovafabiu extension from the repository's own C++ sources.

The coder and codec (Common/), the size probe (probe/) and the stand-ins that
the codec needs off Windows (platform/global_memory, platform/kernel) are
compiled into the one extension module, so an installed package needs no
other library of ours at run time. The version is the library's, read from
the top CMakeLists.txt, so that it is stated in one place only.
"""

import re
from pathlib import Path

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension, build_ext
from setuptools import setup

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent


def library_version() -> str:
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"project\(\s*Kovafabiu\s+VERSION\s+([0-9]+(?:\.[0-9]+)*)", text)
    if not found:
        raise RuntimeError("no project(Kovafabiu VERSION ...) in " + str(ROOT / "CMakeLists.txt"))
    return found.group(1)


VERSION = library_version()


def sources() -> list:
    files = [HERE / "src" / "kovafabiu_ext.cpp"]
    files += sorted((ROOT / "Common").glob("*.cpp"))
    files += sorted((ROOT / "probe").glob("*.cpp"))
    files += [ROOT / "platform" / "global_memory" / "Global_Memory.cpp"]
    files += sorted((ROOT / "platform" / "kernel").glob("*.cpp"))
    return [str(f) for f in files]


extension = Pybind11Extension(
    "kovafabiu._kovafabiu",
    sources(),
    cxx_std=17,
    include_dirs=[
        str(ROOT / d)
        for d in (
            "include",
            "Common",
            "probe",
            "kernel",
            "platform/global_memory/include",
            "platform/kernel",
            "platform/kernel/include",
        )
    ],
    define_macros=[
        ("KOVA_VERSION", '"%s"' % VERSION),
        # The coder tells the extension of a string that ran short instead of
        # printing the module's message (see Common/Qcoder.cpp).
        ("KOVA_QCODER_EXHAUSTED_HOOK", "kova_python_string_exhausted"),
        # Nothing of the codec or the stand-ins leaves the extension.
        ("KOVA_API", ""),
        ("KERNEL_API", ""),
        ("NDEBUG", None),
    ],
    extra_compile_args=["-O3", "-g0", "-Wall", "-Wextra", "-Werror"],
    extra_link_args=["-Wl,--version-script=" + str(HERE / "src" / "exports.map")],
)

# Compiles the sources four at a time (KOVA_PYTHON_JOBS overrides).
ParallelCompile("KOVA_PYTHON_JOBS", default=4).install()

setup(
    version=VERSION,
    ext_modules=[extension],
    cmdclass={"build_ext": build_ext},
)
