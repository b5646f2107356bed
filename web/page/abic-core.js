// The codec's calls on one WebAssembly instance, with plain arrays in and
// out: the page, its worker and the benchmark under node all use these.
// A classic script (no modules) so that a worker can importScripts it and
// node can require it.
'use strict';

(function (root) {
  // The largest image the page takes on: a canvas holds it at its own size,
  // and browsers refuse canvases much beyond 32767 a side or some 100
  // million pixels; 64 million pixels (an A0 page at 200 dpi) leaves room.
  const MAX_SIDE = 32767;
  const MAX_PIXELS = 64 * 1024 * 1024;
  // The largest file the page reads, ABIC or image.
  const MAX_FILE_BYTES = 256 * 1024 * 1024;

  const RESULT_NAMES = {
    '-1': 'out of memory',
    '-7': 'the coded string could not be read',
    '-27': 'the depth is neither 1 nor 4',
    '-100': 'a pixel value is out of range for the depth (0/1 at depth 1, 0..15 at depth 4)',
    '-101': 'the depth must be 1 or 4',
  };

  class AbicError extends Error {}

  function sizeProblem(width, height) {
    if (!Number.isInteger(width) || !Number.isInteger(height) || width < 1 || height < 1)
      return 'width and height must be whole numbers of at least 1';
    if (width > MAX_SIDE || height > MAX_SIDE)
      return `the image would be ${width} × ${height}; the page shows at most ${MAX_SIDE} pixels a side`;
    if (width * height > MAX_PIXELS)
      return `the image would have ${(width * height / 1e6).toFixed(1)} million pixels; the page holds at most ${MAX_PIXELS / (1024 * 1024)} Mi`;
    return null;
  }

  function checkArgs(width, height, depth) {
    if (depth !== 1 && depth !== 4) throw new AbicError('the depth must be 1 or 4');
    const problem = sizeProblem(width, height);
    if (problem) throw new AbicError(problem);
  }

  function fail(what, rc) {
    throw new AbicError(`${what} failed: ${RESULT_NAMES[rc] || 'result code ' + rc}`);
  }

  function toBytes(data) {
    if (data instanceof Uint8Array) return data;
    if (data instanceof ArrayBuffer) return new Uint8Array(data);
    if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    if (Array.isArray(data)) return Uint8Array.from(data);
    throw new AbicError('expected bytes (a Uint8Array or ArrayBuffer)');
  }

  function makeAbic(M) {
    // Copies `bytes` into a fresh block of the instance's memory.
    function put(bytes) {
      const p = M._malloc(Math.max(1, bytes.length));
      if (!p) throw new AbicError('out of memory');
      M.HEAPU8.set(bytes, p);
      return p;
    }

    // Pixels, one byte each, and whether the code ran out first.
    function decodeReport(bytes, width, height, depth) {
      bytes = toBytes(bytes);
      checkArgs(width, height, depth);
      const coded = put(bytes);
      const pixels = M._malloc(width * height);
      const flag = M._malloc(4);
      try {
        if (!pixels || !flag) throw new AbicError('out of memory');
        const rc = M._abic_web_decode(coded, bytes.length, width, height, depth, pixels, flag);
        if (rc !== 1) fail('decoding', rc);
        return {
          pixels: M.HEAPU8.slice(pixels, pixels + width * height),
          ranShort: M.HEAP32[flag >> 2] !== 0,
        };
      } finally {
        M._free(coded);
        M._free(pixels);
        M._free(flag);
      }
    }

    function encode(pixels, width, height, depth) {
      pixels = toBytes(pixels);
      checkArgs(width, height, depth);
      if (pixels.length !== width * height)
        throw new AbicError(`expected ${width * height} pixels for ${width} × ${height}, got ${pixels.length}`);
      const input = put(pixels);
      const out = M._malloc(8);
      try {
        if (!out) throw new AbicError('out of memory');
        const rc = M._abic_web_encode(input, width, height, depth, out, out + 4);
        const block = M.HEAP32[out >> 2] >>> 0;
        const size = M.HEAP32[(out + 4) >> 2];
        if (rc !== 1) fail('encoding', rc);
        const coded = M.HEAPU8.slice(block, block + size);
        M._abic_web_release(block);
        return coded;
      } finally {
        M._free(input);
        M._free(out);
      }
    }

    // The probe's whole answer: status, best size, runner-up and the rest.
    function probeReport(bytes, maxWidth = 0) {
      bytes = toBytes(bytes);
      const coded = put(bytes);
      const out = M._malloc(12 * 8);
      try {
        if (!out) throw new AbicError('out of memory');
        const status = M._abic_web_probe(coded, bytes.length, maxWidth, out);
        const f = M.HEAPF64.subarray(out >> 3, (out >> 3) + 12);
        return {
          status, // 1 confident, 0 unsure, -1 nothing to go on, below: failure
          best: f[0] > 0 ? { width: f[0], height: f[1], depth: f[2], endsExactly: f[3] !== 0 } : null,
          runnerUp: f[4] > 0 ? { width: f[4], height: f[5], depth: f[6] } : null,
          runnerUpClose: f[7] !== 0,
          confidence: f[8],
          depthKnown: f[9] !== 0,
          widthsTried: f[10],
          trailingBytes: f[11],
        };
      } finally {
        M._free(coded);
        M._free(out);
      }
    }

    function probe(bytes) {
      const r = probeReport(bytes);
      if (r.status < 0 || !r.best) return null;
      return {
        width: r.best.width,
        height: r.best.height,
        depth: r.best.depth,
        confident: r.status === 1,
        confidence: r.confidence,
      };
    }

    return {
      decode: (bytes, width, height, depth) => decodeReport(bytes, width, height, depth).pixels,
      encode,
      probe,
      decodeReport,
      probeReport,
    };
  }

  // The decoder prints one line when a string runs short; the page reports
  // that itself, so the line is kept out of the console. Anything else the
  // instance prints still goes there.
  const QUIET = 'bytestring_get: buffer exhausted, assuming 0';
  function moduleOptions(extra) {
    return Object.assign({
      print: (line) => { if (line !== QUIET) console.log(line); },
      printErr: (line) => console.warn(line),
    }, extra);
  }

  const api = { makeAbic, moduleOptions, sizeProblem, AbicError, MAX_SIDE, MAX_PIXELS, MAX_FILE_BYTES };
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.AbicCore = api;
})(typeof self !== 'undefined' ? self : this);
