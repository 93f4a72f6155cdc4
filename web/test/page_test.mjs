// The page as visitors meet it, in headless Chromium: a start screen that keys which are no gesture cannot
// make dead, a browser without the Fullscreen API, missing or unreachable files and a plain-http page from
// another machine or a page opened as a file (each with its sentence in the alert region and no page error),
// odd ?at= values, and a far ?at= reached without long tasks or a core that keeps the skipped sound.
import { holdSoundBack, launch, open, read, serve, sleep, status, until } from './browser.mjs';
import path from 'node:path';
import { options } from './options.mjs';

const { chromium, site } = options(['chromium', 'site']);
const farSeconds = 440;
const maxMemoryMib = 64;
const maxTaskMs = 200;

const failures = [];
function check(ok, message) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${message}`);
  if (!ok) failures.push(message);
}

const state = async (page) => (await status(page))?.state;
const text = (page, selector) => read(page, new Function(`return document.querySelector('${selector}').textContent;`));
const pageErrors = (errors) => errors.filter((e) => !/404|Failed to load resource|ERR_FAILED|ERR_ABORTED|ERR_CONNECTION/.test(e));

const { server, port } = await serve(site);
const local = `http://127.0.0.1:${port}/`;
let browser = null;
try {
  // "remote.test" is this machine under another name: a plain-http page from elsewhere.
  browser = await launch(chromium, true, ['--host-resolver-rules=MAP remote.test 127.0.0.1']);
  const visit = async (url, prepare) => {
    const errors = [];
    const context = await browser.createBrowserContext();
    const page = await open(context, url, errors, {}, prepare);
    return { page, errors, close: () => context.close() };
  };

  {
    const { page, errors, close } = await visit(local, holdSoundBack);
    const waiting = await until(page, () => window.qelmorla?.status().state === 'waiting' &&
                                document.getElementById('overlay-button').textContent.startsWith('Start'), 30000);
    for (const key of ['Escape', 'Shift', 'Control', 'Alt', 'Meta']) await page.keyboard.press(key);
    // The start button has the focus; Tab moves it on (to the browser beyond the page, and back). Headless
    // Chromium tells the page it lost the window's focus some time after the first Tab, at times after the
    // second one has brought the focus back: the button is then the active element but unfocused and
    // unoutlined. The page is held focused, so only its own Tabs move the focus, as with a browser's window.
    await page.emulateFocusedPage(true);
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await sleep(300);
    const focus = await read(page, () => ({
      state: window.qelmorla.status().state,
      tag: document.activeElement.tagName,
      pageFocused: document.hasFocus(),
      outline: getComputedStyle(document.activeElement).outlineStyle,
    }));
    check(waiting && focus.state === 'waiting' && focus.tag === 'BUTTON' && focus.outline !== 'none',
          `start screen: Escape, Shift, Ctrl, Alt, Meta start nothing, Tab moves the focus to a visibly outlined ` +
          `button (${JSON.stringify(focus)})`);
    await page.click('#overlay-button');
    const played = await until(page, () => window.qelmorla.status().samples_played > 0, 30000);
    check(played, `start screen: a click after those keys starts the show (${await state(page)})`);
    const looks = await read(page, () => {
      const canvas = document.getElementById('screen');
      const sizes = [...document.querySelectorAll('#controls button:not([hidden])')].map((b) => b.getBoundingClientRect());
      return { role: canvas.getAttribute('role'), label: canvas.getAttribute('aria-label'),
               small: sizes.filter((r) => r.width < 44 || r.height < 44).length, controls: sizes.length };
    });
    check(looks.role === 'img' && looks.label && looks.controls >= 3 && looks.small === 0,
          `the canvas has a role and a label, ${looks.controls} controls, ${looks.small} smaller than 44x44 px`);
    // The demo reads the keypad once its first picture is up.
    await until(page, () => window.qelmorla.status().t_us > 5e6, 30000);
    await page.click('#end');
    check(await until(page, () => window.qelmorla.status().state === 'ended', 30000), 'the End control ends the show');
    check(errors.length === 0, `no errors${errors.length ? ': ' + errors.join('; ') : ''}`);
    await close();
  }

  {
    const noFullscreen = (page) => page.evaluateOnNewDocument(() => {
      delete Element.prototype.requestFullscreen;
      delete Element.prototype.webkitRequestFullscreen;
      for (const name of ['fullscreenEnabled', 'webkitFullscreenEnabled'])
        Object.defineProperty(Document.prototype, name, { get: () => undefined });
    });
    const { page, errors, close } = await visit(local, noFullscreen);
    const playing = await until(page, () => window.qelmorla?.status().state === 'playing', 30000);
    await page.keyboard.press('F11');
    await page.mouse.click(400, 300, { clickCount: 2 });
    await sleep(300);
    const hidden = await read(page, () => document.getElementById('fullscreen').hidden);
    check(playing && hidden && errors.length === 0,
          `no Fullscreen API: no fullscreen button, F11 and a double-click do no harm (${errors.join('; ') || 'no errors'})`);
    await close();
  }

  const failing = [
    { file: 'qelmorla_core.wasm', answer: 404, says: /missing the file qelmorla_core\.wasm/, reload: false },
    { file: 'qelmorla.mod', answer: 404, says: /missing the file qelmorla\.mod/, reload: false },
    { file: 'qelmorla.mod', answer: 'abort', says: /qelmorla\.mod could not be downloaded: the server did not answer/, reload: true },
    { file: 'qelmorla_core.js', answer: 404, says: /core script \(qelmorla_core\.js\) could not be downloaded/, reload: true },
    { file: 'page.js', answer: 404, says: /page's script could not be downloaded/, reload: true },
  ];
  for (const { file, answer, says, reload } of failing) {
    const failFile = async (page) => {
      await page.setRequestInterception(true);
      page.on('request', (request) => {
        if (!request.url().endsWith(`/${file}`)) request.continue();
        else if (answer === 'abort') request.abort('connectionrefused');
        else request.respond({ status: answer, body: 'not here' });
      });
    };
    const { page, errors, close } = await visit(local, failFile);
    const shown = await until(page, () => document.getElementById('error').textContent !== '', 30000);
    const said = await text(page, '[role=alert]');
    const button = await read(page, () => !document.getElementById('overlay-button').hidden &&
                                           document.getElementById('overlay-button').textContent);
    check(shown && says.test(said) && (button === 'Reload') === reload && pageErrors(errors).length === 0,
          `${file} ${answer === 'abort' ? 'unreachable' : answer}: "${said}" (button: ${button || 'none'})` +
          (pageErrors(errors).length ? ` errors: ${pageErrors(errors).join('; ')}` : ''));
    await close();
  }

  {
    const { page, errors, close } = await visit(`http://remote.test:${port}/`);
    await until(page, () => document.getElementById('error').textContent !== '', 30000);
    const said = await text(page, '[role=alert]');
    check(/needs a secure page: open it over https, or on this machine as http:\/\/localhost/.test(said) &&
          errors.length === 0, `plain http from another machine: "${said}"`);
    await close();
  }

  {
    // An unpacked web archive, double-clicked.
    const { page, close } = await visit(`file://${path.resolve(site)}/index.html`);
    await until(page, () => document.getElementById('error').textContent !== '', 30000);
    const said = await text(page, '[role=alert]');
    const button = await read(page, () => !document.getElementById('overlay-button').hidden &&
                                           document.getElementById('overlay-button').textContent);
    check(/works only through a web server, not opened as a file\. In its folder, run python3 serve\.py/.test(said) &&
          !button, `opened as a file: "${said}" (button: ${button || 'none'})`);
    await close();
  }

  const odd = [
    { at: '1e9', state: 'ended', where: '#overlay-note', says: /past the end of the show \(7:\d\d\)/ },
    { at: '-5', state: 'playing', where: '#notice', says: /is before the show: it starts at its beginning/ },
    { at: 'abc', state: 'playing', where: '#notice', says: /is not a number of seconds/ },
    { at: '', state: 'playing', where: '#notice', says: /is not a number of seconds/ },
  ];
  for (const { at, state: expected, where, says } of odd) {
    const { page, errors, close } = await visit(`${local}?at=${at}`);
    const reached = await until(page, new Function(`return window.qelmorla?.status().state === '${expected}';`), 60000);
    const said = await text(page, where);
    const coreSeconds = (await status(page)).t_us / 1e6;
    check(reached && says.test(said) && (expected === 'ended' || coreSeconds < 10) && errors.length === 0,
          `?at=${at}: ${expected} at ${coreSeconds.toFixed(1)} s, "${said}"`);
    await close();
  }

  {
    // The page's long tasks, and when it began seeking and playing.
    const watchTasks = (page) => page.evaluateOnNewDocument(() => {
      window.longTasks = [];
      window.stateSince = {};
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) window.longTasks.push([entry.startTime, entry.duration]);
      }).observe({ type: 'longtask', buffered: true });
      setInterval(() => {
        const state = window.qelmorla?.status().state;
        if (state && !(state in window.stateSince)) window.stateSince[state] = performance.now();
      }, 5);
    });
    const { page, errors, close } = await visit(`${local}?at=${farSeconds}`, watchTasks);
    const playing = await until(page, () => window.qelmorla?.status().state === 'playing', 60000);
    const { memory_bytes: memoryBytes, t_us: coreUs } = await status(page);
    const longest = await read(page, () => !(window.stateSince.seeking < window.stateSince.playing) ? Infinity
      : Math.max(0, ...window.longTasks
      .filter(([start]) => start >= window.stateSince.seeking && start < window.stateSince.playing)
      .map(([, duration]) => duration)));
    check(playing && coreUs >= farSeconds * 1e6 && memoryBytes <= maxMemoryMib * 1048576 && longest <= maxTaskMs &&
          errors.length === 0,
          `?at=${farSeconds}: playing at ${(coreUs / 1e6).toFixed(1)} s with ${(memoryBytes / 1048576).toFixed(0)} MiB ` +
          `of core memory (at most ${maxMemoryMib}), longest task while seeking ${longest.toFixed(0)} ms ` +
          `(at most ${maxTaskMs})`);
    await close();
  }
} finally {
  await browser?.close();
  server.kill();
}
if (failures.length > 0) process.exit(1);
