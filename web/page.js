// The page: the document list, the width, Convert and the notice. Documents are converted in
// worker.js, so the page stays responsive; outputs go beside their documents in an opened folder,
// or are offered as downloads.
import { directory } from './zip.js';

const $ = (id) => document.getElementById(id);
const form = $('form1');
const documentList = $('documents');
const slider = $('wordwrapat');
const convertButton = $('convert');
const progress = $('progress');
const progressBar = $('progress-bar');
const download = $('download');

// The words the window shows, as it words them.
const wrapLabel = (width) => `Wordwrap at ${width} characters.`;
const progressText = (done, total, name) => `Converting document ${done + 1} of ${total}:\n${name}`;

// Returns the summary of a run's notice.
function noticeSummary({ selected, attempted, failures, stopped }) {
  const failed = failures.length;
  if (stopped) {
    const converted = `Stopped: ${attempted - failed} of ${selected} selected documents were converted`;
    return failed === 0 ? `${converted}.` : `${converted}, ${failed} could not be converted:`;
  }
  if (failed === 0) return 'Done!';
  if (failed === selected) return `None of the ${failed} selected documents could be converted:`;
  return `Done, but ${failed} of ${selected} selected documents could not be converted:`;
}

// Returns text on one line with nothing invisible in it: each control character as its picture
// (a line feed as U+240A, DEL as U+2421), the other code points that break or hide a line as U+FFFD.
function onOneLine(text) {
  return text
    .replace(/[\x00-\x1f\x7f]/g, (c) => String.fromCharCode(c === '\x7f' ? 0x2421 : 0x2400 + c.charCodeAt(0)))
    .replace(/[\x80-\x9f\u2028\u2029]/g, '\ufffd');
}

const isDocumentName = (name) => /\.tvl$/i.test(name) && !name.startsWith('.');
const byCodeUnits = (a, b) => (a < b ? -1 : a > b ? 1 : 0);

// Returns documents in the window's list order: by name, letter case aside, then by name.
const inListOrder = (documents) =>
  documents.sort((a, b) => byCodeUnits(a.name.toLowerCase(), b.name.toLowerCase()) || byCodeUnits(a.name, b.name));

// The worker that converts, started when first needed and again after a stop or a failure of
// its own.
class Converter {
  #worker = null;
  #ready = null;
  #pending = null;

  #start() {
    this.#worker = new Worker('worker.js', { type: 'module' });
    this.#ready = new Promise((resolve, reject) => {
      this.#worker.onerror = (event) => {
        event.preventDefault();
        const failure = new Error(event.message || 'the converter could not be loaded');
        reject(failure);
        this.#fail(failure);
      };
      this.#worker.onmessage = ({ data }) => {
        if (data.ready) resolve();
        else if (data.progress) this.#pending?.onProgress(data.progress);
        else if (data.converted) {
          this.#pending?.onConverted(data.converted);
          if (data.done) this.#settle('resolve');
        } else this.#fail(new Error(data.failed));
      };
    });
  }

  #settle(how, value) {
    const pending = this.#pending;
    this.#pending = null;
    pending?.[how](value);
  }

  #fail(error) {
    this.#worker?.terminate();
    this.#worker = null;
    this.#settle('reject', error);
  }

  // Converts as run says (see worker.js), telling onProgress which document it is at and how
  // far it has read it, and onConverted what it converted since it last told; returns once done.
  async run(run, { onProgress, onConverted }) {
    if (!this.#worker) this.#start();
    await this.#ready;
    return new Promise((resolve, reject) => {
      this.#pending = { resolve, reject, onProgress, onConverted };
      this.#worker.postMessage({ run });
    });
  }

  // Ends the work under way at once: its answer is a Stopped error.
  stop() {
    this.#fail(new Stopped());
  }
}
class Stopped extends Error {}
const converter = new Converter();

// What the list holds: each document's name and its file, or its handle in folder.
let listed = { documents: [], folder: null };
let running = null;  // the run under way: { stopped }

function showDocuments(documents, folder) {
  listed = { documents: inListOrder(documents), folder };
  documentList.replaceChildren(...listed.documents.map(({ name }) => new Option(onOneLine(name), '', true, true)));
  $('destination').textContent = folder
    ? `Each document's RTF document is written beside it, in the folder ${onOneLine(folder.name)}.`
    : "The documents' RTF documents are downloaded: one RTF document, or a .zip of them all.";
}

// Offers blob as a download named name.
function offerDownload(name, blob) {
  URL.revokeObjectURL(download.href);
  download.href = URL.createObjectURL(blob);
  download.download = name;
  download.textContent = `Download ${name} again`;
  download.hidden = false;
  download.click();
}

function showNotice(outcome) {
  $('notice-summary').textContent = noticeSummary(outcome);
  $('notice-details').replaceChildren(
    ...outcome.failures.map(({ name, reason }) => {
      const item = document.createElement('li');
      item.textContent = `${onOneLine(name)}: ${onOneLine(reason)}`;
      return item;
    }),
  );
}

const failureOf = (name, failure) => ({ name, reason: failure.message || String(failure) });

// Returns the progress shown while converting documents, from the converter's reports.
function progressOf(documents) {
  let shown = -1;
  return ({ document, fraction }) => {
    if (document !== shown) {
      $('progress-text').textContent = progressText(document, documents.length, onOneLine(documents[document].name));
      shown = document;
    }
    progressBar.value = (document + fraction) / documents.length;
  };
}

