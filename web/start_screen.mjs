// The page's start screen, made at build time from the native program's own run: the page (index.html)
// with the show's length filled in where it says @SHOW_LENGTH@, one picture of the show as the program
// writes it with --frames (show.png, the VGA's 320x200, which the page stretches to 4:3 with sharp pixels)
// and the same picture at 4:3 for link previews (show-4x3.png, 1600x1200: each pixel 5 across and 6 down,
// as the program's own 4:3 pictures scale it).
//   node start_screen.mjs --program QELMORLA.EXE --frame N --page index.html --out FOLDER
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { readPng, writePng } from './png.mjs';

const preview = { width: 1600, height: 1200 };
const framesPerSecond = 70; // a little under the VGA's 70.086 Hz: the run goes on past the frame

function fail(message) {
  throw new Error(message);
}

const { values } = parseArgs({
  options: { program: { type: 'string' }, frame: { type: 'string' }, page: { type: 'string' }, out: { type: 'string' } },
});
for (const name of ['program', 'frame', 'page', 'out']) {
  if (!values[name]) {
    process.stderr.write(`start_screen.mjs: missing --${name}\n` +
                         'usage: node start_screen.mjs --program QELMORLA.EXE --frame N --page index.html --out FOLDER\n');
    process.exit(2);
  }
}
const program = path.resolve(values.program);
const frame = Number(values.frame);
const out = path.resolve(values.out);

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'qelmorla_start_screen_'));
function run(args) {
  const result = spawnSync(program, ['--headless', ...args], { cwd: work, encoding: 'utf8' });
  if (result.status !== 0) fail(`${program} ${args.join(' ')} failed (${result.status ?? result.signal}): ${result.stderr}`);
}

try {
  // The length: the virtual time of the trace's last line, the program's exit.
  const trace = path.join(work, 'show.jsonl');
  run(['--trace', trace]);
  const last = JSON.parse(fs.readFileSync(trace, 'utf8').trim().split('\n').pop());
  if (last.event !== 'exit' || !(last.t_us > 0)) fail(`the trace does not end with the program's exit: ${JSON.stringify(last)}`);
  const seconds = Math.floor(last.t_us / 1e6);
  const length = `${Math.floor(seconds / 60)} min ${seconds % 60} s`;

  // The picture on show at `frame`: the last one that changed at or before it. Keypad 5 ends the run
  // soon after.
  const frames = path.join(work, 'frames');
  run(['--frames', frames, '--keys', `4c@${Math.ceil(frame / framesPerSecond) + 1}`]);
  const numbers = fs.readdirSync(frames).map((name) => Number(path.basename(name, '.png'))).filter((n) => n <= frame);
  if (numbers.length === 0) fail(`no picture at or before frame ${frame}`);
  const picture = path.join(frames, `${String(Math.max(...numbers)).padStart(6, '0')}.png`);
  const { width, height, channels, pixels } = readPng(picture);
  const across = preview.width / width, down = preview.height / height;
  if (!Number.isInteger(across) || !Number.isInteger(down)) fail(`a ${width}x${height} picture does not scale to ${preview.width}x${preview.height} by whole pixels`);
  const scaled = Buffer.alloc(preview.width * preview.height * 3);
  const row = Buffer.alloc(preview.width * 3);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < preview.width; ++x)
      for (let c = 0; c < 3; ++c) row[x * 3 + c] = pixels[(y * width + Math.floor(x / across)) * channels + c];
    for (let k = 0; k < down; ++k) row.copy(scaled, (y * down + k) * row.length);
  }

  const page = fs.readFileSync(values.page, 'utf8');
  if (!page.includes('@SHOW_LENGTH@')) fail(`${values.page} has no @SHOW_LENGTH@`);
  fs.mkdirSync(out, { recursive: true });
  fs.writeFileSync(path.join(out, 'index.html'), page.replaceAll('@SHOW_LENGTH@', length));
  fs.copyFileSync(picture, path.join(out, 'show.png'));
  writePng(path.join(out, 'show-4x3.png'), preview.width, preview.height, scaled);
} catch (error) {
  process.stderr.write(`start_screen.mjs: ${error.message}\n`);
  process.exitCode = 1;
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
