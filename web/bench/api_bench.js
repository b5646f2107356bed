// Times window.abic's decode and encode as the page calls them (one byte
// per pixel in and out, copies into and out of the instance included), on
// the page's own build under node. Prints lines in Web_Bench.cpp's form.
//
//   node web/bench/api_bench.js WEB_DIR TESTDATA_DIR [REPS]
'use strict';
const fs = require('fs');
const path = require('path');

const [web, testdata, repsArg] = process.argv.slice(2);
const reps = Math.max(1, Number(repsArg) || 7);
global.self = global; // formats.js and abic-core.js attach to self outside node's require
const core = require(path.resolve(web, 'abic-core.js'));
global.AbicCore = core;
const formats = require(path.resolve(web, 'formats.js'));
const create = require(path.resolve(web, 'abic-wasm.js'));

function secondsPerCall(f) {
  const time = (calls) => {
    const start = process.hrtime.bigint();
    for (let i = 0; i < calls; i++) f();
    return Number(process.hrtime.bigint() - start) / 1e9;
  };
  const once = Math.max(time(1), 1e-7);
  const calls = Math.max(1, Math.floor(0.020 / once));
  const samples = [];
  for (let r = 0; r < reps; r++) samples.push(time(calls) / calls);
  samples.sort((a, b) => a - b);
  return samples[samples.length >> 1];
}

(async () => {
  const M = await create(core.moduleOptions({ wasmBinary: fs.readFileSync(path.resolve(web, 'abic-wasm.wasm')) }));
  const abic = core.makeAbic(M);
  const names = [...Array(8).keys()].map((i) => `ccitt${i + 1}.pbm`).concat(['sandra.pgm']);
  let setPixels = 0, setEncode = 0, setDecode = 0;
  for (const name of names) {
    const image = formats.readNetpbm(new Uint8Array(fs.readFileSync(path.join(testdata, name))));
    const depth = image.maxval === 1 ? 1 : 4;
    const pixels = formats.toPixels(image, depth);
    const { width, height } = image;
    const coded = abic.encode(pixels, width, height, depth);
    const encode = secondsPerCall(() => abic.encode(pixels, width, height, depth));
    const decode = secondsPerCall(() => abic.decode(coded, width, height, depth));
    const mpixels = width * height / 1e6;
    const label = name.startsWith('sandra') ? 'sandra16' : name.replace('.pbm', '');
    console.log(`row ${label} ${mpixels.toFixed(3)} ${(mpixels / encode).toFixed(2)} ${(mpixels / decode).toFixed(2)}`);
    if (label.startsWith('ccitt')) { setPixels += mpixels; setEncode += encode; setDecode += decode; }
  }
  console.log(`row ccitt1-8 ${setPixels.toFixed(3)} ${(setPixels / setEncode).toFixed(2)} ${(setPixels / setDecode).toFixed(2)}`);
})().catch((e) => { console.error(e); process.exit(1); });
