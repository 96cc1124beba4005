// The page's speed against native code, in one run on this machine:
//   node tests/web/bench.mjs NATIVE_PROGRAM [ROUNDS] [REPEATS]   (make bench-web)
// NATIVE_PROGRAM is web-bench-native, web/entry.cpp compiled natively; the
// page's ?bench mode runs the same jobs on the same frames in WebAssembly.
// Native and page runs take turns REPEATS times and the best of each counts,
// so a busy moment of a shared machine hurts neither side alone. Last, the
// page plays the soundtrack for a few seconds at 60 frames a second and
// times its script for every shown frame. Prints Markdown.
import { execFileSync } from 'node:child_process';
import { join, resolve } from 'node:path';

import { launchBrowser, openPage, waitForState } from './support/browser.mjs';
import { startServer } from './support/server.mjs';

const [nativeProgram, roundsText = '30', repeatsText = '3'] = process.argv.slice(2);
if (!nativeProgram) {
  console.error('usage: node tests/web/bench.mjs NATIVE_PROGRAM [ROUNDS] [REPEATS]');
  process.exit(2);
}
const rounds = Number(roundsText);
const repeats = Number(repeatsText);
const webDir = process.env.VORTAFEN_WEB_DIR || join(resolve(import.meta.dirname, '..', '..'), 'out', 'web');

const best = { native: {}, web: {} };
const keepBest = (side, result) => {
  for (const job of ['renderFrameUs', 'wholeFrameUs']) {
    best[side][job] = Math.min(best[side][job] ?? Infinity, result[job]);
  }
};

const server = await startServer(webDir);
const browser = await launchBrowser();
let frames = 0, shown = null, userAgent = '';
try {
  for (let repeat = 0; repeat < repeats; repeat++) {
    const native = JSON.parse(execFileSync(resolve(nativeProgram), [String(rounds)], { encoding: 'utf8' }));
    keepBest('native', native);
    frames = native.frames;
    const seconds = repeat === repeats - 1 ? 4 : 0;
    const { page, record } = await openPage(browser, `${server.origin}/?bench&rounds=${rounds}&seconds=${seconds}&fps=60`);
    await waitForState(page, 'benchmarked', 120000);
    const web = await page.evaluate(() => window.vortafenBench);
    if (record.errors.length) throw new Error(record.errors.join('\n'));
    await page.context().close();
    keepBest('web', web);
    if (web.shown.frames) shown = web.shown;
    userAgent = web.userAgent;
  }
} finally {
  await browser.close();
  await server.stop();
}

const us = value => `${value.toFixed(1)} us`;
const row = (label, job) => {
  const ratio = best.web[job] / best.native[job];
  console.log(`| ${label} | ${us(best.native[job])} | ${us(best.web[job])} | ${ratio.toFixed(2)}x |`);
};
console.log(`Best of ${repeats} x ${rounds} rounds of ${frames} frames (the soundtrack at 25 fps, both inputs).`);
console.log('');
console.log('| job, per frame | native | WebAssembly | ratio |');
console.log('|---|---|---|---|');
row('RenderFrame', 'renderFrameUs');
row('analysis + RenderFrame + canvas bytes', 'wholeFrameUs');
console.log('');
console.log(`Script time per shown frame at 60 fps (${shown.frames} frames, with putImageData): ` +
            `mean ${shown.meanMs.toFixed(3)} ms, 95th percentile ${shown.p95Ms.toFixed(3)} ms, ` +
            `worst ${shown.worstMs.toFixed(3)} ms.`);
console.log(`Browser: ${userAgent}`);
