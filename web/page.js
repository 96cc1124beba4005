// The page: a source of sound, the effect on the canvas in time with it.
//
//   index.html                      the built-in soundtrack at once; a file
//                                   (chosen or dropped) or the microphone
//   ?source=microphone              the microphone at once
//   ?input=NAME, ?fps=F             the input, and the frames a second of audio
//   ?render=soundtrack&frames=N&fps=F&input=NAME
//                                   frames 0..N-1 of the soundtrack at F fps
//                                   without real time; their hashes in
//                                   window.vortafenHashes
//   ?bench                          the speed of the effect here, in
//                                   window.vortafenBench
//
// window.vortafen tells a test (or a curious visitor) what the page is doing.
import { loadEffect, TrackError } from './effect.js';
import { makePlayer } from './audio.js';

const params = new URLSearchParams(location.search);
const $ = id => document.getElementById(id);

// A track's frames are rendered on a clock of `fps` frames a second of its
// audio, frame n from the window centred on sample n * rate / fps as in the
// preview, so the effect moves at the same pace whatever the display's rate.
// A display that falls behind catches up by at most this many frames at once.
const MAX_CATCH_UP = 4;
// The script times of this many recent shown frames are kept for the figures.
const TIMES_KEPT = 600;

const page = {
  state: 'loading',      // then 'playing', 'rendered', 'benchmarked' or 'error'
  source: null,          // 'soundtrack', 'file' or 'microphone'
  track: null,           // { seconds, channels, rate } of the track the effect holds
  choices: 0,            // sources chosen so far (the soundtrack at the start is one)
  pending: 0,            // choices still being prepared (decoding, asking for the microphone)
  framesRendered: 0,
  streamSeconds: 0,      // of the microphone's audio received since it was chosen
  loudestBin: 0,         // of the latest frame's spectrum: 0 for silence
  scriptMs: [],          // time spent in the page's script per shown frame
  audioState: () => null,
  memoryBytes: () => 0,  // of WebAssembly memory
  shownStats() { return summarize(this.scriptMs); },
};
window.vortafen = page;

function summarize(times) {
  if (!times.length) return { frames: 0 };
  const sorted = [...times].sort((a, b) => a - b);
  const mean = times.reduce((sum, t) => sum + t, 0) / times.length;
  return { frames: times.length, meanMs: mean, p95Ms: sorted[Math.floor(0.95 * (sorted.length - 1))],
           worstMs: sorted[sorted.length - 1] };
}

function setStatus(text) { $('status').textContent = text; }

function fail(error) {
  page.state = 'error';
  setStatus(`Error: ${error.message || error}`);
  console.error(error);
}

function integerParam(name, fallback, lowest, highest) {
  if (!params.has(name)) return fallback;
  const value = Number(params.get(name));
  if (!Number.isInteger(value) || value < lowest || value > highest) {
    throw new Error(`${name} must be a whole number from ${lowest} to ${highest}`);
  }
  return value;
}

// ?fps=F, in the range and with the default every host shares.
function fpsParam(effect) {
  const { lowest, highest, fallback } = effect.fpsRange();
  return integerParam('fps', fallback, lowest, highest);
}

function chooseInputParam(effect) {
  if (!params.has('input')) return;
  const name = params.get('input');
  if (!effect.chooseInput(name)) {
    throw new Error(`no input named "${name}" (the plug-in has ${effect.inputNames().join(', ')})`);
  }
}

function showPluginInfo(effect) {
  const info = effect.info();
  $('effect-name').textContent = info.name;
  $('effect-description').textContent = info.description;
  document.title = `${info.name}: ${info.description}`;
  const credits = $('credits');
  credits.replaceChildren();
  const item = (text, href) => {
    const li = document.createElement('li');
    if (href) {
      const a = document.createElement('a');
      a.href = href;
      a.textContent = text;
      li.append(a);
    } else {
      li.textContent = text;
    }
    credits.append(li);
  };
  item(info.author);
  item(info.group);
  item(info.maker);
  item(info.email, `mailto:${info.email}`);
  item(info.webPage, info.webPage);

  const select = $('input-select');
  select.replaceChildren(...effect.inputNames().map((name, i) => new Option(name, String(i + 1))));
}

function drawLatest(effect, screen) {
  screen.putImageData(effect.imageData(), 0, 0);
}

