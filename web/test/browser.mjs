// Headless Chromium (Debian's, never a downloaded one) on the static folder served on 127.0.0.1 the way
// `make serve-web` serves it: shared by the browser test and the page benchmark.
import { spawn } from 'node:child_process';
import puppeteer from 'puppeteer-core';

const serverScript = new URL('../serve.py', import.meta.url).pathname;

// Serves `folder` on a free port of 127.0.0.1; resolves to { server, port }.
export function serve(folder) {
  const server = spawn('python3', ['-u', serverScript, folder, '0'], { stdio: ['ignore', 'pipe', 'ignore'] });
  return new Promise((resolve, reject) => {
    let text = '';
    server.stdout.on('data', (data) => {
      text += data;
      const found = text.match(/port (\d+)/);
      if (found) resolve({ server, port: Number(found[1]) });
    });
    server.on('exit', (code) => reject(new Error(`the web server ended (${code})`)));
  });
}

// `autoplay`: sound may start without a gesture (the AudioContext then runs with no sound device, its
// worklet consuming samples at the audio rate).
// Otherwise sound waits for a gesture, as a browser's default policy has it.
export function launch(chromium, autoplay, args = []) {
  return puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: [`--autoplay-policy=${autoplay ? 'no-user-gesture-required' : 'user-gesture-required'}`,
           ...(process.getuid() === 0 ? ['--no-sandbox'] : []), ...args],
  });
}

// A page whose console errors, failed requests and error responses are collected in `errors`; `prepare`
// runs before it loads.
export async function open(browser, url, errors, viewport = {}, prepare = async () => {}) {
  const page = await browser.newPage();
  await prepare(page);
  await page.setViewport({ width: 800, height: 600, ...viewport });
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('requestfailed', (request) => errors.push(`${request.url()}: ${request.failure()?.errorText}`));
  page.on('response', (response) => { if (response.status() >= 400) errors.push(`${response.url()}: ${response.status()}`); });
  await page.goto(url);
  return page;
}

// Makes the page's AudioContext wait for a gesture as a browser's autoplay policy does (headless Chromium
// lets sound start whatever the flag says): it starts suspended, and resume() without the page's user
// activation never settles.
export const holdSoundBack = (page) => page.evaluateOnNewDocument(() => {
  const Real = window.AudioContext;
  window.AudioContext = class extends Real {
    constructor(options) {
      super(options);
      super.suspend();
    }
    resume() { return navigator.userActivation.isActive ? super.resume() : new Promise(() => {}); }
  };
});

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Evaluates `fn` (no arguments) in the page as a script would, not as a user: puppeteer's own evaluate
// counts as a gesture and would let a page start its sound. Exceptions come back as undefined.
const sessions = new WeakMap();
export async function read(page, fn) {
  if (!sessions.has(page)) sessions.set(page, await page.createCDPSession());
  const { result } = await sessions.get(page).send('Runtime.evaluate', {
    expression: `(${fn})()`, userGesture: false, returnByValue: true, awaitPromise: true,
  });
  return result.value;
}

export const status = (page) => read(page, () => window.qelmorla?.status());

// Polls `condition` in the page until it holds (true) or `timeoutMs` passes (false).
export async function until(page, condition, timeoutMs) {
  for (const giveUp = performance.now() + timeoutMs; performance.now() < giveUp; await sleep(100))
    if (await read(page, condition).catch(() => false)) return true;
  return false;
}
