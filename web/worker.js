// Converts one document, or zips the outputs, per message, away from the page's thread. The
// document is read a slice at a time, as the command reads its blocks, and its RTF gathered in
// parts of a Blob, which the browser keeps out of this heap (on disk when large): the
// WebAssembly heap holds a block of the document and a megabyte of output at a time.
import createConverter from './tarvel_convert.js';
import { Zip, ZipPassThrough } from './fflate.js';

// Each read from the browser costs about 6 ms besides its bytes: the document is read 8 MB at a
// time, and handed to the library in the blocks it asks for.
const sliceBytes = 8 << 20;
// The RTF's megabytes go into a Blob 16 at a time: a Blob made of each took three times as long.
const outputGroup = 16;

const slices = new FileReaderSync();
let documentBlob = null;  // the document being converted
let readTo = 0;           // how much of it was read
let slice = new Uint8Array(0);  // what was read of it and not handed over yet
let outputParts = [];     // its RTF so far, as Blobs
let outputPending = [];   // and its megabytes not in a Blob yet

class OutOfMemory extends Error {}

const converter = await createConverter({
  readDocument(size) {
    // The document's size is known: no read past its end.
    if (slice.length === 0 && readTo < documentBlob.size) {
      slice = new Uint8Array(slices.readAsArrayBuffer(documentBlob.slice(readTo, readTo + sliceBytes)));
      readTo += slice.length;
      postMessage({ progress: documentBlob.size > 0 ? readTo / documentBlob.size : 1 });
    }
    const bytes = slice.subarray(0, size);
    slice = slice.subarray(bytes.length);
    return bytes;
  },
  // bytes is a view of the heap, valid during the call.
  takeOutput(bytes) {
    outputPending.push(bytes.slice());
    if (outputPending.length === outputGroup) gatherOutput();
  },
  throwOutOfMemory() {
    throw new OutOfMemory('out of memory');
  },
});

function gatherOutput() {
  outputParts.push(new Blob(outputPending));
  outputPending = [];
}

// Returns the RTF document for blob at width, and the number of its paragraphs.
function convert({ blob, width, escape }) {
  documentBlob = blob;
  readTo = 0;
  try {
    const paragraphs = converter._ConvertBytes(blob.size, width, escape ? 1 : 0);
    // A WebAssembly memory never shrinks: its size is the heap's peak, which the benchmark reads.
    self.heapBytes = converter.HEAPU8.length;
    gatherOutput();
    return { rtf: new Blob(outputParts, { type: 'application/rtf' }), paragraphs };
  } finally {
    documentBlob = null;
    slice = new Uint8Array(0);
    outputParts = [];
    outputPending = [];
  }
}

// Returns a zip of the named blobs, read a slice at a time, stored as they are: deflating a 20 MB
// batch's outputs at fflate's fastest level took 1.8-2.2 s, storing them 0.84 s (most of it one
// read of each output).
function zip(entries) {
  const parts = [];
  const archive = new Zip((error, chunk) => {
    if (error) throw error;
    parts.push(new Blob([chunk]));
  });
  const sliceSize = 4 << 20;
  for (const { name, blob } of entries) {
    const file = new ZipPassThrough(name);
    archive.add(file);
    for (let at = 0; at < blob.size; at += sliceSize)
      file.push(new Uint8Array(slices.readAsArrayBuffer(blob.slice(at, at + sliceSize))));
    file.push(new Uint8Array(0), true);
  }
  archive.end();
  return new Blob(parts, { type: 'application/zip' });
}

// A failure leaves the heap as it was when the error went through it: the page starts another
// worker for the next document.
onmessage = ({ data }) => {
  try {
    postMessage({ done: data.convert ? convert(data.convert) : zip(data.zip) });
  } catch (error) {
    postMessage({ failed: error.message || String(error) });
  }
};
postMessage({ ready: true });
