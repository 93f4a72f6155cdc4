// The page: the core's pictures on a canvas, its sound through an AudioWorklet, the keyboard as the PC's.
// The worklet's count of played samples is the clock: every animation frame the core runs until it has
// made a little more sound than has been played, and the picture shown is the one due at the sound being
// heard, so picture and sound stay together however the page is scheduled.
import { Core } from './core.js';
import { breakBit, extendedCodes, extendedPrefix, makeCodes, pageKeys } from './scan_codes.js';
import { version } from './version.js';

// Sound made ahead of the playing position, in seconds: enough to ride out a busy moment of the main
// thread. A show starts only with a longer lead, since its first seconds cost the core most; on a device
// that made that lead slower than real time, the lead grows to the time it took (up to a limit), so that
// the sound that follows has that much room.
const leadSeconds = 1.5;
const startLeadSeconds = 2.5;
const maxStartLeadSeconds = 8;
// A device that lets the lead fall below half its goal while playing gets a longer one, step by step.
const leadStepSeconds = 0.5;
const maxLeadSeconds = 4;
// The most main-thread time the core gets in one animation frame: the lead is usually made in well under
// a millisecond, but where a slow device falls behind, the sound comes before the frame rate (and still
// no task grows long).
const frameBudgetMs = 40;
// Going to ?at= runs the core in slices of this much main-thread time, the skipped sound dropped after
// each step, and gives the browser its turn in between.
const seekSliceMs = 25;
const seekStepUs = 50_000;
// The core pauses at the first video frame past its target: a call runs one frame.
const runStepUs = 10_000;
const keypad5 = makeCodes.Numpad5;
const pointerRestMs = 2500;
// Keys that are not a gesture to a browser, or that a visitor presses to move about or leave.
const notStartingKeys = new Set(['Escape', 'Tab', 'Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS',
                                 'CapsLock', 'NumLock', 'ScrollLock', 'Fn', 'ContextMenu']);

const element = (id) => document.getElementById(id);
const canvas = element('screen');
const context2d = canvas.getContext('2d');
const overlay = element('overlay');
const overlayButton = element('overlay-button');
const overlayNote = element('overlay-note');
const errorText = element('error');
const progress = element('progress');
const notice = element('notice');
const controls = element('controls');
const pauseButton = element('pause');
const muteButton = element('mute');
const fullscreenButton = element('fullscreen');
element('version').textContent = `QELMORLA ${version}`;

// A failure the visitor can understand; `reloadable` when reloading the page can mend it.
class PageError extends Error {
  constructor(message, reloadable) {
    super(message);
    this.reloadable = reloadable;
  }
}

const startRequest = parseStart(new URLSearchParams(location.search));
let core = null;
let moduleBytes = null;
let audio = null;
let worklet = null;
let gain = null;
let soundRate = 0;
// waiting (loading, or for a gesture), seeking, starting (building the lead), playing, paused, ended, failed
let state = 'waiting';
let wantsStart = false; // a gesture asked for the show; it starts when the sound is allowed to run
let soundBase = 0;      // timeline frame of the first sample the worklet was given
let startSound = [];    // the lead made before the sound starts
let startBegan = 0;     // when making it began (performance.now())
let leadGoalSeconds = leadSeconds;
let played = 0;
let underruns = 0;
let workletEmpty = true;
let pendingKeys = [];   // scan codes waiting; one reaches the machine before each run step (run_step_us of its time)
let coreTimes = { count: 0, total: 0, max: 0 };

// ?at=S as given: `atSeconds` where the show starts, `raw` the text, `notice` a word when it was changed.
function parseStart(params) {
  const raw = params.get('at');
  if (raw === null) return { atSeconds: 0, raw, notice: '' };
  const value = raw.trim() === '' ? NaN : Number(raw);
  if (Number.isNaN(value))
    return { atSeconds: 0, raw, notice: `“?at=${raw}” is not a number of seconds: the show starts at its beginning.` };
  if (value < 0) return { atSeconds: 0, raw, notice: `“?at=${raw}” is before the show: it starts at its beginning.` };
  return { atSeconds: value, raw, notice: '' };
}

