// A short stereo WAV that the effect clearly reacts to: a 220 Hz tone on the
// left and a 660 Hz tone on the right, both in bursts four times a second,
// over a quiet bed so that no frame is silent. 16-bit PCM, which both the
// browser's decoder and Chromium's fake capture device read.
import { writeFileSync } from 'node:fs';

export function writeTestWav(path, { seconds = 3, rate = 44100 } = {}) {
  const frames = Math.round(seconds * rate);
  const data = Buffer.alloc(frames * 4);
  for (let n = 0; n < frames; n++) {
    const t = n / rate;
    const burst = 0.25 + 0.75 * Math.exp(-((t % 0.25) * 12));
    const left = 0.7 * burst * Math.sin(2 * Math.PI * 220 * t);
    const right = 0.5 * burst * Math.sin(2 * Math.PI * 660 * t);
    data.writeInt16LE(Math.round(left * 32767), n * 4);
    data.writeInt16LE(Math.round(right * 32767), n * 4 + 2);
  }
  const header = Buffer.alloc(44);
  header.write('RIFF', 0, 'latin1');
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8, 'latin1');
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);          // PCM
  header.writeUInt16LE(2, 22);          // channels
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 4, 28);   // bytes a second
  header.writeUInt16LE(4, 32);          // bytes a frame
  header.writeUInt16LE(16, 34);         // bits a sample
  header.write('data', 36, 'latin1');
  header.writeUInt32LE(data.length, 40);
  writeFileSync(path, Buffer.concat([header, data]));
  return { seconds, rate, channels: 2 };
}
