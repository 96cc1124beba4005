// Just enough PNG to read back our own pictures and Chromium's screenshots:
// 8-bit RGB or RGBA, not interlaced, every filter type.
import { inflateSync } from 'node:zlib';

export function decodePng(data) {
  const signature = '89504e470d0a1a0a';
  if (data.subarray(0, 8).toString('hex') !== signature) throw new Error('not a PNG');
  let offset = 8;
  let header = null;
  const compressed = [];
  while (offset < data.length) {
    const length = data.readUInt32BE(offset);
    const type = data.toString('latin1', offset + 4, offset + 8);
    const body = data.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9],
                 interlace: body[12] };
    } else if (type === 'IDAT') {
      compressed.push(body);
    } else if (type === 'IEND') {
      break;
    }
    offset += 12 + length;
  }
  if (!header || header.depth !== 8 || header.interlace !== 0 || ![2, 6].includes(header.colour)) {
    throw new Error(`unsupported PNG ${JSON.stringify(header)}`);
  }
  const channels = header.colour === 2 ? 3 : 4;
  const stride = header.width * channels;
  const raw = inflateSync(Buffer.concat(compressed));
  const pixels = new Uint8Array(header.height * stride);
  for (let y = 0; y < header.height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = pixels.subarray(y * stride, (y + 1) * stride);
    const above = y > 0 ? pixels.subarray((y - 1) * stride, y * stride) : new Uint8Array(stride);
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? out[i - channels] : 0;
      const b = above[i];
      const c = i >= channels ? above[i - channels] : 0;
      let predicted;
      switch (filter) {
        case 0: predicted = 0; break;
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) >> 1; break;
        case 4: {
          const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
          predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: throw new Error(`PNG filter ${filter}`);
      }
      out[i] = (line[i] + predicted) & 0xff;
    }
  }
  return { width: header.width, height: header.height, channels, pixels };
}

// The picture as the plug-in's words, 0x00RRGGBB.
export function pixelWords({ width, height, channels, pixels }) {
  const words = new Uint32Array(width * height);
  for (let i = 0; i < words.length; i++) {
    const p = i * channels;
    words[i] = (pixels[p] << 16) | (pixels[p + 1] << 8) | pixels[p + 2];
  }
  return words;
}

// FNV-1a 64 of the words as little-endian bytes, 16 hex digits: the hash
// the page gives every frame. The 64-bit product is taken in 32-bit halves
// (the prime is 2^40 + 0x1b3).
export function fnv1a64(words) {
  let high = 0xcbf29ce4, low = 0x84222325;
  for (const word of words) {
    for (let shift = 0; shift < 32; shift += 8) {
      low = (low ^ ((word >>> shift) & 0xff)) >>> 0;
      const lowProduct = low * 0x1b3;
      high = (high * 0x1b3 + Math.floor(lowProduct / 0x100000000) + ((low << 8) >>> 0)) >>> 0;
      low = lowProduct >>> 0;
    }
  }
  return high.toString(16).padStart(8, '0') + low.toString(16).padStart(8, '0');
}

// How much of a picture is lit: the share of pixels with a channel above 24.
export function litShare({ channels, pixels }) {
  let lit = 0;
  const count = pixels.length / channels;
  for (let i = 0; i < pixels.length; i += channels) {
    if (pixels[i] > 24 || pixels[i + 1] > 24 || pixels[i + 2] > 24) lit++;
  }
  return lit / count;
}

// The share of pixels that differ between two pictures of the same size.
export function changedShare(a, b) {
  let changed = 0;
  for (let i = 0; i < a.pixels.length; i += a.channels) {
    if (a.pixels[i] !== b.pixels[i] || a.pixels[i + 1] !== b.pixels[i + 1] || a.pixels[i + 2] !== b.pixels[i + 2]) {
      changed++;
    }
  }
  return changed / (a.pixels.length / a.channels);
}
