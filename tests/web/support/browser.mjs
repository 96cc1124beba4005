// Debian's Chromium, headless, through playwright-core (which never fetches a
// browser of its own here). The flags keep it off the network: this machine
// has none, and a test must see only the page's own requests.
import { chromium } from 'playwright-core';

const FLAGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// A fresh profile every time: playwright gives each launch a new
// --user-data-dir in a temporary folder and removes it on close. Sound plays
// without a click unless `autoplay` is false (a browser's usual policy).
export async function launchBrowser(extraFlags = [], { autoplay = true } = {}) {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: [...FLAGS, ...(autoplay ? ['--autoplay-policy=no-user-gesture-required'] : []), ...extraFlags],
  });
}

// A page that records what a test checks afterwards: console errors,
// uncaught exceptions, and every request it makes.
export async function openPage(browser, url, { viewport = { width: 1000, height: 880 } } = {}) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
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

// Waits until window.vortafen reports `state` (or fails on 'error').
export async function waitForState(page, state, timeout = 30000) {
  await page.waitForFunction(wanted => {
    const v = window.vortafen;
    if (v && v.state === 'error') throw new Error(document.getElementById('status').textContent);
    return v && v.state === wanted;
  }, state, { timeout });
}
