// The page in headless Chromium: its outputs against tvl2rtf's, byte for byte, through the file
// input, the zip and an opened folder; failures named with their reasons; keyboard use and what
// the accessibility tree reads; progress and Cancel; offline use, and no request elsewhere.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  appendFileSync, copyFileSync, cpSync, mkdtempSync, readFileSync, rmSync, truncateSync, writeFileSync,
} from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { unzipSync } from 'fflate';
import { launchChromium, launchChromiumProfile } from '../chromium.mjs';
import { serve } from '../serve.mjs';

const root = new URL('../..', import.meta.url).pathname;
const tvl2rtf = process.env.TVL2RTF ?? join(root, 'build/cli/tvl2rtf');
const work = mkdtempSync(join(tmpdir(), 'tarvel-web-'));

// Returns a document of ordinary paragraphs of about bytes, made from seed.
function ordinaryDocument(bytes, seed) {
  const words = ['alef', 'bet', '{gimel}', 'dalet\\par', '<B>he</B>', 'vav', 'zayin', '\u00e9\u00ff\u0080'];
  let text = 'a line outside any paragraph\r\n';
  for (let n = seed; text.length < bytes; ++n) {
    const count = 3 + ((n * 7) % 60);
    const paragraph = Array.from({ length: count }, (_, i) => words[(n + i * i) % words.length]).join(n % 5 ? ' ' : '\t');
    text += `<P>${paragraph}</P>${n % 11 ? '\r\n' : '\n'}`;
  }
  return Buffer.from(text, 'latin1');
}

// The documents of the tests: the sample, one with lone CRs and LF line ends whose last paragraph
// has no end, one without paragraphs, and one of 10 MB with a 3 MB paragraph that no read of the
// page or of the library holds whole.
const documents = {
  'sample.tvl': readFileSync(join(root, 'examples/sample.tvl')),
  'ends.tvl': Buffer.from('<P>lone\rCR {brace} \\back</P>\n<P>no end, no space at all here in this long one ' +
    'x'.repeat(300), 'latin1'),
  'plain.tvl': Buffer.from('a letter with no markers\r\n<p>in lower case</p>\r\n', 'latin1'),
  'big.tvl': Buffer.concat([ordinaryDocument(5 << 20, 1), Buffer.from(`<P>${'word '.repeat(600000)}</P>\r\n`),
    ordinaryDocument(2 << 20, 2)]),
};

// Returns what tvl2rtf writes for the document name at width, with --escape when escape.
const expectedOutputs = new Map();
function expected(name, width, escape = false) {
  const key = `${name} ${width} ${escape}`;
  if (!expectedOutputs.has(key)) {
    const file = join(work, `expected-${expectedOutputs.size}-${name}`);
    writeFileSync(file, documents[name]);
    execFileSync(tvl2rtf, ['-w', String(width), ...(escape ? ['--escape'] : []), file]);
    expectedOutputs.set(key, readFileSync(`${file}.rtf`));
  }
  return expectedOutputs.get(key);
}

// Returns what tvl2rtf writes for a document of bytes.
function tvl2rtfOf(bytes) {
  const file = join(work, 'expected.tvl');
  writeFileSync(file, bytes);
  execFileSync(tvl2rtf, [file]);
  return readFileSync(`${file}.rtf`);
}

// Writes the documents named into a folder of their own; returns their paths.
let folders = 0;
function documentFiles(names) {
  const folder = join(work, `documents-${++folders}`);
  execFileSync('mkdir', [folder]);
  return names.map((name) => {
    writeFileSync(join(folder, name), documents[name]);
    return join(folder, name);
  });
}

let browser;
let server;
let origin;
before(async () => {
  browser = await launchChromium();
  server = await serve(join(root, 'build-web'));
  origin = `http://127.0.0.1:${server.address().port}`;
});
after(async () => {
  await browser?.close();
  server?.close();
  rmSync(work, { recursive: true, force: true });
});

// Loads the page in page, and waits for its words, which come with its WebAssembly.
async function load(page, at = origin) {
  await page.goto(`${at}/`);
  await page.waitForFunction(() => document.querySelector('#lblwordwrap').textContent !== '');
}

// Returns a new page on the served page, in a context of its own; failures on it fail the test.
async function openPage(at = origin) {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  page.on('pageerror', (error) => assert.fail(`error on the page: ${error.message}`));
  await load(page, at);
  return page;
}

// Converts with a click on Convert; returns the name and the bytes of the download it offers.
async function convertAndDownload(page, start = () => page.click('#convert')) {
  const [download] = await Promise.all([page.waitForEvent('download'), start()]);
  return { name: download.suggestedFilename(), bytes: readFileSync(await download.path()) };
}

// Returns the CRC-32 of bytes, a byte at a time (Node.js has one only from version 20.15).
const crcTable = Array.from({ length: 256 }, (_, byte) => {
  let crc = byte;
  for (let bit = 0; bit < 8; ++bit) crc = (crc >>> 1) ^ (crc & 1 ? 0xedb88320 : 0);
  return crc;
});
function crc32(bytes) {
  let crc = ~0;
  for (const byte of bytes) crc = crcTable[(crc ^ byte) & 0xff] ^ (crc >>> 8);
  return ~crc >>> 0;
}

