// The page in headless Chromium against tvl2rtf -j 1 on the same documents: each case's median
// time as a ratio, from the click on Convert to "Done!" (the outputs offered for download: the
// batch as a .zip), and the WebAssembly heap's peak for the single document. The page times
// itself, from the click's event to the notice's change: the driver, polling for "Done!", would
// add up to half a second.
//   node bench/web_bench.mjs PAGE_FOLDER TVL2RTF RUNS BATCH_FOLDER DOCUMENT
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { launchChromium } from '../web/chromium.mjs';
import { serve } from '../web/serve.mjs';

const [pageFolder, tvl2rtf, runsText, batchFolder, documentPath] = process.argv.slice(2);
const runs = Number(runsText);
const batch = readdirSync(batchFolder).filter((name) => name.endsWith('.tvl')).map((name) => join(batchFolder, name));
const median = (times) => times.sort((a, b) => a - b)[Math.floor(times.length / 2)];

// Returns tvl2rtf -j 1's median time in ms over files, from hyperfine.
function commandMedian(files) {
  const json = join(batchFolder, '..', 'hyperfine.json');
  execFileSync('hyperfine', ['--warmup', '1', '--runs', String(runs), '--style', 'none', '--export-json', json,
    `'${tvl2rtf}' -j 1 ${files.map((file) => `'${file}'`).join(' ')}`]);
  return JSON.parse(readFileSync(json, 'utf8')).results[0].median * 1000;
}

// Returns the page's median time in ms converting files, and the worker's heap size after it.
async function pageMedian(browser, origin, files) {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  await page.goto(origin);
  // The page takes files once its words are loaded.
  await page.waitForFunction(() => document.querySelector('#lblwordwrap').textContent !== '');
  await page.setInputFiles('#document-input', files);
  const times = [];
  for (let run = 0; run <= runs; ++run) {  // the first run warms up
    const downloaded = page.waitForEvent('download');
    await page.evaluate(() => (window.benchTime = new Promise((resolve) => {
      let start;
      document.querySelector('#convert').addEventListener('click', () => (start = performance.now()), { once: true });
      const notice = document.querySelector('#notice-summary');
      const done = new MutationObserver(() => {
        if (notice.textContent !== 'Done!') return;
        done.disconnect();
        resolve(performance.now() - start);
      });
      done.observe(notice, { childList: true, characterData: true, subtree: true });
    })) && null);
    await page.click('#convert');
    const time = await page.evaluate(() => window.benchTime);
    if (run > 0) times.push(time);
    await (await downloaded).delete();
  }
  const heapBytes = await page.workers()[0].evaluate(() => self.heapBytes);
  await context.close();
  return { time: median(times), heapBytes };
}

// Returns the page's median times in ms writing the outputs of 1,000 documents of 100 paragraphs
// beside them in a folder (one in the origin's private file system stands in for a picked one),
// and offering the same documents' outputs as a .zip.
async function folderAgainstZip(browser, origin) {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  await page.goto(origin);
  await page.waitForFunction(() => document.querySelector('#lblwordwrap').textContent !== '');
  await page.evaluate(async () => {
    const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('bench', { create: true });
    const paragraphs = Array.from({ length: 100 }, (_, n) => `<P>word ${n} of a paragraph of several words</P>\r\n`).join('');
    window.dropped = new DataTransfer();
    for (let n = 0; n < 1000; ++n) {
      const writable = await (await folder.getFileHandle(`${n}.tvl`, { create: true })).createWritable();
      await writable.write(paragraphs);
      await writable.close();
      dropped.items.add(new File([paragraphs], `${n}.tvl`));
    }
    window.showDirectoryPicker = async () => folder;
  });
  // Times one run from the click on Convert to "Done!".
  const timed = () =>
    page.evaluate(() => new Promise((resolve) => {
      const start = performance.now();
      const notice = document.querySelector('#notice-summary');
      new MutationObserver((_, observer) => {
        if (notice.textContent !== 'Done!') return;
        observer.disconnect();
        resolve(performance.now() - start);
      }).observe(notice, { childList: true, characterData: true, subtree: true });
      document.querySelector('#convert').click();
    }));
  const folderTimes = [];
  const zipTimes = [];
  for (let run = 0; run <= runs; ++run) {  // the first run warms up
    await page.click('#open-folder');
    await page.getByText('in the folder bench').waitFor();
    const folderTime = await timed();
    await page.evaluate(() => document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: dropped, bubbles: true })));
    await page.getByText('drop them on the page').waitFor();
    const downloaded = page.waitForEvent('download');
    const zipTime = await timed();
    await (await downloaded).delete();
    if (run === 0) continue;
    folderTimes.push(folderTime);
    zipTimes.push(zipTime);
  }
  // The browser's own part: the same outputs, read beforehand, written as the page writes them,
  // 32 at once, with nothing converted.
  const writeTimes = [];
  for (let run = 0; run <= runs; ++run) {
    const time = await page.evaluate(async () => {
      const root = await navigator.storage.getDirectory();
      const bench = await root.getDirectoryHandle('bench');
      const folder = await root.getDirectoryHandle('writes', { create: true });
      const outputs = await Promise.all(Array.from({ length: 1000 }, async (_, n) =>
        new Uint8Array(await (await (await bench.getFileHandle(`${n}.tvl.rtf`)).getFile()).arrayBuffer())));
      const start = performance.now();
      const lanes = Array.from({ length: 32 }, async (_, lane) => {
        for (let n = lane; n < 1000; n += 32) {
          const writable = await (await folder.getFileHandle(`${n}.tvl.rtf`, { create: true })).createWritable();
          await writable.write(outputs[n]);
          await writable.close();
        }
      });
      await Promise.all(lanes);
      return performance.now() - start;
    });
    if (run > 0) writeTimes.push(time);
  }
  await context.close();
  return [median(folderTimes), median(zipTimes), median(writeTimes)];
}

const browser = await launchChromium();
const server = await serve(pageFolder);
const origin = `http://127.0.0.1:${server.address().port}/`;
const cases = [
  [`20 MB batch of ${batch.length} documents at width 110`, batch],
  ['one 100 MB document of ordinary paragraphs at width 110', [documentPath]],
];
console.log('== The page in Chromium against tvl2rtf -j 1, medians');
let heapBytes = 0;
for (const [name, files] of cases) {
  const command = commandMedian(files);
  const browserRun = await pageMedian(browser, origin, files);
  heapBytes = browserRun.heapBytes;
  console.log(`${name.padEnd(58)} ${browserRun.time.toFixed(0).padStart(6)} ms  ` +
    `tvl2rtf -j 1 ${command.toFixed(0).padStart(5)} ms  ${(browserRun.time / command).toFixed(2)}x`);
}
const [folderTime, zipTime, writeTime] = await folderAgainstZip(browser, origin);
console.log(`${'1,000 small documents written beside them in a folder'.padEnd(58)} ${folderTime.toFixed(0).padStart(6)} ms  ` +
  `their .zip ${zipTime.toFixed(0).padStart(7)} ms  ${(folderTime / zipTime).toFixed(2)}x`);
console.log(`${'  the same outputs written by the browser alone'.padEnd(58)} ${writeTime.toFixed(0).padStart(6)} ms  ` +
  `${' '.repeat(22)}${(writeTime / zipTime).toFixed(2)}x`);
const size = statSync(documentPath).size;
console.log('\n== The WebAssembly heap\'s peak for the 100 MB document');
console.log(`${(heapBytes / (1 << 20)).toFixed(1)} MB  ${(heapBytes / size).toFixed(2)}x its size`);
await browser.close();
server.close();
