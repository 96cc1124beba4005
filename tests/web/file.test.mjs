// A WAV chosen with the file input replaces the soundtrack: the browser
// decodes it, it plays, and the canvas shows the effect moving with it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { launchBrowser, openPage, waitForState } from './support/browser.mjs';
import { decodePng, litShare, changedShare } from './support/png.mjs';
import { startServer } from './support/server.mjs';
import { outDir, webDir } from './support/settings.mjs';
import { writeTestWav } from './support/wav.mjs';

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
  await page.waitForFunction(() => window.vortafen.source === 'file', null, { timeout: 20000 });
  assert.match(await page.locator('#status').textContent(), /Playing file-input\.wav \(4\.0 s, 2 channels/);

  const track = await page.evaluate(() => window.vortafen.track);
  assert.equal(track.channels, fixture.channels);
  assert.ok(Math.abs(track.seconds - fixture.seconds) < 0.01, `the effect holds ${track.seconds} s of audio`);

  const before = await page.evaluate(() => ({ ...window.vortafen.audioState(), frames: window.vortafen.framesRendered }));
  await page.waitForTimeout(600);
  const first = decodePng(await page.locator('#screen').screenshot());
  await page.waitForTimeout(500);
  const second = decodePng(await page.locator('#screen').screenshot());
  const later = await page.evaluate(() => ({ ...window.vortafen.audioState(), frames: window.vortafen.framesRendered,
                                            loudestBin: window.vortafen.loudestBin }));

  assert.equal(later.context, 'running');
  assert.ok(later.time - before.time > 0.8, `the sound moved on ${later.time - before.time} s in 1.1 s`);
  assert.ok(later.frames - before.frames > 20, `${later.frames - before.frames} frames in 1.1 s`);
  assert.ok(later.loudestBin > 150, `the tones reach spectrum byte ${later.loudestBin}`);
  assert.ok(litShare(first) > 0.02 && litShare(second) > 0.02,
            `lit: ${litShare(first).toFixed(3)}, ${litShare(second).toFixed(3)}`);
  assert.ok(changedShare(first, second) > 0.01, 'the picture does not move');
  assert.deepEqual(record.errors, []);
  await page.context().close();
});

test('a file the browser cannot decode is named in the status, and the effect goes on', async () => {
  const { page, record } = await openPage(browser, `${server.origin}/`);
  await waitForState(page, 'playing');
  await page.setInputFiles('#audio-file', { name: 'notes.txt', mimeType: 'audio/wav', buffer: Buffer.from('not audio') });
  await page.waitForFunction(() => /notes\.txt/.test(document.getElementById('status').textContent));
  assert.match(await page.locator('#status').textContent(), /notes\.txt: not audio that this browser can decode/);
  assert.equal(await page.evaluate(() => window.vortafen.source), 'soundtrack');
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
  await page.waitForFunction(() => window.vortafen.source === 'file', null, { timeout: 20000 });
  assert.match(await page.locator('#status').textContent(), /Playing dropped\.wav \(2\.0 s/);
  assert.deepEqual(record.errors, []);
  await page.context().close();
});
