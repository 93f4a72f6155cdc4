import { launch, open, read, serve, sleep, holdSoundBack } from './browser.mjs';
const { server, port } = await serve('/work/wt/web/build/web');
const browser = await launch('/usr/bin/chromium', true);
const errors = [];
const page = await open(browser, `http://127.0.0.1:${port}/?at=${process.argv[2] ?? ''}`, errors);
for (let i = 0; i < 6; ++i) { await sleep(1000); console.log(JSON.stringify(await read(page, () => [window.qelmorla?.status(), document.getElementById('overlay-note').textContent, document.getElementById('error').textContent, document.getElementById('notice').textContent]))); }
await page.screenshot({ path: '/tmp/dbg.png' });
console.log(errors);
await browser.close(); server.kill();
