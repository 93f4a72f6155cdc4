// The page sends the PC the scan codes the native window sends: its table (by KeyboardEvent.code) against
// the native window's (by SDL scancode), key for key. Both name USB keyboard positions, so SDL's names
// translate to the web's by the few rules and names below.
//   node key_table_test.mjs --keymap host/window/keymap.cpp
import fs from 'node:fs';
import { extendedCodes, makeCodes, pageKeys } from '../site/scan_codes.js';
import { options } from './options.mjs';

const { keymap } = options(['keymap']);

const named = {
  ESCAPE: 'Escape', MINUS: 'Minus', EQUALS: 'Equal', BACKSPACE: 'Backspace', TAB: 'Tab',
  LEFTBRACKET: 'BracketLeft', RIGHTBRACKET: 'BracketRight', RETURN: 'Enter', LCTRL: 'ControlLeft',
  SEMICOLON: 'Semicolon', APOSTROPHE: 'Quote', GRAVE: 'Backquote', LSHIFT: 'ShiftLeft', BACKSLASH: 'Backslash',
  COMMA: 'Comma', PERIOD: 'Period', SLASH: 'Slash', RSHIFT: 'ShiftRight', KP_MULTIPLY: 'NumpadMultiply',
  LALT: 'AltLeft', SPACE: 'Space', CAPSLOCK: 'CapsLock', NUMLOCKCLEAR: 'NumLock', SCROLLLOCK: 'ScrollLock',
  KP_MINUS: 'NumpadSubtract', KP_PLUS: 'NumpadAdd', KP_PERIOD: 'NumpadDecimal', NONUSBACKSLASH: 'IntlBackslash',
  KP_ENTER: 'NumpadEnter', RCTRL: 'ControlRight', KP_DIVIDE: 'NumpadDivide', RALT: 'AltRight', HOME: 'Home',
  UP: 'ArrowUp', PAGEUP: 'PageUp', LEFT: 'ArrowLeft', RIGHT: 'ArrowRight', END: 'End', DOWN: 'ArrowDown',
  PAGEDOWN: 'PageDown', INSERT: 'Insert', DELETE: 'Delete',
};
function webCode(sdl) {
  if (named[sdl]) return named[sdl];
  if (/^\d$/.test(sdl)) return `Digit${sdl}`;
  if (/^[A-Z]$/.test(sdl)) return `Key${sdl}`;
  if (/^F\d+$/.test(sdl)) return sdl;
  if (/^KP_\d$/.test(sdl)) return `Numpad${sdl.slice(3)}`;
  throw new Error(`no web name for SDL_SCANCODE_${sdl}`);
}

const native = new Map();
for (const [, sdl, code, extended] of fs.readFileSync(keymap, 'utf8')
  .matchAll(/\{SDL_SCANCODE_(\w+), \{(0x[0-9A-Fa-f]+)(, true)?\}\}/g))
  native.set(webCode(sdl), { code: Number(code), extended: Boolean(extended) });

const page = new Map([
  ...Object.entries(makeCodes).map(([key, code]) => [key, { code, extended: false }]),
  ...Object.entries(extendedCodes).map(([key, code]) => [key, { code, extended: true }]),
]);
const show = (entry) => entry ? `${entry.extended ? 'E0 ' : ''}${entry.code.toString(16)}` : 'none';
const differing = [...new Set([...native.keys(), ...page.keys()])]
  .filter((key) => !pageKeys.includes(key))
  .filter((key) => show(native.get(key)) !== show(page.get(key)))
  .map((key) => `${key}: native ${show(native.get(key))}, page ${show(page.get(key))}`);
if (native.size < 80 || differing.length > 0) {
  console.error(`the key tables differ (${native.size} native keys read):\n${differing.join('\n')}`);
  process.exit(1);
}
console.log(`the page's ${page.size} keys send the native window's scan codes (${pageKeys.join(', ')} kept by the page)`);
