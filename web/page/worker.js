// The page's codec work, off the main thread so that a long probe or a
// large decode never freezes the page. One request at a time, in order.
'use strict';
importScripts('abic-wasm.js', 'abic-core.js');

const ready = createAbicModule(AbicCore.moduleOptions()).then((M) => AbicCore.makeAbic(M));

const ops = {
  probe: (abic, { bytes }) => abic.probeReport(bytes),
  decode: (abic, { bytes, width, height, depth }) => {
    const r = abic.decodeReport(bytes, width, height, depth);
    return [r, [r.pixels.buffer]];
  },
  // Codes the pixels and decodes the result again, so that the page can
  // say that the file it offers holds exactly the image shown.
  encode: (abic, { pixels, width, height, depth }) => {
    const coded = abic.encode(pixels, width, height, depth);
    const back = abic.decode(coded, width, height, depth);
    const same = back.length === pixels.length && back.every((v, i) => v === pixels[i]);
    return [{ coded, verified: same }, [coded.buffer]];
  },
};

self.onmessage = async (event) => {
  const { id, op, args } = event.data;
  try {
    const abic = await ready;
    let result = ops[op](abic, args);
    let transfer = [];
    if (Array.isArray(result)) [result, transfer] = result;
    self.postMessage({ id, ok: true, result }, transfer);
  } catch (e) {
    // Anything but the codec's own refusal (a trap of the instance, out of
    // memory) leaves the instance in doubt: the page starts a fresh worker.
    const plain = e instanceof AbicCore.AbicError;
    self.postMessage({ id, ok: false, error: plain ? e.message : `the codec stopped: ${e.message || e}`, fatal: !plain });
  }
};
