// The page: files in a list at the side, the shown one on a canvas at its
// own size, and the controls that decode it again. Every codec call goes to
// the worker; the page only draws, reads image files and keeps state.
'use strict';

const $ = (id) => document.getElementById(id);
const ui = {
  open: $('open'), files: $('files'), width: $('width'), height: $('height'), follow: $('follow'),
  slider: $('width-slider'), candidates: $('candidates'), depth: $('depth'), status: $('status'),
  coded: $('coded'), busy: $('busy'), busyText: $('busy-text'), viewport: $('viewport'), view: $('view'),
  zoomLevel: $('zoom-level'), drop: $('drop'), sizeGroup: $('size-group'),
};
const { MAX_FILE_BYTES, sizeProblem } = AbicCore;
const DEFAULT_SIZE = { width: 1728, height: 2376, depth: 1 }; // a fax page

// ---- the worker ----------------------------------------------------------

let worker = null;
let nextId = 1;
const waiting = new Map();

function startWorker() {
  if (worker) worker.terminate();
  for (const { reject } of waiting.values()) reject(new Error('cancelled'));
  waiting.clear();
  worker = new Worker('worker.js');
  worker.onmessage = ({ data }) => {
    const call = waiting.get(data.id);
    if (!call) return;
    waiting.delete(data.id);
    if (data.ok) call.resolve(data.result);
    else {
      if (data.fatal) startWorker();
      call.reject(new Error(data.error));
    }
  };
  worker.onerror = (e) => {
    e.preventDefault();
    const error = new Error(`the codec could not be loaded (${e.message || 'worker error'})`);
    for (const { reject } of waiting.values()) reject(error);
    waiting.clear();
  };
}

function call(op, args, transfer = []) {
  return new Promise((resolve, reject) => {
    const id = nextId++;
    waiting.set(id, { resolve, reject });
    worker.postMessage({ id, op, args }, transfer);
  });
}

let busyCount = 0;
// Shows that the worker is at it: at once, or after `delay` ms for work
// that is mostly too quick to notice (a flicker helps nobody).
async function busy(text, promise, delay = 150) {
  busyCount++;
  ui.busyText.textContent = text;
  const timer = setTimeout(() => { ui.busy.hidden = false; }, delay);
  try {
    return await promise;
  } finally {
    clearTimeout(timer);
    if (--busyCount === 0) ui.busy.hidden = true;
  }
}

// ---- state -----------------------------------------------------------------

// entry: { name, kind: 'abic' | 'image' | 'error', bytes, report (the probe's), width, height,
//          depth, area, image (samples for 'image'), coded, error }
const entries = [];
let current = null;
let shown = null; // { pixels, width, height, depth } on the canvas
let shownEntry = null;

function setStatus(text, bad = false) {
  ui.status.textContent = text;
  ui.status.classList.toggle('bad', bad);
}

const plural = (n, word) => `${n.toLocaleString('en')} ${word}${n === 1 ? '' : 's'}`;
const sizeText = (e) => `${e.width} × ${e.height}, depth ${e.depth}`;

// ---- opening files -------------------------------------------------------

async function openFiles(fileList) {
  const added = [];
  for (const file of fileList) {
    const entry = { name: file.name, kind: 'error', fileSize: file.size };
    entries.push(entry);
    added.push(entry);
    try {
      if (file.size > MAX_FILE_BYTES)
        throw new Error(`file too large: ${(file.size / 2 ** 20).toFixed(0)} MiB; the page opens files up to ${MAX_FILE_BYTES / 2 ** 20} MiB`);
      const bytes = new Uint8Array(await file.arrayBuffer());
      const kind = AbicFormats.kindOf(file.name, bytes);
      if (kind === 'abic') {
        Object.assign(entry, { kind: 'abic', bytes });
        if (bytes.length === 0) throw new Error('the file is empty');
      } else {
        const image = kind === 'png' ? await AbicFormats.readPng(bytes) : AbicFormats.readNetpbm(bytes);
        Object.assign(entry, { kind: 'image', image, width: image.width, height: image.height, depth: image.maxval === 1 ? 1 : 4 });
      }
    } catch (e) {
      Object.assign(entry, { kind: 'error', error: e.message });
    }
  }
  listFiles();
  if (added.length) show(added[0]);
}

