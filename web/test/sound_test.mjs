// The whole show's sound from the WebAssembly core (render.mjs under node) must be the native program's
// WAV byte for byte: the same core, so the same samples, and render.mjs's header the native WAV writer's.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { options } from './options.mjs';

const { program, site, out } = options(['program', 'site', 'out']);
fs.mkdirSync(out, { recursive: true });
const nativeWav = path.join(out, 'native.wav');
const webWav = path.join(out, 'web.wav');

function run(command, args, cwd) {
  const result = spawnSync(command, args, { cwd, encoding: 'utf8' });
  if (result.status !== 0) {
    console.error(`${command} ${args.join(' ')} failed (${result.status ?? result.signal}):\n${result.stderr}`);
    process.exit(1);
  }
  return result;
}

// The program opens itself by name, so it runs from its own folder.
run(path.resolve(program), ['--headless', '--wav', path.resolve(nativeWav)], path.dirname(program));
const rendered = run(process.execPath, [path.join(site, 'render.mjs'), '--wav', webWav]);
process.stdout.write(rendered.stderr);

const native = fs.readFileSync(nativeWav);
const web = fs.readFileSync(webWav);
const headerBytes = 44;
let first = -1;
for (let i = 0, n = Math.min(native.length, web.length); i < n; ++i) {
  if (native[i] !== web[i]) {
    first = i;
    break;
  }
}
if (native.length !== web.length || first >= 0) {
  const where = first < 0 ? Math.min(native.length, web.length) : first;
  if (where < headerBytes) console.error(`the WAV headers differ at byte ${where}`);
  const frame = Math.floor((where - headerBytes) / 4);
  console.error(`the sounds differ: native ${native.length} bytes, web ${web.length} bytes; first difference at ` +
                `byte ${where} (stereo frame ${frame}, ${(frame / 44100).toFixed(4)} s)`);
  process.exit(1);
}
console.log(`identical: ${(native.length - headerBytes) / 4} stereo frames`);
fs.rmSync(nativeWav);
fs.rmSync(webWav);
