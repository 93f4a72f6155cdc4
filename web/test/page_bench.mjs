// The page's figures in headless Chromium: what a first visit downloads (each response's body as it came,
// and gzipped as a static server would send it), and the main thread's time running the core per
// animation frame over a stretch of the show from its start. Prints one line of name=value pairs.
//   node page_bench.mjs --chromium PATH --site FOLDER --seconds S
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch, open, serve, sleep, status, until } from './browser.mjs';
import { options } from './options.mjs';

const { chromium, site, seconds } = options(['chromium', 'site', 'seconds']);

const { server, port } = await serve(site);
let browser = null;
try {
  browser = await launch(chromium, true);
  const errors = [];
  const downloads = [];
  const page = await open(browser, 'about:blank', errors);
  page.on('response', (response) => downloads.push(response.buffer().catch(() => Buffer.alloc(0))));
  await page.goto(`http://127.0.0.1:${port}/`);
  if (!await until(page, () => window.qelmorla?.status().state === 'playing', 60000)) throw new Error('the page never played');
  // The worklet's script is fetched where the page's responses do not show it: counted from the folder.
  const bodies = [...await Promise.all(downloads), fs.readFileSync(path.join(site, 'sound_worklet.js'))];
  const bytes = bodies.reduce((sum, body) => sum + body.length, 0);
  const gzip_bytes = bodies.reduce((sum, body) => sum + zlib.gzipSync(body, { level: 6 }).length, 0);

  const began = performance.now();
  const first = await status(page);
  await sleep(Number(seconds) * 1000);
  const last = await status(page);
  const rate = (last.samples_played - first.samples_played) / ((performance.now() - began) / 1000);
  if (errors.length > 0) throw new Error(errors.join('; '));
  console.log(`files=${bodies.length} first_visit_kib=${(bytes / 1024).toFixed(1)} ` +
              `first_visit_gzip_kib=${(gzip_bytes / 1024).toFixed(1)} core_ms_mean=${last.core_ms_mean.toFixed(3)} ` +
              `core_ms_max=${last.core_ms_max.toFixed(1)} underruns=${last.underruns} samples_per_s=${rate.toFixed(0)}`);
} finally {
  await browser?.close();
  server.kill();
}
