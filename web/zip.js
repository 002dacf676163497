// The .zip of a run's outputs, written by client-zip as a stream: each entry's CRC-32 taken as its
// bytes pass, Zip64 records for an entry over 4 GiB or one that starts past it, entries stored as
// they are (deflating a 20 MB batch's outputs took 1.8-2.2 s more).
import { makeZip } from './client-zip.js';

// Returns a function that names the entry of each document named name, in turn: the name with
// ".rtf" added, or when an entry before has that name (letter case aside, as on the systems that
// extract it), with " (2)", " (3)"… before its ".tvl".
function entryNamer() {
  const taken = new Set();
  return (name) => {
    const dot = /\.tvl$/i.test(name) ? name.length - 4 : name.length;
    let entry = `${name}.rtf`;
    for (let n = 2; taken.has(entry.toLowerCase()); ++n) entry = `${name.slice(0, dot)} (${n})${name.slice(dot)}.rtf`;
    taken.add(entry.toLowerCase());
    return entry;
  };
}

// Returns the .zip, as a Blob, of outputs (an async iterable of a run's outputs, each with its
// bytes: see reports.js), made as they come: each entry named for names[document] as entryNamer
// names them; renamed(document, entry) hears of each whose name is not its document's with ".rtf".
export function zipOfOutputs(outputs, names, renamed) {
  const entryName = entryNamer();
  const entries = async function* () {
    for await (const { document, bytes, lastModified } of outputs) {
      const entry = entryName(names[document]);
      if (entry !== `${names[document]}.rtf`) renamed(document, entry);
      yield { name: entry, input: bytes, size: bytes.size ?? bytes.length, lastModified: new Date(lastModified) };
    }
  };
  return new Response(zipOf(entries()), { headers: { 'Content-Type': 'application/zip' } }).blob();
}

// Returns the bytes of the .zip of entries ({ name, input, size, lastModified }: input a Blob or a
// stream of bytes, lastModified the Date its entry is stamped with) as a stream.
export function zipOf(entries) {
  let count = 0;
  const counted = (async function* () {
    for await (const entry of entries) {
      ++count;
      yield entry;
    }
  })();
  return makeZip(counted, { buffersAreUTF8: true }).pipeThrough(completed(() => count));
}

// The most entries the end record of a .zip counts; more need the Zip64 end records.
const entryLimit = 0xffff;
const zip64End = 0x06064b50;

// Passes on a .zip's bytes as client-zip makes them, with what it lacks:
// - the Zip64 end records where it holds more entries than its end record counts (entries() says
//   how many): client-zip adds them only past 4 GiB, and unzip found a .zip of 70,000 small
//   entries faulty without them. The end record, last, keeps the central directory's size and
//   place (under 4 GiB, where client-zip added no Zip64 records);
// - turns for the page's other work, one at least every turnEvery ms: client-zip writes the central
//   directory of 5,000 entries at once, which held the page's thread for 110-140 ms.
// One stage for both: each stage a chunk passes through costs about 10 µs. The .zip of 1,000 small
// documents took 490-520 ms through two stages (and a turn every 256 chunks), 370-420 ms through
// one, 320-340 ms through none.
function completed(entries) {
  const held = [];  // the last two chunks: client-zip gives each record in a chunk of its own
  let turned = performance.now();
  return new TransformStream({
    async transform(chunk, controller) {
      held.push(chunk);
      if (held.length > 2) controller.enqueue(held.shift());
      if (performance.now() - turned < turnEvery) return;
      await new Promise((resolve) => setTimeout(resolve));
      turned = performance.now();
    },
    flush(controller) {
      const end = held.pop();
      const viewOf = (bytes) => new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
      const hasZip64 = held.length > 0 && held[0].byteLength === 76 && viewOf(held[0]).getUint32(0, true) === zip64End;
      for (const chunk of held) controller.enqueue(chunk);
      if (entries() > entryLimit && !hasZip64) {
        const size = BigInt(viewOf(end).getUint32(12, true));
        const offset = BigInt(viewOf(end).getUint32(16, true));
        const records = new DataView(new ArrayBuffer(76));
        records.setUint32(0, zip64End, true);
        records.setBigUint64(4, 44n, true);  // the record's size after this field
        records.setUint16(12, 0x032d, true);  // made by Unix, version 4.5, as client-zip's own
        records.setUint16(14, 45, true);  // version 4.5 needed
        records.setBigUint64(24, BigInt(entries()), true);  // on this disk
        records.setBigUint64(32, BigInt(entries()), true);
        records.setBigUint64(40, size, true);
        records.setBigUint64(48, offset, true);
        records.setUint32(56, 0x07064b50, true);  // the locator
        records.setBigUint64(64, offset + size, true);  // where the Zip64 end record starts
        records.setUint32(72, 1, true);  // disks
        controller.enqueue(new Uint8Array(records.buffer));
      }
      controller.enqueue(end);
    },
  });
}

// How long the .zip holds the page's thread at most, about, in ms.
const turnEvery = 20;