// Returns the entries of a zip as { name: bytes }, having checked each entry's CRC-32 in the
// zip's directory (which fflate does not check).
function unzipped(bytes) {
  const entries = Object.fromEntries(
    Object.entries(unzipSync(new Uint8Array(bytes))).map(([name, data]) => [name, Buffer.from(data)]),
  );
  const end = bytes.length - 22;  // the directory's end record, with no comment
  let at = bytes.readUInt32LE(end + 16);
  for (let record = 0; record < bytes.readUInt16LE(end + 10); ++record) {
    const nameEnd = at + 46 + bytes.readUInt16LE(at + 28);
    const name = bytes.toString('utf8', at + 46, nameEnd);
    assert.equal(bytes.readUInt32LE(at + 16), crc32(entries[name]), `the CRC-32 of ${name}`);
    at = nameEnd + bytes.readUInt16LE(at + 30) + bytes.readUInt16LE(at + 32);
  }
  return entries;
}

// Returns the names in the document list, in order: it makes rows only in sight, so it is
// scrolled through.
const listedNames = (page) => page.$eval('#documents', async (box) => {
  const names = [];
  for (box.scrollTop = 0; ; box.scrollTop += box.clientHeight) {
    await new Promise(requestAnimationFrame);
    for (const row of box.querySelectorAll('[role=option]')) names[row.getAttribute('aria-posinset') - 1] = row.textContent;
    if (box.scrollTop + box.clientHeight >= box.scrollHeight) return names;
  }
});

// Returns what the notice reads, summary and details, as the accessibility tree has it.
const noticeText = async (page) => (await page.getByRole('status').innerText()).trim();

// The warnings of tvl2rtf that the notice repeats, after the document's name.
const unclosed = 'warning: the last paragraph has no closing marker </P>; it runs to the end of the document';
const noParagraph = 'warning: no paragraph found; paragraphs stand between the markers <P> and </P>, in capitals';

test('file input: each output is tvl2rtf\'s at widths 20, 110 and 150, alone and in the zip', async () => {
  const page = await openPage();
  await page.setInputFiles('#document-input', documentFiles(Object.keys(documents)));
  assert.deepEqual(await page.locator('#documents [role=option]').allTextContents(),
    ['big.tvl', 'ends.tvl', 'plain.tvl', 'sample.tvl']);
  assert.equal(await page.textContent('#lblwordwrap'), 'Word wrap at 110 characters.');
  assert.deepEqual(await page.$eval('#wordwrapat', (slider) => [slider.min, slider.max, slider.value]),
    ['20', '150', '110']);
  for (const width of [20, 110, 150]) {
    await page.locator('#wordwrapat').fill(String(width));
    assert.equal(await page.textContent('#lblwordwrap'), `Wordwrap at ${width} characters.`, `width ${width}`);
    const download = await convertAndDownload(page);
    assert.equal(download.name, 'rtf-documents.zip', `width ${width}`);
    const entries = unzipped(download.bytes);
    assert.deepEqual(Object.keys(entries).sort(), ['big.tvl.rtf', 'ends.tvl.rtf', 'plain.tvl.rtf', 'sample.tvl.rtf'],
      `width ${width}`);
    for (const name of Object.keys(documents))
      assert.ok(entries[`${name}.rtf`].equals(expected(name, width)), `${name} at width ${width}`);
    // Converted all the same, with the command's warnings.
    assert.equal(await noticeText(page), `Done!\n\nends.tvl: ${unclosed}\nplain.tvl: ${noParagraph}`);
  }
  // One document selected is downloaded alone; the check box escapes as --escape does.
  await page.getByRole('option', { name: 'ends.tvl', exact: true }).click();
  await page.check('#escape');
  const alone = await convertAndDownload(page);
  assert.equal(alone.name, 'ends.tvl.rtf');
  assert.ok(alone.bytes.equals(expected('ends.tvl', 150, true)));
});

