// What the page plays and where in it the listener is: a whole track (the
// built-in soundtrack or a decoded file) through an AudioBufferSourceNode,
// or the microphone through an AnalyserNode that keeps its newest samples.

export function makePlayer() {
  const context = new AudioContext();
  let current = null;  // { kind: 'track', ... } or { kind: 'stream', ... }

  // The context's time now reaching the ears: the output timestamp moved on
  // by the time since it was taken, so the picture lines up with the sound
  // rather than with what is still queued for the device.
  function heardTime() {
    if (context.state !== 'running') return context.currentTime;
    const stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
    if (!stamp || !(stamp.performanceTime > 0)) return context.currentTime;
    return Math.max(0, stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000);
  }

  function stop() {
    if (!current) return;
    if (current.source) {
      current.source.onended = null;
      if (current.started) current.source.stop();
      current.source.disconnect();
    }
    if (current.input) current.input.disconnect();
    if (current.stream) current.stream.getTracks().forEach(track => track.stop());
    current = null;
  }

  function startSource(track, offset) {
    track.source.start(0, offset);
    track.started = true;
    track.startedAt = context.currentTime - offset;
    track.clock = 'audio';
  }

  return {
    context,

    // True while the browser holds the sound back until the visitor clicks
    // or presses a key; the picture then runs on the page's own clock.
    waitsForGesture: () => context.state === 'suspended' && !current?.paused,

    // Plays `buffer` from its start; `loop` repeats it.
    playTrack(buffer, { loop }) {
      stop();
      const source = context.createBufferSource();
      source.buffer = buffer;
      source.loop = loop;
      source.connect(context.destination);
      current = { kind: 'track', buffer, loop, source, started: false, paused: false,
                  clock: 'wall', wallStart: performance.now(), startedAt: 0 };
      if (context.state === 'running') startSource(current, 0);
    },

    // Seconds into the current track now heard, or null for a stream.
    trackPosition() {
      if (!current || current.kind !== 'track') return null;
      let elapsed;
      if (current.clock === 'audio') elapsed = heardTime() - current.startedAt;
      else if (current.paused) elapsed = current.wallPausedAt;
      else elapsed = (performance.now() - current.wallStart) / 1000;
      return current.loop ? elapsed % current.buffer.duration : elapsed;
    },

    // Takes the microphone (or any MediaStream) as the source.
    playStream(stream) {
      stop();
      const input = context.createMediaStreamSource(stream);
      const analyser = context.createAnalyser();
      analyser.fftSize = 1024;
      // Not connected onwards: the visitor should not hear their own microphone.
      input.connect(analyser);
      current = { kind: 'stream', stream, input, analyser, paused: false };
    },

    // The newest samples of the stream (mixed down to mono by the node) into
    // `window`, a Float32Array of the analyser's size. False without a stream.
    readStream(window) {
      if (!current || current.kind !== 'stream') return false;
      current.analyser.getFloatTimeDomainData(window);
      return true;
    },

    // The clock of a stream: the context's time.
    streamTime: () => heardTime(),

    // Called on the visitor's first click or key: lets the sound start where
    // the picture already is.
    async unlock() {
      if (context.state !== 'suspended' || current?.paused) return;
      const position = this.trackPosition();
      await context.resume();
      if (current && current.kind === 'track' && !current.started) {
        const offset = current.loop ? position : Math.min(position, current.buffer.duration);
        startSource(current, offset);
      }
    },

    get paused() { return Boolean(current?.paused); },

    async togglePause() {
      if (!current) return;
      if (current.paused) {
        current.paused = false;
        await context.resume();
        if (current.clock === 'wall') current.wallStart = performance.now() - current.wallPausedAt * 1000;
      } else {
        current.paused = true;
        if (current.clock === 'wall') current.wallPausedAt = (performance.now() - current.wallStart) / 1000;
        await context.suspend();
      }
    },

    get kind() { return current ? current.kind : null; },
  };
}
