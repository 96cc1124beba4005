// A WAV chosen with the file input replaces the soundtrack: the browser
// decodes it, it plays, and the canvas shows the effect moving with it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { chooseStaged, drawnFrames, launchBrowser, openPage, shownFrames, stageFiles, waitForChoices, waitForState }
  from './support/browser.mjs';
import { decodePng, litShare, changedShare } from './support/png.mjs';
import { startServer } from './support/server.mjs';
import { outDir, webDir } from './support/settings.mjs';
import { writeTestWav } from './support/wav.mjs';
import { scaled } from './support/time-factor.mjs';

let server, browser;

before(async () => {
  server = await startServer(webDir);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

test('a WAV from the file input plays and drives the effect', async () => {
  const wav = join(outDir, 'file-input.wav');
  const fixture = writeTestWav(wav, { seconds: 4 });
  const { page, record } = await openPage(browser, `${server.origin}/`);
  await waitForState(page, 'playing');
  await page.selectOption('#input-select', { label: 'spectre signal' });
  await page.setInputFiles('#audio-file', wav);
  await page.waitForFunction(() => window.vortafen.source === 'file', null, { timeout: scaled(20000) });
  assert.match(await page.locator('#status').textContent(), /Playing file-input\.wav \(4\.0 s, 2 channels/);

  const track = await page.evaluate(() => window.vortafen.track);
  assert.equal(track.channels, fixture.channels);
  assert.ok(Math.abs(track.seconds - fixture.seconds) < 0.01, `the effect holds ${track.seconds} s of audio`);

  // Counted in the effect's frames and the sound's clock, not in time: on a
  // busy machine a second may hold only a few frames. The picture builds up
  // over frames from the zoom's feedback, so a fixed count of frames after
  // the switch can still find it dim: wait for it to light up instead.
  const before = await page.evaluate(() => window.vortafen.audioState().time);
  const first = await litScreenshot(page, scaled(20000));
  await drawnFrames(page, 12);
  const second = decodePng(await page.locator('#screen').screenshot());
  await page.waitForFunction(from => window.vortafen.audioState().time > from + 0.8, before, { timeout: scaled(20000) });
  const later = await page.evaluate(() => ({ ...window.vortafen.audioState(), loudestBin: window.vortafen.loudestBin }));

  assert.equal(later.context, 'running');
  assert.ok(later.loudestBin > 150, `the tones reach spectrum byte ${later.loudestBin}`);
  assert.ok(litShare(first) > 0.02 && litShare(second) > 0.02,
            `lit: ${litShare(first).toFixed(3)}, ${litShare(second).toFixed(3)}`);
  assert.ok(changedShare(first, second) > 0.01, 'the picture does not move');
  assert.deepEqual(record.errors, []);
  await page.context().close();
});

// Takes screenshots of the canvas, a few drawn frames apart, until one is lit
// or the time runs out; returns the last one taken either way.
async function litScreenshot(page, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    await drawnFrames(page, 3);
    const shot = decodePng(await page.locator('#screen').screenshot());
    if (litShare(shot) > 0.02 || Date.now() > deadline) return shot;
  }
}

// What the page shows and does, read together.
const look = page => page.evaluate(() => ({
  ...window.vortafen.audioState(), frames: window.vortafen.framesRendered, choices: window.vortafen.choices,
  status: document.getElementById('status').textContent,
  button: document.getElementById('pause').textContent,
  pressed: document.getElementById('pause').getAttribute('aria-pressed'),
}));

test('choosing the file that plays again starts it again from its start', async () => {
  // Through the browser's own file chooser path: a file input that still
  // holds the file fires no change event for it.
  const wav = join(outDir, 'again.wav');
  writeTestWav(wav, { seconds: 20 });
  const { page, record } = await openPage(browser, `${server.origin}/`);
  await waitForState(page, 'playing');
  await page.setInputFiles('#audio-file', wav);
  await waitForChoices(page, 2);
  await page.waitForFunction(() => window.vortafen.audioState().position > 3, null, { timeout: scaled(30000) });
  const before = await look(page);
  assert.equal(before.kind, 'track');
  await page.setInputFiles('#audio-file', wav);
  await waitForChoices(page, 3);
  const after = await look(page);
  assert.ok(after.position < before.position, `at ${after.position} s, where it was at ${before.position} s`);
  assert.match(after.status, /^Playing again\.wav \(20\.0 s/);
  assert.equal(after.button, 'Pause');
  assert.deepEqual(record.errors, []);
  await page.context().close();
});

test('a file heard to its end shows "Ended" and Play, renders nothing more, and Play starts it again', async () => {
  const wav = join(outDir, 'short.wav');
  writeTestWav(wav, { seconds: 1 });
  const { page, record } = await openPage(browser, `${server.origin}/`);
  await waitForState(page, 'playing');
  await page.setInputFiles('#audio-file', wav);
  await page.waitForFunction(() => window.vortafen.source === 'file', null, { timeout: scaled(20000) });
  await page.waitForFunction(() => /^Ended/.test(document.getElementById('status').textContent), null,
                             { timeout: scaled(30000) });
  const ended = await look(page);
  assert.equal(ended.status, 'Ended: short.wav (Play starts it again).');
  assert.deepEqual([ended.button, ended.pressed, ended.ended], ['Play', 'true', true]);
  assert.ok(Math.abs(ended.position - 1) < 0.01, `it ends at ${ended.position} s`);
  await shownFrames(page, 30);
  const still = await look(page);
  assert.equal(still.frames, ended.frames, 'frames are rendered after the end');
  assert.equal(still.status, ended.status);
  const canvas = decodePng(await page.locator('#screen').screenshot());
  await shownFrames(page, 10);
  assert.equal(changedShare(canvas, decodePng(await page.locator('#screen').screenshot())), 0,
               'the picture moves after the end');

  await page.click('#pause');
  await page.waitForFunction(from => window.vortafen.framesRendered > from + 5, ended.frames, { timeout: scaled(20000) });
  const again = await look(page);
  assert.match(again.status, /^Playing short\.wav \(1\.0 s/);
  assert.deepEqual([again.button, again.pressed, again.ended], ['Pause', 'false', false]);
  assert.ok(again.position < 1, `Play goes on at ${again.position} s, past the end`);
  // And it ends again.
  await page.waitForFunction(() => window.vortafen.audioState().ended, null, { timeout: scaled(30000) });
  assert.equal((await look(page)).button, 'Play');
  assert.deepEqual(record.errors, []);
  await page.context().close();
});

// A file that is not audio, and a file that is gone by the time the page
// reads it (removed after it was chosen): each named for what is wrong.
const badFiles = [
  { name: 'not audio', file: 'notes.txt', bytes: 'not audio', remove: false,
    status: /^notes\.txt: not audio that this browser can decode\.$/ },
  { name: 'unreadable', file: 'gone.wav', bytes: null, remove: true, status: /^gone\.wav cannot be read \(.+\)\.$/ },
];

for (const row of badFiles) {
  test(`a file that is ${row.name} is named as such in the status, and the effect goes on`, async () => {
    const path = join(outDir, row.file);
    if (row.bytes) writeFileSync(path, row.bytes);
    else writeTestWav(path, { seconds: 1 });
    const { page, record } = await openPage(browser, `${server.origin}/`);
    await waitForState(page, 'playing');
    await stageFiles(page, [path]);
    if (row.remove) rmSync(path);
    await chooseStaged(page, [0]);
    await waitForChoices(page, 2);
    assert.match(await page.locator('#status').textContent(), row.status);
    assert.equal(await page.evaluate(() => window.vortafen.source), 'soundtrack');
    const frames = await page.evaluate(() => window.vortafen.framesRendered);
    await page.waitForFunction(from => window.vortafen.framesRendered > from + 10, frames);
    assert.deepEqual(record.errors, []);
    await page.context().close();
  });
}

test('audio longer than the page holds is refused with its length and the limit, and the track stays', async () => {
  const { page, record } = await openPage(browser, `${server.origin}/`);
  await waitForState(page, 'playing');
  // A second effect of the page's own, given buffers that only claim their
  // length: the refusal must come before any channel is read.
  const outcomes = await page.evaluate(async () => {
    const { loadEffect } = await import('./effect.js');
    const effect = await loadEffect();
    const kept = effect.useSoundtrack().samples.length;
    return [2 ** 28 + 1, 2 ** 32 + 16, 6 * 3600 * 48000].map(length => {
      const claimed = { length, sampleRate: 48000, numberOfChannels: 2,
                        getChannelData() { throw new Error('a channel was read'); } };
      try {
        effect.useAudioBuffer(claimed);
        return { message: null, track: effect.trackLength(), kept };
      } catch (error) {
        return { message: error.message, released: error.released, track: effect.trackLength(), kept };
      }
    });
  });
  const expected = [/^93 min of audio at 48000 Hz is more than the page holds \(93 min at that rate\)$/,
                    /^24 h 51 min of audio at 48000 Hz is more than/,
                    /^6 h 0 min of audio at 48000 Hz is more than/];
  outcomes.forEach((outcome, i) => {
    assert.match(outcome.message ?? 'accepted', expected[i]);
    assert.equal(outcome.released, false);
    assert.equal(outcome.track, outcome.kept, 'the soundtrack is no longer the track');
  });
  assert.deepEqual(record.errors, []);
  await page.context().close();
});

test('ten loads of a long file keep the WebAssembly memory to one track\'s worth', async () => {
  // Three minutes of stereo: the planar channels are twice the mono track,
  // so a second full copy, or an old track kept while the new one is made,
  // shows at once.
  const wav = join(outDir, 'long-file.wav');
  writeTestWav(wav, { seconds: 180 });
  const { page, record } = await openPage(browser, `${server.origin}/`);
  await waitForState(page, 'playing');
  await stageFiles(page, [wav]);
  const start = await page.evaluate(() => window.vortafen.memoryBytes());
  const memory = [];
  let bound = Infinity;
  let choices = 1;  // the soundtrack at the start
  for (let load = 1; load <= 10; load++) {
    await chooseStaged(page, [0]);
    await waitForChoices(page, ++choices, 60000);
    const now = await page.evaluate(() => ({ source: window.vortafen.source, track: window.vortafen.track,
                                             memory: window.vortafen.memoryBytes() }));
    assert.equal(now.source, 'file', `load ${load}: ${await page.locator('#status').textContent()}`);
    assert.ok(Math.abs(now.track.seconds - 180) < 0.01);
    // The start's memory, one mono track of floats, and 8 MiB of slack.
    bound = start + 4 * now.track.seconds * now.track.rate + 8 * 2 ** 20;
    memory.push(now.memory);
    if (load === 5) {  // back to the soundtrack and out again on the way
      await page.click('#play-soundtrack');
      await waitForChoices(page, ++choices);
    }
  }
  const mib = bytes => (bytes / 2 ** 20).toFixed(1);
  const growth = memory.map(mib).join(', ');
  assert.ok(Math.max(...memory) <= bound, `memory ${growth} MiB after the loads, more than ${mib(bound)} MiB`);
  assert.equal(memory[9], memory[0], `memory ${growth} MiB after the loads: it grows`);
  assert.deepEqual(record.errors, []);
  await page.context().close();
});

test('a WAV dropped on the page plays as well', async () => {
  const wav = join(outDir, 'dropped.wav');
  writeTestWav(wav, { seconds: 2 });
  const { page, record } = await openPage(browser, `${server.origin}/`);
  await waitForState(page, 'playing');
  const bytes = readFileSync(wav).toString('base64');
  await page.evaluate(base64 => {
    const data = Uint8Array.from(atob(base64), c => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([data], 'dropped.wav', { type: 'audio/wav' }));
    document.getElementById('stage').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true,
                                                                          cancelable: true }));
  }, bytes);
  await page.waitForFunction(() => window.vortafen.source === 'file', null, { timeout: scaled(20000) });
  assert.match(await page.locator('#status').textContent(), /Playing dropped\.wav \(2\.0 s/);
  assert.deepEqual(record.errors, []);
  await page.context().close();
});
