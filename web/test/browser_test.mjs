// The page in headless Chromium, served on 127.0.0.1 as any static server would: started 30 s into the
// show it plays, the worklet consumes sound at the audio rate, the picture on show is the native program's
// frame of the same number, keypad 5 ends the show and leaves the PC's text screen, and nothing is logged
// as an error. A browser that holds sound back gets the start screen, which names the show and shows one of
// its pictures, and a tap starts the show. The page carries a link preview's tags. Screenshots are kept.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { holdSoundBack, launch, open, read, serve, sleep, status, until } from './browser.mjs';
import { options } from './options.mjs';
import { readPng } from '../png.mjs';

const { chromium, program, site, out } = options(['chromium', 'program', 'site', 'out']);
const startSeconds = 30;
const rateTolerance = 0.1;
const measureMs = 4000;

const failures = [];
function check(ok, message) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${message}`);
  if (!ok) failures.push(message);
}

// The native program's picture at video frame `frame`: the last changed frame at or before it.
function nativePicture(frame, frameUs) {
  const dir = path.resolve(out, 'native-frames');
  fs.rmSync(dir, { recursive: true, force: true });
  const endSeconds = (Math.ceil(frameUs / 1e5) / 10 + 0.2).toFixed(1);
  const run = spawnSync(path.resolve(program), ['--headless', '--frames', dir, '--keys', `4c@${endSeconds}`],
                        { cwd: path.dirname(program), encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`${program} failed: ${run.stderr}`);
  const numbers = fs.readdirSync(dir).map((name) => Number(name.replace('.png', ''))).filter((n) => n <= frame);
  const picture = readPng(path.join(dir, `${String(Math.max(...numbers)).padStart(6, '0')}.png`));
  fs.rmSync(dir, { recursive: true });
  return picture;
}

// The start screen says what the show is: its title, its length and one of its pictures, drawn at 4:3 within
// the screen; the page carries the tags of a link preview, whose picture is the same one at 4:3 with each
// pixel a sharp rectangle. A screenshot is kept.
async function startScreen(page) {
  const shown = await read(page, () => {
    const poster = document.getElementById('poster');
    const box = poster.getBoundingClientRect();
    const tag = (key) => document.querySelector(`meta[property="${key}"], meta[name="${key}"]`)?.content;
    return {
      title: document.querySelector('#about h1')?.textContent, length: document.getElementById('length')?.textContent,
      picture: { width: poster.naturalWidth, height: poster.naturalHeight, box: [box.left, box.top, box.right, box.bottom] },
      screen: [window.innerWidth, window.innerHeight],
      preview: { title: tag('og:title'), description: tag('og:description'), image: tag('og:image'), card: tag('twitter:card') },
    };
  });
  await page.screenshot({ path: path.join(out, 'start.png') });
  const [left, top, right, bottom] = shown.picture.box;
  check(shown.title === 'QELMORLA' && /^\d+ min \d+ s$/.test(shown.length) && shown.picture.width === 320 &&
        shown.picture.height === 200 && Math.abs((right - left) / (bottom - top) - 4 / 3) < 0.01 && left >= 0 &&
        top >= 0 && right <= shown.screen[0] && bottom <= shown.screen[1],
        `start screen: "${shown.title}", "${shown.length}", a picture of ${shown.picture.width}x${shown.picture.height} ` +
        `drawn at ${(right - left).toFixed(0)}x${(bottom - top).toFixed(0)} within ${shown.screen.join('x')}`);

  const { preview } = shown;
  const response = await fetch(new URL(preview.image ?? '', page.url()));
  const small = readPng(path.join(site, 'show.png'));
  const large = response.ok ? readPng(path.join(site, preview.image)) : { width: 0, height: 0 };
  let differing = 0;
  for (let y = 0; y < large.height; ++y) {
    for (let x = 0; x < large.width; ++x) {
      const from = (Math.floor((y * small.height) / large.height) * small.width + Math.floor((x * small.width) / large.width)) * small.channels;
      for (let c = 0; c < 3; ++c)
        if (large.pixels[(y * large.width + x) * large.channels + c] !== small.pixels[from + c]) { ++differing; break; }
    }
  }
  check(preview.title === 'QELMORLA' && preview.description?.includes(shown.length) && preview.card === 'summary_large_image' &&
        response.headers.get('content-type') === 'image/png' && large.width * 3 === large.height * 4 &&
        large.width % small.width === 0 && large.height % small.height === 0 && differing === 0,
        `link preview: "${preview.title}", "${preview.description}", ${preview.card}, ${preview.image} ` +
        `(${response.status}, ${large.width}x${large.height}, ${differing} pixels not the start picture's)`);
}

