// Debian's Chromium, headless and quiet, for the browser tests, the benchmark and the screenshot:
// nothing is downloaded, and the browser itself calls no server.
import { chromium } from 'playwright-core';

const options = {
  executablePath: '/usr/bin/chromium',
  args: [
    '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
  ],
};

export const launchChromium = () => chromium.launch(options);

// Returns a browser context with a profile kept in folder, as a user's is: not a private one.
export const launchChromiumProfile = (folder) => chromium.launchPersistentContext(folder, options);
