// Converts a run's documents away from the page's thread, all from one message: each document is
// read a slice at a time, as the command reads its blocks, and its RTF handed to the page as it
// is made: 16 MB at a time in Blobs, which the browser keeps out of the heaps (on disk when
// large), the rest as bytes moved to the page. The WebAssembly heap holds a block of the document
// and a megabyte of output at a time.
import createConverter from './tarvel_convert.js';

// Each read from the browser costs about 6 ms besides its bytes: the document is read 8 MB at a
// time, each slice while the library converts the one before, and handed to it in the blocks it
// asks for.
const sliceBytes = 8 << 20;
// Output goes into a Blob 16 MB at a time: a Blob made of each megabyte took three times as long.
// A document's last bytes go to the page as they are: Blobs of several small documents' RTF took
// a batch's run 20-30 ms to make, and the page as long to read back.
const blobBytes = 16 << 20;
// How often the page hears how far the run is, and gets the outputs made so far (which a stop
// leaves it, and which it zips or writes while the rest converts), in ms.
const progressEvery = 50;
const outputsEvery = 50;
// How much of the documents after the one converting is read meanwhile: the browser reads a small
// file in about a millisecond, and a batch of 200 waited 60-100 ms for its reads with 8 MB ahead,
// 50-60 ms with 32 MB.
const readAheadBytes = 32 << 20;

// The document being read: { blob, readTo, slice, next, failure }: slice what was read of it and not
// handed over, next the read of its next slice (null when none is left), failure the read's that
// failed.
let reading = null;
let output = null;   // its RTF so far: { parts }, Blobs of blobBytes each
// The RTF's last bytes, copied out of the heap until they fill a Blob: a copy of each megabyte
// then a Blob of 16 of them took twice as long (100 MB of RTF: 234-354 ms against 116-203 ms).
const staging = new Uint8Array(blobBytes);
let staged = 0;

class OutOfMemory extends Error {}

// Returns the failure of a read of a document in words: the browser's own are those of a
// permission problem for a document changed since it was opened.
function readFailure(error) {
  if (error.name === 'NotFoundError') return new Error('gone: it was moved or removed after it was opened');
  if (error.name === 'NotReadableError')
    return new Error('changed while it was read (or it can no longer be read): open it again');
  return new Error(error.message || String(error));
}

const callbacks = {
  // Gives at most size bytes of the document to give, at once when they were read, else when they
  // are; none at its end, or when the read failed (throwReadFailure then throws).
  readDocument(size, give) {
    const hand = () => {
      const bytes = reading.slice.subarray(0, size);
      reading.slice = reading.slice.subarray(bytes.length);
      give(bytes);
    };
    if (reading.slice.length > 0 || reading.next === null) return hand();
    const current = reading;
    current.next.then(({ bytes, failure }) => {
      if (failure) {
        current.failure = failure;
        return give(new Uint8Array(0));
      }
      current.slice = bytes;
      current.readTo += bytes.length;
      readNextSlice(current);
      reporter.progress(current.readTo / current.blob.size);
      hand();
    });
  },
  throwReadFailure() {
    if (reading.failure) throw reading.failure;
  },
  // bytes is a view of the heap, valid during the call.
  takeOutput(bytes) {
    if (staged > 0 && staged + bytes.length > staging.length) {
      output.parts.push(new Blob([staging.subarray(0, staged)]));
      staged = 0;
    }
    if (bytes.length > staging.length) {
      output.parts.push(new Blob([bytes]));
    } else {
      staging.set(bytes, staged);
      staged += bytes.length;
    }
  },
  throwOutOfMemory() {
    throw new OutOfMemory('out of memory');
  },
  throwFailure(reason) {
    throw new Error(reason);
  },
};
// A failure leaves the heap as it was when the error went through it: the next document gets a
// new one.
const newConverter = () => createConverter({ ...callbacks });
let converter = await newConverter();

// Tells the page how far the run is, at most every progressEvery ms.
const reporter = {
  document: 0,
  last: -Infinity,
  progress(fraction) {
    const now = performance.now();
    if (now - this.last < progressEvery) return;
    this.last = now;
    postMessage({ progress: { document: this.document, fraction } });
  },
};

// Reads the slices in a worker of its own: a read begun here (Blob.arrayBuffer) goes on only while
// this thread waits, not while it converts.
const reader = new Worker('reader.js');
const readsUnderway = new Map();  // each read's id to the function that settles it
let readsBegun = 0;
reader.onmessage = ({ data: { id, bytes, failure } }) => {
  const settle = readsUnderway.get(id);
  readsUnderway.delete(id);
  settle(failure === undefined ? { bytes: new Uint8Array(bytes) } : { failure: readFailure(failure) });
};