function listFiles() {
  // The list is drawn anew; a keyboard user keeps their place in it.
  const focused = [...ui.files.querySelectorAll('button')].indexOf(document.activeElement);
  ui.files.replaceChildren(...entries.map((e) => {
    const li = document.createElement('li');
    if (e.kind === 'error') li.className = 'error';
    const b = document.createElement('button');
    b.type = 'button';
    b.setAttribute('aria-current', e === current ? 'true' : 'false');
    const name = Object.assign(document.createElement('span'), { className: 'name', textContent: e.name });
    const info = Object.assign(document.createElement('span'), { className: 'info', textContent: describe(e) });
    b.append(name, info);
    b.addEventListener('click', () => show(e));
    li.append(b);
    return li;
  }));
  if (focused >= 0) ui.files.querySelectorAll('button')[focused].focus();
}

function describe(e) {
  if (e.kind === 'error') return e.error;
  if (e.kind === 'image') return `image ${e.image.width} × ${e.image.height}${e.coded ? `, ABIC ${plural(e.coded.length, 'byte')}` : ''}`;
  const r = e.report;
  if (!r) return `ABIC, ${plural(e.bytes.length, 'byte')}`;
  if (r.status === 1) return `${r.best.width} × ${r.best.height}, depth ${r.best.depth}, confident`;
  if (r.best) return `${r.best.width} × ${r.best.height}? not confident`;
  return 'no size found';
}

// ---- showing an entry ----------------------------------------------------

let showing = 0; // counts show() calls, so that a late answer for an old one is dropped

async function show(entry) {
  const ticket = ++showing;
  if (busyCount) startWorker(); // a long probe of the file left behind is of no use now
  current = entry;
  listFiles();
  ui.coded.textContent = '';
  setControls(entry);
  if (entry.kind === 'error') {
    clearView();
    setStatus(`${entry.name}: ${entry.error}`, true);
    return;
  }
  if (entry.kind === 'image') return showImage(entry, ticket);
  if (!entry.report) {
    setStatus(`${entry.name}: finding the size…`);
    try {
      entry.report = await busy('Finding the size…', call('probe', { bytes: entry.bytes }), 0);
    } catch (e) {
      if (ticket !== showing) return;
      entry.report = { status: -9, error: e.message };
    }
    if (ticket !== showing) return;
    Object.assign(entry, startingSize(entry));
    listFiles();
    setControls(entry);
  }
  decodeCurrent();
}

// The size a file opens at: the probe's answer when it has one the page
// can show, else a fax page, for the person to adjust.
function startingSize(entry) {
  const best = entry.report.best;
  const fits = best && !sizeProblem(best.width, best.height);
  const size = fits ? { width: best.width, height: best.height, depth: best.depth } : { ...DEFAULT_SIZE };
  return { ...size, area: size.width * size.height };
}

function setControls(entry) {
  const abic = entry.kind === 'abic' && entry.width;
  for (const el of [ui.width, ui.height, ui.slider, ui.follow]) el.disabled = !abic;
  ui.depth.disabled = entry.kind === 'error' || !entry.width;
  $('save-abic').disabled = entry.kind !== 'image';
  for (const id of ['save-png', 'save-pgm', 'save-pbm']) $(id).disabled = entry.kind === 'error';
  ui.candidates.replaceChildren();
  if (!entry.width) return;
  if (entry !== shownEntry) { shownEntry = entry; zoom = 'fit'; } // a new file opens fitted
  ui.width.value = entry.width;
  ui.height.value = entry.height;
  ui.depth.value = String(entry.depth);
  $('save-pbm').disabled = entry.kind === 'error' || entry.depth !== 1;
  if (entry.kind !== 'abic') return;
  const top = Math.min(AbicCore.MAX_SIDE, Math.max(4096, 2 * entry.width));
  ui.slider.max = top;
  ui.slider.value = entry.width;
  const r = entry.report;
  const choices = [];
  if (r && r.best) choices.push(['found', r.best]);
  if (r && r.runnerUp && r.runnerUpClose) choices.push(['runner-up', r.runnerUp]);
  if (choices.length) ui.candidates.append(Object.assign(document.createElement('span'), { className: 'label', textContent: 'Probe:' }));
  for (const [what, c] of choices) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = `${c.width} × ${c.height}, ${c.depth} bit${c.depth > 1 ? 's' : ''}`;
    b.title = `The probe's ${what === 'found' ? 'best size' : 'runner-up'}`;
    b.addEventListener('click', () => setSize(c.width, c.height, c.depth, true));
    ui.candidates.append(b);
  }
}