test('folder: outputs beside the documents, an earlier one replaced whole, one that cannot be written and one removed named', async () => {
  const page = await openPage();
  // A folder in the origin's private file system stands in for the one the user would pick.
  const files = {
    'sample.tvl': [...documents['sample.tvl']],
    'ends.tvl': [...documents['ends.tvl']],
    'blocked.tvl': [...documents['sample.tvl']],
    'gone.tvl': [...documents['sample.tvl']],
    '.hidden.tvl': [1],
    'notes.txt': [1],
    // an earlier output, longer than the new one, so that bytes of it left behind would show
    'sample.tvl.rtf': [...Buffer.alloc(expected('sample.tvl', 20).length + 1000, 'x')],
  };
  await page.evaluate(async (files) => {
    const picked = await (await navigator.storage.getDirectory()).getDirectoryHandle('picked', { create: true });
    for (const [name, bytes] of Object.entries(files)) {
      const writable = await (await picked.getFileHandle(name, { create: true })).createWritable();
      await writable.write(new Uint8Array(bytes));
      await writable.close();
    }
    await picked.getDirectoryHandle('blocked.tvl.rtf', { create: true });  // where its output would go
    window.showDirectoryPicker = async () => picked;
  }, files);
  await page.click('#open-folder');
  await page.locator('#documents [role=option]').nth(3).waitFor();
  assert.deepEqual(await page.locator('#documents [role=option]').allTextContents(),
    ['blocked.tvl', 'ends.tvl', 'gone.tvl', 'sample.tvl']);
  await page.evaluate(async () =>
    (await (await navigator.storage.getDirectory()).getDirectoryHandle('picked')).removeEntry('gone.tvl'));
  await page.locator('#wordwrapat').fill('20');
  await page.click('#convert');
  await page.getByRole('status').getByText('Done, but').waitFor();
  const notice = await noticeText(page);
  assert.match(notice, /^Done, but 2 of 4 selected documents could not be converted:\n+blocked\.tvl: \S.*\n(.*)\n(.*)$/);
  assert.deepEqual(notice.split('\n').slice(-2),
    ['gone.tvl: gone: it was moved or removed after it was opened', `ends.tvl: ${unclosed}`]);
  const folder = await page.evaluate(async () => {
    const picked = await (await navigator.storage.getDirectory()).getDirectoryHandle('picked');
    const entries = {};
    for await (const handle of picked.values())
      entries[handle.name] = handle.kind === 'file' ? [...new Uint8Array(await (await handle.getFile()).arrayBuffer())] : 'folder';
    return entries;
  });
  assert.deepEqual(Object.keys(folder).sort(), ['.hidden.tvl', 'blocked.tvl', 'blocked.tvl.rtf', 'ends.tvl',
    'ends.tvl.rtf', 'notes.txt', 'sample.tvl', 'sample.tvl.rtf']);
  assert.equal(folder['blocked.tvl.rtf'], 'folder');
  assert.ok(Buffer.from(folder['sample.tvl.rtf']).equals(expected('sample.tvl', 20)), 'the earlier output, replaced');
  assert.ok(Buffer.from(folder['ends.tvl.rtf']).equals(expected('ends.tvl', 20)));
});

test('folder: a run long enough for several reports writes each output beside its own document', async () => {
  const page = await openPage();
  // 100 MB of paragraphs first: its conversion outlasts a report, so the outputs after it come
  // in another.
  const paragraph = '<P>word of a paragraph of several words, {braced} and \\back</P>\r\n';
  const long = paragraph.repeat(Math.ceil((100 << 20) / paragraph.length));
  await page.evaluate(async ([paragraph, count, files]) => {
    const picked = await (await navigator.storage.getDirectory()).getDirectoryHandle('long', { create: true });
    const write = async (name, data) => {
      const writable = await (await picked.getFileHandle(name, { create: true })).createWritable();
      await writable.write(data);
      await writable.close();
    };
    const megabyte = new Blob([paragraph.repeat(Math.floor((1 << 20) / paragraph.length))]);
    const rest = count % Math.floor((1 << 20) / paragraph.length);
    await write('a-long.tvl', new Blob([...Array(Math.floor(count / Math.floor((1 << 20) / paragraph.length))).fill(megabyte),
      paragraph.repeat(rest)]));
    for (const [name, bytes] of Object.entries(files)) await write(name, new Uint8Array(bytes));
    window.showDirectoryPicker = async () => picked;
  }, [paragraph, long.length / paragraph.length, { 'b.tvl': [...documents['sample.tvl']], 'c.tvl': [...documents['ends.tvl']] }]);
  await page.click('#open-folder');
  await page.locator('#documents [role=option]').nth(2).waitFor({ state: 'attached' });
  await page.click('#convert');
  await page.getByRole('status').getByText('Done').waitFor({ timeout: 60000 });
  const outputs = await page.evaluate(async () => {
    const picked = await (await navigator.storage.getDirectory()).getDirectoryHandle('long');
    const read = async (name) => new Uint8Array(await (await (await picked.getFileHandle(name)).getFile()).arrayBuffer());
    const longOutput = await read('a-long.tvl.rtf');
    return { longSize: longOutput.length, longEnd: [...longOutput.subarray(-200)], b: [...await read('b.tvl.rtf')],
      c: [...await read('c.tvl.rtf')] };
  });
  const expectedLong = tvl2rtfOf(Buffer.from(long, 'latin1'));
  assert.equal(outputs.longSize, expectedLong.length);
  assert.ok(Buffer.from(outputs.longEnd).equals(expectedLong.subarray(-200)));
  assert.ok(Buffer.from(outputs.b).equals(expected('sample.tvl', 110)));
  assert.ok(Buffer.from(outputs.c).equals(expected('ends.tvl', 110)));
});

// A small document is read whole before its conversion, a big one 8 MB at a time, its first slice
// before its conversion too: a failure of any read names the document and why, and the next one
// converts.
test('documents changed or removed after they were opened are named with the reason; the others are converted', async () => {
  const page = await openPage();
  const paths = documentFiles(['sample.tvl', 'ends.tvl', 'big.tvl']);
  const [changed, changedBig, gone] = ['changed.tvl', 'changed-big.tvl', 'gone.tvl'].map((name) => join(paths[0], '..', name));
  copyFileSync(paths[0], changed);
  copyFileSync(paths[2], changedBig);
  copyFileSync(paths[0], gone);
  await page.setInputFiles('#document-input', [paths[0], paths[1], changed, changedBig, gone]);
  appendFileSync(changed, '<P>added</P>\r\n');
  truncateSync(changedBig, 9 << 20);
  rmSync(gone);
  const download = await convertAndDownload(page);
  const changedReason = 'changed while it was read (or it can no longer be read): open it again';
  assert.equal(await noticeText(page), 'Done, but 3 of 5 selected documents could not be converted:\n\n' +
    `changed-big.tvl: ${changedReason}\nchanged.tvl: ${changedReason}\n` +
    `gone.tvl: gone: it was moved or removed after it was opened\nends.tvl: ${unclosed}`);
  const entries = unzipped(download.bytes);
  assert.deepEqual(Object.keys(entries).sort(), ['ends.tvl.rtf', 'sample.tvl.rtf']);
  assert.ok(entries['sample.tvl.rtf'].equals(expected('sample.tvl', 110)));
  assert.ok(entries['ends.tvl.rtf'].equals(expected('ends.tvl', 110)));
});

