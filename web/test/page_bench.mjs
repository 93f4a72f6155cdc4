// The page's figures in headless Chromium, served as `make serve-web` serves it. Prints one line of
// name=value pairs:
// - what a first visit downloads (each response's body, gzipped as a plain static server would send it, and
//   the bytes web/serve.py sent);
// - the main thread's time running the core per animation frame, the worklet's underruns and its rate over
//   the show's first S seconds, with the CPU slowed 1x, 6x and 10x (DevTools throttling);
// - seconds from navigation to the start screen (sound held back) on two emulated networks;
// - with ?at=440: the core's memory once playing and the longest task of the page until then.
//   node page_bench.mjs --chromium PATH --site FOLDER --seconds S
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { holdSoundBack, launch, open, read, serve, sleep, status, until } from './browser.mjs';
import { options } from './options.mjs';

const { chromium, site, seconds } = options(['chromium', 'site', 'seconds']);
const throttles = [1, 6, 10];
const networks = [
  { name: 'slow', megabitsPerSecond: 1.6, roundTripMs: 300 },
  { name: 'fast', megabitsPerSecond: 10, roundTripMs: 40 },
];
const seekSeconds = 440;
const figures = [];
const later = []; // figures printed after the ones bench/run reads in order
const figure = (name, value) => figures.push(`${name}=${value}`);

// Long tasks and the core's memory, from the first script on: the memory is the one a WebAssembly
// instance exports, whoever instantiates it.
const watch = (page) => page.evaluateOnNewDocument(() => {
  window.benchLongestTaskMs = 0;
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.benchLongestTaskMs = Math.max(window.benchLongestTaskMs, entry.duration);
  }).observe({ type: 'longtask', buffered: true });
  const keep = (result) => {
    const instance = result.instance ?? result;
    for (const value of Object.values(instance.exports)) if (value instanceof WebAssembly.Memory) window.benchMemory = value;
    return result;
  };
  const instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = (...args) => instantiate(...args).then(keep);
  const streaming = WebAssembly.instantiateStreaming;
  WebAssembly.instantiateStreaming = (...args) => streaming(...args).then(keep);
});

const playing = (page, timeoutMs) => until(page, () => window.qelmorla?.status().state === 'playing', timeoutMs);

const { server, port } = await serve(site);
const url = `http://127.0.0.1:${port}/`;
let browser = null;
try {
  browser = await launch(chromium, true);
  const errors = [];

  for (const rate of throttles) {
    const context = await browser.createBrowserContext();
    const downloads = [];
    const page = await open(context, 'about:blank', errors);
    page.on('response', (response) => downloads.push(response.buffer().catch(() => Buffer.alloc(0))));
    const cdp = await page.createCDPSession();
    await cdp.send('Emulation.setCPUThrottlingRate', { rate });
    await cdp.send('Network.enable');
    let sent = 0; // bytes on the wire, headers and all, as the server chose to encode them
    cdp.on('Network.loadingFinished', (event) => { sent += event.encodedDataLength; });
    await page.goto(url);
    if (!await playing(page, 120000)) throw new Error(`the page never played at ${rate}x`);
    if (rate === 1) {
      // The worklet's script is fetched where the page's responses do not show it: counted from the folder.
      const bodies = [...await Promise.all(downloads), fs.readFileSync(path.join(site, 'sound_worklet.js'))];
      figure('files', bodies.length);
      figure('first_visit_kib', (bodies.reduce((sum, body) => sum + body.length, 0) / 1024).toFixed(1));
      figure('first_visit_gzip_kib',
             (bodies.reduce((sum, body) => sum + zlib.gzipSync(body, { level: 6 }).length, 0) / 1024).toFixed(1));
      later.push(`first_visit_sent_kib=${(sent / 1024).toFixed(1)}`);
    }
    const began = performance.now();
    const first = await status(page);
    await sleep(Number(seconds) * 1000);
    const last = await status(page);
    const samplesPerSecond = (last.samples_played - first.samples_played) / ((performance.now() - began) / 1000);
    // bench/run reads the unslowed figures by these names, in this order.
    const prefix = rate === 1 ? '' : `cpu${rate}x_`;
    figure(`${prefix}core_ms_mean`, last.core_ms_mean.toFixed(3));
    figure(`${prefix}core_ms_max`, last.core_ms_max.toFixed(1));
    figure(`${prefix}underruns`, last.underruns);
    figure(`${prefix}samples_per_s`, samplesPerSecond.toFixed(0));
    await context.close();
  }
  await browser.close();

  browser = await launch(chromium, false);
  for (const network of networks) {
    const context = await browser.createBrowserContext();
    const page = await open(context, 'about:blank', errors, {}, holdSoundBack);
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: network.roundTripMs,
      downloadThroughput: network.megabitsPerSecond * 1e6 / 8, uploadThroughput: network.megabitsPerSecond * 1e6 / 8,
    });
    const began = performance.now();
    page.goto(url).catch(() => {});
    const shown = await until(page, () => !document.getElementById('overlay').hidden &&
                              document.getElementById('overlay-button').textContent.startsWith('Start'), 60000);
    figure(`start_screen_s_${network.megabitsPerSecond}mbit_${network.roundTripMs}ms`,
           shown ? ((performance.now() - began) / 1000).toFixed(2) : 'never');
    await context.close();
  }
  await browser.close();

  browser = await launch(chromium, true);
  const page = await open(browser, 'about:blank', errors, {}, watch);
  await page.goto(`${url}?at=${seekSeconds}`);
  if (!await playing(page, 120000)) throw new Error(`the page never played at ?at=${seekSeconds}`);
  await sleep(1000);
  figure(`at${seekSeconds}_longest_task_ms`, (await read(page, () => window.benchLongestTaskMs)).toFixed(0));
  figure(`at${seekSeconds}_wasm_mib`, (await read(page, () => window.benchMemory.buffer.byteLength) / 1048576).toFixed(1));
  if (errors.length > 0) throw new Error(errors.join('; '));
  console.log([...figures, ...later].join(' '));
} finally {
  await browser?.close();
  server.kill();
}
