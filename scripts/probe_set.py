#!/usr/bin/python3
"""Makes a varied, seeded set of real images for measuring the size probe.

    scripts/probe_set.py --abic build/release/tools/abic --out DIR [--seed S] [--count N]

Every image comes from material on the machine: PostScript and PDF documents
under /usr/share rendered with ghostscript, man pages typeset with groff,
pictures shipped under /usr/share, the CCITT pages and the grey photograph in
testdata/. Resolutions (72..600 dpi, sometimes different across and down),
orientation, crops (offset and size), the way grey becomes bi-level
(threshold or error diffusion) or 16 greys, and inversion are all drawn from
the seed, never chosen with the probe in mind. Each image is written as
PBM/PGM, coded with `abic encode`, and listed in DIR/set.tsv with the size it
was coded at:

    name  width  height  depth  bytes  what

An image with no set pixel (a crop of white margin; at depth 4, all black,
which codes as four empty planes) is not kept: it codes as a blank string,
whose width no decoder can know, so it belongs with the blank strings that
scripts/probe_eval.py makes, not in the set. It is drawn again from the
seed's next draw, so the set stays seeded and the same seed gives the same
set.

The same seed on the same machine gives the same set; another machine with
other documents under /usr/share gives another, equally varied one.
"""
import argparse
import gzip
import io
import os
import random
import re
import subprocess
import sys
import tempfile

from PIL import Image, ImageOps

HERE = os.path.dirname(os.path.abspath(__file__))
TESTDATA = os.path.join(os.path.dirname(HERE), "testdata")
MAX_PIXELS = 48_000_000  # keeps one image's rendering and coding to seconds


def find_files(roots, suffixes, min_size=0):
    found = []
    for root in roots:
        for folder, dirs, files in os.walk(root):
            dirs.sort()
            for f in sorted(files):
                path = os.path.join(folder, f)
                if f.endswith(suffixes) and os.path.isfile(path) and os.path.getsize(path) >= min_size:
                    found.append(path)
    return found


def read_maybe_gz(path):
    with open(path, "rb") as f:
        data = f.read()
    return gzip.decompress(data) if path.endswith(".gz") else data


def ghostscript(postscript, dpi_x, dpi_y, page, grey):
    """Renders one page of a PostScript or PDF document; None when gs made nothing."""
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.pdf" if postscript[:4] == b"%PDF" else "in.ps")
        with open(src, "wb") as f:
            f.write(postscript)
        out = os.path.join(tmp, "out.pnm")
        device = ["-sDEVICE=pgmraw", "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4"] if grey else ["-sDEVICE=pbmraw"]
        cmd = ["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dNOINTERPOLATE", *device,
               f"-r{dpi_x}x{dpi_y}", f"-dFirstPage={page}", f"-dLastPage={page}",
               f"-sOutputFile={out}", src]
        try:
            subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        except subprocess.TimeoutExpired:
            return None
        if not os.path.exists(out) or os.path.getsize(out) == 0:
            return None
        image = Image.open(out)
        image.load()
        return image


WORDS = ("the size probe reads coded bytes and finds the width height and depth of a page from "
         "nothing else while every other width decodes noise lines of text rules tables and "
         "figures come from documents man pages and pictures rendered at any resolution").split()


def generated_postscript(rng):
    """A page of text lines in a few fonts and sizes, with rules and boxes."""
    out = ["%!PS", "<< /PageSize [612 792] >> setpagedevice"]
    y = 760 - rng.randint(0, 60)
    while y > 40:
        size = rng.choice([7, 9, 10, 11, 12, 14, 18, 24])
        font = rng.choice(["Times-Roman", "Helvetica", "Courier", "Times-Bold"])
        x = 36 + rng.randint(0, 60)
        words = " ".join(rng.choice(WORDS) for _ in range(rng.randint(3, 14)))
        out.append(f"/{font} findfont {size} scalefont setfont {x} {y} moveto ({words}) show")
        if rng.random() < 0.1:
            out.append(f"{x} {y - 4} moveto {rng.randint(100, 500)} 0 rlineto {rng.uniform(0.3, 2):.1f} setlinewidth stroke")
        if rng.random() < 0.05:
            out.append(f"newpath {x} {y - 80} {rng.randint(60, 400)} 70 rectstroke")
            y -= 80
        y -= size + rng.randint(1, 12)
    out.append("showpage")
    return "\n".join(out).encode()


