// The page: the core's pictures on a canvas, its sound through an AudioWorklet, the keyboard as the PC's.
// The worklet's count of played samples is the clock: every animation frame the core runs until it has
// made a little more sound than has been played, and the picture shown is the one due at the sound being
// heard, so picture and sound stay together however the page is scheduled.
import { Core, sound_rate_hz } from './core.js';
import createCore from './qelmorla_core.js';
import { version } from './version.js';

// Sound made ahead of the playing position: enough to ride out a busy moment of the main thread.
const lead_frames = Math.round(sound_rate_hz * 0.3);
const keypad_5 = 0x4c;
const pointer_rest_ms = 2500;
const extended_prefix = 0xe0;
const break_bit = 0x80;

// Scan code set 1 by KeyboardEvent.code, as the native window maps its keys (physical positions).
const make_codes = {
  Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06, Digit6: 0x07,
  Digit7: 0x08, Digit8: 0x09, Digit9: 0x0a, Digit0: 0x0b, Minus: 0x0c, Equal: 0x0d, Backspace: 0x0e,
  Tab: 0x0f, KeyQ: 0x10, KeyW: 0x11, KeyE: 0x12, KeyR: 0x13, KeyT: 0x14, KeyY: 0x15, KeyU: 0x16, KeyI: 0x17,
  KeyO: 0x18, KeyP: 0x19, BracketLeft: 0x1a, BracketRight: 0x1b, Enter: 0x1c, ControlLeft: 0x1d,
  KeyA: 0x1e, KeyS: 0x1f, KeyD: 0x20, KeyF: 0x21, KeyG: 0x22, KeyH: 0x23, KeyJ: 0x24, KeyK: 0x25,
  KeyL: 0x26, Semicolon: 0x27, Quote: 0x28, Backquote: 0x29, ShiftLeft: 0x2a, Backslash: 0x2b,
  KeyZ: 0x2c, KeyX: 0x2d, KeyC: 0x2e, KeyV: 0x2f, KeyB: 0x30, KeyN: 0x31, KeyM: 0x32, Comma: 0x33,
  Period: 0x34, Slash: 0x35, ShiftRight: 0x36, NumpadMultiply: 0x37, AltLeft: 0x38, Space: 0x39,
  CapsLock: 0x3a, F1: 0x3b, F2: 0x3c, F3: 0x3d, F4: 0x3e, F5: 0x3f, F6: 0x40, F7: 0x41, F8: 0x42,
  F9: 0x43, F10: 0x44, NumLock: 0x45, ScrollLock: 0x46, Numpad7: 0x47, Numpad8: 0x48, Numpad9: 0x49,
  NumpadSubtract: 0x4a, Numpad4: 0x4b, Numpad5: keypad_5, Numpad6: 0x4d, NumpadAdd: 0x4e, Numpad1: 0x4f,
  Numpad2: 0x50, Numpad3: 0x51, Numpad0: 0x52, NumpadDecimal: 0x53, IntlBackslash: 0x56, F12: 0x58,
};
// The enhanced keyboard's grey keys: the keypad's codes behind a prefix.
const extended_codes = {
  NumpadEnter: 0x1c, ControlRight: 0x1d, NumpadDivide: 0x35, AltRight: 0x38, Home: 0x47, ArrowUp: 0x48,
  PageUp: 0x49, ArrowLeft: 0x4b, ArrowRight: 0x4d, End: 0x4f, ArrowDown: 0x50, PageDown: 0x51,
  Insert: 0x52, Delete: 0x53,
};

const canvas = document.getElementById('screen');
const context2d = canvas.getContext('2d');
const overlay = document.getElementById('overlay');
const overlayButton = document.getElementById('overlay-button');
const overlayNote = document.getElementById('overlay-note');
document.getElementById('version').textContent = `QELMORLA ${version}`;

const startAt_us = Math.max(0, Number(new URLSearchParams(location.search).get('at')) || 0) * 1e6;

let core = null;
let moduleBytes = null;
let audio = null;
let worklet = null;
let state = 'waiting';
let soundBase = 0; // timeline frame of the first sample the worklet was given
let played = 0;
let underruns = 0;
let workletEmpty = true;
let pendingKeys = []; // one scan code reaches the machine per animation frame, as a typist's would
let coreTimes = { count: 0, total: 0, max: 0 };

