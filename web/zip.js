// The .zip of a run's outputs, written by client-zip as a stream: each entry's CRC-32 taken as its
// bytes pass, Zip64 records for an entry over 4 GiB or one that starts past it, entries stored as
// they are (deflating a 20 MB batch's outputs took 1.8-2.2 s more).
import { makeZip } from './client-zip.js';

// Returns the names of the entries for documents named names, in their order: each name with
// ".rtf" added, or when an entry before has that name (letter case aside, as on the systems that
// extract it), with " (2)", " (3)"… before its ".tvl".
export function entryNames(names) {
  const taken = new Set();
  return names.map((name) => {
    const dot = /\.tvl$/i.test(name) ? name.length - 4 : name.length;
    let entry = `${name}.rtf`;
    for (let n = 2; taken.has(entry.toLowerCase()); ++n) entry = `${name.slice(0, dot)} (${n})${name.slice(dot)}.rtf`;
    taken.add(entry.toLowerCase());
    return entry;
  });
}

// Returns the bytes of the .zip of entries ({ name, input, size, lastModified }: input a Blob or a
// stream of bytes, lastModified the Date its entry is stamped with) as a stream.
export function zipOf(entries) {
  return makeZip(entries, { buffersAreUTF8: true }).pipeThrough(inTurns());
}

// Passes on a stream's chunks, letting the page's other work in after every 256 of them:
// client-zip writes the central directory of 5,000 entries at once, which held the page's thread
// for 110-140 ms.
function inTurns(chunksAtOnce = 256) {
  let passed = 0;
  return new TransformStream({
    async transform(chunk, controller) {
      controller.enqueue(chunk);
      if (++passed % chunksAtOnce === 0) await new Promise((resolve) => setTimeout(resolve));
    },
  });
}
