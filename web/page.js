// The page: the document list, the width, Convert and the notice. Documents are converted in
// worker.js, so the page stays responsive; outputs go beside their documents in an opened folder,
// or are offered as downloads.
import {
  inListOrder, noticeSummary, notOpenedSummary, onOneLine, onOneLineEach, progressCount, whyNotOpenedEach,
  widths, wrapLabel,
} from './words.js';
import { DocumentList } from './document-list.js';
import { HeldBytes, OutputQueue } from './reports.js';
import { zipOfOutputs } from './zip.js';

const $ = (id) => document.getElementById(id);
const form = $('form1');
const documentList = new DocumentList($('documents'));
const slider = $('wordwrapat');
const convertButton = $('convert');
const progress = $('progress');
const progressBar = $('progress-bar');
const download = $('download');

// A File takes the page's thread about 0.2 ms to send to a worker: 5,000 of them in one message
// held it for a second.
const filesPerMessage = 200;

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

  // Converts files as options say (see worker.js), telling onProgress which document it is at
  // and how far it has read it, and onConverted what it converted since it last told; returns
  // once done. Each of files is a File, or a promise of one or of { failure }, the reason it could
  // not be opened, which the converter tells as the document's. The files go over filesPerMessage
  // at a time, each message in a task of its own, as soon as they are opened.
  async run({ files, ...options }, { onProgress, onConverted }) {
    if (!this.#worker) this.#start();
    await this.#ready;
    const worker = this.#worker;
    const done = new Promise((resolve, reject) => {
      this.#pending = { resolve, reject, onProgress, onConverted };
    });
    done.catch(() => {});  // a stop while the files go over is told once they have: not unhandled
    for (let at = 0; at < files.length && worker === this.#worker; at += filesPerMessage) {
      worker.postMessage({ files: await Promise.all(files.slice(at, at + filesPerMessage)) });
      await new Promise((nextTask) => setTimeout(nextTask));
    }
    if (worker === this.#worker) worker.postMessage({ run: options });
    return done;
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
  documentList.show(onOneLineEach(listed.documents.map(({ name }) => name)));
  showSelectedCount();
  $('destination').textContent = folder
    ? `Each document's RTF document is written beside it, in the folder ${onOneLine(folder.name)}; ` +
      'documents dropped on the page are downloaded.'
    : 'Open documents, or drop them on the page: their RTF documents are downloaded, one RTF document ' +
      'or a .zip of them all.';
}

const showSelectedCount = () => ($('selected-count').textContent = `${documentList.selectedCount} selected`);

// Offers blob as a download named name.
function offerDownload(name, blob) {
  URL.revokeObjectURL(download.href);
  download.href = URL.createObjectURL(blob);
  download.download = name;
  download.textContent = `Download ${name} again`;
  download.hidden = false;
  download.click();
}

// Shows a notice: its summary, and the lines ({ name, reason }) below it.
function showNoticeText(summary, lines) {
  $('notice-summary').textContent = summary;
  $('notice-details').replaceChildren(
    ...lines.map(({ name, reason }) => {
      const item = document.createElement('li');
      item.textContent = `${onOneLine(name)}: ${onOneLine(reason)}`;
      return item;
    }),
  );
}

// Shows the notice after a run: the failures, then what was converted with a warning or renamed.
const showNotice = (outcome) =>
  showNoticeText(noticeSummary(outcome), [...outcome.failures, ...outcome.warnings, ...outcome.renamed]);

const failureOf = (name, failure) => ({ name, reason: failure.message || String(failure) });

// Returns the progress shown while converting documents, from the converter's reports.
function progressOf(documents) {
  let shown = -1;
  return ({ document, fraction }) => {
    if (document !== shown) {
      $('progress-text').textContent = `${progressCount(document, documents.length)}\n${onOneLine(documents[document].name)}`;
      shown = document;
    }
    progressBar.value = (document + fraction) / documents.length;
  };
}

// Returns what the converter told of documents as the notice tells it: failures and warnings as
// { name, reason }, in outcome.
function takeConverted(documents, converted, outcome) {
  outcome.attempted += converted.attempted;
  const named = ({ document, reason, warning }) => ({ name: documents[document].name, reason: reason ?? warning });
  outcome.failures.push(...converted.failures.map(named));
  outcome.warnings.push(...converted.warnings.map(named));
}

// Converts the documents in one run and offers their RTF as one download: the RTF document
// alone, or a .zip of them all, made while they convert. A stop offers what was converted before
// it.
async function convertForDownload(documents, options, outcome) {
  const parts = [];
  const outputs = new OutputQueue();
  // Each entry renamed to keep its name apart from those before it is told.
  const renamed = (document, entry) => outcome.renamed.push({ name: documents[document].name,
    reason: `in the .zip as ${entry}, as a document before it has its name` });
  const zip = documents.length > 1
    ? zipOfOutputs(outputs, documents.map(({ name }) => name), renamed).then((blob) => ({ blob }), (failure) => ({ failure }))
    : null;
  let made = 0;
  const onConverted = (converted) => {
    takeConverted(documents, converted, outcome);
    made += converted.made.length;
    for (const output of converted.made) {
      if (zip) outputs.push(output);
      else parts.push(...output.parts);
    }
  };
  const files = documents.map(({ file }) => file);
  try {
    await converter.run({ files, ...options }, { onProgress: progressOf(documents), onConverted });
  } catch (failure) {
    if (!(failure instanceof Stopped)) {
      outcome.failures.push(...documents.slice(outcome.attempted).map(({ name }) => failureOf(name, failure)));
      outcome.attempted = documents.length;
    }
  }
  outputs.end();
  if (!zip) {
    if (made > 0) offerDownload(`${documents[0].name}.rtf`, new Blob(parts, { type: 'application/rtf' }));
    return;
  }
  const { blob, failure } = await zip;
  if (failure) outcome.failures.push(failureOf('rtf-documents.zip', failure));
  else if (made > 0) offerDownload('rtf-documents.zip', blob);
}

// Writes bytes (a Blob or a Uint8Array) as name + ".rtf" in folder: into a new file, which
// replaces an earlier output only once closed whole.
async function writeBeside(folder, name, bytes) {
  const output = await folder.getFileHandle(`${name}.rtf`, { create: true });
  const writable = await output.createWritable();
  try {
    await writable.write(bytes);
  } catch (failure) {
    await writable.abort();
    throw failure;
  }
  await writable.close();
}

// Outputs written beside their documents at once, each in its own new file: the browser takes
// about 1 ms for each (its handle, its new file, the write, the close), and waits between. The
// writes of 1,000 small documents' outputs went on after their conversion for 1.7-2.0 s two at a
// time, 1.2-1.6 s eight at a time, 0.8-1.1 s 32 at a time; 128 gave little more, and slowed the
// conversion.
const writesAtOnce = 32;

// Converts the documents of folder in one run, each RTF written beside its document as it comes.
// A stop leaves what was converted before it written.
async function convertBeside(folder, documents, options, outcome) {
  // The documents are opened all at once, and converted as they open.
  const files = documents.map(({ handle }) => handle.getFile().catch((failure) => ({ failure })));
  // Each document's failure, if any, so that the notice tells them in list order.
  const failures = [];
  let converted = 0;
  // Each lane writes its outputs one after another.
  const lanes = Array(writesAtOnce).fill(Promise.resolve());
  let written = 0;
  const held = new HeldBytes();
  const write = (document, bytes) => {
    const lane = written++ % writesAtOnce;
    const { name } = documents[document];
    lanes[lane] = lanes[lane].then(() => writeBeside(folder, name, bytes)).catch((failure) => {
      failures[document] = failureOf(name, failure);
    }).finally(() => held.free(bytes));
  };
  const onConverted = (report) => {
    for (const output of report.made) write(output.document, held.take(output));
    converted += report.attempted;
    for (const { document, reason } of report.failures) failures[document] = { name: documents[document].name, reason };
    outcome.warnings.push(...report.warnings.map(({ document, warning }) => ({ name: documents[document].name, reason: warning })));
  };
  let stopped = false;
  try {
    await converter.run({ files, ...options }, { onProgress: progressOf(documents), onConverted });
  } catch (failure) {
    stopped = failure instanceof Stopped;
    // A failure of the converter itself fails the documents it had not converted.
    if (!stopped) documents.slice(converted).forEach(({ name }, at) => (failures[converted + at] = failureOf(name, failure)));
  }
  outcome.attempted += stopped ? converted : documents.length;
  await Promise.all(lanes);
  outcome.failures.push(...failures.filter(Boolean));
}

// Converts the selected documents in list order; the notice tells how it went. The controls
// take no input meanwhile; after a second, progress shows with Cancel.
async function convertSelected() {
  const selected = listed.documents.filter((_, row) => documentList.isSelected(row));
  const options = { width: Number(slider.value), escape: $('escape').checked };
  const outcome = { selected: selected.length, attempted: 0, failures: [], warnings: [], renamed: [], stopped: false };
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
  const files = [];
  for await (const handle of folder.values())
    // Hidden files are left out, as the window lists a folder.
    if (handle.kind === 'file' && !handle.name.startsWith('.')) files.push({ name: handle.name, handle });
  const reasons = whyNotOpenedEach(files);
  showDocuments(files.filter((_, at) => !reasons[at]), folder);
}

// Lists the documents among given ({ name, file, folder }), after those listed when adding and no
// folder is open, and tells which were left out, and why.
function openFiles(given, adding = false) {
  if (running) return;
  const reasons = whyNotOpenedEach(given);
  const kept = adding && !listed.folder ? listed.documents : [];
  showDocuments([...kept, ...given.filter((_, at) => !reasons[at])], null);
  const left = given.map(({ name }, at) => ({ name, reason: reasons[at] })).filter(({ reason }) => reason);
  showNoticeText(left.length > 0 ? notOpenedSummary(left.length, given.length) : '', left);
}

// Returns the files of a file input or a drop (with its items, read during the drop) as openFiles
// takes them: a dropped folder comes as a File too, and is told by its entry.
function filesGiven(files, items = []) {
  const entries = [...items].filter((item) => item.kind === 'file').map((item) => item.webkitGetAsEntry());
  return [...files].map((file, at) => ({ name: file.name, file, folder: entries[at]?.isDirectory ?? false }));
}

function connectEvents() {
  $('open-documents').addEventListener('click', () => $('document-input').click());
  $('document-input').addEventListener('change', (event) => {
    openFiles(filesGiven(event.target.files));
    event.target.value = '';
  });
  if ('showDirectoryPicker' in window) {
    $('open-folder').hidden = false;
    $('open-folder').addEventListener('click', openFolder);
  }
  // A drag over the page shows it; a drop adds to the list.
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', (event) => {
    if (!event.relatedTarget) document.body.classList.remove('dragging');
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    openFiles(filesGiven(event.dataTransfer.files, event.dataTransfer.items), true);
  });
  $('documents').addEventListener('change', showSelectedCount);
  // The label follows the thumb while it is dragged.
  slider.addEventListener('input', () => ($('lblwordwrap').textContent = wrapLabel(slider.value)));
  Object.assign(slider, { min: widths.minimum, max: widths.maximum, value: widths.start });
  $('lblwordwrap').textContent = wrapLabel(widths.start, true);
  // Enter converts from the list, the slider and the check box as well as on Convert.
  form.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && event.target.matches('#documents, input')) {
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
// Keeps the page for use offline, and offers a new version once it is ready: the one in use stays
// until the user reloads.
async function keepOffline() {
  const registration = await navigator.serviceWorker.register('service-worker.js');
  const offer = (waiting) => {
    $('update').hidden = false;
    $('reload').onclick = () => {
      navigator.serviceWorker.addEventListener('controllerchange', () => location.reload());
      waiting.postMessage('take over');
    };
  };
  // A version that waits while another is in use (none is, the first time).
  if (registration.waiting && navigator.serviceWorker.controller) offer(registration.waiting);
  registration.addEventListener('updatefound', () => {
    const installing = registration.installing;
    installing.addEventListener('statechange', () => {
      if (installing.state === 'installed' && navigator.serviceWorker.controller) offer(installing);
    });
  });
}

showDocuments([], null);
if ('serviceWorker' in navigator) keepOffline();