fs.mkdirSync(out, { recursive: true });
const { server, port } = await serve(site);
const errors = [];
let browser = null;
try {
  browser = await launch(chromium, true);
  const page = await open(browser, `http://127.0.0.1:${port}/index.html?at=${startSeconds}`, errors);
  if (!await until(page, () => window.qelmorla?.status().state === 'playing', 60000)) throw new Error('the page never played');

  const before = await status(page);
  const soundRateHz = before.sound_rate_hz;
  const began = performance.now();
  await sleep(measureMs);
  const after = await status(page);
  const rate = (after.samples_played - before.samples_played) / ((performance.now() - began) / 1000);
  check(Math.abs(rate / soundRateHz - 1) < rateTolerance,
        `the worklet played ${rate.toFixed(0)} stereo frames a second (audio rate ${soundRateHz})`);
  check(after.t_us >= startSeconds * 1e6 && after.t_us < (startSeconds + 30) * 1e6,
        `the core is at ${(after.t_us / 1e6).toFixed(3)} s after starting at ${startSeconds} s`);
  console.log(`     status: ${JSON.stringify(after)}`);

  await page.screenshot({ path: path.join(out, 'page.png') });
  const shown = await page.evaluate(() => {
    const p = window.qelmorla.picture();
    let text = '';
    for (let i = 0; i < p.rgba.length; i += 0x8000) text += String.fromCharCode(...p.rgba.subarray(i, i + 0x8000));
    return { width: p.width, height: p.height, frame: p.frame, t_us: p.t_us, rgba: btoa(text) };
  });
  const rgba = Buffer.from(shown.rgba, 'base64');
  const native = nativePicture(shown.frame, shown.t_us);
  let differing = 0;
  for (let p = 0; p < native.width * native.height; ++p)
    for (let c = 0; c < 3; ++c)
      if (rgba[p * 4 + c] !== native.pixels[p * native.channels + c]) { ++differing; break; }
  check(shown.width === 320 && shown.height === 200 && native.width === 320 && native.height === 200 && differing === 0,
        `picture of frame ${shown.frame} (${(shown.t_us / 1e6).toFixed(3)} s, ${shown.width}x${shown.height}) ` +
        `against the native program's: ${differing} pixels differ`);

  await page.keyboard.press('Numpad5');
  const ended = await until(page, () => window.qelmorla.status().state === 'ended', 30000);
  const last = await status(page);
  const screen = await page.evaluate(() => {
    const p = window.qelmorla.picture();
    return { width: p.width, height: p.height, frame: p.frame };
  });
  check(ended && last.t_us < (startSeconds + 60) * 1e6, `keypad 5 ended the show at ${(last.t_us / 1e6).toFixed(3)} s`);
  check(screen.frame > shown.frame && screen.width !== 320,
        `after the end the PC's text screen is shown (${screen.width}x${screen.height}, frame ${screen.frame})`);
  await browser.close();
  browser = null;

  browser = await launch(chromium, false);
  const phone = await open(browser, `http://127.0.0.1:${port}/`, errors,
                           { width: 390, height: 844, isMobile: true, hasTouch: true }, holdSoundBack);
  const waiting = await until(phone, () => window.qelmorla?.status().state === 'waiting' &&
                              document.getElementById('overlay-button').textContent.startsWith('Start'), 60000);
  await startScreen(phone);
  await phone.touchscreen.tap(195, 422);
  const tapped = await until(phone, () => window.qelmorla.status().samples_played > 0, 30000);
  check(waiting && tapped, `sound held back: the start screen waits, a tap starts the show (${(await status(phone)).state})`);
  check(errors.length === 0, `no console errors${errors.length ? ': ' + errors.join('; ') : ''}`);
} finally {
  await browser?.close();
  server.kill();
}
if (failures.length > 0) process.exit(1);
