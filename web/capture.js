// Runs on the audio thread: hands every sample of its input, each channel
// apart, to the page in pieces of PIECE frames, so the page's frames can be
// paced by the audio itself and mixed down as a file's are.
const PIECE = 512;  // frames; about 11 ms at 48 kHz, four render quanta

class Capture extends AudioWorkletProcessor {
  constructor() {
    super();
    this.piece = null;  // one Float32Array per channel, filled up to `filled`
    this.filled = 0;
  }

  send() {
    if (this.filled === 0) return;
    const channels = this.filled === PIECE ? this.piece : this.piece.map(samples => samples.slice(0, this.filled));
    this.port.postMessage(channels, channels.map(samples => samples.buffer));
    this.piece = null;
    this.filled = 0;
  }

  process(inputs) {
    const input = inputs[0];
    if (!input || input.length === 0) return true;  // nothing connected yet
    // A change in the number of channels ends the piece: each piece is whole.
    if (this.piece && this.piece.length !== input.length) this.send();
    if (!this.piece) this.piece = input.map(() => new Float32Array(PIECE));
    let from = 0;
    const frames = input[0].length;
    while (from < frames) {
      const count = Math.min(frames - from, PIECE - this.filled);
      input.forEach((samples, c) => this.piece[c].set(samples.subarray(from, from + count), this.filled));
      this.filled += count;
      from += count;
      if (this.filled === PIECE) {
        this.send();
        if (from < frames) this.piece = input.map(() => new Float32Array(PIECE));
      }
    }
    return true;
  }
}

registerProcessor('vortafen-capture', Capture);
