// The page's deterministic render of the built-in soundtrack equals
// vortafen-preview's frames byte for byte, through both inputs: the same
// plug-in, analysis and soundtrack code in WebAssembly and natively.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';

import { launchBrowser, openPage, waitForState } from './support/browser.mjs';
import { decodePng, fnv1a64, pixelWords } from './support/png.mjs';
import { startServer } from './support/server.mjs';
import { outDir, previewProgram, webDir } from './support/settings.mjs';

const FRAMES = 400;  // the whole 16 seconds at 25 fps
const FPS = 25;

let server, browser;

before(async () => {
  server = await startServer(webDir);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

function previewHashes(input) {
  const folder = join(outDir, `preview-${input}`);
  rmSync(folder, { recursive: true, force: true });
  const run = spawnSync(previewProgram, ['--input', input, '--scale', '1', '--fps', String(FPS),
                                         '--frames', String(FRAMES), '--quiet', '--out', folder],
                        { encoding: 'utf8' });
  assert.equal(run.status, 0, `vortafen-preview failed: ${run.error ?? run.stderr}`);
  const files = readdirSync(folder).filter(name => /^frame-\d+\.png$/.test(name)).sort();
  const hashes = files.map(name => {
    const picture = decodePng(readFileSync(join(folder, name)));
    assert.deepEqual([picture.width, picture.height], [320, 200], name);
    return fnv1a64(pixelWords(picture));
  });
  rmSync(folder, { recursive: true, force: true });
  return hashes;
}

async function pageHashes(input) {
  const { page, record } = await openPage(browser,
    `${server.origin}/?render=soundtrack&frames=${FRAMES}&fps=${FPS}&input=${input}`);
  await waitForState(page, 'rendered', 120000);
  const hashes = await page.evaluate(() => window.vortafenHashes);
  assert.deepEqual(record.errors, []);
  await page.context().close();
  return hashes;
}

for (const input of ['sample', 'spectre']) {
  test(`every frame through the ${input} input equals the preview's`, async () => {
    const expected = previewHashes(input);
    assert.equal(expected.length, FRAMES);
    // A run of identical frames would make the comparison weak; the effect moves.
    assert.ok(new Set(expected).size > FRAMES * 0.9, 'the preview\'s frames barely change');
    const actual = await pageHashes(input);
    assert.equal(actual.length, FRAMES);
    const first = actual.findIndex((hash, i) => hash !== expected[i]);
    assert.equal(first, -1, `frame ${first} differs: page ${actual[first]}, preview ${expected[first]}`);
  });
}
