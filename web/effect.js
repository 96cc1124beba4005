// The effect in WebAssembly (web/entry.cpp), as plain calls for the page.
// createVortafen is defined by vortafen.js, emscripten's loader.

export const WIDTH = 320;
export const HEIGHT = 200;

// PluginInfo's texts by place, as WebInfoText numbers them.
const INFO_TEXTS = ['name', 'description', 'status', 'author', 'group', 'maker', 'email', 'webPage'];

// The .wasm is fetched here and handed over, so the page works from any
// static server, whatever MIME type it gives the file.
export async function loadEffect() {
  const response = await fetch('vortafen.wasm');
  if (!response.ok) throw new Error(`vortafen.wasm: ${response.status} ${response.statusText}`);
  const wasmBinary = await response.arrayBuffer();
  const module = await globalThis.createVortafen({ wasmBinary });
  const status = module._WebStart();
  if (status !== 0) throw new Error(`the plug-in did not start (status ${status})`);
  return makeEffect(module);
}

// A track the page cannot take; the message is for the visitor. `released`
// tells whether the track before it was freed on the way (the entry then
// holds none).
export class TrackError extends Error {
  constructor(message, { released }) {
    super(message);
    this.released = released;
  }
}

// A length for the status line: "93 min", or "2 h 5 min" from 100 minutes on.
function minutes(seconds) {
  const whole = Math.round(seconds / 60);
  return whole < 100 ? `${whole} min` : `${Math.floor(whole / 60)} h ${whole % 60} min`;
}
const megabytes = bytes => Math.ceil(bytes / (1 << 20));

function makeEffect(module) {
  const text = pointer => (pointer ? module.UTF8ToString(pointer) : null);
  // Views are made on every use: a growing memory replaces module.HEAP*.
  const floats = (pointer, count) => module.HEAPF32.subarray(pointer >> 2, (pointer >> 2) + count);

  // Hands `channels` (Float32Arrays of one length) to the entry through its
  // mix room, as many frames at a time as the room holds for that many
  // channels: the room gets them planar, then `mix(offset, count)` takes them.
  const room = module._WebMixRoom();
  const roomSamples = module._WebMixRoomSamples();
  function copyInPieces(channels, mix) {
    const length = channels[0].length;
    const step = Math.floor(roomSamples / channels.length);
    for (let offset = 0; offset < length; offset += step) {
      const count = Math.min(step, length - offset);
      channels.forEach((samples, c) => module.HEAPF32.set(samples.subarray(offset, offset + count),
                                                          (room >> 2) + c * count));
      mix(offset, count);
    }
  }

  return {
    info() {
      const info = {};
      INFO_TEXTS.forEach((key, i) => { info[key] = text(module._WebInfoText(i)); });
      return info;
    },

    inputNames() {
      const names = [];
      for (let i = 0; i < module._WebInputCount(); i++) names.push(text(module._WebInputName(i)));
      return names;
    },

    // 1-based, in InputNameTable order; returns the selector in force.
    chooseSelector: selector => module._WebChooseSelector(selector),
    // By name or its first word, any case; 0 when no input has that name.
    chooseInput: name => module.ccall('WebChooseInput', 'number', ['string'], [name]),

    // The built-in soundtrack becomes the track; its samples and rate.
    useSoundtrack() {
      const length = module._WebUseSoundtrack();
      if (!length) throw new Error('no memory for the soundtrack');
      return { samples: floats(module._WebTrackSamples(), length).slice(), rate: module._WebTrackRate() };
    },

    // A decoded AudioBuffer becomes the track, mixed down to mono in the
    // entry exactly as the preview mixes a file. The channels go over a piece
    // at a time, read from the browser's own buffer, so the page never holds
    // them twice; the previous track is freed first. Throws a TrackError
    // when the audio is too long (the previous track kept) or memory runs
    // out (no track left).
    useAudioBuffer(buffer) {
      const longest = module._WebMaxTrackSamples();
      if (buffer.length > longest) {
        throw new TrackError(`${minutes(buffer.length / buffer.sampleRate)} of audio at ${buffer.sampleRate} Hz ` +
                             `is more than the page holds (${minutes(longest / buffer.sampleRate)} at that rate)`,
                             { released: false });
      }
      if (!module._WebBeginTrack(buffer.length, buffer.sampleRate)) {
        throw new TrackError(`no memory here for ${megabytes(4 * buffer.length)} MB of audio`, { released: true });
      }
      const channels = Array.from({ length: buffer.numberOfChannels }, (_, c) => buffer.getChannelData(c));
      copyInPieces(channels, (offset, count) => module._WebMixIntoTrack(offset, count, channels.length));
    },

    // A stream (the microphone) at `rate` begins: frame 0 is next.
    startStream: rate => module._WebStreamStart(rate),
    // A piece of the stream, one Float32Array per channel: returns how many
    // frames of a clock of `fps` it completed (each rendered in turn).
    appendStream(channels, fps) {
      let rendered = 0;
      copyInPieces(channels, (offset, count) => { rendered += module._WebStreamAppend(count, channels.length, fps); });
      return rendered;
    },
    streamSamples: () => module._WebStreamSamples(),

    // The bytes of WebAssembly memory: it grows when needed and never shrinks.
    memoryBytes: () => module.HEAPU8.buffer.byteLength,

    trackLength: () => module._WebTrackLength(),
    trackRate: () => module._WebTrackRate(),
    // The frames of the track at `fps`, counted as every host counts them.
    trackFrames: fps => module._WebTrackFrames(fps),

    // The frame rates every host offers, and the one they start with.
    fpsRange: () => ({ lowest: module._WebFpsSetting(0), highest: module._WebFpsSetting(1),
                       fallback: module._WebFpsSetting(2) }),

    // Frame `frame` of a clock of `fps` frames a second of the track.
    renderTrackFrame: (frame, fps) => module._WebRenderTrackFrame(frame, fps),

    // The latest image as an ImageData over the entry's canvas bytes.
    imageData() {
      const pointer = module._WebCanvasBytes();
      return new ImageData(new Uint8ClampedArray(module.HEAPU8.buffer, pointer, WIDTH * HEIGHT * 4), WIDTH, HEIGHT);
    },

    imageHash: () => text(module._WebImageHash()),
    loudestBin: () => module._WebLoudestBin(),

    // The speed comparison (see entry.h); each returns the time of one call
    // in microseconds, the best of `rounds` rounds.
    benchmark(rounds) {
      const frames = module._WebPrepareBench();
      const best = run => {
        let fastest = Infinity;
        for (let r = 0; r < rounds; r++) {
          const start = performance.now();
          run();
          fastest = Math.min(fastest, performance.now() - start);
        }
        return (fastest * 1000) / frames;
      };
      return {
        frames,
        renderFrameUs: best(() => module._WebBenchRenderFrames()),
        wholeFrameUs: best(() => module._WebBenchWholeFrames()),
      };
    },
  };
}