test('a document changed after its first slices were converted fails; none of its RTF is offered', async () => {
  const page = await openPage();
  const [sample] = documentFiles(['sample.tvl']);
  // 120 MB: 15 slices, which take the page a few tenths of a second.
  const long = join(sample, '..', 'long.tvl');
  writeFileSync(long, Buffer.concat(Array(12).fill(documents['big.tvl'])));
  await page.setInputFiles('#document-input', [long, sample]);
  const download = page.waitForEvent('download');
  await page.click('#convert');
  // long.tvl, the first of two, is read past its first slice and not yet half-way.
  await page.waitForFunction(() => {
    const done = document.querySelector('#progress-bar').value;
    return done > 0 && done < 0.25;
  }, null, { polling: 5 });
  appendFileSync(long, '<P>added</P>\r\n');
  const entries = unzipped(readFileSync(await (await download).path()));
  assert.equal(await noticeText(page), 'Done, but 1 of 2 selected documents could not be converted:\n\n' +
    'long.tvl: changed while it was read (or it can no longer be read): open it again');
  assert.deepEqual(Object.keys(entries), ['sample.tvl.rtf']);
  rmSync(long);
});

// Returns what Python's zipfile finds in the zip at path: each entry's name, size and time (as
// seconds since the epoch, read as local time), and the first entry whose CRC-32 or size is wrong.
function zipfileRead(path) {
  const script = `import json, sys, time, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    entries = [[i.filename, i.file_size, time.mktime(i.date_time + (0, 0, -1))] for i in z.infolist()]
    print(json.dumps({"bad": z.testzip(), "entries": entries}))`;
  return JSON.parse(execFileSync('python3', ['-c', script, path], { encoding: 'utf8' }));
}

test('zip: an entry of 16 MiB and more, and documents of one name from several folders, read back whole', async () => {
  const page = await openPage();
  const folder = (name) => {
    const made = join(work, `documents-${++folders}`);
    execFileSync('mkdir', [made]);
    return (file, bytes) => {
      writeFileSync(join(made, file), bytes);
      return join(made, file);
    };
  };
  const [first, second, third] = [folder(), folder(), folder()];
  // Its RTF is over 16 MiB, the size at which an earlier writer lost its directory's place.
  const huge = Buffer.concat([documents['big.tvl'], documents['big.tvl']]);
  const given = [first('huge.tvl', huge), first('same.tvl', documents['sample.tvl']),
    second('same.tvl', documents['ends.tvl']), third('SAME.TVL', documents['plain.tvl'])];
  await page.setInputFiles('#document-input', given);
  const started = Date.now() / 1000;
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#convert')]);
  const zip = join(work, 'downloaded.zip');
  await download.saveAs(zip);
  const ended = Date.now() / 1000;
  // In list order, names letter case aside, then by code units: SAME.TVL before both same.tvl,
  // which keep the order given; SAME.TVL.rtf would be same.tvl.rtf where letter case is aside.
  assert.equal(await noticeText(page), `Done!\n\nSAME.TVL: ${noParagraph}\nsame.tvl: ${unclosed}\n` +
    'same.tvl: in the .zip as same (2).tvl.rtf, as a document before it has its name\n' +
    'same.tvl: in the .zip as same (3).tvl.rtf, as a document before it has its name');
  const read = zipfileRead(zip);
  assert.equal(read.bad, null);
  assert.deepEqual(read.entries.map(([name]) => name),
    ['huge.tvl.rtf', 'SAME.TVL.rtf', 'same (2).tvl.rtf', 'same (3).tvl.rtf']);
  for (const [name, , time] of read.entries)
    assert.ok(time >= Math.floor(started) - 2 && time <= ended + 2, `${name} stamped ${time}, run from ${started} to ${ended}`);
  execFileSync('unzip', ['-tq', zip]);
  const entries = unzipped(readFileSync(zip));
  assert.ok(entries['huge.tvl.rtf'].length >= 16 << 20, `huge.tvl.rtf is ${entries['huge.tvl.rtf'].length} bytes`);
  assert.ok(entries['huge.tvl.rtf'].equals(tvl2rtfOf(huge)));
  assert.ok(entries['same (2).tvl.rtf'].equals(expected('sample.tvl', 110)));
  assert.ok(entries['same (3).tvl.rtf'].equals(expected('ends.tvl', 110)));
  assert.ok(entries['SAME.TVL.rtf'].equals(expected('plain.tvl', 110)));
  assert.equal(Object.keys(entries).length, 4);
});