function clock(seconds) {
  const whole = Math.floor(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

function say(text) {
  notice.textContent = text;
}

function showOverlay(button, note, { after = false, busy = false } = {}) {
  overlay.classList.toggle('after', after);
  overlayButton.textContent = button;
  overlayButton.disabled = busy;
  overlayNote.textContent = note;
  overlay.hidden = false;
  controls.hidden = true;
  if (!busy) overlayButton.focus();
}

function showProgress(fraction) {
  progress.hidden = fraction === null;
  if (fraction !== null) progress.value = fraction;
}

function fail(error) {
  const started = state !== 'waiting';
  state = 'failed';
  wantsStart = false;
  audio?.suspend().catch(() => {});
  showProgress(null);
  const known = error instanceof PageError;
  showOverlay('Reload', '');
  overlayButton.hidden = known && !error.reloadable;
  overlayButton.onclick = () => location.reload();
  errorText.textContent = known ? error.message
    : started ? `The show stopped: its core failed (${error.message}). Reload the page to play it again.`
    : `The show could not start (${error.message}). Reload the page to try again.`;
  if (!known) console.warn(error);
}

function draw() {
  const picture = core.picture();
  if (picture.width === 0) return;
  if (canvas.width !== picture.width || canvas.height !== picture.height) {
    canvas.width = picture.width;
    canvas.height = picture.height;
  }
  context2d.putImageData(new ImageData(new Uint8ClampedArray(picture.rgba), picture.width, picture.height), 0, 0);
}

function heardLatencyUs() {
  return ((audio.baseLatency || 0) + (audio.outputLatency || 0)) * 1e6;
}

// Runs the core until `goal` timeline frames are made or `budgetMs` is spent; the sound goes to `take`.
function makeSound(goal, budgetMs, take) {
  const deadline = performance.now() + budgetMs;
  while (!core.ended && core.soundTotalFrames < goal && performance.now() < deadline) {
    if (pendingKeys.length > 0) core.press(pendingKeys.shift());
    core.runUntil(Math.min((goal / soundRate) * 1e6, core.nowUs + runStepUs));
  }
  const samples = core.takeSound();
  if (samples.length > 0) take(samples);
  if (core.ended) worklet.port.postMessage({ finishing: true });
}

function sendSound(samples) {
  worklet.port.postMessage({ samples }, [samples.buffer]);
}

function step() {
  if (state !== 'playing' && state !== 'starting') return;
  const began = performance.now();
  try {
    if (state === 'starting') {
      const spentSeconds = (performance.now() - startBegan) / 1000;
      const goal = soundBase + Math.min(maxStartLeadSeconds, Math.max(startLeadSeconds, spentSeconds)) * soundRate;
      makeSound(goal, frameBudgetMs, (samples) => startSound.push(samples));
      if (core.ended || core.soundTotalFrames >= goal) {
        startSound.forEach(sendSound);
        startSound = [];
        state = 'playing';
        overlay.hidden = true;
        controls.hidden = false;
        rest();
      }
    } else {
      const now = soundBase + played;
      if (core.soundTotalFrames - now < (leadGoalSeconds / 2) * soundRate)
        leadGoalSeconds = Math.min(maxLeadSeconds, leadGoalSeconds + leadStepSeconds);
      makeSound(now + leadGoalSeconds * soundRate, frameBudgetMs, sendSound);
      const heardUs = Math.max(0, (now / soundRate) * 1e6 - heardLatencyUs());
      if (core.showUntil(heardUs)) draw();
    }
  } catch (error) {
    fail(error);
    return;
  }
  const spent = performance.now() - began;
  coreTimes.count += 1;
  coreTimes.total += spent;
  coreTimes.max = Math.max(coreTimes.max, spent);

  if (state === 'playing' && core.ended && workletEmpty) {
    finish('');
    return;
  }
  requestAnimationFrame(step);
}

// The show is over: the screen the PC is left with stays, with a way to play again.
function finish(note) {
  if (core.showUntil(core.nowUs)) draw();
  state = 'ended';
  showProgress(null);
  showOverlay('Play again', note, { after: true });
}

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

// Runs the core to `atUs` unheard, in slices that leave the browser its turns, with progress shown.
async function seek(atUs) {
  core.composeFrom(atUs);
  while (!core.ended && core.nowUs < atUs) {
    const deadline = performance.now() + seekSliceMs;
    while (!core.ended && core.nowUs < atUs && performance.now() < deadline) {
      core.runUntil(Math.min(atUs, core.nowUs + seekStepUs));
      core.dropSound();
    }
    showProgress(Math.min(1, core.nowUs / atUs));
    overlayNote.textContent = `Going to ${clock(atUs / 1e6)}… (${clock(core.nowUs / 1e6)})`;
    await nextTask();
  }
}

// Starts a show on a fresh machine, `atUs` into it.
async function begin(atUs) {
  state = 'seeking';
  wantsStart = false;
  pendingKeys = [];
  coreTimes = { count: 0, total: 0, max: 0 };
  showOverlay('Starting…', '', { busy: true });
  errorText.textContent = '';
  try {
    core.open(moduleBytes, true);
    if (atUs > 0) await seek(atUs);
  } catch (error) {
    fail(error);
    return;
  }
  if (core.ended) {
    say('');
    finish(`“?at=${startRequest.raw}” is past the end of the show (${clock(core.nowUs / 1e6)}): here is its last screen.`);
    return;
  }
  showProgress(null);
  overlayNote.textContent = '';
  soundBase = core.soundTotalFrames;
  startSound = [];
  played = 0;
  underruns = 0;
  workletEmpty = true;
  worklet.port.postMessage({ reset: true, finishing: false });
  state = 'starting';
  startBegan = performance.now();
  leadGoalSeconds = leadSeconds;
  requestAnimationFrame(step);
}

// A gesture asks for the show. The sound may start only in answer to one, and resume() may never settle
// if the browser did not count it: the show begins when the sound runs, and every gesture asks again.
function requestStart() {
  if (state !== 'waiting' && state !== 'ended') return;
  wantsStart = true;
  audio.resume().catch(() => {});
  startIfAllowed();
}

function startIfAllowed() {
  if (!wantsStart || audio.state !== 'running' || (state !== 'waiting' && state !== 'ended')) return;
  begin(state === 'waiting' ? startRequest.atSeconds * 1e6 : 0);
}

function pause(paused) {
  if (paused ? state !== 'playing' : state !== 'paused') return;
  state = paused ? 'paused' : 'playing';
  pauseButton.textContent = paused ? 'Resume' : 'Pause';
  if (paused) {
    audio.suspend();
  } else {
    audio.resume().catch(() => {});
    requestAnimationFrame(step);
  }
}

function toggleMute() {
  const muted = gain.gain.value !== 0;
  gain.gain.value = muted ? 0 : 1;
  muteButton.textContent = muted ? 'Sound on' : 'Mute';
  muteButton.setAttribute('aria-pressed', String(muted));
}

// Keypad 5, pressed and let go, as a visitor with a keypad ends the show.
function endShow() {
  if (state === 'paused') pause(false);
  if (state === 'playing') pendingKeys.push(keypad5, keypad5 | breakBit);
}

// Phones without the Fullscreen API (iPhone Safari) get no fullscreen offer at all.
const root = document.documentElement;
const requestFullscreen = root.requestFullscreen || root.webkitRequestFullscreen;
const exitFullscreen = document.exitFullscreen || document.webkitExitFullscreen;
const fullscreenEnabled = Boolean((document.fullscreenEnabled || document.webkitFullscreenEnabled) &&
                                  requestFullscreen && exitFullscreen);

function toggleFullscreen() {
  if (!fullscreenEnabled) return;
  if (document.fullscreenElement || document.webkitFullscreenElement) exitFullscreen.call(document);
  else requestFullscreen.call(root)?.catch?.(() => {});
}

function keyEvent(event, released) {
  if (event.code === 'F11') {
    if (!released && fullscreenEnabled) toggleFullscreen();
    if (fullscreenEnabled) event.preventDefault();
    return;
  }
  // A focused control takes its own keys (Enter, Space), and Tab moves between controls.
  if (event.target instanceof HTMLButtonElement && ['Enter', 'Space', 'Tab'].includes(event.code)) return;
  if (state === 'waiting' || state === 'ended') {
    // Any key starts the show, but only one the browser counts as a gesture; after it only Enter or
    // Space plays it again (keys may still be coming).
    if (released || notStartingKeys.has(event.key)) return;
    if (state === 'ended' && event.code !== 'Enter' && event.code !== 'Space') return;
    if (navigator.userActivation && !navigator.userActivation.isActive) return;
    requestStart();
    return;
  }
  if (state !== 'playing' || pageKeys.includes(event.code)) return;
  const extended = extendedCodes[event.code];
  const make = extended ?? makeCodes[event.code];
  if (make === undefined || event.repeat) return;
  if (event.code !== 'Tab') event.preventDefault();
  if (extended !== undefined) pendingKeys.push(extendedPrefix);
  pendingKeys.push(released ? make | breakBit : make);
}

let restTimer = 0;
// The controls fade while the pointer (or finger) rests, and come back with its next move or touch.
function rest() {
  document.body.classList.remove('resting');
  clearTimeout(restTimer);
  restTimer = setTimeout(() => document.body.classList.add('resting'), pointerRestMs);
}

// Reads a file of the site, telling `received` of every part that arrives.
async function download(name, received) {
  let response;
  try {
    response = await fetch(name);
  } catch {
    throw new PageError(`The file ${name} could not be downloaded: the server did not answer. ` +
                        'Check your connection, then reload the page.', true);
  }
  if (response.status === 404)
    throw new PageError(`This site is missing the file ${name}, so the show cannot play here. ` +
                        'Please tell the site’s owner.', false);
  if (!response.ok)
    throw new PageError(`The file ${name} could not be downloaded (the server answered ${response.status}). ` +
                        'Reload the page to try again.', true);
  const parts = [];
  const reader = response.body.getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    parts.push(value);
    received(value.length);
  }
  const bytes = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  parts.reduce((at, part) => (bytes.set(part, at), at + part.length), 0);
  return bytes;
}

async function loadCoreScript() {
  try {
    return (await import('./qelmorla_core.js')).default;
  } catch {
    throw new PageError('The show’s core script (qelmorla_core.js) could not be downloaded. ' +
                        'Check your connection, then reload the page.', true);
  }
}

function checkBrowser() {
  if (location.protocol === 'file:')
    throw new PageError('This page works only through a web server, not opened as a file. In its folder, run ' +
                        'python3 serve.py . 8000 and open http://localhost:8000/ (hosting.txt says more).', false);
  if (typeof WebAssembly !== 'object')
    throw new PageError('This browser cannot run WebAssembly, which the show is made of. ' +
                        'A current Firefox, Chrome, Edge or Safari plays it.', false);
  const AudioContextClass = window.AudioContext || window.webkitAudioContext;
  if (!window.isSecureContext)
    throw new PageError('The show’s sound needs a secure page: open it over https, or on this machine as ' +
                        'http://localhost, instead of plain http from another machine.', false);
  if (!AudioContextClass || !('audioWorklet' in AudioContextClass.prototype))
    throw new PageError('This browser cannot play the show’s sound (it has no AudioWorklet). ' +
                        'A current Firefox, Chrome, Edge or Safari plays it.', false);
  return AudioContextClass;
}

async function main() {
  const AudioContextClass = checkBrowser();
  showOverlay('Loading…', '', { busy: true });
  let received = 0;
  const counted = (bytes) => {
    received += bytes;
    if (state === 'failed') return; // the other files may still be coming after one failed
    overlayButton.textContent = `Loading… ${Math.round(received / 1024)} KB`;
  };
  const [createCore, wasmBinary, songBytes] = await Promise.all([
    loadCoreScript(), download('qelmorla_core.wasm', counted), download('qelmorla.mod', counted),
  ]);
  try {
    core = await Core.load(createCore, wasmBinary);
  } catch (error) {
    throw new PageError(`This browser could not start the show’s core (${error.message}).`, false);
  }
  moduleBytes = songBytes;
  soundRate = core.soundRate;
  audio = new AudioContextClass({ sampleRate: soundRate, latencyHint: 'interactive' });
  try {
    await audio.audioWorklet.addModule('sound_worklet.js');
  } catch {
    throw new PageError('The file sound_worklet.js could not be downloaded. Check your connection, ' +
                        'then reload the page.', true);
  }
  worklet = new AudioWorkletNode(audio, 'qelmorla-sound', { numberOfInputs: 0, outputChannelCount: [2] });
  worklet.port.onmessage = (event) => {
    played = event.data.played;
    underruns = event.data.underruns;
    workletEmpty = event.data.empty;
  };
  gain = new GainNode(audio);
  worklet.connect(gain).connect(audio.destination);
  audio.addEventListener('statechange', startIfAllowed);

  document.addEventListener('keydown', (e) => keyEvent(e, false));
  document.addEventListener('keyup', (e) => keyEvent(e, true));
  document.addEventListener('pointermove', rest);
  document.addEventListener('pointerdown', rest);
  document.addEventListener('focusin', rest);
  if (fullscreenEnabled) {
    fullscreenButton.hidden = false;
    fullscreenButton.addEventListener('click', toggleFullscreen);
    canvas.addEventListener('dblclick', toggleFullscreen);
  }
  pauseButton.addEventListener('click', () => pause(state === 'playing'));
  muteButton.addEventListener('click', toggleMute);
  element('end').addEventListener('click', endShow);
  overlay.addEventListener('click', requestStart);
  // A hidden page gets no animation frames: the sound pauses with the pictures instead of running dry.
  document.addEventListener('visibilitychange', () => {
    if (state !== 'playing') return;
    if (document.hidden) audio.suspend();
    else audio.resume().catch(() => {});
  });

  say(startRequest.notice);
  if (audio.state === 'running') {
    wantsStart = true;
    startIfAllowed();
  } else {
    showOverlay('Start the show', 'Your browser plays sound only after a click, a tap or a key.');
  }
}

// The hooks for scripts (web/README.md): the names of their fields are an interface, kept as they were
// published, apart from the camelCase of the page's own names.
window.qelmorla = {
  status() {
    return {
      state,
      t_us: core ? core.nowUs : 0,
      frame: core ? core.picture().frame : 0,
      samples_played: played,
      underruns,
      core_ms_mean: coreTimes.count ? coreTimes.total / coreTimes.count : 0,
      core_ms_max: coreTimes.max,
      sound_rate_hz: soundRate,
      memory_bytes: core ? core.memoryBytes : 0,
    };
  },
  picture() {
    if (!core) return { width: 0, height: 0, rgba: new Uint8Array(0), frame: 0, t_us: 0 };
    const picture = core.picture();
    return { ...picture, rgba: new Uint8Array(picture.rgba) };
  },
};

main().catch(fail);
