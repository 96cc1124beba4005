// The microphone: Chromium's fake capture device plays a WAV as the
// microphone, and the spectrum of what it hears drives the effect.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';

import { launchBrowser, openPage, waitForState } from './support/browser.mjs';
import { decodePng, litShare } from './support/png.mjs';
import { startServer } from './support/server.mjs';
import { outDir, webDir } from './support/settings.mjs';
import { writeTestWav } from './support/wav.mjs';
import { scaled } from './support/time-factor.mjs';

let server, browser;

before(async () => {
  const wav = join(outDir, 'microphone.wav');
  writeTestWav(wav, { seconds: 3, rate: 48000 });
  server = await startServer(webDir);
  browser = await launchBrowser(['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream',
                                 `--use-file-for-fake-audio-capture=${wav}`]);
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

test('the microphone\'s sound gives frames that are not black', async () => {
  // From a black first image and through the spectrum, where silence draws a
  // dot at the centre (a silent device leaves 0.01% of the canvas lit): only
  // sound that arrives draws the curve.
  const { page, record } = await openPage(browser, `${server.origin}/?source=microphone&input=spectre`);
  await waitForState(page, 'playing');
  await page.waitForFunction(() => window.vortafen.source === 'microphone', null, { timeout: scaled(20000) });
  const start = await page.evaluate(() => window.vortafen.framesRendered);
  await page.waitForFunction(from => window.vortafen.framesRendered > from + 30, start, { timeout: scaled(20000) });
  // The fake microphone loops a 3 s WAV: its tones come round within a pass.
  await page.waitForFunction(() => window.vortafen.loudestBin > 150, null, { timeout: scaled(20000) });
  const picture = decodePng(await page.locator('#screen').screenshot());
  assert.ok(litShare(picture) > 0.02, `only ${(100 * litShare(picture)).toFixed(2)}% of the canvas is lit`);
  assert.match(await page.locator('#status').textContent(), /Listening to the microphone/);
  assert.deepEqual(record.errors, []);
  await page.context().close();
});

test('the Microphone button takes over from the soundtrack', async () => {
  const { page, record } = await openPage(browser, `${server.origin}/`);
  await waitForState(page, 'playing');
  assert.equal(await page.evaluate(() => window.vortafen.source), 'soundtrack');
  await page.click('#use-microphone');
  await page.waitForFunction(() => window.vortafen.source === 'microphone', null, { timeout: scaled(20000) });
  await page.waitForFunction(() => window.vortafen.loudestBin > 150, null, { timeout: scaled(10000) });
  assert.deepEqual(record.errors, []);
  await page.context().close();
});

test('a refused microphone offers Play, which plays the built-in soundtrack', async () => {
  // A browser of its own, without the fake prompt that says yes: headless
  // Chromium refuses the microphone to a page that asks.
  const refusing = await launchBrowser(['--use-fake-device-for-media-stream', '--deny-permission-prompts']);
  try {
    const { page, record } = await openPage(refusing, `${server.origin}/?source=microphone`);
    await waitForState(page, 'playing');
    await page.waitForFunction(() => /^No microphone/.test(document.getElementById('status').textContent), null,
                               { timeout: scaled(20000) });
    const button = () => page.evaluate(() => [document.getElementById('pause').textContent,
                                              document.getElementById('pause').getAttribute('aria-pressed'),
                                              window.vortafen.source]);
    assert.deepEqual(await button(), ['Play', 'true', null]);
    await page.click('#pause');
    await page.waitForFunction(() => window.vortafen.source === 'soundtrack', null, { timeout: scaled(20000) });
    assert.deepEqual(await button(), ['Pause', 'false', 'soundtrack']);
    const frames = await page.evaluate(() => window.vortafen.framesRendered);
    await page.waitForFunction(from => window.vortafen.framesRendered > from + 10, frames, { timeout: scaled(20000) });
    assert.deepEqual(record.errors, []);
  } finally {
    await refusing.close();
  }
});

// A display's refresh rate, imitated: animation frames at `hz` a second.
const displayAt = hz => `window.requestAnimationFrame = callback => setTimeout(() => callback(performance.now()), ${1000 / hz});`;

// Without ?fps the page takes every host's default, the preview's 25.
for (const { hz, fps, query } of [{ hz: 30, fps: 60, query: '&fps=60' }, { hz: 60, fps: 60, query: '&fps=60' },
                                  { hz: 60, fps: 25, query: '' }]) {
  test(`with a display at ${hz} Hz the microphone gives ${fps} frames a second of its audio` +
       (query ? '' : ' (the default)'), async () => {
    const { page, record } = await openPage(browser, `${server.origin}/?source=microphone${query}`,
                                            { initScript: displayAt(hz) });
    await waitForState(page, 'playing');
    await page.waitForFunction(() => window.vortafen.source === 'microphone' && window.vortafen.streamSeconds > 0.5,
                               null, { timeout: scaled(20000) });
    // Frames against the audio the page has received (read together, so the
    // main thread's delays do not enter), and that audio against the audio
    // clock, so that none of it is lost on the way.
    const count = () => page.evaluate(() => ({ frames: window.vortafen.framesRendered,
                                               heard: window.vortafen.streamSeconds,
                                               clock: window.vortafen.audioState().time }));
    const first = await count();
    // Three seconds of the microphone's audio, however long the page takes to receive them.
    await page.waitForFunction(from => window.vortafen.streamSeconds >= from + 3, first.heard, { timeout: scaled(60000) });
    const last = await count();
    const perSecond = (last.frames - first.frames) / (last.heard - first.heard);
    assert.ok(Math.abs(perSecond - fps) < 1, `${perSecond.toFixed(2)} frames a second of audio`);
    // None of the audio is lost: what the page received catches up with the
    // audio clock. A busy machine delivers it late, never less of it, so the
    // page is given until the limit to catch up; audio dropped on the way
    // stays behind for good.
    const caughtUp = await page.waitForFunction(from => {
      const heard = window.vortafen.streamSeconds - from.heard;
      const clock = window.vortafen.audioState().time - from.clock;
      return clock > 3 && heard >= 0.9 * clock && heard <= 1.1 * clock;
    }, first, { timeout: scaled(20000) }).then(() => true, () => false);
    const now = await count();
    assert.ok(caughtUp, `${(now.heard - first.heard).toFixed(3)} s of audio received in ` +
                        `${(now.clock - first.clock).toFixed(3)} s of the audio clock`);
    assert.deepEqual(record.errors, []);
    await page.context().close();
  });
}