test('a drop lists documents alone: other files and folders are left out, and the notice says why', async () => {
  const page = await openPage();
  await page.evaluate(() => {
    // A dropped folder comes as a File; its entry tells it apart.
    const entryOf = DataTransferItem.prototype.webkitGetAsEntry;
    DataTransferItem.prototype.webkitGetAsEntry = function () {
      return this.getAsFile().name === 'letters' ? { isDirectory: true } : entryOf.call(this);
    };
    const dropped = new DataTransfer();
    for (const name of ['picture.png', 'one.tvl', 'notes.txt', 'letters', 'TWO.TVL'])
      dropped.items.add(new File(['<P>ab</P>'], name));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: dropped, bubbles: true, cancelable: true }));
  });
  assert.deepEqual(await page.locator('#documents [role=option]').allTextContents(), ['one.tvl', 'TWO.TVL']);
  assert.equal(await noticeText(page), '3 of the 5 files given were not opened:\n\n' +
    'picture.png: not a Tarvel document (*.tvl)\nnotes.txt: not a Tarvel document (*.tvl)\n' +
    'letters: a folder, not a document');
  const entries = unzipped((await convertAndDownload(page)).bytes);
  assert.equal(await noticeText(page), 'Done!');
  assert.deepEqual(Object.keys(entries), ['one.tvl.rtf', 'TWO.TVL.rtf']);
});

test('a paragraph beyond the browser\'s memory fails in words, and the next document converts', async () => {
  const page = await openPage();
  // A paragraph of 2.2 GB (2,200 megabytes of words, 9 bytes of markers), then a small document.
  await page.evaluate((sample) => {
    const words = new Blob(['word '.repeat(1 << 18).slice(0, 1 << 20)]);
    const dropped = new DataTransfer();
    dropped.items.add(new File(['<P>', ...Array(2200).fill(words), '</P>\r\n'], 'huge.tvl'));
    dropped.items.add(new File([new Uint8Array(sample)], 'sample.tvl'));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: dropped, bubbles: true, cancelable: true }));
  }, [...documents['sample.tvl']]);
  const entries = unzipped((await convertAndDownload(page)).bytes);
  assert.equal(await noticeText(page), 'Done, but 1 of 2 selected documents could not be converted:\n\n' +
    'huge.tvl: out of memory: a document of 2,306,867,209 bytes is too big for the browser\'s memory');
  assert.deepEqual(Object.keys(entries), ['sample.tvl.rtf']);
  assert.ok(entries['sample.tvl.rtf'].equals(expected('sample.tvl', 110)));
});

test('the list\'s order is the window\'s: letter case aside in Latin, Greek and Cyrillic, code points elsewhere', async () => {
  const page = await openPage();
  const given = ['b.tvl', 'A.tvl', 'a.tvl', '\u03b2.tvl', '\u0391.tvl', '\u0431.tvl', '\u0410.tvl', '\u0561.tvl',
    '\u0532.tvl', '\u00e9.tvl', '\u00c9.tvl'];
  await page.evaluate((names) => {
    const dropped = new DataTransfer();
    for (const name of names) dropped.items.add(new File(['<P>x</P>'], name));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: dropped, bubbles: true, cancelable: true }));
  }, given);
  // Armenian letters keep their case: capital Ben (U+0532) before small ayb (U+0561).
  assert.deepEqual(await listedNames(page), ['A.tvl', 'a.tvl', 'b.tvl',
    '\u00c9.tvl', '\u00e9.tvl', '\u0391.tvl', '\u03b2.tvl', '\u0410.tvl', '\u0431.tvl', '\u0532.tvl', '\u0561.tvl']);
});

test('a name shows on one line in the list, the progress and the notice: control characters as their pictures', async () => {
  const page = await openPage();
  await page.evaluate(() => {
    const dropped = new DataTransfer();
    dropped.items.add(new File(['no paragraph here'], 'two\nlines\u2028\u0085\x7f.tvl'));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: dropped, bubbles: true, cancelable: true }));
  });
  const shown = 'two\u240alines\ufffd\ufffd\u2421.tvl';
  assert.deepEqual(await page.locator('#documents [role=option]').allTextContents(), [shown]);
  await convertAndDownload(page);
  assert.equal(await page.textContent('#progress-text'), `Converting document 1 of 1:\n${shown}`);
  assert.equal(await noticeText(page), `Done!\n\n${shown}: ${noParagraph}`);
});

test('keyboard only: Tab order, the file picker, the slider and Enter to convert; every control named', async () => {
  const page = await openPage();
  const chosen = new Promise((resolve) => page.once('filechooser', resolve));
  const order = [];
  for (let i = 0; i < 6; ++i) {
    await page.keyboard.press('Tab');
    order.push(await page.evaluate(() => document.activeElement.id));
  }
  assert.deepEqual(order, ['open-documents', 'open-folder', 'documents', 'wordwrapat', 'escape', 'convert']);
  for (const [role, name] of [['button', 'Open documents…'], ['button', 'Open folder…'], ['listbox', 'Documents'],
    ['slider', 'Word wrap at 110 characters.'], ['checkbox', 'Escape braces and backslashes'], ['button', 'Convert']])
    assert.equal(await page.getByRole(role, { name, exact: true }).count(), 1, `${role} "${name}"`);
  assert.equal(await page.getByRole('checkbox').isChecked(), false);

  await page.focus('#open-documents');
  await page.keyboard.press('Enter');
  await (await chosen).setFiles(documentFiles(['sample.tvl', 'ends.tvl']));
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');  // to the list
  await page.keyboard.press('Tab');  // to the slider
  await page.keyboard.press('Home');
  assert.equal(await page.inputValue('#wordwrapat'), '20');
  assert.equal(await page.getByRole('slider', { name: 'Wordwrap at 20 characters.' }).count(), 1);
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');  // to Convert
  const download = await convertAndDownload(page, () => page.keyboard.press('Enter'));
  assert.equal(await noticeText(page), `Done!\n\nends.tvl: ${unclosed}`);
  const entries = unzipped(download.bytes);
  assert.ok(entries['sample.tvl.rtf'].equals(expected('sample.tvl', 20)));
  // Enter on the list converts too: here the one document left selected.
  await page.focus('#documents');
  await page.keyboard.press('Home');  // selects the first row alone
  const alone = await convertAndDownload(page, () => page.keyboard.press('Enter'));
  assert.equal(alone.name, 'ends.tvl.rtf');
  assert.ok(alone.bytes.equals(expected('ends.tvl', 20)));
});

