#!/usr/bin/python3
"""The web page in headless Chromium and Firefox, against the C library's bytes and pixels.

    tests/web/test_web.py [--web build/web] [--abic build/release/tools/abic]
                          [--artifacts build/web-test-artifacts] [--firefox PATH]
                          [--docs-screenshot PNG]

Makes its reference files with the abic tool (the module's fltSave and
fltLoad), serves the page and them on 127.0.0.1, and drives the page: the
window.abic calls both ways, every kind of image file against the tool's
bytes, opening files through #open and by dropping them, the size, depth and
zoom controls, downloads read back, a file of noise and one too large. Then
the calls, the readers and #open again in Firefox, when it is installed.
Screenshots of each step go to the artifacts folder. Exit status 0 when
every check holds.
"""
import argparse
import functools
import http.server
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(Path(__file__).resolve().parent))
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def read_netpbm(path):
    """(width, height, maxval, samples) of a raw PBM or PGM; PBM samples are 1 for black."""
    data = path.read_bytes()
    fields, at = [], 2
    need = 2 if data[:2] == b"P4" else 3
    while len(fields) < need:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(int(data[start:at]))
    at += 1
    width, height = fields[0], fields[1]
    if data[:2] == b"P4":
        stride = (width + 7) // 8
        bits = bytearray(width * height)
        for y in range(height):
            line = data[at + y * stride: at + (y + 1) * stride]
            row = int.from_bytes(line, "big") >> (stride * 8 - width)
            for x in range(width):
                bits[y * width + x] = (row >> (width - 1 - x)) & 1
        return width, height, 1, bytes(bits)
    maxval = fields[2]
    assert maxval < 256, "the test reads 8-bit PGM only"
    return width, height, maxval, data[at: at + width * height]


