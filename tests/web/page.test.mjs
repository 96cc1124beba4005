// The page as a visitor first meets it: it loads from its own folder and
// nothing else, names the effect from PluginInfo, lists InputNameTable, and
// plays the built-in soundtrack with the effect at once.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { drawnFrames, launchBrowser, openPage, shownFrames, waitForState } from './support/browser.mjs';
import { decodePng, litShare, changedShare } from './support/png.mjs';
import { startServer } from './support/server.mjs';
import { outDir, webDir } from './support/settings.mjs';
import { scaled } from './support/time-factor.mjs';

let server, browser, page, record;

before(async () => {
  server = await startServer(webDir);
  browser = await launchBrowser();
  ({ page, record } = await openPage(browser, `${server.origin}/`));
  await waitForState(page, 'playing');
  await page.waitForFunction(() => window.vortafen.framesRendered > 30, null, { timeout: scaled(20000) });
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

test('the page shows the effect from the start, with no console error', async () => {
  await drawnFrames(page, 10);
  const first = decodePng(await page.locator('#screen').screenshot());
  await drawnFrames(page, 10);
  const second = decodePng(await page.locator('#screen').screenshot());
  assert.ok(litShare(second) > 0.02, `only ${(100 * litShare(second)).toFixed(2)}% of the canvas is lit`);
  assert.ok(changedShare(first, second) > 0.01, 'the picture does not move');
  assert.equal((await page.evaluate(() => window.vortafen.audioState())).context, 'running');
  await page.screenshot({ path: join(outDir, 'page.png') });
  assert.deepEqual(record.errors, []);
});

test('every request is for one of the page\'s own files', async () => {
  assert.ok(record.requests.length >= 5, `requests: ${record.requests.join(', ')}`);
  for (const url of record.requests) {
    if (url === 'data:,') continue;  // the empty icon written into index.html
    const parsed = new URL(url);
    assert.equal(parsed.origin, server.origin, `request outside the page: ${url}`);
    const path = parsed.pathname === '/' ? '/index.html' : parsed.pathname;
    assert.ok(existsSync(join(webDir, path)), `request for a file the page does not have: ${url}`);
  }
  assert.deepEqual(record.failed, []);
});

test('the name, description and credits come from PluginInfo, the inputs from InputNameTable', async () => {
  assert.equal(await page.title(), 'Vortafen: Sound Reactive Mind Blurring');
  assert.equal(await page.locator('#effect-name').textContent(), 'Vortafen');
  assert.equal(await page.locator('#effect-description').textContent(), 'Sound Reactive Mind Blurring');
  assert.deepEqual(await page.locator('#credits li').allTextContents(), [
    'code: Ilse Marrowby', 'group: the Tallowfen Collective', 'Brimtoll Visuals 2026',
    'vortafen@brimtoll.example', 'http://www.brimtoll.example/vortafen',
  ]);
  assert.deepEqual(await page.locator('#input-select option').allTextContents(), ['sample signal', 'spectre signal']);
});

test('the foot of the page names the release it belongs to', async () => {
  assert.ok(process.env.VORTAFEN_VERSION, 'the test is run without the build\'s version');
  assert.equal(await page.locator('footer #version').textContent(), `Vortafen ${process.env.VORTAFEN_VERSION}`);
});

test('the canvas keeps its 320 x 200 pixels, scaled up crisp', async () => {
  const look = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const style = getComputedStyle(canvas);
    return { width: canvas.width, height: canvas.height, rendering: style.imageRendering,
             shownWidth: canvas.getBoundingClientRect().width };
  });
  assert.equal(look.width, 320);
  assert.equal(look.height, 200);
  assert.equal(look.rendering, 'pixelated');
  assert.ok(look.shownWidth >= 640, `shown ${look.shownWidth} px wide`);
});