test('at 200 % zoom and on a phone-sized screen every control shows whole, with no sideways scrolling', async () => {
  // 200 % zoom of a window of 1280 x 720 leaves the page 640 x 360 CSS pixels.
  const screens = [
    ['200 % zoom', { viewport: { width: 640, height: 360 }, deviceScaleFactor: 2 }],
    ['a phone', { viewport: { width: 360, height: 640 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true }],
  ];
  const long = { name: `${'a long name of a document, '.repeat(5)}end.tvl`, mimeType: 'text/plain',
    buffer: documents['sample.tvl'] };
  for (const [screen, options] of screens) {
    const context = await browser.newContext({ ...options, acceptDownloads: true });
    const page = await context.newPage();
    page.on('pageerror', (error) => assert.fail(`error on the page: ${error.message}`));
    await load(page);
    await page.setInputFiles('#document-input', [long]);
    await convertAndDownload(page);
    assert.equal(await noticeText(page), 'Done!', screen);
    const sideways = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
    assert.equal(sideways, 0, `${screen}: the page scrolls sideways by ${sideways} px`);
    for (const id of ['open-documents', 'documents', 'wordwrapat', 'escape', 'convert', 'notice']) {
      const box = await page.locator(`#${id}`).boundingBox();
      assert.ok(box && box.x >= 0 && box.x + box.width <= options.viewport.width,
        `${screen}: #${id} is cut off at ${JSON.stringify(box)}`);
    }
    await context.close();
  }
});

// The list as a list box of many selections: the keys and clicks of one, each change told, and
// of 5,000 rows only those in sight made, each with its place for a screen reader.
test('the document list: keys and clicks select as in a list box, and only the rows in sight are made', async () => {
  const page = await openPage();
  await page.evaluate(() => {
    const dropped = new DataTransfer();
    for (let n = 0; n < 5000; ++n) dropped.items.add(new File(['<P>x</P>'], `${String(n).padStart(4, '0')}.tvl`));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: dropped, bubbles: true, cancelable: true }));
  });
  await page.getByText('5000 selected').waitFor();
  const list = page.getByRole('listbox', { name: 'Documents' });
  assert.equal(await list.getAttribute('aria-multiselectable'), 'true');
  const options = page.locator('#documents [role=option]');
  assert.ok(await options.count() <= 12, `${await options.count()} rows made`);
  const selected = () => page.$$eval('#documents [aria-selected=true]', (rows) => rows.map((row) => row.textContent));
  const current = () => page.$eval('#documents', (box) => document.getElementById(box.getAttribute('aria-activedescendant')).textContent);
  await list.focus();
  const steps = [
    ['End', ['4999.tvl'], '4999.tvl'],
    ['Home', ['0000.tvl'], '0000.tvl'],
    ['Shift+ArrowDown', ['0000.tvl', '0001.tvl'], '0001.tvl'],
    ['Control+ArrowDown', ['0000.tvl', '0001.tvl'], '0002.tvl'],
    ['Control+ArrowDown', ['0000.tvl', '0001.tvl'], '0003.tvl'],
    ['Space', ['0000.tvl', '0001.tvl', '0003.tvl'], '0003.tvl'],
    ['Shift+ArrowDown', ['0003.tvl', '0004.tvl'], '0004.tvl'],
    ['PageDown', ['0011.tvl'], '0011.tvl'],
    ['Control+Space', [], '0011.tvl'],
  ];
  for (const [key, rows, at] of steps) {
    await page.keyboard.press(key);
    assert.deepEqual([await selected(), await current()], [rows, at], key);
  }
  assert.equal(await page.textContent('#selected-count'), '0 selected');
  await page.keyboard.type('25');
  assert.deepEqual([await selected(), await current()], [['2500.tvl'], '2500.tvl'], 'typed');
  const row = (n) => page.getByRole('option', { name: `${n}.tvl`, exact: true });
  assert.equal(await row(2500).getAttribute('aria-posinset'), '2501');
  assert.equal(await row(2500).getAttribute('aria-setsize'), '5000');
  // 2500 is now the last row in sight.
  await row(2498).click({ modifiers: ['Shift'] });
  assert.deepEqual(await selected(), ['2498.tvl', '2499.tvl', '2500.tvl']);
  await row(2499).click({ modifiers: ['Control'] });
  assert.deepEqual(await selected(), ['2498.tvl', '2500.tvl']);
  await row(2499).click();
  assert.deepEqual(await selected(), ['2499.tvl']);
  await page.keyboard.press('Control+a');
  assert.equal(await page.textContent('#selected-count'), '5000 selected');
});