def groff_man(path):
    source = read_maybe_gz(path)
    try:
        done = subprocess.run(["groff", "-man", "-Tps", "-P-pletter"], input=source,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
    except subprocess.TimeoutExpired:
        return None
    return done.stdout if done.returncode == 0 and done.stdout else None


def limit_pixels(image, rng):
    """Crops an image too large to handle to a random part of it."""
    w, h = image.size
    if w * h <= MAX_PIXELS:
        return image
    nh = max(64, MAX_PIXELS // w)
    top = rng.randrange(0, h - nh + 1)
    return image.crop((0, top, w, top + nh))


def random_crop(image, rng):
    w, h = image.size
    cw = rng.randint(min(64, w), w)
    ch = rng.randint(min(64, h), h)
    x = rng.randrange(0, w - cw + 1)
    y = rng.randrange(0, h - ch + 1)
    return image.crop((x, y, x + cw, y + ch))


def to_mode(image, mode):
    """'threshold' and 'dither' give bi-level (mode '1'), 'grey16' 16 levels (mode 'L')."""
    if image.mode == "1":
        if mode == "grey16":
            return image.convert("L")
        return image
    grey = image.convert("L")
    if mode == "threshold":
        return grey.point(lambda v: 255 if v >= 128 else 0).convert("1", dither=Image.Dither.NONE)
    if mode == "dither":
        return grey.convert("1", dither=Image.Dither.FLOYDSTEINBERG)
    return grey


def write_image(image, mode, invert, path_base):
    """Writes PBM or a maxval-15 PGM; returns (path, depth, whether any pixel is set)."""
    if mode == "grey16":
        grey = image.convert("L")
        if invert:
            grey = ImageOps.invert(grey)
        w, h = grey.size
        levels = bytes((v * 15 + 127) // 255 for v in grey.tobytes())
        path = path_base + ".pgm"
        with open(path, "wb") as f:
            f.write(b"P5\n%d %d\n15\n" % (w, h))
            f.write(levels)
        # Level 0 (black) is the one whose Gray code sets no plane.
        return path, 4, any(levels)
    bilevel = image.convert("1", dither=Image.Dither.NONE) if image.mode != "1" else image
    if invert:
        bilevel = ImageOps.invert(bilevel.convert("L")).convert("1", dither=Image.Dither.NONE)
    path = path_base + ".pbm"
    bilevel.save(path)
    return path, 1, bilevel.getextrema()[0] == 0  # a black pixel is a set one


class Material:
    def __init__(self):
        self.documents = find_files(["/usr/share/doc", "/usr/share/tcltk"], (".ps", ".ps.gz", ".pdf", ".eps"), 2000)
        # Man pages by family (the name up to its first '_', '-' or '.'), so
        # that one package's thousands of generated pages count as one.
        families = {}
        for path in find_files(["/usr/share/man/man1", "/usr/share/man/man5", "/usr/share/man/man8"],
                               (".1.gz", ".5.gz", ".8.gz"), 1500):
            families.setdefault(re.split(r"[_.-]", os.path.basename(path))[0], []).append(path)
        self.man_families = [families[k] for k in sorted(families)]
        self.pictures = find_files(["/usr/share"], (".png", ".jpg", ".jpeg"), 15000)
        self.pages = [p for p in (os.path.join(TESTDATA, f"ccitt{i}.pbm") for i in range(1, 9)) if os.path.exists(p)]
        photo = os.path.join(TESTDATA, "sandra.pgm")
        self.photos = [photo] if os.path.exists(photo) else []


def make_one(material, rng):
    """One image drawn from the seed: (PIL image, mode, invert, description) or None."""
    kind = rng.choices(["document", "man", "picture", "ccitt", "photo", "generated"], [26, 26, 22, 10, 8, 8])[0]
    mode = rng.choices(["threshold", "dither", "grey16"], [60, 12, 28])[0]
    invert = rng.random() < 0.2
    dpi_x = rng.randint(72, 600)
    dpi_y = dpi_x if rng.random() < 0.85 else rng.randint(72, 600)
    what = kind
    image = None
    if kind in ("document", "man", "generated"):
        if kind == "generated":
            path, source, page = "generated.ps", generated_postscript(rng), 1
        elif kind == "document" and material.documents:
            path = rng.choice(material.documents)
            source = read_maybe_gz(path)
            page = rng.randint(1, 4)
        elif kind == "man" and material.man_families:
            path = rng.choice(rng.choice(material.man_families))
            source = groff_man(path)
            page = 1
        else:
            return None
        if not source:
            return None
        grey = mode != "threshold"
        image = ghostscript(source, dpi_x, dpi_y, page, grey) or ghostscript(source, dpi_x, dpi_y, 1, grey)
        if image is None:
            return None
        what = f"{kind} {os.path.basename(path)} p{page} {dpi_x}x{dpi_y}dpi"
    elif kind == "ccitt" and material.pages:
        path = rng.choice(material.pages)
        image = Image.open(path)
        image.load()
        scale = rng.uniform(0.3, 2.5)
        if rng.random() < 0.5:
            image = image.convert("L").resize((max(64, int(image.width * scale)), max(64, int(image.height * scale))),
                                              Image.Resampling.BILINEAR)
        what = f"ccitt {os.path.basename(path)}"
    elif kind in ("picture", "photo"):
        pool = material.pictures if kind == "picture" else material.photos
        if not pool:
            return None
        path = rng.choice(pool)
        try:
            image = Image.open(path)
            image.load()
        except Exception:
            return None
        if image.mode in ("RGBA", "LA", "P", "PA"):
            rgba = image.convert("RGBA")
            back = Image.new("RGBA", rgba.size, (255, 255, 255, 255))
            image = Image.alpha_composite(back, rgba)
        image = image.convert("L")
        width = rng.choice([rng.randint(64, 1200), rng.randint(64, 4000), rng.randint(64, 10000)])
        height = max(16, round(image.height * width / image.width * rng.uniform(0.7, 1.4)))
        if width * height > MAX_PIXELS:
            height = max(16, MAX_PIXELS // width)
        image = image.resize((width, height), Image.Resampling.BICUBIC)
        what = f"{kind} {os.path.basename(path)}"
    else:
        return None
    if rng.random() < 0.3:
        image = image.transpose(Image.Transpose.ROTATE_90)
        what += " landscape"
    if rng.random() < 0.3:
        image = random_crop(image, rng)
        what += " crop"
    image = limit_pixels(image, rng)
    if image.width < 64 or image.height < 16 or image.width > 10000:
        return None
    image = to_mode(image, mode)
    what += f" {mode}" + (" inverted" if invert else "")
    return image, mode, invert, what


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--abic", required=True, help="the abic tool")
    parser.add_argument("--out", required=True)
    parser.add_argument("--seed", type=int, default=2026)
    parser.add_argument("--count", type=int, default=100)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    material = Material()
    rng = random.Random(args.seed)
    rows = []
    attempts = 0
    while len(rows) < args.count and attempts < args.count * 5:
        attempts += 1
        made = make_one(material, random.Random(rng.getrandbits(64)))
        if made is None:
            continue
        image, mode, invert, what = made
        name = f"img{len(rows):03d}"
        path, depth, inked = write_image(image, mode, invert, os.path.join(args.out, name))
        if not inked:
            os.remove(path)
            print(f"probe_set: {what} has no set pixel, drawn again", file=sys.stderr)
            continue
        coded = os.path.join(args.out, name + ".abic")
        done = subprocess.run([args.abic, "encode", "-q", "-f", path, "-o", coded])
        os.remove(path)
        if done.returncode != 0:
            print(f"probe_set: encoding {what} failed", file=sys.stderr)
            continue
        rows.append((name, image.width, image.height, depth, os.path.getsize(coded), what))
        print(f"{name}\t{image.width}x{image.height}x{depth}\t{rows[-1][4]} bytes\t{what}", flush=True)
    with open(os.path.join(args.out, "set.tsv"), "w") as f:
        for r in rows:
            f.write("\t".join(str(v) for v in r) + "\n")
    if len(rows) < args.count:
        print(f"probe_set: only {len(rows)} images could be made", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