// ?render=soundtrack: every frame at once, no audio, no real time.
function renderDeterministic(effect, screen) {
  if (params.get('render') !== 'soundtrack') {
    throw new Error(`render=${params.get('render')}: only the built-in soundtrack renders this way`);
  }
  const fps = fpsParam(effect);
  effect.useSoundtrack();
  // As many frames as the preview makes of the soundtrack, or fewer.
  const whole = effect.trackFrames(fps);
  const frames = Math.min(integerParam('frames', whole, 1, 1e6), whole);
  chooseInputParam(effect);
  const hashes = [];
  for (let n = 0; n < frames; n++) {
    effect.renderTrackFrame(n, fps);
    hashes.push(effect.imageHash());
  }
  page.framesRendered = frames;
  drawLatest(effect, screen);
  window.vortafenHashes = hashes;
  page.state = 'rendered';
  setStatus(`Rendered ${frames} frames of the built-in soundtrack at ${fps} fps.`);
}

// Keys go to a focused control first: `f` in the input list picks an input.
const CONTROLS = 'input, select, textarea, button, [contenteditable]';

function live(effect, screen) {
  const player = makePlayer();
  const fps = fpsParam(effect);
  chooseInputParam(effect);
  const select = $('input-select');
  const canvas = $('screen');
  const pause = $('pause');
  select.value = String(effect.chooseSelector(0));
  select.addEventListener('change', () => {
    effect.chooseSelector(Number(select.value));
    describeCanvas();
  });
  page.memoryBytes = () => effect.memoryBytes();

  let lastFrame = -1;
  let streamDrawn = true;  // false while a stream frame waits for the screen
  let sourceText = '';
  let playingText = '';    // the status line while the source plays
  const sourceButtons = { soundtrack: $('play-soundtrack'), microphone: $('use-microphone') };

  // The canvas's text alternative says what the picture is drawn from.
  function describeCanvas() {
    const input = select.selectedOptions[0]?.textContent ?? '';
    canvas.setAttribute('aria-label', `${effect.info().name}, moving with ${sourceText} through its ${input}`);
  }

  // The button shows what pressing it does; the sound follows the same wish.
  // It reads "Pause" exactly while something plays: paused, ended, or with
  // no source at all (a microphone refused at the start) it offers Play.
  function showPaused() {
    pause.setAttribute('aria-pressed', String(!player.playing));
    pause.textContent = player.playing ? 'Pause' : 'Play';
  }

  function showSource(kind, text, channels, described) {
    page.source = kind;
    page.track = kind === 'microphone' ? null
      : { seconds: effect.trackLength() / effect.trackRate(), channels, rate: effect.trackRate() };
    lastFrame = -1;
    for (const [key, button] of Object.entries(sourceButtons)) button.classList.toggle('active', key === kind);
    sourceText = described;
    playingText = text;
    describeCanvas();
    showPaused();
    setStatus(text);
  }

  // A file heard to its end: its last frames are on the canvas, and nothing
  // more is rendered until Play starts it again.
  function showEnded() {
    showPaused();
    setStatus(`Ended: ${sourceText} (Play starts it again).`);
  }

  page.audioState = () => ({ context: player.context.state, time: player.context.currentTime,
                             kind: player.kind, paused: player.paused, ended: player.ended,
                             position: player.trackPosition() });

  // The last choice wins: each choice takes a number, and a choice that is
  // still decoding or waiting for the microphone when a later one is made
  // is dropped when it gets there.
  let latest = 0;
  function choose() {
    page.choices++;
    return ++latest;
  }
  const stillLatest = choice => choice === latest;

  function playSoundtrack() {
    choose();
    const { samples, rate } = effect.useSoundtrack();
    const buffer = new AudioBuffer({ length: samples.length, sampleRate: rate, numberOfChannels: 1 });
    buffer.copyToChannel(samples, 0);
    player.playTrack(buffer, { loop: true });
    showSource('soundtrack', 'Playing the built-in soundtrack (it repeats).', 1, 'the built-in soundtrack');
  }

  // After memory ran out for a file's track (the entry then holds none), the
  // effect goes back to the audio that is still playing.
  function restoreTrack() {
    if (player.kind !== 'track') return;
    if (page.source === 'soundtrack') {
      effect.useSoundtrack();
      return;
    }
    try {
      effect.useAudioBuffer(player.buffer);
    } catch {
      playSoundtrack();
    }
  }

  async function playFile(file) {
    const choice = choose();
    page.pending++;
    try {
      setStatus(`Decoding ${file.name}…`);
      let bytes;
      try {
        bytes = await file.arrayBuffer();
      } catch (error) {
        if (stillLatest(choice)) setStatus(`${file.name} cannot be read (${error.message || error.name}).`);
        return;
      }
      if (!stillLatest(choice)) return;
      let buffer;
      try {
        buffer = await player.context.decodeAudioData(bytes);
      } catch {
        if (stillLatest(choice)) setStatus(`${file.name}: not audio that this browser can decode.`);
        return;
      }
      if (!stillLatest(choice)) return;
      try {
        effect.useAudioBuffer(buffer);
      } catch (error) {
        if (!(error instanceof TrackError)) throw error;
        if (error.released) restoreTrack();
        setStatus(`${file.name}: ${error.message}.`);
        return;
      }
      player.playTrack(buffer, { loop: false });
      showSource('file', `Playing ${file.name} (${buffer.duration.toFixed(1)} s, ${buffer.numberOfChannels} ` +
                         `channel${buffer.numberOfChannels === 1 ? '' : 's'} at ${buffer.sampleRate} Hz).`,
                 buffer.numberOfChannels, file.name);
    } finally {
      page.pending--;
    }
  }

  // Every piece of the microphone's sound goes to the entry, which renders
  // each frame as soon as its audio is complete: the frames follow the
  // audio's own clock, whatever the display's rate.
  function hearStream(channels) {
    const rendered = effect.appendStream(channels, fps);
    page.streamSeconds = effect.streamSamples() / player.context.sampleRate;
    if (!rendered) return;
    page.framesRendered += rendered;
    page.loudestBin = effect.loudestBin();
    streamDrawn = false;
  }

  async function useMicrophone() {
    const choice = choose();
    if (!navigator.mediaDevices?.getUserMedia) {
      setStatus('This browser offers no microphone here (it needs https or localhost).');
      return;
    }
    page.pending++;
    let stream = null;
    try {
      // The raw signal: the effect should see what the room sounds like.
      stream = await navigator.mediaDevices.getUserMedia({
        audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false },
      });
      await player.prepareStream();
    } catch (error) {
      stream?.getTracks().forEach(track => track.stop());
      if (stillLatest(choice)) {
        setStatus(`No microphone: ${error.message || error.name}.`);
        showPaused();
      }
      return;
    } finally {
      page.pending--;
    }
    if (!stillLatest(choice)) {
      stream.getTracks().forEach(track => track.stop());
      return;
    }
    effect.startStream(player.context.sampleRate);
    page.streamSeconds = 0;
    player.playStream(stream, hearStream);
    showSource('microphone', 'Listening to the microphone.', 0, 'the microphone');
  }

  $('play-soundtrack').addEventListener('click', playSoundtrack);
  $('use-microphone').addEventListener('click', useMicrophone);
  // The input forgets its file once taken: a browser fires no change event
  // for the file it already holds, and choosing the same file again is
  // asking to hear it again from its start.
  $('audio-file').addEventListener('change', event => {
    const file = event.target.files[0];
    event.target.value = '';
    if (file) playFile(file);
  });
  // With nothing to play on (the microphone refused, say), Play plays what
  // the page starts with: the built-in soundtrack.
  pause.addEventListener('click', () => {
    if (!player.kind) {
      playSoundtrack();
      return;
    }
    const again = player.ended;
    player.togglePause();
    if (again) setStatus(playingText);
    showPaused();
  });

  document.addEventListener('dragover', event => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', event => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    const file = event.dataTransfer.files[0];
    if (file) playFile(file);
  });

  // Fullscreen requests take a while to settle. Presses meanwhile change
  // only the wish, and one request at a time brings the stage to the last
  // wish, so quick presses end where their count says.
  const stage = $('stage');
  let wantFullscreen = false;
  let switching = false;
  const isFullscreen = () => document.fullscreenElement !== null;
  async function settleFullscreen() {
    if (switching) return;
    switching = true;
    try {
      // Presses during a request change the wish again; a request that
      // settles without a change (the browser declined quietly) ends it.
      while (isFullscreen() !== wantFullscreen) {
        const was = isFullscreen();
        if (wantFullscreen) await stage.requestFullscreen();
        else await document.exitFullscreen();
        if (isFullscreen() === was) break;
      }
    } catch (error) {
      setStatus(`No fullscreen: ${error.message}`);
    } finally {
      switching = false;
      wantFullscreen = isFullscreen();
    }
  }
  const toggleFullscreen = () => {
    wantFullscreen = !(switching ? wantFullscreen : isFullscreen());
    settleFullscreen();
  };
  $('fullscreen').addEventListener('click', toggleFullscreen);
  stage.addEventListener('dblclick', toggleFullscreen);
  document.addEventListener('keydown', event => {
    if (event.key !== 'f' || event.ctrlKey || event.altKey || event.metaKey || event.repeat) return;
    if (event.target instanceof Element && event.target.closest(CONTROLS)) return;
    toggleFullscreen();
  });
  // The first click or key lets the sound start (browsers hold it back until then).
  for (const type of ['pointerdown', 'keydown']) {
    document.addEventListener(type, () => player.unlock(), { capture: true });
  }

  const hint = $('hint');
  function showFrame() {
    requestAnimationFrame(showFrame);
    const start = performance.now();
    let rendered = 0;
    if (player.kind === 'track' && !player.ended) {
      // A track that is not repeated ends with its last frame, the last one
      // centred on a sample of it, as in the preview.
      const position = player.trackPosition();
      const atEnd = !player.loops && position >= player.buffer.duration;
      let due = Math.floor(position * fps);
      if (!player.loops) due = Math.min(due, effect.trackFrames(fps) - 1);
      if (due < lastFrame) lastFrame = -1;  // the track started over
      for (let n = Math.max(lastFrame + 1, due - MAX_CATCH_UP + 1); n <= due; n++, rendered++) {
        effect.renderTrackFrame(n, fps);
      }
      lastFrame = Math.max(lastFrame, due);
      if (rendered) {
        page.framesRendered += rendered;
        page.loudestBin = effect.loudestBin();
      }
      if (atEnd) {
        player.end();
        showEnded();
      }
    }
    if (rendered || !streamDrawn) {
      drawLatest(effect, screen);
      streamDrawn = true;
      page.scriptMs.push(performance.now() - start);
      if (page.scriptMs.length > TIMES_KEPT) page.scriptMs.shift();
    }
    hint.hidden = !player.waitsForGesture();
  }

  // ?source=microphone starts with the microphone (the browser asks first;
  // meanwhile nothing plays, and the button offers Play).
  showPaused();
  if (params.get('source') === 'microphone') useMicrophone();
  else playSoundtrack();
  page.state = 'playing';
  requestAnimationFrame(showFrame);
}

