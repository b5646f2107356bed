#!/usr/bin/python3
"""Checks the version resource of Windows DLLs against the project's version.

Each DLL must carry a VERSIONINFO whose fixed FileVersion and ProductVersion
are the version's numbers (a missing fourth one is 0), whose string table
holds FileVersion and ProductVersion equal to the version as written,
OriginalFilename and InternalName naming the DLL itself, and a non-empty
FileDescription, ProductName and LegalCopyright; the PE header's image
version must be the version's major.minor.

Usage: check_version.py VERSION DLL...
"""
import os
import sys

import pefile

VFT_DLL = 2
REQUIRED = ("FileDescription", "FileVersion", "InternalName", "LegalCopyright",
            "OriginalFilename", "ProductName", "ProductVersion")


def version_numbers(text):
    parts = [int(p) for p in text.split(".")]
    if not 1 <= len(parts) <= 4:
        raise ValueError(f"not a version: {text}")
    return parts + [0] * (4 - len(parts))


def strings_of(pe):
    """The first string table of the version resource, as str: str."""
    for info in getattr(pe, "FileInfo", None) or []:
        for entry in info:
            if entry.Key == b"StringFileInfo":
                for table in entry.StringTable:
                    return {k.decode(): v.decode() for k, v in table.entries.items()}
    return {}


def problems(path, version):
    name = os.path.basename(path)
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    fixed = getattr(pe, "VS_FIXEDFILEINFO", None)
    if not fixed:
        yield "no version resource"
        return
    fixed = fixed[0]
    want = version_numbers(version)
    for what, ms, ls in (("FileVersion", fixed.FileVersionMS, fixed.FileVersionLS),
                         ("ProductVersion", fixed.ProductVersionMS, fixed.ProductVersionLS)):
        got = [ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF]
        if got != want:
            yield f"fixed {what} {'.'.join(map(str, got))}, not {'.'.join(map(str, want))}"
    if fixed.FileType != VFT_DLL:
        yield f"file type {fixed.FileType}, not a DLL ({VFT_DLL})"

    strings = strings_of(pe)
    for key in REQUIRED:
        if not strings.get(key, "").strip():
            yield f"no {key} string"
    expected = {"FileVersion": version, "ProductVersion": version,
                "OriginalFilename": name, "InternalName": os.path.splitext(name)[0]}
    for key, value in expected.items():
        if key in strings and strings[key] != value:
            yield f"{key} is {strings[key]!r}, not {value!r}"

    header = pe.OPTIONAL_HEADER
    image = [header.MajorImageVersion, header.MinorImageVersion]
    if image != want[:2]:
        yield f"image version {image[0]}.{image[1]}, not {want[0]}.{want[1]}"


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    version, paths = argv[1], argv[2:]
    failures = 0
    for path in paths:
        try:
            found = list(problems(path, version))
        except (OSError, pefile.PEFormatError) as error:
            found = [str(error)]
        for problem in found:
            print(f"check_version: {os.path.basename(path)}: {problem}", file=sys.stderr)
        failures += len(found)
    if failures:
        return 1
    names = ", ".join(os.path.basename(p) for p in paths)
    print(f"check_version: {names} carry version {version}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