function setSize(width, height, depth, resetArea = false) {
  const e = current;
  Object.assign(e, { width, height, depth });
  if (resetArea) e.area = width * height;
  setControls(e);
  decodeCurrent();
}

// ---- decoding: one at a time, then the latest size asked for -------------

let decoding = false;
let again = false;

async function decodeCurrent() {
  if (decoding) { again = true; return; }
  const e = current;
  if (!e || e.kind !== 'abic') return;
  const problem = sizeProblem(e.width, e.height);
  if (problem) {
    setStatus(`Not shown: ${problem}.`, true);
    return;
  }
  decoding = true;
  const want = { width: e.width, height: e.height, depth: e.depth };
  try {
    const r = await busy('Decoding…', call('decode', { bytes: e.bytes, ...want }));
    // Drawn even when a newer size is waiting: while the slider moves, the
    // picture follows it as fast as the decodes come.
    if (e === current) {
      draw(r.pixels, want.width, want.height, want.depth);
      setStatus(abicStatus(e, want, r.ranShort), r.ranShort);
    }
  } catch (err) {
    if (e === current && err.message !== 'cancelled') setStatus(`Could not decode ${e.name} at ${sizeText(want)}: ${err.message}`, true);
  } finally {
    decoding = false;
    if (again) { again = false; decodeCurrent(); }
  }
}

function abicStatus(e, s, ranShort) {
  const r = e.report;
  const same = (c) => c && c.width === s.width && c.height === s.height && c.depth === s.depth;
  let text = `${e.name}: ${s.width} × ${s.height}, depth ${s.depth}`;
  if (r.status === 1 && same(r.best)) text += ` — the size the probe found, confident (${r.confidence.toFixed(2)})`;
  else if (same(r.best)) text += ` — the probe's best guess, not confident (${r.confidence.toFixed(2)}): if the picture looks wrong, set the size by hand`;
  else if (same(r.runnerUp)) text += ' — the probe\'s runner-up';
  else {
    text += ' — size set by hand';
    if (r.status === 1) text += `; the probe found ${r.best.width} × ${r.best.height}, depth ${r.best.depth}`;
    else if (r.status === 0 && r.best && sizeProblem(r.best.width, r.best.height))
      text += `; no size found with confidence (the best guess, ${r.best.width} × ${r.best.height}, is too large to show): this may not be an ABIC file`;
    else if (r.status === -1) text += '; the probe had nothing to go on (the string is too short, or blank at every width)';
    else if (r.status < -1) text += `; the probe failed (${r.error || 'status ' + r.status})`;
  }
  if (same(r.best) && r.status >= 0 && !r.depthKnown) text += '; the depth is a guess (the planes did not tell it)';
  if (ranShort) text += '. Not an image at this size: the code runs out before the image ends, and the rest is decoded as if zeros followed';
  else if (r.trailingBytes > 0 && same(r.best)) text += `. The last ${plural(r.trailingBytes, 'byte')} are not part of the coded image`;
  return text + '.';
}

// ---- image files: shown as read, coded in the worker ---------------------

async function showImage(e, ticket) {
  const pixels = AbicFormats.toPixels(e.image, e.depth);
  draw(pixels, e.width, e.height, e.depth);
  const notes = [...e.image.notices];
  if (e.depth === 1 && e.image.maxval > 1) notes.push('grey thresholded at mid-grey');
  if (e.depth === 4 && e.image.maxval !== 15 && e.image.maxval > 1) notes.push(`scaled from ${e.image.maxval + 1} to 16 grey levels`);
  const base = `${e.name}: ${sizeText(e)}${notes.length ? ` (${notes.join('; ')})` : ''}`;
  setStatus(`${base}; coding to ABIC…`);
  e.coded = null;
  try {
    const copy = pixels.slice();
    const r = await busy('Coding to ABIC…', call('encode', { pixels: copy, width: e.width, height: e.height, depth: e.depth }, [copy.buffer]));
    if (ticket !== showing) return;
    e.coded = r.coded;
    const raw = Math.ceil(e.width * e.depth / 8) * e.height;
    ui.coded.textContent = `Coded to ABIC: ${plural(r.coded.length, 'byte')}, ${(raw / r.coded.length).toFixed(1)}:1 against ${plural(raw, 'byte')} packed` +
      (r.verified ? '; decodes back to the same pixels.' : '; WARNING: it does not decode back to the same pixels.');
    setStatus(`${base}. To open the ABIC file later: width ${e.width}, height ${e.height}, depth ${e.depth}.`);
    listFiles();
  } catch (err) {
    if (ticket === showing && err.message !== 'cancelled') setStatus(`${base}; could not code it: ${err.message}`, true);
  }
}