test('a run over a second shows progress; Cancel (Enter on it) stops it, and the notice says so', async () => {
  const page = await openPage();
  // Six documents of 100 MB, all of one Blob, dropped on the page.
  await page.evaluate(() => {
    let paragraphs = '';
    for (let n = 0; paragraphs.length < 1 << 20; ++n) paragraphs += `<P>word ${n} of a paragraph of several words</P>\r\n`;
    const big = new Blob(Array(100).fill(paragraphs));
    const dropped = new DataTransfer();
    for (let n = 1; n <= 6; ++n) dropped.items.add(new File([big], `huge${n}.tvl`));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: dropped, bubbles: true, cancelable: true }));
  });
  assert.equal(await page.locator('#documents [role=option]').count(), 6);
  await page.click('#convert');
  await page.locator('#progress').waitFor({ state: 'visible' });
  assert.match(await page.textContent('#progress-text'), /^Converting document \d of 6:\nhuge\d\.tvl$/);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'cancel');
  await page.keyboard.press('Enter');
  await page.getByRole('status').getByText('Stopped').waitFor();
  assert.match(await noticeText(page), /^Stopped: [0-5] of 6 selected documents were converted\.$/);
  assert.equal(await page.locator('#progress').isVisible(), false);
});

test('offline after the first load it loads and converts; no request goes to another origin', async () => {
  const offlineServer = await serve(join(root, 'build-web'));
  const at = `http://127.0.0.1:${offlineServer.address().port}`;
  const context = await browser.newContext({ acceptDownloads: true });
  const requests = [];
  context.on('request', (request) => requests.push(request.url()));
  let page = await context.newPage();
  await load(page, at);
  await page.evaluate(() => navigator.serviceWorker.ready);
  // The network goes: the server stops, and the browser is offline.
  offlineServer.closeAllConnections();
  await new Promise((closed) => offlineServer.close(closed));
  await context.setOffline(true);
  page = await context.newPage();
  await load(page, at);
  await page.setInputFiles('#document-input', documentFiles(['sample.tvl', 'ends.tvl']));
  const entries = unzipped((await convertAndDownload(page)).bytes);
  assert.ok(entries['sample.tvl.rtf'].equals(expected('sample.tvl', 110)));
  assert.ok(entries['ends.tvl.rtf'].equals(expected('ends.tvl', 110)));
  const elsewhere = requests.filter((url) => !url.startsWith(`${at}/`) && !/^(blob|data):/.test(url));
  assert.deepEqual(elsewhere, []);
  assert.ok(requests.some((url) => url.endsWith('/tarvel_convert.wasm')), 'requests were seen');
  await context.close();
});

// Returns a server listening on port that takes connections and never answers.
async function silentServer(port) {
  const server = createServer(() => {});
  await new Promise((listening) => server.listen(port, '127.0.0.1', listening));
  return server;
}

test('on a network that never answers, a reload loads at once from the cache; a new version is offered, and taken on Reload', async () => {
  // A copy of the page, which the test changes into a new version.
  const folder = join(work, 'page');
  cpSync(join(root, 'build-web'), folder, { recursive: true });
  let server = await serve(folder);
  const port = server.address().port;
  const at = `http://127.0.0.1:${port}`;
  const context = await browser.newContext();
  // Stops the server on the port, its connections cut.
  const stopServer = () => {
    server.closeAllConnections();
    return new Promise((closed) => server.close(closed));
  };
  try {
    const page = await context.newPage();
    page.on('pageerror', (error) => assert.fail(`error on the page: ${error.message}`));
    await load(page, at);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);

    await stopServer();
    server = await silentServer(port);
    const reloaded = Date.now();
    await page.reload({ timeout: 5000 });
    await page.waitForFunction(() => document.querySelector('#lblwordwrap').textContent !== '', null, { timeout: 5000 });
    const seconds = (Date.now() - reloaded) / 1000;
    assert.ok(seconds < 5, `the reload took ${seconds} s`);
    await stopServer();

    // A new version: its service worker differs, as its files' checksum would.
    const worker = join(folder, 'service-worker.js');
    writeFileSync(worker, readFileSync(worker, 'utf8').replace(/^const cacheName = '(.*)';$/m, "const cacheName = '$1-new';"));
    server = await serve(folder, port);
    await page.reload();
    await page.locator('#update').waitFor({ state: 'visible' });
    assert.equal((await page.getByRole('status').filter({ hasText: 'new version' }).innerText()).trim(),
      'A new version of this page is ready. Reload to use it');
    await Promise.all([page.waitForEvent('load'), page.click('#reload')]);
    await page.waitForFunction(() => document.querySelector('#lblwordwrap').textContent !== '');
    assert.equal(await page.locator('#update').isVisible(), false);
    const caches = await page.evaluate(() => caches.keys());
    assert.equal(caches.length, 1);
    assert.match(caches[0], /-new$/);
  } finally {
    await context.close();
    await stopServer();
  }
});

