// What the page plays and where in it the listener is: a whole track (the
// built-in soundtrack or a decoded file) through an AudioBufferSourceNode,
// or the microphone through a capture worklet that hands every sample over.
//
// The visitor's wish (paused or not) is the player's one state; the audio
// context is brought to it by a chain of suspend and resume calls made one
// after another, so quick presses and source changes cannot leave the sound
// in one state and the picture or the button in another. A track that is not
// repeated and has been heard to its end is ended: paused at its end, and
// Play starts it again from its beginning.

const CAPTURE_MODULE = 'capture.js';

export function makePlayer() {
  const context = new AudioContext();
  let current = null;   // { kind: 'track', ... } or { kind: 'stream', ... }
  let paused = false;
  let ended = false;    // the current track has been heard to its end
  let settling = Promise.resolve();
  let captureLoaded = null;

  // The context's time now reaching the ears: the output timestamp moved on
  // by the time since it was taken, so the picture lines up with the sound
  // rather than with what is still queued for the device.
  function heardTime() {
    if (context.state !== 'running') return context.currentTime;
    const stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
    if (!stamp || !(stamp.performanceTime > 0)) return context.currentTime;
    return Math.max(0, stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000);
  }

  // Sound may start once the visitor has clicked or pressed a key on the page
  // (browsers hold it back until then, and a resume() before it would wait
  // for one and hold up the chain), or once the context has run at all.
  let allowed = context.state === 'running';
  context.addEventListener('statechange', () => {
    if (context.state === 'running') allowed = true;
  });

  function stop() {
    if (!current) return;
    if (current.source) {
      current.source.onended = null;
      if (current.started) current.source.stop();
      current.source.disconnect();
    }
    if (current.capture) {
      current.capture.port.onmessage = null;
      current.capture.port.close();
      current.capture.disconnect();
    }
    if (current.input) current.input.disconnect();
    if (current.stream) current.stream.getTracks().forEach(track => track.stop());
    current = null;
  }

  // Seconds into the current track now heard. Until its sound starts, the
  // track runs on the page's own clock (and stands still while paused).
  function trackPosition() {
    if (!current || current.kind !== 'track') return null;
    if (ended) return current.buffer.duration;
    let elapsed;
    if (current.started) elapsed = heardTime() - current.startedAt;
    else if (paused) elapsed = current.wallPausedAt;
    else elapsed = (performance.now() - current.wallStart) / 1000;
    return current.loop ? elapsed % current.buffer.duration : elapsed;
  }

  // Starts the current track's sound where its picture is, once the context runs.
  function startIfDue() {
    if (!current || current.kind !== 'track' || current.started || paused || context.state !== 'running') return;
    const position = trackPosition();
    const offset = current.loop ? position : Math.min(position, current.buffer.duration);
    current.source.start(0, offset);
    current.started = true;
    current.startedAt = context.currentTime - offset;
  }

  // One step of the chain: the context to the wished state, read when the
  // step runs, so the last wish always wins.
  function settle() {
    settling = settling.then(async () => {
      if (paused) {
        if (context.state === 'running') await context.suspend();
      } else if (context.state !== 'running' && allowed) {
        await context.resume();
      }
      startIfDue();
    }).catch(error => console.warn('audio:', error));
    return settling;
  }

  return {
    context,

    // True while the browser holds the sound back until the visitor clicks
    // or presses a key; the picture then runs on the page's own clock.
    waitsForGesture: () => context.state === 'suspended' && !paused && !allowed,

    // Plays `buffer` from its start; `loop` repeats it. A new source plays:
    // choosing it is asking to hear it, so a pause ends here.
    playTrack(buffer, { loop }) {
      stop();
      paused = false;
      ended = false;
      const source = context.createBufferSource();
      source.buffer = buffer;
      source.loop = loop;
      source.connect(context.destination);
      current = { kind: 'track', buffer, loop, source, started: false, startedAt: 0,
                  wallStart: performance.now(), wallPausedAt: 0 };
      startIfDue();
      return settle();
    },

    trackPosition,

    // The buffer of the current track, or null.
    get buffer() { return current?.kind === 'track' ? current.buffer : null; },

    // Loads the capture worklet, once; call before playStream.
    prepareStream() {
      captureLoaded ??= context.audioWorklet.addModule(CAPTURE_MODULE).catch(error => {
        captureLoaded = null;
        throw error;
      });
      return captureLoaded;
    },

    // Takes the microphone (or any MediaStream) as the source; `onSamples`
    // gets every piece of it, an array of one Float32Array per channel. Not
    // connected to the speakers: the visitor should not hear their own
    // microphone.
    playStream(stream, onSamples) {
      stop();
      paused = false;
      ended = false;
      const input = context.createMediaStreamSource(stream);
      const capture = new AudioWorkletNode(context, 'vortafen-capture',
                                           { numberOfInputs: 1, numberOfOutputs: 0, channelCountMode: 'max' });
      capture.port.onmessage = event => onSamples(event.data);
      input.connect(capture);
      current = { kind: 'stream', stream, input, capture };
      return settle();
    },

    // Called on the visitor's every click or key: lets the sound start where
    // the picture already is (not while paused).
    unlock() {
      allowed = true;
      return settle();
    },

    get paused() { return paused; },

    // True while a source plays: not paused, not ended, and there is one.
    get playing() { return current !== null && !paused; },

    // Whether the current track repeats; null for no track.
    get loops() { return current?.kind === 'track' ? current.loop : null; },

    get ended() { return ended; },

    // The current track, not repeated, has been heard to its end (its source
    // has run out): it stays there as if paused, the context suspended and
    // its position at the end, until Play.
    end() {
      if (!current || current.kind !== 'track' || current.loop || ended) return settling;
      ended = true;
      paused = true;
      return settle();
    },

    // Pauses or plays on; the sound follows through the chain. Play on an
    // ended track starts it again from its beginning, with a fresh source
    // (a source node plays once).
    togglePause() {
      if (!current) return settling;
      if (ended) return this.playTrack(current.buffer, { loop: false });
      if (current.kind === 'track' && !current.started) {
        if (paused) current.wallStart = performance.now() - current.wallPausedAt * 1000;
        else current.wallPausedAt = (performance.now() - current.wallStart) / 1000;
      }
      paused = !paused;
      return settle();
    },

    get kind() { return current ? current.kind : null; },
  };
}
