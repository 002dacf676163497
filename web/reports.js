// A run's outputs as the page takes them: the converter (worker.js) tells of each as { document,
// parts, lastModified }: parts its Blobs of 16 MB, then its last bytes, a Uint8Array.

// How many of the outputs' bytes wait in the page's memory at most.
const bytesHeldAtMost = 64 << 20;

// Outputs' bytes waiting in the page to be zipped or written: up to bytesHeldAtMost of them as they
// came, the rest in Blobs, which the browser keeps out of the page's memory (on disk when large). A
// run converts small documents faster than a folder takes their outputs, and than the page's
// thread zips them: what waits would otherwise grow with the run.
export class HeldBytes {
  #held = 0;

  // Returns output's bytes, its one Uint8Array or a Blob (of its parts, or of that one when enough
  // is held already); free() lets them go once written or zipped.
  take({ parts }) {
    if (parts.length > 1) return new Blob(parts);
    const [bytes] = parts;
    if (this.#held + bytes.length > bytesHeldAtMost) return new Blob([bytes]);
    this.#held += bytes.length;
    return bytes;
  }

  free(bytes) {
    if (!(bytes instanceof Blob)) this.#held -= bytes.length;
  }
}

// A run's outputs as they come, each with its bytes (held as HeldBytes says until the next is
// asked for), taken in turn by a for await loop, which ends once end() is called and every output
// is taken.
export class OutputQueue {
  #outputs = [];
  #held = new HeldBytes();
  #wake = () => {};
  #ended = false;

  push(output) {
    this.#outputs.push({ ...output, bytes: this.#held.take(output) });
    this.#wake();
  }

  end() {
    this.#ended = true;
    this.#wake();
  }

  async *[Symbol.asyncIterator]() {
    for (;;) {
      if (this.#outputs.length > 0) {
        const output = this.#outputs.shift();
        yield output;
        this.#held.free(output.bytes);
      } else if (this.#ended) return;
      else await new Promise((resolve) => (this.#wake = resolve));
    }
  }
}
