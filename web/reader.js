// Reads slices of documents for the converting worker (worker.js), on a thread of its own: a read
// there waits for that thread to be free, and the conversion keeps it busy. Each slice goes back
// to it, its bytes moved rather than copied, as { id, bytes } or { id, failure: { name, message } }.
const slices = new FileReaderSync();

onmessage = ({ data: { id, blob, start, end } }) => {
  let bytes;
  try {
    bytes = slices.readAsArrayBuffer(blob.slice(start, end));
  } catch (failure) {
    postMessage({ id, failure: { name: failure.name, message: failure.message || String(failure) } });
    return;
  }
  postMessage({ id, bytes }, [bytes]);
};
