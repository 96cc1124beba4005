// The video people post: vortafen-preview renders a song over its own cover
// art at 1080p into an MP4 whose index comes first, and headless Chromium
// plays that file from a plain web server, as a video site or a page would.
// Only the native build is needed: the page of the web build plays no part.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { launchBrowser, openPage } from './support/browser.mjs';
import { startServer } from './support/server.mjs';
import { scaled } from './support/time-factor.mjs';

const root = resolve(import.meta.dirname, '..', '..');
const previewProgram = process.env.VORTAFEN_PREVIEW || join(root, 'build', 'native', 'preview', 'vortafen-preview');

// A cover no effect draws by itself: a saturated magenta, which the screen
// blend can brighten but never turn grey or black.
const COVER = { r: 0xc8, g: 0x3c, b: 0xa0 };

let folder, server, browser;

before(async () => {
  const base = process.env.VORTAFEN_TEST_OUT;
  if (base) mkdirSync(base, { recursive: true });
  folder = mkdtempSync(join(base || tmpdir(), 'preview-video-'));
  const hex = [COVER.r, COVER.g, COVER.b].map(v => v.toString(16).padStart(2, '0')).join('');
  ffmpeg(['-f', 'lavfi', '-i', `color=c=0x${hex}:s=64x64`, '-frames:v', '1', join(folder, 'cover.png')]);
  // The page of the test's own: a muted video may start by itself, and it
  // reports what the test waits for in window.playback.
  writeFileSync(join(folder, 'index.html'), `<!doctype html>
<meta charset="utf-8">
<link rel="icon" href="data:,">
<video id="video" muted autoplay playsinline></video>
<script>
  const video = document.getElementById('video');
  window.playback = { events: [], error: null, playingAt: null };
  for (const name of ['loadedmetadata', 'loadeddata', 'playing', 'ended'])
    video.addEventListener(name, () => {
      window.playback.events.push(name);
      if (name === 'playing' && window.playback.playingAt === null) window.playback.playingAt = video.currentTime;
    });
  video.addEventListener('error', () => {
    window.playback.error = video.error ? video.error.code + ' ' + video.error.message : 'unknown';
  });
  video.src = new URLSearchParams(location.search).get('src');
</script>
`);
  server = await startServer(folder);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

function ffmpeg(args) {
  const run = spawnSync('ffmpeg', ['-v', 'error', '-y', ...args], { encoding: 'utf8', timeout: scaled(60000) });
  assert.equal(run.status, 0, `ffmpeg ${args.join(' ')} failed: ${run.error ?? run.stderr}`);
}

// The top-level boxes of an MP4 in file order: four bytes of size (or 1 and
// eight more), four of name.
function topLevelBoxes(bytes) {
  const names = [];
  for (let at = 0; at + 8 <= bytes.length;) {
    let size = bytes.readUInt32BE(at);
    if (size === 1 && at + 16 <= bytes.length) size = Number(bytes.readBigUInt64BE(at + 8));
    if (size < 8) break;
    names.push(bytes.toString('latin1', at + 4, at + 8));
    at += size;
  }
  return names;
}

// A 3 s tone carrying the cover as its attached picture, in the containers
// whose cover art reaches FFmpeg by different ways (an ID3 APIC frame, a FLAC
// PICTURE block).
const SONGS = [
  { name: 'song.mp3', codec: ['-c:a', 'libmp3lame', '-id3v2_version', '3'] },
  { name: 'song.flac', codec: ['-c:a', 'flac'] },
];

for (const song of SONGS) {
  test(`a 1080p MP4 over the cover art of ${song.name} has its index first and plays in Chromium`, async t => {
    const songPath = join(folder, song.name);
    ffmpeg(['-f', 'lavfi', '-i', 'sine=frequency=440:duration=3', '-i', join(folder, 'cover.png'),
            '-map', '0:a', '-map', '1:v', ...song.codec, '-c:v', 'copy', '-disposition:v', 'attached_pic', songPath]);
    const video = `${song.name}.mp4`;
    const render = spawnSync(previewProgram, [songPath, '--size', '1080p', '--background', 'cover', '--quiet',
                                              '-o', join(folder, video)],
                             { encoding: 'utf8', timeout: scaled(120000) });
    assert.equal(render.status, 0, `vortafen-preview failed: ${render.error ?? render.stderr}`);

    const boxes = topLevelBoxes(readFileSync(join(folder, video)));
    assert.equal(boxes[0], 'ftyp', `boxes: ${boxes.join(' ')}`);
    assert.ok(boxes.includes('moov') && boxes.includes('mdat'), `boxes: ${boxes.join(' ')}`);
    assert.ok(boxes.indexOf('moov') < boxes.indexOf('mdat'), `the index comes after the media: ${boxes.join(' ')}`);

    const { page, record } = await openPage(browser, `${server.origin}/index.html?src=${encodeURIComponent(video)}`);
    try {
      // Frames decoded and playback under way, or the reason it never will be.
      await page.waitForFunction(() => {
        const p = window.playback;
        if (p.error) throw new Error(`the video does not play: ${p.error}`);
        return document.getElementById('video').readyState >= 2 &&
               p.events.includes('loadeddata') && p.events.includes('playing');
      }, null, { timeout: scaled(30000) });
      const shape = await page.evaluate(() => {
        const v = document.getElementById('video');
        return [v.videoWidth, v.videoHeight];
      });
      assert.deepEqual(shape, [1920, 1080]);

      // The clock moves past where playing began (or the 3 s have run out,
      // on a machine slow enough to reach the end first).
      await page.waitForFunction(() => {
        const v = document.getElementById('video');
        return v.currentTime > window.playback.playingAt + 0.2;
      }, null, { timeout: scaled(30000) });

      // One frame, halfway through, where the ring the tone draws is well
      // formed: its middle must show the cover (magenta-ish, not black), and
      // the ring around it must show the effect, brighter than the cover.
      await page.evaluate(() => {
        const v = document.getElementById('video');
        v.pause();
        window.playback.seeked = false;
        v.addEventListener('seeked', () => { window.playback.seeked = true; }, { once: true });
        v.currentTime = 1.5;
      });
      await page.waitForFunction(() => {
        if (window.playback.error) throw new Error(`the video does not seek: ${window.playback.error}`);
        return window.playback.seeked && document.getElementById('video').readyState >= 2;
      }, null, { timeout: scaled(30000) });
      const frame = await page.evaluate(() => {
        const v = document.getElementById('video');
        const canvas = document.createElement('canvas');
        canvas.width = v.videoWidth;
        canvas.height = v.videoHeight;
        const context = canvas.getContext('2d');
        context.drawImage(v, 0, 0);
        const size = 200;
        const middle = context.getImageData((canvas.width - size) / 2, (canvas.height - size) / 2, size, size).data;
        const sum = { r: 0, g: 0, b: 0 };
        let black = 0;
        for (let i = 0; i < middle.length; i += 4) {
          sum.r += middle[i];
          sum.g += middle[i + 1];
          sum.b += middle[i + 2];
          if (middle[i] < 16 && middle[i + 1] < 16 && middle[i + 2] < 16) black++;
        }
        const n = middle.length / 4;
        // The effect's light parts lift green, which the cover barely has:
        // a frame of the cover alone has no such pixel, the ring some 0.8%.
        const whole = context.getImageData(0, 0, canvas.width, canvas.height).data;
        let lit = 0;
        for (let i = 0; i < whole.length; i += 4) if (whole[i + 1] > 110) lit++;
        return { r: sum.r / n, g: sum.g / n, b: sum.b / n, blackShare: black / n, litShare: lit / (whole.length / 4) };
      });
      const seen = `centre means r ${frame.r.toFixed(1)} g ${frame.g.toFixed(1)} b ${frame.b.toFixed(1)}, ` +
                   `${(frame.blackShare * 100).toFixed(1)}% black; ${(frame.litShare * 100).toFixed(2)}% of the frame lit`;
      t.diagnostic(seen);
      assert.ok(frame.blackShare < 0.5, `the centre is black: ${seen}`);
      // Screen only brightens, so the cover's red and blue stay at least as
      // high (less a margin for the encoder) and above its green.
      assert.ok(frame.r >= COVER.r - 24 && frame.b >= COVER.b - 24, `the cover does not show: ${seen}`);
      assert.ok(frame.r > frame.g && frame.b > frame.g, `the cover does not show: ${seen}`);
      assert.ok(frame.litShare > 0.002, `the effect does not show: ${seen}`);
      assert.deepEqual(record.errors, []);
      assert.deepEqual(record.failed, []);
    } finally {
      await page.context().close();
    }
  });
}