test('f and the button switch fullscreen on, f and a double click switch it off', async () => {
  const fullscreen = () => page.evaluate(() => document.fullscreenElement?.id ?? null);
  await page.keyboard.press('f');
  await page.waitForFunction(() => document.fullscreenElement !== null);
  assert.equal(await fullscreen(), 'stage');
  await page.keyboard.press('f');
  await page.waitForFunction(() => document.fullscreenElement === null);
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement !== null);
  assert.equal(await fullscreen(), 'stage');
  // The stage covers the screen now, the buttons with the rest of the page.
  await page.dblclick('#screen');
  await page.waitForFunction(() => document.fullscreenElement === null);
});

test('quick presses of f end where their count says, and f in the input list is the list\'s', async () => {
  const fullscreen = () => page.evaluate(() => document.fullscreenElement?.id ?? null);
  for (const presses of [30, 31]) {
    for (let i = 0; i < presses; i++) await page.keyboard.press('f');
    const wanted = presses % 2 ? 'stage' : null;
    await page.waitForFunction(id => (document.fullscreenElement?.id ?? null) === id, wanted, { timeout: scaled(10000) })
      .catch(() => {});
    await shownFrames(page, 30);  // a request still on its way would land by now
    assert.equal(await fullscreen(), wanted, `after ${presses} presses`);
  }
  await page.keyboard.press('f');
  await page.waitForFunction(() => document.fullscreenElement === null);

  await page.focus('#input-select');
  await page.keyboard.press('f');
  await shownFrames(page, 30);
  assert.equal(await fullscreen(), null);
  await page.evaluate(() => document.activeElement.blur());
});

test('the canvas has a text alternative that names the source and the input', async () => {
  const canvas = page.locator('#screen');
  assert.equal(await canvas.getAttribute('role'), 'img');
  assert.match(await canvas.getAttribute('aria-label'), /^Vortafen, moving with the built-in soundtrack through its sample signal$/);
  await page.selectOption('#input-select', { label: 'spectre signal' });
  assert.match(await canvas.getAttribute('aria-label'), /through its spectre signal$/);
  await page.selectOption('#input-select', { label: 'sample signal' });
});

test('opened from the disk, the page says how to serve its folder', async () => {
  const { page: other } = await openPage(browser, pathToFileURL(join(webDir, 'index.html')).href);
  await other.waitForFunction(() => window.vortafen?.state === 'error', null, { timeout: scaled(10000) });
  const status = await other.locator('#status').textContent();
  assert.match(status, /must be served, not opened as a file/);
  assert.ok(status.includes(`python3 -m http.server -d '${webDir}/'`), status);
  assert.match(status, /http:\/\/localhost:8000\//);
  await other.context().close();
});

test('an unknown input in the address is an error the page names', async () => {
  const { page: other } = await openPage(browser, `${server.origin}/?render=soundtrack&frames=2&input=chorus`);
  await assert.rejects(waitForState(other, 'rendered'), /no input named "chorus"/);
  await other.context().close();
});

test('held back by the autoplay policy, the picture runs at once and the sound joins on a click', async () => {
  const quiet = await launchBrowser([], { autoplay: false });
  try {
    const { page: other, record: otherRecord } = await openPage(quiet, `${server.origin}/`);
    await waitForState(other, 'playing');
    await other.waitForFunction(() => window.vortafen.framesRendered > 10, null, { timeout: scaled(20000) });
    const waiting = await other.evaluate(() => window.vortafen.audioState());
    assert.equal(waiting.context, 'suspended');
    assert.equal(await other.locator('#hint').isVisible(), true);
    await other.mouse.click(5, 5);
    await other.waitForFunction(() => window.vortafen.audioState().context === 'running', null, { timeout: scaled(10000) });
    await other.waitForFunction(() => window.vortafen.audioState().time > 0.3, null, { timeout: scaled(10000) });
    assert.equal(await other.locator('#hint').isVisible(), false);
    assert.deepEqual(otherRecord.errors, []);
  } finally {
    await quiet.close();
  }
});