// ---- drawing, zoom and pan -----------------------------------------------

const ctx = ui.view.getContext('2d');
let zoom = 'fit';

function draw(pixels, width, height, depth) {
  shown = { pixels, width, height, depth };
  ui.view.hidden = false;
  ui.view.width = width;
  ui.view.height = height;
  const image = ctx.createImageData(width, height);
  const rgba = new Uint32Array(image.data.buffer);
  const colours = new Uint32Array(16);
  for (let v = 0; v < 16; v++) {
    const g = depth === 1 ? (v ? 0 : 255) : 17 * v; // depth 1: 1 is black
    colours[v] = 0xff000000 | (g << 16) | (g << 8) | g;
  }
  for (let i = 0; i < pixels.length; i++) rgba[i] = colours[pixels[i]];
  ctx.putImageData(image, 0, 0);
  applyZoom();
}

function clearView() {
  shown = null;
  ui.view.width = 1;
  ui.view.height = 1;
  ui.view.hidden = true;
}

function scale() {
  if (!shown) return 1;
  if (zoom !== 'fit') return zoom;
  const w = ui.viewport.clientWidth - 2, h = ui.viewport.clientHeight - 2;
  return Math.max(1 / 64, Math.min(w / shown.width, h / shown.height, 64));
}

function applyZoom(anchor) {
  if (!shown) return;
  const vp = ui.viewport;
  const before = parseFloat(ui.view.style.width) / shown.width || 1;
  const s = scale();
  // Keep the point under the anchor (the viewport's middle) where it is.
  const ax = anchor ? anchor.x : vp.clientWidth / 2, ay = anchor ? anchor.y : vp.clientHeight / 2;
  const fx = (vp.scrollLeft + ax) / before, fy = (vp.scrollTop + ay) / before;
  ui.view.style.width = `${shown.width * s}px`;
  ui.view.style.height = `${shown.height * s}px`;
  ui.view.classList.toggle('sharp', s >= 1);
  vp.scrollLeft = fx * s - ax;
  vp.scrollTop = fy * s - ay;
  ui.zoomLevel.textContent = `${+(s * 100).toPrecision(3)}%${zoom === 'fit' ? ' (fit)' : ''}`;
}

function zoomBy(factor, anchor) {
  const steps = [1 / 32, 1 / 16, 1 / 8, 1 / 4, 1 / 3, 1 / 2, 2 / 3, 1, 1.5, 2, 3, 4, 6, 8, 12, 16, 24, 32];
  const s = scale();
  zoom = factor > 1 ? steps.find((z) => z > s * 1.001) || 32 : [...steps].reverse().find((z) => z < s / 1.001) || 1 / 32;
  applyZoom(anchor);
}

$('zoom-fit').addEventListener('click', () => { zoom = 'fit'; applyZoom(); });
$('zoom-1').addEventListener('click', () => { zoom = 1; applyZoom(); });
$('zoom-in').addEventListener('click', () => zoomBy(2));
$('zoom-out').addEventListener('click', () => zoomBy(0.5));
// The viewport changes size with the window and with the status lines above it.
new ResizeObserver(() => { if (zoom === 'fit') applyZoom(); }).observe(ui.viewport);
ui.viewport.addEventListener('keydown', (e) => {
  const keys = { '+': () => zoomBy(2), '=': () => zoomBy(2), '-': () => zoomBy(0.5), f: () => { zoom = 'fit'; applyZoom(); }, 1: () => { zoom = 1; applyZoom(); } };
  if (keys[e.key] && !e.ctrlKey && !e.metaKey && !e.altKey) { keys[e.key](); e.preventDefault(); }
});
ui.viewport.addEventListener('wheel', (e) => {
  if (!e.ctrlKey) return; // plain wheel scrolls (pans)
  e.preventDefault();
  const box = ui.viewport.getBoundingClientRect();
  zoomBy(e.deltaY < 0 ? 2 : 0.5, { x: e.clientX - box.left, y: e.clientY - box.top });
}, { passive: false });
let pan = null;
ui.viewport.addEventListener('pointerdown', (e) => {
  if (e.button !== 0) return;
  pan = { x: e.clientX, y: e.clientY, left: ui.viewport.scrollLeft, top: ui.viewport.scrollTop };
  ui.viewport.setPointerCapture(e.pointerId);
  ui.viewport.classList.add('panning');
});
ui.viewport.addEventListener('pointermove', (e) => {
  if (!pan) return;
  ui.viewport.scrollLeft = pan.left - (e.clientX - pan.x);
  ui.viewport.scrollTop = pan.top - (e.clientY - pan.y);
});
for (const type of ['pointerup', 'pointercancel']) {
  ui.viewport.addEventListener(type, () => { pan = null; ui.viewport.classList.remove('panning'); });
}

