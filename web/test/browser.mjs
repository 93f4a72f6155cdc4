// Headless Chromium (Debian's, never a downloaded one) on the static folder served on 127.0.0.1 the way
// `make serve-web` serves it: shared by the browser test and the page benchmark.
import { spawn } from 'node:child_process';
import puppeteer from 'puppeteer-core';

// Serves `folder` on a free port of 127.0.0.1; resolves to { server, port }.
export function serve(folder) {
  const server = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '--directory', folder, '0'],
                       { stdio: ['ignore', 'pipe', 'ignore'] });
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
export function launch(chromium, autoplay) {
  return puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: [...(autoplay ? ['--autoplay-policy=no-user-gesture-required'] : []),
           ...(process.getuid() === 0 ? ['--no-sandbox'] : [])],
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

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
export const status = (page) => page.evaluate(() => window.qelmorla.status());

// Polls `condition` in the page until it holds (true) or `timeout_ms` passes (false).
export async function until(page, condition, timeout_ms) {
  for (const give_up = performance.now() + timeout_ms; performance.now() < give_up; await sleep(100))
    if (await page.evaluate(condition)) return true;
  return false;
}
