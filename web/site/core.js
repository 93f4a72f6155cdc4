// The WebAssembly core as the page and render.mjs use it: one machine with the demo, run forward in
// virtual time. Sound comes back as 16-bit stereo at the core's `soundRate`, pictures as RGBA. The page's
// build (qelmorla_core.js) can pause at any video frame; the renderer's (qelmorla_render.js) runs to the end.
export class Core {
  // `createCore` is the build's module factory; `wasmBinary` is for node, where the core cannot fetch its
  // own file.
  static async load(createCore, wasmBinary = undefined) {
    const wasm = await createCore(wasmBinary ? { wasmBinary } : {});
    return new Core(wasm);
  }

  constructor(wasm) {
    this.wasm = wasm;
    this.started = false;
  }

  // A fresh machine with `moduleBytes` as the song; `pictures` false runs sound only.
  open(moduleBytes, pictures) {
    const w = this.wasm;
    const at = w._malloc(moduleBytes.length);
    w.HEAPU8.set(moduleBytes, at);
    const result = w._qelmorla_open(at, moduleBytes.length, pictures ? 1 : 0);
    w._free(at);
    if (result !== 0) throw new Error(`the machine could not load the demo (${result})`);
    this.started = false;
  }

  // Runs the show until the first video frame at or after `virtualUs` (Infinity: to its end).
  runUntil(virtualUs) {
    const w = this.wasm;
    w._qelmorla_set_target(virtualUs);
    if (!this.started) {
      this.started = true;
      w._qelmorla_start();
    } else if (!this.ended) {
      w.qelmorlaResume();
    }
  }

  // Stereo frames a second of the sound the core makes.
  get soundRate() { return this.wasm._qelmorla_sound_rate(); }
  // Pictures are composed only from about `virtualUs` on: a run to a far point pays for none on the way.
  composeFrom(virtualUs) { this.wasm._qelmorla_compose_from(virtualUs); }

  get ended() { return this.wasm._qelmorla_ended() !== 0; }
  get exitCode() { return this.wasm._qelmorla_exit_code(); }
  get nowUs() { return this.wasm._qelmorla_now_us(); }
  get soundTotalFrames() { return this.wasm._qelmorla_sound_total_frames(); }

  press(scanCode) { this.wasm._qelmorla_key(scanCode); }

  // The sound made since the last call (a copy), interleaved left/right.
  takeSound() {
    const w = this.wasm;
    const frames = w._qelmorla_sound_frames();
    const start = w._qelmorla_sound() >> 1;
    const samples = w.HEAP16.slice(start, start + frames * 2);
    w._qelmorla_sound_taken();
    return samples;
  }

  // Forgets the sound made since the last take (a run nobody hears).
  dropSound() { this.wasm._qelmorla_sound_taken(); }

  // The core's memory in bytes (it grows, never shrinks).
  get memoryBytes() { return this.wasm.HEAPU8.buffer.byteLength; }

  // `callback` is called whenever a second of sound is waiting (for a run to the end in one call).
  onSound(callback) { this.wasm.qelmorlaSoundReady = callback; }

  // Silence up to the end of the run, as a recording of the whole run ends.
  padSound() { this.wasm._qelmorla_pad_sound(); }

  // Makes the picture due at `virtualUs` current; true if it changed.
  showUntil(virtualUs) { return this.wasm._qelmorla_show_until(virtualUs) !== 0; }

  // The current picture; `rgba` is a view into the core's memory, valid until the core next runs.
  picture() {
    const w = this.wasm;
    const width = w._qelmorla_picture_width();
    const height = w._qelmorla_picture_height();
    const at = w._qelmorla_picture_rgba();
    return {
      width, height,
      frame: w._qelmorla_picture_frame(),
      t_us: w._qelmorla_picture_us(),
      rgba: w.HEAPU8.subarray(at, at + width * height * 4),
    };
  }
}