// Converts the documents in one run and offers their RTF as one download: the RTF document
// alone, or a .zip of them all. A stop offers what was converted before it.
async function convertForDownload(documents, options, outcome) {
  const zip = documents.length > 1;
  const parts = [];
  const entries = [];
  const onConverted = (converted) => {
    outcome.attempted += converted.attempted;
    const failures = converted.failures.map(({ document, reason }) => ({ name: documents[document].name, reason }));
    outcome.failures.push(...failures);
    parts.push(...converted.parts);
    entries.push(...converted.entries);
  };
  const files = documents.map(({ file }) => file);
  const names = documents.map(({ name }) => name);
  try {
    await converter.run({ files, names, ...options, zip }, { onProgress: progressOf(documents), onConverted });
  } catch (failure) {
    if (!(failure instanceof Stopped)) {
      outcome.failures.push(...documents.slice(outcome.attempted).map(({ name }) => failureOf(name, failure)));
      outcome.attempted = documents.length;
    }
  }
  if (!zip) {
    const converted = outcome.attempted > outcome.failures.length;
    if (converted) offerDownload(`${names[0]}.rtf`, new Blob(parts, { type: 'application/rtf' }));
  } else if (entries.length > 0) {
    try {
      const zipped = [...parts, ...directory(entries, parts.reduce((sum, part) => sum + part.size, 0))];
      offerDownload('rtf-documents.zip', new Blob(zipped, { type: 'application/zip' }));
    } catch (failure) {
      outcome.failures.push(failureOf('rtf-documents.zip', failure));
    }
  }
}

// Writes blob as name + ".rtf" in folder: into a new file, which replaces an earlier output only
// once closed whole.
async function writeBeside(folder, name, blob) {
  const output = await folder.getFileHandle(`${name}.rtf`, { create: true });
  const writable = await output.createWritable();
  try {
    await writable.write(blob);
  } catch (failure) {
    await writable.abort();
    throw failure;
  }
  await writable.close();
}

// Converts the documents of folder one by one, each RTF written beside its document.
async function convertBeside(folder, documents, options, outcome) {
  const showProgress = progressOf(documents);
  for (const [at, entry] of documents.entries()) {
    if (outcome.stopped) break;
    showProgress({ document: at, fraction: 0 });
    try {
      const files = [await entry.handle.getFile()];
      const parts = [];
      let failed = null;
      const onConverted = (converted) => {
        parts.push(...converted.parts);
        failed = converted.failures[0] ?? failed;
      };
      const onProgress = ({ fraction }) => showProgress({ document: at, fraction });
      await converter.run({ files, names: [entry.name], ...options, zip: false }, { onProgress, onConverted });
      if (failed) throw new Error(failed.reason);
      await writeBeside(folder, entry.name, new Blob(parts));
    } catch (failure) {
      if (failure instanceof Stopped) break;
      outcome.failures.push(failureOf(entry.name, failure));
    }
    outcome.attempted += 1;
  }
}

// Converts the selected documents in list order; the notice tells how it went. The controls
// take no input meanwhile; after a second, progress shows with Cancel.
async function convertSelected() {
  const selected = listed.documents.filter((_, row) => documentList.options[row].selected);
  const options = { width: Number(slider.value), escape: $('escape').checked };
  const outcome = { selected: selected.length, attempted: 0, failures: [], stopped: false };
  running = outcome;
  form.inert = true;
  download.hidden = true;
  $('notice-summary').textContent = '';
  $('notice-details').replaceChildren();
  const showProgress = setTimeout(() => {
    progress.hidden = false;
    $('cancel').focus();
  }, 1000);
  if (listed.folder) await convertBeside(listed.folder, selected, options, outcome);
  else if (selected.length > 0) await convertForDownload(selected, options, outcome);
  clearTimeout(showProgress);
  progress.hidden = true;
  progressBar.value = 0;
  form.inert = false;
  running = null;
  showNotice(outcome);
  convertButton.focus();
}

function cancelRun() {
  if (!running) return;
  running.stopped = true;
  converter.stop();
}

async function openFolder() {
  let folder;
  try {
    folder = await window.showDirectoryPicker({ id: 'documents', mode: 'readwrite' });
  } catch (cancelled) {
    return;
  }
  const documents = [];
  for await (const handle of folder.values())
    if (handle.kind === 'file' && isDocumentName(handle.name)) documents.push({ name: handle.name, handle });
  showDocuments(documents, folder);
}

function openFiles(files) {
  if (running) return;
  showDocuments([...files].map((file) => ({ name: file.name, file })), null);
}

function connectEvents() {
  $('open-documents').addEventListener('click', () => $('document-input').click());
  $('document-input').addEventListener('change', (event) => {
    openFiles(event.target.files);
    event.target.value = '';
  });
  if ('showDirectoryPicker' in window) {
    $('open-folder').hidden = false;
    $('open-folder').addEventListener('click', openFolder);
  }
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    openFiles(event.dataTransfer.files);
  });
  // The label follows completed changes, as the window's does: not the thumb during a drag.
  slider.addEventListener('change', () => ($('lblwordwrap').textContent = wrapLabel(slider.value)));
  // Enter converts from the list, the slider and the check box as well as on Convert.
  form.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && event.target.matches('select, input')) {
      event.preventDefault();
      form.requestSubmit();
    }
  });
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    if (!running) convertSelected();
  });
  $('cancel').addEventListener('click', cancelRun);
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') cancelRun();
  });
}

connectEvents();
showDocuments([], null);
if ('serviceWorker' in navigator) navigator.serviceWorker.register('service-worker.js');
