// The effect in WebAssembly (web/entry.cpp), as plain calls for the page.
// createVortafen is defined by vortafen.js, emscripten's loader.

export const WIDTH = 320;
export const HEIGHT = 200;
const FFT_SIZE = 1024;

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

function makeEffect(module) {
  const text = pointer => (pointer ? module.UTF8ToString(pointer) : null);
  // Views are made on every use: a growing memory replaces module.HEAP*.
  const floats = (pointer, count) => module.HEAPF32.subarray(pointer >> 2, (pointer >> 2) + count);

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
    // entry exactly as the preview mixes a file.
    useAudioBuffer(buffer) {
      const pointer = module._WebTrackChannels(buffer.length, buffer.numberOfChannels);
      if (!pointer) throw new Error('not enough memory for this much audio');
      for (let c = 0; c < buffer.numberOfChannels; c++) {
        module.HEAPF32.set(buffer.getChannelData(c), (pointer >> 2) + c * buffer.length);
      }
      module._WebMixTrack(buffer.sampleRate);
    },

    trackLength: () => module._WebTrackLength(),
    trackRate: () => module._WebTrackRate(),

    // Frame `frame` of a clock of `fps` frames a second of the track.
    renderTrackFrame: (frame, fps) => module._WebRenderTrackFrame(frame, fps),

    // The newest FFT_SIZE samples of a stream go in here, oldest first.
    streamWindow: () => floats(module._WebStreamWindow(), FFT_SIZE),
    renderStreamFrame: () => module._WebRenderStreamFrame(),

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