def make_fixtures(abic, out):
    """The reference .abic files from the tool, and the pixels they decode to."""
    out.mkdir(parents=True, exist_ok=True)
    run = functools.partial(subprocess.run, check=True, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    run([abic, "encode", "-f", str(ROOT / "testdata/ccitt1.pbm"), "-o", str(out / "ccitt1.abic")])
    run([abic, "encode", "-f", "--depth", "4", str(ROOT / "testdata/sandra.pgm"), "-o",
         str(out / "sandra.abic")])
    run([abic, "decode", "-f", str(out / "ccitt1.abic"), "--size", "1728x2376", "-o",
         str(out / "ccitt1-back.pbm")])
    w, h, _, _ = read_netpbm(ROOT / "testdata/sandra.pgm")
    run([abic, "decode", "-f", str(out / "sandra.abic"), "--size", f"{w}x{h}", "--depth", "4",
         "-o", str(out / "sandra-back.pgm")])
    sizes = {}
    for name, back in (("ccitt1", "ccitt1-back.pbm"), ("sandra", "sandra-back.pgm")):
        w, h, maxval, pixels = read_netpbm(out / back)
        assert maxval in (1, 15), f"{back}: maxval {maxval}"
        (out / f"{name}.raw").write_bytes(pixels)
        sizes[name] = (w, h)
    # The tool's levels are the nearest of 16, halves up; the page's reader
    # must make the same from the original PGM.
    w, h, maxval, samples = read_netpbm(ROOT / "testdata/sandra.pgm")
    levels = bytes((2 * 15 * v + maxval) // (2 * maxval) for v in samples)
    check(levels == (out / "sandra.raw").read_bytes(),
          "sandra.pgm scaled to 16 levels gives the pixels the tool coded")
    shutil.copy(ROOT / "testdata/sandra.pgm", out / "sandra.pgm")
    rng = random.Random(17)
    (out / "noise.bin").write_bytes(bytes(rng.randrange(256) for _ in range(1500)))
    formats = make_format_cases(out / "formats", rng)
    for name in formats:
        run([abic, "encode", "-f", str(out / "formats" / name), "-o", str(out / "formats" / (name + ".abic"))])
    (out / "huge.pbm").write_bytes(b"P4\n100000 100000\n" + bytes(64))
    bad = out / "bad"
    bad.mkdir()
    png_head = b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR"
    for name, data in BAD_FILES(png_head, rng).items():
        (bad / name).write_bytes(data)
    return sizes, formats


def make_format_cases(out, rng):
    """Image files of every kind the page reads, from one seeded picture."""
    out.mkdir()
    w, h = 97, 61  # odd, so that lines end inside a byte
    grey = Image.new("L", (w, h))
    grey.putdata([(x * 255 // (w - 1) + rng.randrange(-40, 41)) % 256 if y % 20 < 14
                  else rng.choice((0, 255)) for y in range(h) for x in range(w)])
    bilevel = grey.point(lambda v: 255 if v > 127 else 0).convert("1")
    colour = Image.merge("RGB", (grey, grey.transpose(Image.FLIP_LEFT_RIGHT), grey.point(lambda v: 255 - v)))
    samples = list(grey.getdata())
    bits = [0 if v else 1 for v in bilevel.getdata()]  # PBM: 1 is black
    (out / "ascii.pbm").write_text(f"P1\n# a comment\n{w} {h}\n" + "\n".join(
        "".join(map(str, bits[y * w:(y + 1) * w])) for y in range(h)) + "\n")
    (out / "ascii.pgm").write_text(f"P2 {w} {h} 200\n" + " ".join(str(v * 200 // 255) for v in samples) + "\n")
    (out / "wide.pgm").write_bytes(f"P5\n{w} {h}\n1000\n".encode() + b"".join(
        (v * 1000 // 255).to_bytes(2, "big") for v in samples))
    (out / "levels15.pgm").write_bytes(f"P5 {w} {h} 15\n".encode() + bytes(v * 15 // 255 for v in samples))
    bilevel.save(out / "bits.png")
    grey.save(out / "grey.png")
    colour.save(out / "colour.png")
    two = bilevel.convert("L").convert("P")
    two.putpalette([250, 240, 200, 10, 20, 90])  # index 1, the darker, black
    two = two.point(lambda v: 1 if v == 0 else 0)
    two.save(out / "palette2.png", bits=1)
    rgba = colour.convert("RGBA")
    rgba.putalpha(grey.transpose(Image.FLIP_TOP_BOTTOM))
    rgba.save(out / "alpha.png")
    return sorted(p.name for p in out.iterdir())


# Broken files, and what the status line must say of each.
def BAD_FILES(png_head, rng):
    return {
        "empty.abic": b"",
        "short.pgm": b"P5\n10 10\n255\n" + bytes(5),
        "nomaxval.pgm": b"P5 4 4 0\n" + bytes(16),
        "above.pgm": b"P5 2 1 15\n\x10\x00",
        "words.pbm": b"P4 abc def\n",
        "garbage.png": png_head + (10).to_bytes(4, "big") * 2 + b"\x08\x00\x00\x00\x00"
                       + bytes(rng.randrange(256) for _ in range(200)),
        "badhead.png": png_head + bytes(17),
        "giant.png": png_head + (40000).to_bytes(4, "big") * 2 + b"\x08\x00\x00\x00\x00" + bytes(8),
    }


BAD_SAYS = {
    "empty.abic": "empty", "short.pgm": "ends early", "nomaxval.pgm": "maxval",
    "above.pgm": "above the maxval", "words.pbm": "not a PBM/PGM file",
    "garbage.png": "could not decode", "badhead.png": "header is broken", "giant.png": "too large",
}


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def log_message(self, *args):
        pass


def serve(root):
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(Handler, directory=str(root)))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def browser(downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for arg in ("--headless=new", "--disable-gpu", "--window-size=1400,900",
                "--disable-dev-shm-usage", "--no-first-run"):
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.add_experimental_option("prefs", {
        "download.default_directory": str(downloads), "download.prompt_for_download": False})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": str(downloads)})
    return driver


def wait_for(driver, condition, what, timeout=30):
    try:
        WebDriverWait(driver, timeout, poll_frequency=0.05).until(lambda d: condition(d))
        return True
    except Exception:
        check(False, f"in time: {what}")
        return False


def status(driver):
    return driver.find_element(By.ID, "status").text


# Compares #view's pixels with a fixture's raw pixels (depth 1: black where
# 1; depth 4: grey 17 v), in the page. Returns [mismatches, width, height].
VIEW_MATCHES = """
const [name, depth, done] = arguments;
(async () => {
  const want = new Uint8Array(await (await fetch('fixtures/' + name + '.raw')).arrayBuffer());
  const c = document.getElementById('view');
  const rgba = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let bad = want.length === c.width * c.height ? 0 : -1;
  for (let i = 0; bad >= 0 && i < want.length; i++) {
    const g = depth === 1 ? (want[i] ? 0 : 255) : 17 * want[i];
    if (rgba[4 * i] !== g || rgba[4 * i + 1] !== g || rgba[4 * i + 2] !== g || rgba[4 * i + 3] !== 255) bad++;
  }
  done([bad, c.width, c.height]);
})().catch((e) => done(['error: ' + e.message, 0, 0]));
"""

# The window.abic calls against the tool's bytes and pixels.
API_CHECKS = """
const [cases, done] = arguments;
(async () => {
  const get = async (f) => new Uint8Array(await (await fetch('fixtures/' + f)).arrayBuffer());
  const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);
  // Not instanceof: a driver may run this script in a realm of its own.
  const bytes = (x) => Object.prototype.toString.call(x) === '[object Uint8Array]';
  await abic.ready;
  const out = {};
  for (const [name, w, h, d] of cases) {
    const coded = await get(name + '.abic'), pixels = await get(name + '.raw');
    const decoded = abic.decode(coded, w, h, d);
    const encoded = abic.encode(pixels, w, h, d);
    const p = abic.probe(coded);
    out[name] = { decode: bytes(decoded) && same(decoded, pixels),
                  encode: bytes(encoded) && same(encoded, coded),
                  codedBytes: encoded.length, probe: p };
  }
  let refused = '';
  try { abic.encode(new Uint8Array([0, 2]), 2, 1, 1); } catch (e) { refused = e.message; }
  out.refused = refused;
  out.noiseProbe = abic.probe(new Uint8Array(0));
  done(out);
})().catch((e) => done({ error: e.message }));
"""


# An image file read by the page's own readers and coded by window.abic,
# against the tool's bytes for the same file.
FORMAT_MATCHES = """
const [name, done] = arguments;
(async () => {
  const get = async (f) => new Uint8Array(await (await fetch('fixtures/formats/' + f)).arrayBuffer());
  const bytes = await get(name), want = await get(name + '.abic');
  const kind = AbicFormats.kindOf(name, bytes);
  const image = kind === 'png' ? await AbicFormats.readPng(bytes) : AbicFormats.readNetpbm(bytes);
  const depth = image.maxval === 1 ? 1 : 4;
  const pixels = AbicFormats.toPixels(image, depth);
  const got = abic.encode(pixels, image.width, image.height, depth);
  const tools = abic.decode(want, image.width, image.height, depth);
  let differ = 0, most = 0;
  tools.forEach((v, i) => { const d = Math.abs(v - pixels[i]); if (d) { differ++; most = Math.max(most, d); } });
  done({ same: got.length === want.length && got.every((v, i) => v === want[i]), depth, kind, differ, most });
})().catch((e) => done({ error: e.message }));
"""


def open_file(driver, path):
    driver.find_element(By.ID, "open").send_keys(str(path))


def downloaded(folder, name, timeout=15):
    path = folder / name
    end = time.time() + timeout
    while time.time() < end:
        if path.exists() and not list(folder.glob("*.crdownload")):
            return path
        time.sleep(0.05)
    return None


def run_checks(driver, base, fixtures, downloads, artifacts, sizes, formats):
    shot = lambda name: driver.save_screenshot(str(artifacts / f"{name}.png"))
    cw, ch = sizes["ccitt1"]
    sw, sh = sizes["sandra"]
    driver.get(base + "index.html")
    wait_for(driver, lambda d: d.execute_script("return !!window.abic"), "window.abic is there")

    # The API both ways, on the calling thread.
    r = driver.execute_async_script(API_CHECKS, [["ccitt1", cw, ch, 1], ["sandra", sw, sh, 4]])
    check("error" not in r, f"window.abic calls run ({r.get('error', '')})")
    for name, (w, h), d in (("ccitt1", (cw, ch), 1), ("sandra", (sw, sh), 4)):
        got = r.get(name, {})
        check(got.get("decode") is True, f"abic.decode({name}) gives the tool's pixels")
        check(got.get("encode") is True,
              f"abic.encode({name}) gives the tool's bytes ({got.get('codedBytes')} bytes)")
        p = got.get("probe") or {}
        check((p.get("width"), p.get("height"), p.get("depth"), p.get("confident")) == (w, h, d, True),
              f"abic.probe({name}) finds {w} x {h} depth {d} confidently: {p}")
    check("out of range" in r.get("refused", ""), f"abic.encode refuses a pixel of 2 at depth 1: {r.get('refused')!r}")
    check(r.get("noiseProbe", 0) is None, "abic.probe of no bytes is null")
    for name in formats:
        got = driver.execute_async_script(FORMAT_MATCHES, name)
        if name == "alpha.png":
            # The canvas premultiplies colours by alpha: a partly transparent
            # pixel may land a level off the tool's, never more.
            check(got.get("most", 9) <= 1, f"{name} codes on the page within a level of the tool: {got}")
        else:
            check(got.get("same") is True, f"{name} codes on the page as with the tool: {got}")

    # An ABIC file through #open: probed, shown at its size, the right pixels.
    open_file(driver, fixtures / "ccitt1.abic")
    if wait_for(driver, lambda d: f"{cw} × {ch}, depth 1 — the size the probe found, confident" in status(d),
                "ccitt1.abic is shown at the probed size"):
        bad, w, h = driver.execute_async_script(VIEW_MATCHES, "ccitt1", 1)
        check(bad == 0 and (w, h) == (cw, ch), f"#view holds ccitt1's pixels at {w} x {h} ({bad} differ)")
    check(driver.find_element(By.ID, "width").get_attribute("value") == str(cw), "#width shows the probed width")
    shot("1-ccitt1-fit")

    # A changed #width decodes again, as a person types it.
    field = driver.find_element(By.ID, "width")
    field.click()
    field.send_keys(Keys.CONTROL, "a")
    field.send_keys(str(cw - 1), Keys.TAB)
    ok = wait_for(driver, lambda d: d.execute_script("return document.getElementById('view').width") == cw - 1,
                  "#view takes the new width")
    if ok:
        height = int(driver.find_element(By.ID, "height").get_attribute("value"))
        same = driver.execute_async_script("""
          const [w, h, done] = arguments;
          (async () => {
            const coded = new Uint8Array(await (await fetch('fixtures/ccitt1.abic')).arrayBuffer());
            const want = abic.decode(coded, w, h, 1);
            const c = document.getElementById('view');
            const rgba = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            done(c.height === h && want.every((v, i) => rgba[4 * i] === (v ? 0 : 255)));
          })();""", cw - 1, height)
        check(same, f"#view holds the decode at {cw - 1} x {height}")
        check(f"{cw - 1} × {height}" in status(driver) and "by hand" in status(driver),
              f"#status names the new size: {status(driver)!r}")
    shot("2-ccitt1-width-1727")
    # Back with the probe's quick choice.
    driver.find_element(By.CSS_SELECTOR, "#candidates button").click()
    wait_for(driver, lambda d: "the size the probe found" in status(d), "the probe's size as a quick choice")
    view_size = lambda d: d.execute_script("const c = document.getElementById('view'); return [c.width, c.height]")
    # The slider by keyboard: one step right is one pixel wider.
    driver.find_element(By.ID, "width-slider").send_keys(Keys.ARROW_RIGHT)
    wait_for(driver, lambda d: view_size(d)[0] == cw + 1, "an arrow key on the slider widens the image by one")
    driver.find_element(By.ID, "width-slider").send_keys(Keys.ARROW_LEFT)
    wait_for(driver, lambda d: view_size(d) == [cw, ch], "and back")
    # The depth switch: the same string as four planes of a quarter the lines.
    depth = driver.find_element(By.ID, "depth")
    depth.send_keys(Keys.ARROW_DOWN)
    wait_for(driver, lambda d: view_size(d) == [cw, ch // 4] and "depth 4" in status(d),
             "#depth 4 shows the string as a grey image of a quarter the lines")
    depth.send_keys(Keys.ARROW_UP)
    wait_for(driver, lambda d: view_size(d) == [cw, ch] and "depth 1 — the size the probe found" in status(d),
             "#depth 1 brings the page back")

    # #height alone: fewer lines of the same width.
    field = driver.find_element(By.ID, "height")
    field.click()
    field.send_keys(Keys.CONTROL, "a")
    field.send_keys("1000", Keys.TAB)
    wait_for(driver, lambda d: view_size(d) == [cw, 1000] and f"{cw} × 1000" in status(d), "#height decodes again")
    field.click()
    field.send_keys(Keys.CONTROL, "a")
    field.send_keys(str(ch), Keys.TAB)
    wait_for(driver, lambda d: view_size(d) == [cw, ch] and "the size the probe found" in status(d), "and back")
    # Zoom: 1:1 shows image pixels as CSS pixels, + and - step through the
    # zoom levels and back, Fit fits the viewport.
    css_width = lambda: driver.execute_script("return parseFloat(document.getElementById('view').style.width)")
    driver.find_element(By.ID, "zoom-1").click()
    check(css_width() == cw, f"1:1 shows the page {cw} CSS pixels wide ({css_width()})")
    driver.find_element(By.ID, "zoom-in").click()
    driver.find_element(By.ID, "zoom-in").click()
    check(css_width() == 2 * cw, f"+ twice shows it at 200% ({css_width()})")
    shot("2b-ccitt1-zoom-200")
    driver.find_element(By.ID, "zoom-out").click()
    driver.find_element(By.ID, "zoom-out").click()
    check(css_width() == cw, f"- twice brings it back to 100% ({css_width()})")
    driver.find_element(By.ID, "zoom-fit").click()
    fits = driver.execute_script("""const v = document.getElementById('viewport'), c = document.getElementById('view');
      return c.getBoundingClientRect().height <= v.clientHeight && c.getBoundingClientRect().width <= v.clientWidth""")
    check(fits, "Fit puts the whole page in view")
    # The PBM download holds the pixels.
    driver.find_element(By.ID, "save-pbm").click()
    pbm = downloaded(downloads, "ccitt1.pbm")
    check(pbm is not None and read_netpbm(pbm)[3] == (fixtures / "ccitt1.raw").read_bytes(),
          "the PBM download holds ccitt1's pixels")

    # The shown image as PNG, read back.
    driver.find_element(By.ID, "save-png").click()
    png = downloaded(downloads, "ccitt1.png")
    check(png is not None, "the PNG download arrives")
    if png:
        im = Image.open(png)
        px = im.convert("L").tobytes()
        check(im.size == (cw, ch) and bytes(1 if v < 128 else 0 for v in px) == (fixtures / "ccitt1.raw").read_bytes(),
              f"the PNG ({im.mode}, {im.size[0]} x {im.size[1]}) decodes to ccitt1's pixels")
        check(im.mode == "1", f"a bi-level image downloads as a 1-bit PNG (mode {im.mode})")
        # The PNG opened on the page codes to the tool's bytes.
        open_file(driver, png)
        if wait_for(driver, lambda d: "Coded to ABIC" in d.find_element(By.ID, "coded").text, "the PNG is coded"):
            driver.find_element(By.ID, "save-abic").click()
            coded = downloaded(downloads, "ccitt1.abic")
            check(coded is not None and coded.read_bytes() == (fixtures / "ccitt1.abic").read_bytes(),
                  "the PNG, opened again, codes to the tool's ABIC bytes")
        shot("3-ccitt1-png-coded")

    # A grey ABIC file: the probe's depth, grey 17 v, and a PGM download.
    open_file(driver, fixtures / "sandra.abic")
    if wait_for(driver, lambda d: f"{sw} × {sh}, depth 4" in status(d), "sandra.abic is shown at depth 4"):
        bad, w, h = driver.execute_async_script(VIEW_MATCHES, "sandra", 4)
        check(bad == 0 and (w, h) == (sw, sh), f"#view holds sandra's grey pixels ({bad} differ)")
        check("confident" in status(driver), f"#status says how sure the probe is: {status(driver)!r}")
    driver.find_element(By.ID, "zoom-1").click()
    shot("4-sandra-1to1")
    driver.find_element(By.ID, "save-pgm").click()
    pgm = downloaded(downloads, "sandra.pgm")
    check(pgm is not None and read_netpbm(pgm)[2:] == (15, (fixtures / "sandra.raw").read_bytes()),
          "the PGM download holds the 16 levels")

    # The grey PGM itself coded on the page, and the depth switch on it.
    open_file(driver, fixtures / "sandra.pgm")
    if wait_for(driver, lambda d: "Coded to ABIC" in d.find_element(By.ID, "coded").text, "sandra.pgm is coded"):
        for f in downloads.glob("sandra.abic"):
            f.unlink()
        driver.find_element(By.ID, "save-abic").click()
        coded = downloaded(downloads, "sandra.abic")
        check(coded is not None and coded.read_bytes() == (fixtures / "sandra.abic").read_bytes(),
              "sandra.pgm codes on the page to the tool's bytes")
        check("scaled from 64 to 16 grey levels" in status(driver) or "scaled from" in status(driver),
              f"#status says the levels were scaled: {status(driver)!r}")

    # Noise, then a file too large: status lines, and the page goes on.
    # While the worker probes, the page answers and shows that it is busy.
    open_file(driver, fixtures / "noise.bin")
    seen_busy = False
    end = time.time() + 60
    while time.time() < end and ("noise.bin:" not in status(driver) or "finding the size" in status(driver)):
        seen_busy = seen_busy or driver.execute_script("return !document.getElementById('busy').hidden")
        time.sleep(0.02)
    check("noise.bin:" in status(driver) and "finding" not in status(driver), "noise.bin gets a status line")
    check(seen_busy, "the page shows that it is busy while the probe runs, and answers meanwhile")
    print(f"     noise.bin: {status(driver)}")
    shot("5-noise")
    open_file(driver, fixtures / "huge.pbm")
    wait_for(driver, lambda d: "huge.pbm" in status(d), "huge.pbm gets a status line")
    check("too large" in status(driver), f"a file too large says so: {status(driver)!r}")
    for name, says in BAD_SAYS.items():
        open_file(driver, fixtures / "bad" / name)
        wait_for(driver, lambda d: status(d).startswith(name + ":"), f"{name} gets a status line")
        bad_line = driver.execute_script("return document.getElementById('status').classList.contains('bad')")
        check(says in status(driver) and bad_line, f"{name}: the status line says {says!r}: {status(driver)!r}")
    open_file(driver, fixtures / "ccitt1.abic")
    if wait_for(driver, lambda d: "ccitt1.abic: " in status(d) and "confident" in status(d),
                "ccitt1.abic opens after noise, a file too large and broken files"):
        bad, w, h = driver.execute_async_script(VIEW_MATCHES, "ccitt1", 1)
        check(bad == 0, "and shows its pixels again")
    # Two files dropped on the page at once: both listed, the first shown.
    listed = len(driver.find_elements(By.CSS_SELECTOR, "#files li"))
    driver.execute_async_script("""
      const done = arguments[0];
      (async () => {
        const dt = new DataTransfer();
        for (const f of ['sandra.abic', 'ccitt1.abic'])
          dt.items.add(new File([await (await fetch('fixtures/' + f)).arrayBuffer()], 'dropped-' + f));
        document.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
        done();
      })();""")
    wait_for(driver, lambda d: len(d.find_elements(By.CSS_SELECTOR, "#files li")) == listed + 2
             and f"dropped-sandra.abic: {sw} × {sh}, depth 4" in status(d), "two dropped files are listed, the first shown")
    check(len(driver.find_elements(By.CSS_SELECTOR, "#files li")) >= 9 + len(BAD_SAYS),
          "every file opened is listed at the side")
    shot("6-after-errors")

    logs = driver.get_log("browser")
    noisy = [l["message"] for l in logs if "buffer exhausted" in l["message"] or l["level"] == "SEVERE"]
    check(not noisy, f"the console holds no errors and no decoder message: {noisy[:3]}")


# A PNG written by the page's writer and read back by its reader, through
# the browser's zlib stream and PNG decoder.
PNG_ROUND_TRIP = """
const [name, w, h, depth, done] = arguments;
(async () => {
  const pixels = new Uint8Array(await (await fetch('fixtures/' + name + '.raw')).arrayBuffer());
  const blob = await AbicFormats.writePng(pixels, w, h, depth);
  const image = await AbicFormats.readPng(new Uint8Array(await blob.arrayBuffer()));
  const back = AbicFormats.toPixels(image, depth);
  done(back.length === pixels.length && back.every((v, i) => v === pixels[i]));
})().catch((e) => done('error: ' + e.message));
"""


def run_firefox_checks(ff, base, fixtures, artifacts, sizes, formats):
    """The same page in headless Firefox: the calls, the readers and writers, #open."""
    cw, ch = sizes["ccitt1"]
    sw, sh = sizes["sandra"]
    status = lambda: ff.execute("return document.getElementById('status').textContent")

    def wait(condition, what, timeout=30):
        end = time.time() + timeout
        while time.time() < end:
            if condition():
                return True
            time.sleep(0.05)
        check(False, f"firefox: in time: {what}")
        return False

    ff.get(base + "index.html")
    r = ff.execute_async(API_CHECKS, [["ccitt1", cw, ch, 1], ["sandra", sw, sh, 4]])
    for name in ("ccitt1", "sandra"):
        got = r.get(name, {})
        check(got.get("decode") is True and got.get("encode") is True and (got.get("probe") or {}).get("confident"),
              f"firefox: abic.decode, encode and probe on {name} match the tool: {got or r}")
    for name in formats:
        got = ff.execute_async(FORMAT_MATCHES, name)
        ok = got.get("most", 9) <= 1 if name == "alpha.png" else got.get("same") is True
        check(ok, f"firefox: {name} codes on the page as with the tool: {got}")
    for name, (w, h), d in (("ccitt1", (cw, ch), 1), ("sandra", (sw, sh), 4)):
        check(ff.execute_async(PNG_ROUND_TRIP, name, w, h, d) is True, f"firefox: {name} as PNG reads back the same")
    ff.send_keys("#open", str(fixtures / "ccitt1.abic"))
    if wait(lambda: f"{cw} × {ch}, depth 1 — the size the probe found, confident" in status(), "ccitt1.abic shown"):
        bad, w, h = ff.execute_async(VIEW_MATCHES, "ccitt1", 1)
        check(bad == 0 and (w, h) == (cw, ch), f"firefox: #view holds ccitt1's pixels ({bad} differ)")
    ff.screenshot(artifacts / "firefox-1-ccitt1.png")
    ff.execute("const f = document.getElementById('width'); f.value = arguments[0]; f.dispatchEvent(new Event('change'))", cw - 1)
    wait(lambda: ff.execute("return document.getElementById('view').width") == cw - 1, "#width decodes again")
    ff.send_keys("#open", str(fixtures / "noise.bin"))
    wait(lambda: "noise.bin:" in status() and "finding" not in status(), "noise.bin gets a status line", 60)
    ff.send_keys("#open", str(fixtures / "sandra.abic"))
    if wait(lambda: f"sandra.abic: {sw} × {sh}, depth 4" in status(), "sandra.abic shown after noise"):
        bad, w, h = ff.execute_async(VIEW_MATCHES, "sandra", 4)
        check(bad == 0, f"firefox: #view holds sandra's grey pixels after a file of noise ({bad} differ)")
    ff.screenshot(artifacts / "firefox-2-sandra.png")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--web", default=str(ROOT / "build/web"))
    ap.add_argument("--abic", default=str(ROOT / "build/release/tools/abic"))
    ap.add_argument("--artifacts", default=str(ROOT / "build/web-test-artifacts"))
    ap.add_argument("--firefox", default="/usr/bin/firefox-esr",
                    help="Firefox to run the checks in as well, when installed")
    ap.add_argument("--docs-screenshot", metavar="PNG",
                    help="also write the first screenshot, reduced to 32 colours, here")
    args = ap.parse_args()
    start = time.time()
    artifacts = Path(args.artifacts)
    shutil.rmtree(artifacts, ignore_errors=True)
    artifacts.mkdir(parents=True)
    with tempfile.TemporaryDirectory(prefix="abic-web-test-") as tmp:
        root = Path(tmp) / "root"
        shutil.copytree(args.web, root)
        fixtures = root / "fixtures"
        sizes, formats = make_fixtures(args.abic, fixtures)
        downloads = Path(tmp) / "downloads"
        downloads.mkdir()
        server = serve(root)
        base = f"http://127.0.0.1:{server.server_address[1]}/"
        try:
            driver = browser(downloads)
            try:
                run_checks(driver, base, fixtures, downloads, artifacts, sizes, formats)
            finally:
                driver.quit()
            if Path(args.firefox).exists():
                from marionette import Firefox
                ff = Firefox(args.firefox)
                try:
                    run_firefox_checks(ff, base, fixtures, artifacts, sizes, formats)
                finally:
                    ff.close()
            else:
                print(f"skip firefox: {args.firefox} is not installed")
        finally:
            server.shutdown()
    if args.docs_screenshot and (artifacts / "1-ccitt1-fit.png").exists():
        shot = Image.open(artifacts / "1-ccitt1-fit.png").convert("RGB")
        shot.quantize(colors=32, method=Image.Quantize.MEDIANCUT).save(args.docs_screenshot, optimize=True)
    print(f"{'FAILED' if failures else 'passed'}: web page in headless Chromium and Firefox, "
          f"{len(failures)} failing, {time.time() - start:.1f} s; screenshots in {artifacts}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
