// A run's reports as the page takes them: the converter (worker.js) tells, every so often, the
// outputs made since it last told, as { parts, made }: parts the Blobs of their bytes, made each
// output's { document, offset, size, lastModified }, its offset among all the run's outputs.

// How much of a report's outputs is read at once for the small outputs in it.
const bytesReadAtOnce = 16 << 20;

// Returns a function that takes each of a run's reports in turn and returns the outputs made in
// it, as an async iterable of { document, bytes, size, lastModified }. A small output's bytes come
// from the 16 MB of the report's outputs read last, which it lies in (a Blob's slice takes about
// 0.6 ms: a slice each, a batch's small outputs took longer than their conversion); a big one's
// are a Blob, a slice of its own, never held whole.
export function outputsOfReports() {
  let start = 0;  // where the outputs of the next report begin among the run's
  return async function* ({ parts, made }) {
    const outputs = new Blob(parts);
    const begun = start;
    start += outputs.size;
    let read = new Uint8Array();
    let readFrom = 0;
    for (const { document, offset, size, lastModified } of made) {
      const at = offset - begun;
      if (size >= bytesReadAtOnce) {
        yield { document, bytes: outputs.slice(at, at + size), size, lastModified };
        continue;
      }
      if (at < readFrom || at + size > readFrom + read.length) {
        readFrom = at;
        read = new Uint8Array(await outputs.slice(at, at + bytesReadAtOnce).arrayBuffer());
      }
      yield { document, bytes: read.subarray(at - readFrom, at - readFrom + size), size, lastModified };
    }
  };
}

// The reports of a run as they come, taken in turn by a for await loop, which ends once end() is
// called and every report is taken.
export class ReportQueue {
  #reports = [];
  #wake = () => {};
  #ended = false;

  push(report) {
    this.#reports.push(report);
    this.#wake();
  }

  end() {
    this.#ended = true;
    this.#wake();
  }

  async *[Symbol.asyncIterator]() {
    for (;;) {
      if (this.#reports.length > 0) yield this.#reports.shift();
      else if (this.#ended) return;
      else await new Promise((resolve) => (this.#wake = resolve));
    }
  }
}