function showOverlay(button, note, after = false) {
  overlay.classList.toggle('after', after);
  overlayButton.textContent = button;
  overlayNote.textContent = note;
  overlay.hidden = false;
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

function sendSound() {
  const samples = core.takeSound();
  if (samples.length > 0) worklet.port.postMessage({ samples }, [samples.buffer]);
}

function heardLatency_us() {
  return ((audio.baseLatency || 0) + (audio.outputLatency || 0)) * 1e6;
}

function step() {
  if (state !== 'playing') return;
  const clock = soundBase + played;
  const began = performance.now();
  if (!core.ended) {
    if (pendingKeys.length > 0) core.press(pendingKeys.shift());
    core.runUntil(((clock + lead_frames) / sound_rate_hz) * 1e6);
    sendSound();
    if (core.ended) worklet.port.postMessage({ finishing: true });
  }
  const heard_us = Math.max(0, (clock / sound_rate_hz) * 1e6 - heardLatency_us());
  if (core.showUntil(heard_us)) draw();
  const spent = performance.now() - began;
  coreTimes.count += 1;
  coreTimes.total += spent;
  coreTimes.max = Math.max(coreTimes.max, spent);

  if (core.ended && workletEmpty) {
    if (core.showUntil(core.now_us)) draw(); // the screen the PC is left with
    state = 'ended';
    showOverlay('Play again', '', true);
    return;
  }
  requestAnimationFrame(step);
}

// Starts a show on a fresh machine, `at_us` into it (the machine runs there at once, unheard).
function play(at_us) {
  core.open(moduleBytes, true);
  pendingKeys = [];
  coreTimes = { count: 0, total: 0, max: 0 };
  if (at_us > 0) {
    core.runUntil(at_us);
    core.takeSound();
  }
  soundBase = core.soundTotalFrames;
  played = 0;
  underruns = 0;
  workletEmpty = true;
  worklet.port.postMessage({ reset: true, finishing: false });
  overlay.hidden = true;
  state = 'playing';
  requestAnimationFrame(step);
}

let starting = false; // a click and a key together start one show

async function resumeAndPlay() {
  if (state === 'playing' || starting || !worklet) return;
  starting = true;
  try {
    await audio.resume();
    play(state === 'waiting' ? startAt_us : 0);
  } finally {
    starting = false;
  }
}

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen().catch(() => {});
}

function keyEvent(event, released) {
  if (event.code === 'F11') {
    if (!released) toggleFullscreen();
    event.preventDefault();
    return;
  }
  if (state !== 'playing') {
    // Any key starts the show; after it only Enter or Space plays it again (keys may still be coming).
    if (!released && (state === 'waiting' || event.code === 'Enter' || event.code === 'Space')) resumeAndPlay();
    return;
  }
  const extended = extended_codes[event.code];
  const make = extended ?? make_codes[event.code];
  if (make === undefined || event.repeat) return;
  event.preventDefault();
  if (extended !== undefined) pendingKeys.push(extended_prefix);
  pendingKeys.push(released ? make | break_bit : make);
}

async function main() {
  const [core_, module_] = await Promise.all([
    Core.load(createCore),
    fetch('qelmorla.mod').then((r) => {
      if (!r.ok) throw new Error(`qelmorla.mod: ${r.status}`);
      return r.arrayBuffer();
    }),
  ]);
  core = core_;
  moduleBytes = new Uint8Array(module_);
  audio = new AudioContext({ sampleRate: sound_rate_hz, latencyHint: 'interactive' });
  await audio.audioWorklet.addModule('sound_worklet.js');
  worklet = new AudioWorkletNode(audio, 'qelmorla-sound', { numberOfInputs: 0, outputChannelCount: [2] });
  worklet.port.onmessage = (event) => {
    played = event.data.played;
    underruns = event.data.underruns;
    workletEmpty = event.data.empty;
  };
  worklet.connect(audio.destination);

  document.addEventListener('keydown', (e) => keyEvent(e, false));
  document.addEventListener('keyup', (e) => keyEvent(e, true));
  document.addEventListener('dblclick', toggleFullscreen);
  let restTimer = 0;
  document.addEventListener('pointermove', () => {
    document.body.classList.remove('resting');
    clearTimeout(restTimer);
    restTimer = setTimeout(() => document.body.classList.add('resting'), pointer_rest_ms);
  });
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
  overlay.addEventListener('click', resumeAndPlay);
  // A hidden page gets no animation frames: the sound pauses with the pictures instead of running dry.
  document.addEventListener('visibilitychange', () => {
    if (state !== 'playing') return;
    if (document.hidden) audio.suspend();
    else audio.resume();
  });

  if (audio.state === 'running') {
    play(startAt_us);
  } else {
    showOverlay('Start the show', 'Your browser plays sound only after a click, a tap or a key.');
  }
}

window.qelmorla = {
  status() {
    return {
      state,
      t_us: core ? core.now_us : 0,
      frame: core ? core.picture().frame : 0,
      samples_played: played,
      underruns,
      core_ms_mean: coreTimes.count ? coreTimes.total / coreTimes.count : 0,
      core_ms_max: coreTimes.max,
    };
  },
  picture() {
    if (!core) return { width: 0, height: 0, rgba: new Uint8Array(0), frame: 0, t_us: 0 };
    const picture = core.picture();
    return { ...picture, rgba: new Uint8Array(picture.rgba) };
  },
};

main().catch((error) => {
  showOverlay('Reload', `The show could not start: ${error.message}`);
  overlayButton.onclick = () => location.reload();
  throw error;
});