// ?bench: RenderFrame and the whole frame in WebAssembly, then the script
// time per shown frame while the soundtrack plays for a few seconds.
async function benchmark(effect, screen) {
  const rounds = integerParam('rounds', 20, 1, 1000);
  setStatus('Timing the effect…');
  await new Promise(resolve => setTimeout(resolve, 0));
  const timing = effect.benchmark(rounds);
  page.scriptMs = [];
  const seconds = integerParam('seconds', 4, 0, 60);
  if (seconds > 0) {
    live(effect, screen);
    await new Promise(resolve => setTimeout(resolve, seconds * 1000));
  }
  const shown = page.shownStats();
  window.vortafenBench = { ...timing, rounds, shown, userAgent: navigator.userAgent };
  page.state = 'benchmarked';
  setStatus(`RenderFrame ${timing.renderFrameUs.toFixed(1)} µs, whole frame ${timing.wholeFrameUs.toFixed(1)} µs ` +
            `(best of ${rounds} rounds of ${timing.frames})` +
            (shown.frames ? `; script per shown frame ${shown.meanMs.toFixed(2)} ms mean, ` +
                            `${shown.p95Ms.toFixed(2)} ms p95 over ${shown.frames} frames.` : '.'));
}

async function main() {
  const effect = await loadEffect();
  showPluginInfo(effect);
  const screen = $('screen').getContext('2d');
  if (params.has('render')) renderDeterministic(effect, screen);
  else if (params.has('bench')) await benchmark(effect, screen);
  else live(effect, screen);
}

main().catch(fail);
