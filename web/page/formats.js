// Image files in and out of the page: PBM and PGM read and written here,
// PNG written here and read by the browser. The pixels follow the abic
// tool's rules, so that a file gives the same ABIC bytes on the page as
// with `abic encode`: brightness samples 0 (black) .. maxval (white); at
// depth 1 black where a sample is at most half the maxval; at depth 4 the
// nearest of 16 levels, halves rounded up.
'use strict';

(function (root) {
  const td = new TextDecoder('latin1');

  // An image as read: brightness samples and their maxval (1 for bi-level).
  // notices: what was changed on the way in, for the page to say.

  function readNetpbm(bytes) {
    let at = 0;
    const isSpace = (c) => c === 32 || (c >= 9 && c <= 13);
    function token() {
      for (;;) {
        while (at < bytes.length && isSpace(bytes[at])) at++;
        if (bytes[at] !== 35) break; // '#': a comment to the line end
        while (at < bytes.length && bytes[at] !== 10 && bytes[at] !== 13) at++;
      }
      const start = at;
      while (at < bytes.length && !isSpace(bytes[at]) && bytes[at] !== 35) at++;
      return td.decode(bytes.subarray(start, at));
    }
    function number(what, max) {
      const t = token();
      if (!/^\d+$/.test(t) || +t < 1 || +t > max) throw new Error(`not a PBM/PGM file: no ${what} in the header`);
      return +t;
    }
    const magic = td.decode(bytes.subarray(0, 2));
    if (!/^P[1245]$/.test(magic)) throw new Error('not a PBM or PGM file');
    at = 2;
    const pbm = magic === 'P1' || magic === 'P4';
    const width = number('width', 1 << 30);
    const height = number('height', 1 << 30);
    const maxval = pbm ? 1 : number('maxval from 1 to 65535', 65535);
    const count = width * height;
    const problem = root.AbicCore.sizeProblem(width, height);
    if (problem) throw new Error(`file too large: ${problem}`);
    const samples = new Uint16Array(count);
    if (magic === 'P1' || magic === 'P2') {
      for (let i = 0; i < count; i++) {
        let t;
        if (magic === 'P1') { // digits may run together
          for (;;) {
            while (at < bytes.length && isSpace(bytes[at])) at++;
            if (bytes[at] !== 35) break;
            while (at < bytes.length && bytes[at] !== 10 && bytes[at] !== 13) at++;
          }
          t = bytes[at] === 48 || bytes[at] === 49 ? String.fromCharCode(bytes[at++]) : '';
        } else t = token();
        if (!/^\d+$/.test(t) || +t > maxval) throw new Error('the file ends early or holds a bad sample');
        samples[i] = magic === 'P1' ? 1 - +t : +t; // PBM's 1 is black
      }
    } else {
      at++; // the one whitespace byte after the header
      if (magic === 'P4') {
        const stride = (width + 7) >> 3;
        if (bytes.length - at < stride * height) throw new Error('the file ends early');
        for (let y = 0; y < height; y++) {
          const line = at + y * stride;
          for (let x = 0; x < width; x++) samples[y * width + x] = 1 - ((bytes[line + (x >> 3)] >> (7 - (x & 7))) & 1);
        }
      } else {
        const wide = maxval > 255;
        if (bytes.length - at < count * (wide ? 2 : 1)) throw new Error('the file ends early');
        for (let i = 0; i < count; i++) {
          const v = wide ? (bytes[at + 2 * i] << 8) | bytes[at + 2 * i + 1] : bytes[at + i];
          if (v > maxval) throw new Error('a sample is above the maxval');
          samples[i] = v;
        }
      }
    }
    return { width, height, maxval, samples, notices: [] };
  }

  // PNG: the size and whether the tool would read it as bi-level (1-bit
  // grey, or a palette of at most two colours, without transparency).
  function pngHeader(bytes) {
    const sig = [137, 80, 78, 71, 13, 10, 26, 10];
    if (bytes.length < 33 || sig.some((b, i) => bytes[i] !== b)) return null;
    const dv = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const head = { width: dv.getUint32(16), height: dv.getUint32(20), bitDepth: bytes[24], colour: bytes[25], palette: null, transparency: false };
    for (let at = 8; at + 8 <= bytes.length;) {
      const length = dv.getUint32(at);
      const type = td.decode(bytes.subarray(at + 4, at + 8));
      if (type === 'PLTE') {
        head.palette = [];
        for (let i = 0; i + 3 <= length && at + 8 + i + 3 <= bytes.length; i += 3) {
          const p = at + 8 + i;
          head.palette.push(299 * bytes[p] + 587 * bytes[p + 1] + 114 * bytes[p + 2]);
        }
      }
      if (type === 'tRNS') head.transparency = true;
      if (type === 'IDAT' || type === 'IEND') break;
      at += 12 + length;
    }
    return head;
  }

  async function readPng(bytes) {
    const head = pngHeader(bytes);
    if (!head) throw new Error('not a PNG file');
    if (!head.width || !head.height || head.width > 0x7fffffff || head.height > 0x7fffffff)
      throw new Error('not a PNG file the page can read: its header is broken');
    const problem = root.AbicCore.sizeProblem(head.width, head.height);
    if (problem) throw new Error(`file too large: ${problem}`);
    let bitmap;
    try {
      bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
        { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    } catch (e) {
      throw new Error('the browser could not decode this PNG file');
    }
    const { width, height } = bitmap;
    const canvas = typeof OffscreenCanvas !== 'undefined' ? new OffscreenCanvas(width, height)
      : Object.assign(document.createElement('canvas'), { width, height });
    const ctx = canvas.getContext('2d', { willReadFrequently: true });
    ctx.drawImage(bitmap, 0, 0);
    bitmap.close();
    const rgba = ctx.getImageData(0, 0, width, height).data;
    const count = width * height;
    const samples = new Uint16Array(count);
    const notices = [];
    const colour = head.colour === 2 || head.colour === 3 || head.colour === 6;
    const alpha = head.colour >= 4 || head.transparency;
    if (colour) notices.push('colour turned into grey');
    if (alpha) notices.push('transparency laid over white');
    let maxval = 255;
    const twoColours = head.colour === 3 && head.palette && head.palette.length >= 1 && head.palette.length <= 2 && !head.transparency;
    if ((head.colour === 0 && head.bitDepth === 1 && !head.transparency) || twoColours) {
      // Bi-level: 1-bit grey, or two colours of which the darker is black.
      maxval = 1;
      notices.length = 0;
      const lum = (i) => 299 * rgba[i] + 587 * rgba[i + 1] + 114 * rgba[i + 2];
      const [dark, light] = twoColours && head.palette.length === 2
        ? [Math.min(...head.palette), Math.max(...head.palette)] : [0, 255000];
      const one = twoColours && head.palette.length === 1 ? (head.palette[0] >= 127500 ? 1 : 0) : -1;
      for (let i = 0; i < count; i++) {
        const l = lum(4 * i);
        samples[i] = one >= 0 ? one : (l - dark <= light - l ? 0 : 1);
      }
    } else {
      // Grey as libpng makes it for the tool: colour by its default weights
      // (6968, 23434, 2366 of 32768, truncated), then laid over white with
      // its rounding. The canvas keeps colours premultiplied by alpha, so a
      // partly transparent pixel may come out a step off the tool's.
      for (let i = 0; i < count; i++) {
        const r = rgba[4 * i], g = rgba[4 * i + 1], b = rgba[4 * i + 2], a = rgba[4 * i + 3];
        let v = r === g && r === b ? r : (6968 * r + 23434 * g + 2366 * b) >> 15;
        if (a === 0) v = 255;
        else if (a < 255) {
          const t = v * a + 255 * (255 - a) + 128;
          v = (t + (t >> 8)) >> 8;
        }
        samples[i] = v;
      }
    }
    return { width, height, maxval, samples, notices };
  }

  // One byte per pixel at the depth: 0/1 (1 black) or 0..15 (0 black).
  function toPixels(image, depth) {
    const { samples, maxval: m } = image;
    const out = new Uint8Array(samples.length);
    if (depth === 1) {
      for (let i = 0; i < samples.length; i++) out[i] = 2 * samples[i] <= m ? 1 : 0;
    } else {
      for (let i = 0; i < samples.length; i++) out[i] = m === 15 ? samples[i] : Math.floor((30 * samples[i] + m) / (2 * m));
    }
    return out;
  }

  function header(text) { return new TextEncoder().encode(text); }

  function writePbm(pixels, width, height) {
    const head = header(`P4\n${width} ${height}\n`);
    const stride = (width + 7) >> 3;
    const out = new Uint8Array(head.length + stride * height);
    out.set(head);
    for (let y = 0; y < height; y++) {
      const line = head.length + y * stride;
      for (let x = 0; x < width; x++) if (pixels[y * width + x]) out[line + (x >> 3)] |= 0x80 >> (x & 7);
    }
    return out;
  }

  // Depth 4 keeps the 16 values (maxval 15), as the tool writes them; a
  // bi-level image is written 0 (black) and 255 (white).
  function writePgm(pixels, width, height, depth) {
    const head = header(`P5\n${width} ${height}\n${depth === 4 ? 15 : 255}\n`);
    const out = new Uint8Array(head.length + width * height);
    out.set(head);
    for (let i = 0; i < width * height; i++) out[head.length + i] = depth === 4 ? pixels[i] : (pixels[i] ? 0 : 255);
    return out;
  }

  const crcTable = new Int32Array(256).map((_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c;
  });
  function crc32(bytes) {
    let c = -1;
    for (let i = 0; i < bytes.length; i++) c = crcTable[(c ^ bytes[i]) & 255] ^ (c >>> 8);
    return (c ^ -1) >>> 0;
  }

  // A grey PNG as the tool writes it: 1 bit (1 white) for bi-level, 8 bits
  // holding 17 × v for grey. The browser's zlib stream does the deflate.
  async function writePng(pixels, width, height, depth) {
    const rowBytes = depth === 1 ? (width + 7) >> 3 : width;
    const raw = new Uint8Array((rowBytes + 1) * height); // filter byte 0 on each row
    for (let y = 0; y < height; y++) {
      const row = y * (rowBytes + 1) + 1;
      for (let x = 0; x < width; x++) {
        const v = pixels[y * width + x];
        if (depth === 1) { if (!v) raw[row + (x >> 3)] |= 0x80 >> (x & 7); } else raw[row + x] = 17 * v;
      }
    }
    const zlib = new Uint8Array(await new Response(new Blob([raw]).stream().pipeThrough(new CompressionStream('deflate'))).arrayBuffer());
    const chunk = (type, data) => {
      const out = new Uint8Array(12 + data.length);
      const dv = new DataView(out.buffer);
      dv.setUint32(0, data.length);
      out.set(header(type), 4);
      out.set(data, 8);
      dv.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
      return out;
    };
    const ihdr = new Uint8Array(13);
    const dv = new DataView(ihdr.buffer);
    dv.setUint32(0, width);
    dv.setUint32(4, height);
    ihdr[8] = depth === 1 ? 1 : 8; // bit depth; colour type 0 (grey), the rest 0
    return new Blob([new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr), chunk('IDAT', zlib), chunk('IEND', new Uint8Array(0))], { type: 'image/png' });
  }

  // What a file is: by its name first, then by its first bytes.
  function kindOf(name, bytes) {
    const ext = (name.match(/\.([^.]+)$/) || ['', ''])[1].toLowerCase();
    if (ext === 'abic') return 'abic';
    if (['pbm', 'pgm', 'pnm'].includes(ext)) return 'netpbm';
    if (ext === 'png') return 'png';
    if (pngHeader(bytes)) return 'png';
    if (/^P[1245]\s+#?/.test(td.decode(bytes.subarray(0, 4))) && /^P[1245](\s+(#[^\n]*\n)*\s*\d+){2}/.test(td.decode(bytes.subarray(0, 200)))) return 'netpbm';
    return 'abic';
  }

  const api = { readNetpbm, readPng, pngHeader, toPixels, writePbm, writePgm, writePng, kindOf };
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.AbicFormats = api;
})(typeof self !== 'undefined' ? self : this);
