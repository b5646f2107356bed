// window.abic: the codec on the calling thread, for scripts and tests.
//   await abic.ready
//   abic.decode(bytes, width, height, depth) -> Uint8Array, one byte per pixel
//   abic.encode(pixels, width, height, depth) -> Uint8Array, the coded string
//   abic.probe(bytes) -> {width, height, depth, confident, confidence} or null
// The page itself does its work in a worker (worker.js) instead.
'use strict';
(() => {
  let core = null;
  const need = () => {
    if (!core) throw new Error('abic is not loaded yet: await abic.ready first');
    return core;
  };
  const abic = {
    decode: (bytes, width, height, depth) => need().decode(bytes, width, height, depth),
    encode: (pixels, width, height, depth) => need().encode(pixels, width, height, depth),
    probe: (bytes) => need().probe(bytes),
  };
  abic.ready = createAbicModule(AbicCore.moduleOptions()).then((M) => {
    core = AbicCore.makeAbic(M);
    return abic;
  });
  window.abic = abic;
})();