// Returns the bytes of blob from start, a slice's worth, settled as { bytes } or { failure }.
function readSlice(blob, start) {
  const id = readsBegun++;
  reader.postMessage({ id, blob, start, end: start + sliceBytes });
  return new Promise((settle) => readsUnderway.set(id, settle));
}

// Returns the first slice of a document, settled as { bytes } or { failure }: given is its File, or
// { failure } when the page could not open it. A document that takes one read is read here,
// where several reads at once wait together (each waits about 1.5 ms on the browser, and a round
// trip to the reader would add as much).
function readFirstSlice(given) {
  if (given.failure) return Promise.resolve({ failure: readFailure(given.failure) });
  const blob = given;
  if (blob.size > sliceBytes) return readSlice(blob, 0);
  return blob.arrayBuffer().then((bytes) => ({ bytes: new Uint8Array(bytes) }), (failure) => ({ failure: readFailure(failure) }));
}

// Begins the read of what follows the slices of the document being read, if anything does: the
// document's size is known, so there is no read past its end.
function readNextSlice(read) {
  read.next = read.readTo < read.blob.size ? readSlice(read.blob, read.readTo) : null;
}

// The reads of files ahead of the one converting: as many as fit in readAheadBytes.
class ReadsAhead {
  #files;
  #reads = [];
  #next = 0;    // the next file to read
  #bytes = 0;   // how much of them is being read

  constructor(files) {
    this.#files = files;
    this.#fill();
  }

  #fill() {
    for (; this.#next < this.#files.length; ++this.#next) {
      const file = this.#files[this.#next];
      const size = Math.min(file.size ?? 0, sliceBytes);  // what readFirstSlice reads of it (none unopened)
      if (this.#reads.length > 0 && this.#bytes + size > readAheadBytes) break;
      this.#bytes += size;
      this.#reads.push(readFirstSlice(file).then((read) => ({ ...read, size })));
    }
  }

  // Returns the next file's read ({ bytes } or { failure }), and starts more.
  async next() {
    const read = await this.#reads.shift();
    this.#bytes -= read.size;
    this.#fill();
    return read;
  }
}

// Returns the RTF of blob at width, as { parts, warning }: parts its Blobs of blobBytes, then its
// last bytes (a Uint8Array of its own); warning the one it earned, '' for none. firstSlice holds
// the document's first bytes, read ahead.
async function convert(blob, firstSlice, width, escape) {
  reading = { blob, readTo: firstSlice.length, slice: firstSlice, next: null, failure: null };
  readNextSlice(reading);
  output = { parts: [] };
  try {
    output.warning = await converter.ccall('ConvertBytes', 'string', ['number', 'number', 'number'],
      [blob.size, width, escape ? 1 : 0], { async: true });
    output.parts.push(staging.slice(0, staged));
    // A WebAssembly memory never shrinks: its size is the heap's peak, which the benchmark reads.
    self.heapBytes = converter.HEAPU8.length;
    return output;
  } catch (failure) {
    if (failure instanceof OutOfMemory)
      throw new OutOfMemory(`out of memory: a document of ${blob.size.toLocaleString('en')} bytes is too big for the browser's memory`);
    throw failure;
  } finally {
    reading = null;
    output = null;
    staged = 0;
  }
}

// Converts files in order. The page gets, every outputsEvery ms and at the end, how many more
// documents were converted or failed (and why), the warnings they earned, and the outputs made:
// { document, parts, lastModified }, parts as convert returns them, their bytes moved, not copied.
async function run({ files, width, escape }) {
  const newReport = () => ({ attempted: 0, failures: [], warnings: [], made: [] });
  let report = newReport();
  let reported = performance.now();
  const send = (done) => {
    const moved = report.made.map(({ parts }) => parts.at(-1).buffer);
    postMessage({ converted: report, done }, moved);
    report = newReport();
    reported = performance.now();
  };
  const reads = new ReadsAhead(files);
  reporter.last = -Infinity;  // the page hears of the run's first document at once
  for (const [document, file] of files.entries()) {
    reporter.document = document;
    reporter.progress(0);
    const read = await reads.next();
    try {
      if (read.failure) throw read.failure;
      const made = await convert(file, read.bytes, width, escape);
      report.made.push({ document, parts: made.parts, lastModified: Date.now() });
      if (made.warning) report.warnings.push({ document, warning: made.warning });
    } catch (failure) {
      report.failures.push({ document, reason: failure.message || String(failure) });
      converter = await newConverter();
    }
    report.attempted += 1;
    if (performance.now() - reported >= outputsEvery) send(false);
  }
  send(true);
}

// The files of the next run, which come before it a message at a time.
let files = [];
onmessage = async ({ data }) => {
  if (data.files) {
    files.push(...data.files);
    return;
  }
  try {
    const given = files;
    files = [];
    await run({ ...data.run, files: given });
  } catch (error) {
    postMessage({ failed: error.message || String(error) });
  }
};
postMessage({ ready: true });
