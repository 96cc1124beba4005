// The visitor's choices, made quickly or while paused: the last choice wins
// even when an earlier one takes longer to prepare, and after any change the
// sound, the picture and the Pause button tell the same story.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';

import { chooseStaged, launchBrowser, openPage, shownFrames, stageFiles, waitForChoices, waitForState }
  from './support/browser.mjs';
import { startServer } from './support/server.mjs';
import { outDir, webDir } from './support/settings.mjs';
import { writeTestWav } from './support/wav.mjs';
import { scaled } from './support/time-factor.mjs';

let server, browser;
const long = join(outDir, 'long.wav');    // 60 s: slow to decode
const short = join(outDir, 'short.wav');  // 1 s

before(async () => {
  writeTestWav(long, { seconds: 60 });
  writeTestWav(short, { seconds: 1 });
  const microphone = join(outDir, 'choices-microphone.wav');
  writeTestWav(microphone, { seconds: 3, rate: 48000 });
  server = await startServer(webDir);
  browser = await launchBrowser(['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream',
                                 `--use-file-for-fake-audio-capture=${microphone}`]);
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

async function openPlaying() {
  const opened = await openPage(browser, `${server.origin}/`);
  await waitForState(opened.page, 'playing');
  await stageFiles(opened.page, [long, short]);
  return opened;
}

// What the page shows and plays now, for comparing with what it should.
const look = page => page.evaluate(() => ({
  source: window.vortafen.source,
  seconds: window.vortafen.track?.seconds ?? null,
  status: document.getElementById('status').textContent,
  button: document.getElementById('pause').textContent,
  pressed: document.getElementById('pause').getAttribute('aria-pressed'),
  frames: window.vortafen.framesRendered,
  ...window.vortafen.audioState(),
}));

// Each choice as the page's script gets it: staged file i, or a click on a button.
async function makeChoices(page, choices) {
  await page.evaluate(list => {
    const staged = document.getElementById('test-files').files;
    const input = document.getElementById('audio-file');
    for (const choice of list) {
      if (typeof choice === 'number') {
        const transfer = new DataTransfer();
        transfer.items.add(staged[choice]);
        input.files = transfer.files;
        input.dispatchEvent(new Event('change', { bubbles: true }));
      } else {
        document.getElementById(choice).click();
      }
    }
  }, choices);
}

const quickChoices = [
  { name: 'a long file, then a short one', choices: [0, 1], source: 'file', seconds: 1, status: /short\.wav/ },
  { name: 'a long file, then the soundtrack', choices: [0, 'play-soundtrack'], source: 'soundtrack', seconds: 16,
    status: /built-in soundtrack/ },
  { name: 'the microphone, then a short file', choices: ['use-microphone', 1], source: 'file', seconds: 1,
    status: /short\.wav/ },
];

for (const row of quickChoices) {
  test(`two choices at once, ${row.name}: the second wins`, async () => {
    const { page, record } = await openPlaying();
    const before = await page.evaluate(() => window.vortafen.choices);
    await makeChoices(page, row.choices);
    await waitForChoices(page, before + row.choices.length);
    // The first choice has been prepared and dropped by now; nothing may follow.
    await shownFrames(page, 20);
    const now = await look(page);
    assert.equal(now.source, row.source);
    assert.ok(Math.abs(now.seconds - row.seconds) < 0.01, `the effect holds ${now.seconds} s of audio`);
    assert.equal(now.kind, 'track');
    assert.match(now.status, row.status);
    assert.deepEqual(record.errors, []);
    await page.context().close();
  });
}

const newSources = [
  { name: 'the soundtrack button', choose: page => page.click('#play-soundtrack'), source: 'soundtrack' },
  { name: 'a file', choose: page => chooseStaged(page, [1]), source: 'file' },
  { name: 'the microphone', choose: page => page.click('#use-microphone'), source: 'microphone' },
];

for (const row of newSources) {
  test(`Pause, then ${row.name}: it plays, and the button says so`, async () => {
    const { page, record } = await openPlaying();
    if (row.source === 'soundtrack') {  // so that the button is a change of source
      await chooseStaged(page, [1]);
      await waitForChoices(page, 2);
    }
    await page.waitForFunction(() => window.vortafen.framesRendered > 10);

    await page.click('#pause');
    await page.waitForFunction(() => window.vortafen.audioState().context === 'suspended');
    const paused = await look(page);
    await shownFrames(page, 20);
    const stillPaused = await look(page);
    assert.deepEqual([paused.button, paused.pressed], ['Play', 'true']);
    assert.equal(stillPaused.frames, paused.frames, 'the picture moves while paused');
    assert.equal(stillPaused.time, paused.time, 'the sound moves while paused');

    await row.choose(page);
    await page.waitForFunction(wanted => window.vortafen.source === wanted && window.vortafen.pending === 0,
                               row.source, { timeout: scaled(20000) });
    await page.waitForFunction(() => window.vortafen.audioState().context === 'running', null, { timeout: scaled(10000) });
    const playing = await look(page);
    // The sound and the picture move on again (their pace is the machine's).
    await page.waitForFunction(({ time, frames }) => window.vortafen.audioState().time > time + 0.3 &&
                                                     window.vortafen.framesRendered > frames + 10,
                               { time: playing.time, frames: playing.frames }, { timeout: scaled(20000) });
    const later = await look(page);
    assert.deepEqual([later.button, later.pressed, later.paused], ['Pause', 'false', false]);
    assert.deepEqual(record.errors, []);
    await page.context().close();
  });
}

test('quick presses of Pause end in the state their count says', async () => {
  const { page, record } = await openPlaying();
  await page.waitForFunction(() => window.vortafen.framesRendered > 10);
  for (let i = 0; i < 7; i++) await page.click('#pause', { delay: 0 });
  await page.waitForFunction(() => window.vortafen.audioState().context === 'suspended', null, { timeout: scaled(10000) });
  await shownFrames(page, 20);
  const now = await look(page);
  assert.deepEqual([now.button, now.paused, now.context], ['Play', true, 'suspended']);
  await page.click('#pause');
  await page.waitForFunction(() => window.vortafen.audioState().context === 'running', null, { timeout: scaled(10000) });
  assert.equal((await look(page)).button, 'Pause');
  assert.deepEqual(record.errors, []);
  await page.context().close();
});
