// The page's .zip of a run's reports, made as they come; past the limits of the format's first
// version: more entries than its end record counts; an entry over 4 GiB and an entry that starts
// past 4 GiB, written as a stream to disk (never held whole). Each read back by Python's zipfile and by unzip. It takes 4 GiB of disk for its run: on two busy cores (load 8), 41 s to
// write (client-zip's CRC-32 the most of it), then zipfile's 5 s beside unzip's 46 s.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { createHash } from 'node:crypto';
import { createWriteStream, mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Readable } from 'node:stream';
import { pipeline } from 'node:stream/promises';
import { test } from 'node:test';

const root = new URL('../..', import.meta.url).pathname;
const { zipOf, zipOfOutputs } = await import(join(root, 'build-web/zip.js'));
const { OutputQueue } = await import(join(root, 'build-web/reports.js'));

// Returns a stream of size bytes of RTF made of one record over and over, a megabyte at a time.
function repeatedRtf(size) {
  const record = Buffer.from('\\par \u00e0\u00e1\u00e2 \u00e3\u00e4 \u00e5\u00e6\u00e7\u00e8\r\n', 'latin1');
  const block = Buffer.alloc(1 << 20);
  for (let at = 0; at < block.length; at += record.length) record.copy(block, at);
  let left = size;
  return new ReadableStream({
    pull(controller) {
      const bytes = Math.min(left, block.length);
      controller.enqueue(new Uint8Array(block.subarray(0, bytes)));  // a copy: the stream keeps it
      left -= bytes;
      if (left === 0) controller.close();
    },
  });
}

test('zip of outputs: outputs of one part and of several, some coming while it is made, read back whole and named apart', async () => {
  const work = mkdtempSync(join(tmpdir(), 'tarvel-zip-'));
  try {
    const small = (n) => new TextEncoder().encode(`{\\rtf1 small ${n}}`);
    // A big output comes as Blobs of 16 MB, then its last bytes.
    const megabytes = (n, letter) => new Uint8Array(n << 20).fill(letter.charCodeAt(0));
    const bigParts = [new Blob([megabytes(16, 'a')]), new Blob([megabytes(16, 'b')]), small(1)];
    const lastModified = Date.UTC(2026, 11, 14, 9, 30, 10);
    const outputs = new OutputQueue();
    for (const [document, parts] of [[small(0)], bigParts, [small(2)]].entries()) outputs.push({ document, parts, lastModified });
    const renamed = [];
    const zipped = zipOfOutputs(outputs, ['a.tvl', 'big.tvl', 'A.TVL', 'd.tvl'], (...told) => renamed.push(told));
    // The last comes while the zip is made.
    setTimeout(() => {
      outputs.push({ document: 3, parts: [small(3)], lastModified });
      outputs.end();
    }, 50);
    const zip = join(work, 'rtf-documents.zip');
    writeFileSync(zip, new Uint8Array(await (await zipped).arrayBuffer()));
    const script = `import hashlib, json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print(json.dumps({"bad": z.testzip(), "entries": [[i.filename, hashlib.sha256(z.read(i)).hexdigest()] for i in z.infolist()]}))`;
    const { stdout } = await promisify(execFile)('python3', ['-c', script, zip]);
    const sha256 = async (parts) => createHash('sha256').update(new Uint8Array(await new Blob(parts).arrayBuffer())).digest('hex');
    const expected = [['a.tvl.rtf', [small(0)]], ['big.tvl.rtf', bigParts], ['A (2).TVL.rtf', [small(2)]], ['d.tvl.rtf', [small(3)]]];
    assert.deepEqual(JSON.parse(stdout),
      { bad: null, entries: await Promise.all(expected.map(async ([name, parts]) => [name, await sha256(parts)])) });
    assert.deepEqual(renamed, [[2, 'A (2).TVL.rtf']]);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
});

// What waits in the page's memory is bounded: outputs past 64 MB wait in Blobs, until those before
// are taken.
test('outputs waiting: past 64 MB their bytes wait in Blobs, and as they came once those before are taken', async () => {
  const outputs = new OutputQueue();
  const output = (document) => ({ document, parts: [new Uint8Array(40 << 20)], lastModified: 0 });
  outputs.push(output(0));
  outputs.push(output(1));
  const taken = outputs[Symbol.asyncIterator]();
  const kinds = [];
  const take = async () => kinds.push((await taken.next()).value.bytes.constructor.name);
  await take();
  await take();  // the first is let go as the second is asked for
  outputs.push(output(2));
  await take();
  assert.deepEqual(kinds, ['Uint8Array', 'Blob', 'Uint8Array']);
});

test('70,000 entries, more than the end record counts, are read back whole, with Zip64 end records', async () => {
  const work = mkdtempSync(join(tmpdir(), 'tarvel-zip-'));
  try {
    const count = 70000;
    const entries = function* () {
      for (let n = 0; n < count; ++n)
        yield { name: `${n}.tvl.rtf`, input: new TextEncoder().encode(`{\\rtf1 ${n}}`), lastModified: new Date() };
    };
    const zip = join(work, 'rtf-documents.zip');
    await pipeline(Readable.fromWeb(zipOf(entries())), createWriteStream(zip));
    const script = `import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print(json.dumps({"bad": z.testzip(), "count": len(z.infolist()), "last": z.read("69999.tvl.rtf").decode()}))`;
    const run = promisify(execFile);
    const [python] = await Promise.all([run('python3', ['-c', script, zip]), run('unzip', ['-tq', zip])]);
    assert.deepEqual(JSON.parse(python.stdout), { bad: null, count, last: '{\\rtf1 69999}' });
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
});

test('an entry over 4 GiB and one that starts past it are read back whole, with Zip64 records', async () => {
  const work = mkdtempSync(join(tmpdir(), 'tarvel-zip-'));
  try {
    const big = 2 ** 32 + (17 << 20);
    const when = new Date(2026, 11, 14, 9, 30, 10);
    const entries = [
      { name: 'big.tvl.rtf', input: repeatedRtf(big), size: big, lastModified: when },
      { name: 'after.tvl.rtf', input: new Blob(['{\\rtf1 after}']), size: 13, lastModified: when },
    ];
    const zip = join(work, 'rtf-documents.zip');
    await pipeline(Readable.fromWeb(zipOf(entries)), createWriteStream(zip));
    assert.ok(statSync(zip).size > big);
    const script = `import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print(json.dumps({"bad": z.testzip(), "entries": [[i.filename, i.file_size, list(i.date_time)] for i in z.infolist()],
                      "after": z.read("after.tvl.rtf").decode()}))`;
    const run = promisify(execFile);
    const [python] = await Promise.all([run('python3', ['-c', script, zip]), run('unzip', ['-tq', zip])]);
    const read = JSON.parse(python.stdout);
    assert.deepEqual(read, {
      bad: null,
      entries: [['big.tvl.rtf', big, [2026, 12, 14, 9, 30, 10]], ['after.tvl.rtf', 13, [2026, 12, 14, 9, 30, 10]]],
      after: '{\\rtf1 after}',
    });
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
});
