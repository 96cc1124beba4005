// Debian's Chromium, headless, through playwright-core (which never fetches a
// browser of its own here). The flags keep it off the network: this machine
// has none, and a test must see only the page's own requests.
import { chromium } from 'playwright-core';

import { scaled, timeFactorLine } from './time-factor.mjs';

// The first line of every browser test: how long its waits may stretch, and why.
console.log(timeFactorLine);

const FLAGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// A fresh profile every time: playwright gives each launch a new
// --user-data-dir in a temporary folder and removes it on close. Sound plays
// without a click unless `autoplay` is false: then the policy of a desktop
// browser (a click on the page first) is named outright rather than left to
// headless Chromium's own default.
export async function launchBrowser(extraFlags = [], { autoplay = true } = {}) {
  return chromium.launch({
    timeout: scaled(30000),
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: [...FLAGS, `--autoplay-policy=${autoplay ? 'no-user-gesture-required' : 'document-user-activation-required'}`,
           ...extraFlags],
  });
}

// A page that records what a test checks afterwards: console errors,
// uncaught exceptions, and every request it makes. `initScript` runs in the
// page before any of its own scripts.
export async function openPage(browser, url, { viewport = { width: 1000, height: 880 }, initScript } = {}) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  // Playwright's own limits (30 s for a navigation or an action) scaled too.
  page.setDefaultTimeout(scaled(30000));
  if (initScript) await page.addInitScript(initScript);
  const record = { errors: [], requests: [], failed: [] };
  page.on('console', message => {
    if (message.type() === 'error') record.errors.push(`console: ${message.text()}`);
  });
  page.on('pageerror', error => record.errors.push(`exception: ${error.message}`));
  page.on('request', request => record.requests.push(request.url()));
  page.on('requestfailed', request => record.failed.push(`${request.url()}: ${request.failure()?.errorText}`));
  page.on('response', response => {
    if (response.status() >= 400) record.failed.push(`${response.url()}: HTTP ${response.status()}`);
  });
  await page.goto(url);
  return { page, record };
}

// Every wait below takes its limit in milliseconds as on a quiet machine,
// and scales it.
// Waits until window.vortafen reports `state` (or fails on 'error').
export async function waitForState(page, state, timeout = 30000) {
  await page.waitForFunction(wanted => {
    const v = window.vortafen;
    if (v && v.state === 'error') throw new Error(document.getElementById('status').textContent);
    return v && v.state === wanted;
  }, state, { timeout: scaled(timeout) });
}

// Chooses files for the page's file input as a visitor would, any number of
// times and back to back: playwright puts `paths` on a spare input of the
// test's own once, and choose(page, [i, j, ...]) hands file i, then file j,
// ... to #audio-file in one go, each with its change event.
export async function stageFiles(page, paths) {
  await page.evaluate(() => {
    const spare = document.createElement('input');
    spare.type = 'file';
    spare.multiple = true;
    spare.id = 'test-files';
    spare.hidden = true;
    document.body.append(spare);
  });
  await page.setInputFiles('#test-files', paths);
}

export async function chooseStaged(page, indices) {
  await page.evaluate(list => {
    const staged = document.getElementById('test-files').files;
    const input = document.getElementById('audio-file');
    for (const i of list) {
      const transfer = new DataTransfer();
      transfer.items.add(staged[i]);
      input.files = transfer.files;
      input.dispatchEvent(new Event('change', { bubbles: true }));
    }
  }, indices);
}

// Waits until every choice made so far has been prepared or dropped.
// Waits until `count` more animation frames have been shown, whatever the
// machine's load makes of their timing: the span a check that nothing
// happens looks over, measured in the page's own frames, not in time.
export function shownFrames(page, count) {
  return page.evaluate(n => new Promise(resolve => {
    const step = () => (--n > 0 ? requestAnimationFrame(step) : resolve());
    requestAnimationFrame(step);
  }), count);
}

// Waits until the effect has drawn `count` more frames than it had.
export async function drawnFrames(page, count, timeout = 30000) {
  const from = await page.evaluate(() => window.vortafen.framesRendered);
  await page.waitForFunction(([start, n]) => window.vortafen.framesRendered >= start + n, [from, count], { timeout: scaled(timeout) });
}

export async function waitForChoices(page, count, timeout = 30000) {
  await page.waitForFunction(wanted => window.vortafen.choices >= wanted && window.vortafen.pending === 0,
                             count, { timeout: scaled(timeout) });
}