test('the browser offers to install the page: a manifest with the icons from 16 to 256 px and the SVG', async () => {
  // A browser with a user's profile: a private window is never offered an install.
  const context = await launchChromiumProfile(join(work, 'profile'));
  try {
    const page = await context.newPage();
    await load(page);
    await page.evaluate(() => navigator.serviceWorker.ready);
    const session = await context.newCDPSession(page);
    const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    const manifest = await page.evaluate(async () => (await fetch('manifest.webmanifest')).json());
    assert.deepEqual(manifest.icons.map(({ sizes }) => sizes),
      ['16x16', '32x32', '48x48', '64x64', '128x128', '256x256', 'any']);
    for (const { src } of manifest.icons)
      assert.equal(await page.evaluate(async (icon) => (await fetch(icon)).status, src), 200, src);
  } finally {
    await context.close();
  }
});

test('the page\'s looks: dark when the system is, the label follows the thumb, the count of selected, a drag shown and a drop added', async () => {
  const page = await openPage();
  const background = () => page.evaluate(() => getComputedStyle(document.querySelector('main')).backgroundColor);
  assert.equal(await background(), 'rgb(255, 255, 255)');
  await page.emulateMedia({ colorScheme: 'dark' });
  assert.equal(await background(), 'rgb(36, 36, 36)');

  // The thumb dragged: input events alone, no change yet.
  await page.$eval('#wordwrapat', (slider) => {
    slider.value = '42';
    slider.dispatchEvent(new Event('input', { bubbles: true }));
  });
  assert.equal(await page.textContent('#lblwordwrap'), 'Wordwrap at 42 characters.');

  const drop = (names, type = 'drop') => page.evaluate(([names, type]) => {
    const dropped = new DataTransfer();
    for (const name of names) dropped.items.add(new File(['<P>x</P>'], name));
    document.body.dispatchEvent(new DragEvent(type, { dataTransfer: dropped, bubbles: true, cancelable: true }));
  }, [names, type]);
  await drop(['b.tvl'], 'dragover');
  assert.equal(await page.evaluate(() => document.body.classList.contains('dragging')), true);
  await drop(['b.tvl', 'c.tvl']);
  assert.equal(await page.evaluate(() => document.body.classList.contains('dragging')), false);
  await drop(['a.tvl']);
  assert.deepEqual(await page.locator('#documents [role=option]').allTextContents(), ['a.tvl', 'b.tvl', 'c.tvl']);
  assert.equal(await page.textContent('#selected-count'), '3 selected');
  assert.match(await page.textContent('#destination'), /drop them on the page/);
  await page.getByRole('option', { name: 'b.tvl', exact: true }).click();
  assert.equal(await page.textContent('#selected-count'), '1 selected');
  // The listbox reads how many are selected.
  assert.equal(await page.getAttribute('#documents', 'aria-describedby'), 'selected-count destination');
});

test('during a run the controls look disabled and take no input; its progress is read out politely', async () => {
  const page = await openPage();
  await page.evaluate(() => {
    let paragraphs = '';
    for (let n = 0; paragraphs.length < 1 << 20; ++n) paragraphs += `<P>word ${n} of a paragraph of several words</P>\r\n`;
    const dropped = new DataTransfer();
    dropped.items.add(new File(Array(300).fill(paragraphs), 'long.tvl'));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: dropped, bubbles: true, cancelable: true }));
  });
  const opacity = () => page.evaluate(() => getComputedStyle(document.querySelector('form')).opacity);
  assert.equal(await opacity(), '1');
  await page.click('#convert');
  await page.locator('#progress').waitFor({ state: 'visible' });
  assert.equal(await opacity(), '0.5');
  assert.equal(await page.evaluate(() => document.querySelector('form').inert), true);
  assert.equal(await page.getAttribute('#progress-text', 'aria-live'), 'polite');
  assert.equal(await page.getByRole('status').filter({ hasText: 'Converting document 1 of 1' }).count(), 1);
  await page.click('#cancel');
  await page.getByRole('status').getByText('Stopped').waitFor();
  assert.equal(await opacity(), '1');
});

// The page's thread with 5,000 documents: the longest task measured on two busy cores (load 8) was
// 160-300 ms to list them (most of it the browser laying out the list) and 100-190 ms to begin
// or end the run; sending their files in one message held it for 1.0-1.3 s, and cutting their
// entries from the outputs for the .zip at once for 2.5 s.
test('5,000 documents: listing and converting them hold the page\'s thread for no task near a second', async () => {
  const page = await openPage();
  await page.evaluate(() => {
    window.dropped = new DataTransfer();
    for (let n = 0; n < 5000; ++n) dropped.items.add(new File([`<P>document ${n}</P>\r\n`], `document ${n}.tvl`));
  });
  await page.evaluate(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => longTasks.push(...list.getEntries().map(({ duration }) => duration)))
      .observe({ type: 'longtask' });
    setTimeout(() => document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: dropped, bubbles: true, cancelable: true })));
  });
  await page.getByText('5000 selected').waitFor();
  const download = await convertAndDownload(page);
  assert.equal(await noticeText(page), 'Done!');
  const entries = unzipped(download.bytes);
  assert.equal(Object.keys(entries).length, 5000);
  assert.ok(entries['document 4999.tvl.rtf'].equals(tvl2rtfOf(Buffer.from('<P>document 4999</P>\r\n'))));
  const longest = await page.evaluate(() => Math.max(0, ...longTasks));
  assert.ok(longest < 600, `the longest task took ${longest} ms`);
});