// ---- the size and depth controls -----------------------------------------

function readNumber(input) {
  const v = Number(input.value);
  return Number.isInteger(v) && v >= 1 ? v : null;
}

function widthChanged(width) {
  const e = current;
  if (!e || e.kind !== 'abic' || width === null) return;
  const height = ui.follow.checked ? Math.max(1, Math.round(e.area / width)) : e.height;
  Object.assign(e, { width, height });
  ui.height.value = height;
  if (ui.width.value !== String(width)) ui.width.value = width;
  if (width <= +ui.slider.max) ui.slider.value = width;
  decodeCurrent();
}

ui.width.addEventListener('change', () => {
  const w = readNumber(ui.width);
  if (w === null) return setStatus('The width must be a whole number of at least 1.', true);
  widthChanged(w);
});
ui.slider.addEventListener('input', () => widthChanged(+ui.slider.value));
ui.height.addEventListener('change', () => {
  const e = current;
  const h = readNumber(ui.height);
  if (!e || e.kind !== 'abic') return;
  if (h === null) return setStatus('The height must be a whole number of at least 1.', true);
  e.height = h;
  e.area = e.width * h;
  decodeCurrent();
});
ui.depth.addEventListener('change', () => {
  const e = current;
  const depth = Number(ui.depth.value);
  if (!e || !e.width || depth === e.depth) return;
  if (e.kind === 'image') {
    e.depth = depth;
    setControls(e);
    return showImage(e, showing);
  }
  // A grey image's lines hold four planes; the same string read at the
  // other depth keeps its pixel count when the lines are four times fewer
  // or more.
  const height = ui.follow.checked ? Math.max(1, depth === 4 ? Math.round(e.height / 4) : e.height * 4) : e.height;
  setSize(e.width, height, depth);
  e.area = e.width * height;
});
$('controls').addEventListener('submit', (e) => e.preventDefault());

// ---- downloads -----------------------------------------------------------

function save(blob, extension) {
  const base = current.name.replace(/\.[^.]*$/, '') || 'image';
  const a = Object.assign(document.createElement('a'), { href: URL.createObjectURL(blob), download: `${base}.${extension}` });
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

$('save-png').addEventListener('click', async () => {
  if (!shown) return;
  try {
    save(await AbicFormats.writePng(shown.pixels, shown.width, shown.height, shown.depth), 'png');
  } catch (e) {
    setStatus(`Could not write the PNG file: ${e.message}`, true);
  }
});
$('save-pbm').addEventListener('click', () => {
  if (shown && shown.depth === 1) save(new Blob([AbicFormats.writePbm(shown.pixels, shown.width, shown.height)]), 'pbm');
});
$('save-pgm').addEventListener('click', () => {
  if (shown) save(new Blob([AbicFormats.writePgm(shown.pixels, shown.width, shown.height, shown.depth)]), 'pgm');
});
$('save-abic').addEventListener('click', () => {
  if (current && current.coded) save(new Blob([current.coded]), 'abic');
});

// ---- file picker and drops -----------------------------------------------

ui.open.addEventListener('change', () => {
  const files = [...ui.open.files];
  ui.open.value = ''; // the same file may be opened again
  openFiles(files);
});
let dragDepth = 0;
document.addEventListener('dragenter', (e) => { if (e.dataTransfer.types.includes('Files')) { dragDepth++; ui.drop.hidden = false; } });
document.addEventListener('dragleave', () => { if (--dragDepth <= 0) { dragDepth = 0; ui.drop.hidden = true; } });
document.addEventListener('dragover', (e) => e.preventDefault());
document.addEventListener('drop', (e) => {
  e.preventDefault();
  dragDepth = 0;
  ui.drop.hidden = true;
  if (e.dataTransfer.files.length) openFiles([...e.dataTransfer.files]);
});

startWorker();
for (const el of [ui.width, ui.height, ui.slider, ui.follow, ui.depth]) el.disabled = true;
for (const id of ['save-png', 'save-pgm', 'save-pbm', 'save-abic']) $(id).disabled = true;
clearView();
