// A run's reports as the page takes them: the converter (worker.js) tells, every so often, the
// outputs made since it last told, each as { document, parts, lastModified }: parts its Blobs of
// 16 MB, then its last bytes, a Uint8Array.

// Returns an output's bytes: its one Uint8Array, or a Blob of its parts (never held whole).
export const bytesOf = ({ parts }) => (parts.length === 1 ? parts[0] : new Blob(parts));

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
