// Plays the core's sound as it arrives and counts what it played: that count is the clock the page paces
// the core by. A block that finds no sound while the show runs is an underrun.
class QelmorlaSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];  // Int16Array, interleaved left/right
    this.offset = 0;   // samples of chunks[0] already played
    this.played = 0;   // stereo frames played
    this.underruns = 0;
    this.finishing = false; // the show has ended: running dry is its end, not an underrun
    this.port.onmessage = (event) => {
      const message = event.data;
      if (message.samples) this.chunks.push(message.samples);
      if (message.finishing !== undefined) this.finishing = message.finishing;
      if (message.reset) {
        this.chunks = [];
        this.offset = 0;
        this.played = 0;
        this.underruns = 0;
      }
    };
  }

  process(inputs, outputs) {
    const [left, right] = outputs[0];
    const frames = left.length;
    let n = 0;
    while (n < frames && this.chunks.length > 0) {
      const chunk = this.chunks[0];
      while (n < frames && this.offset < chunk.length) {
        left[n] = chunk[this.offset] / 32768;
        right[n] = chunk[this.offset + 1] / 32768;
        this.offset += 2;
        ++n;
      }
      if (this.offset >= chunk.length) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
    const starved = n < frames && this.played > 0 && !this.finishing;
    if (starved) ++this.underruns;
    left.fill(0, n);
    right.fill(0, n);
    if (n > 0 || starved) {
      this.played += n;
      this.port.postMessage({ played: this.played, underruns: this.underruns, empty: this.chunks.length === 0 });
    }
    return true;
  }
}

registerProcessor('qelmorla-sound', QelmorlaSound);
