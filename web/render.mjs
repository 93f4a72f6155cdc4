#!/usr/bin/env node
// Renders the whole show's sound in WebAssembly, without a browser, to the WAV that
// `QELMORLA.EXE --headless --wav` writes: 16-bit stereo at 44,100 Hz, silence up to the end of the run.
//   node render.mjs --wav FILE
import fs from 'node:fs';
import { Core } from './core.js';
import createCore from './qelmorla_render.js';

const wavHeaderBytes = 44;

function usage(message) {
  process.stderr.write(`render.mjs: ${message}\nusage: node render.mjs --wav FILE\n`);
  process.exit(2);
}

// The native WAV writer's header; web_sound_identical holds the two equal byte for byte.
function wavHeader(dataBytes, soundRateHz) {
  const h = Buffer.alloc(wavHeaderBytes);
  h.write('RIFF', 0, 'latin1');
  h.writeUInt32LE(wavHeaderBytes - 8 + dataBytes, 4);
  h.write('WAVEfmt ', 8, 'latin1');
  h.writeUInt32LE(16, 16);
  h.writeUInt16LE(1, 20); // PCM
  h.writeUInt16LE(2, 22);
  h.writeUInt32LE(soundRateHz, 24);
  h.writeUInt32LE(soundRateHz * 4, 28);
  h.writeUInt16LE(4, 32);
  h.writeUInt16LE(16, 34);
  h.write('data', 36, 'latin1');
  h.writeUInt32LE(dataBytes, 40);
  return h;
}

const args = process.argv.slice(2);
if (args.length !== 2 || args[0] !== '--wav') usage('expected --wav FILE');
const path = args[1];
const here = (name) => new URL(name, import.meta.url);

const started = performance.now();
const core = await Core.load(createCore, fs.readFileSync(here('qelmorla_render.wasm')));
core.open(fs.readFileSync(here('qelmorla.mod')), false);

// Written under a temporary name, so no half-made file is left under the one asked for.
const temporary = `${path}.part`;
let file = fs.openSync(temporary, 'w');
let dataBytes = 0;
const writeSound = () => {
  const samples = core.takeSound();
  fs.writeSync(file, new Uint8Array(samples.buffer, samples.byteOffset, samples.byteLength));
  dataBytes += samples.byteLength;
};
try {
  fs.writeSync(file, wavHeader(0, core.soundRate));
  core.onSound(writeSound);
  core.runUntil(Infinity);
  core.padSound();
  writeSound();
  fs.writeSync(file, wavHeader(dataBytes, core.soundRate), 0, wavHeaderBytes, 0);
  fs.closeSync(file);
  file = null;
  fs.renameSync(temporary, path);
} catch (error) {
  if (file !== null) fs.closeSync(file);
  fs.rmSync(temporary, { force: true });
  throw error;
}
const wallSeconds = (performance.now() - started) / 1000;
const virtualSeconds = core.nowUs / 1e6;
process.stderr.write(`render.mjs: ${virtualSeconds.toFixed(3)} virtual s in ${wallSeconds.toFixed(3)} s ` +
                     `(${(virtualSeconds / wallSeconds).toFixed(0)}x real time), exit code ${core.exitCode}\n`);
// As the native program's run, this one ends with the show's own exit code.
process.exitCode = core.exitCode;
