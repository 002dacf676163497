// The page's words and list rules, from the code the windows use (words.cpp in WebAssembly), so
// that the windows' tables of cases cover the page as well.
import createWords from './tarvel_words.js';

const words = await createWords();

// Returns the text that the function name returns for args (numbers, and strings as UTF-8).
const text = (name, ...args) =>
  words.ccall(name, 'string', args.map((arg) => (typeof arg === 'string' ? 'string' : 'number')), args);

// The wrap width's range, and where the slider starts.
export const widths = { minimum: words._MinimumWidth(), maximum: words._MaximumWidth(), start: words._DefaultWidth() };

// Returns the wrap width's label: as the page opens, or once the width changed.
export const wrapLabel = (width, atStart = false) => text('WrapLabel', Number(width), atStart ? 1 : 0);

// Returns the progress line that counts the document converting, done of total before it.
export const progressCount = (done, total) => text('ProgressCount', done, total);

// Returns the summary of the notice after a run.
export const noticeSummary = ({ selected, attempted, failures, stopped }) =>
  text('NoticeSummary', selected, attempted, failures.length, stopped ? 1 : 0);

// Returns the summary of the notice telling that left of given files were not opened.
export const notOpenedSummary = (left, given) => text('NotOpenedSummary', left, given);

// Returns text on one line with nothing invisible in it.
export const onOneLine = (line) => text('OnOneLine', line);

// Returns what call returns given the UTF-8 of texts in one block, each ended by a NUL (which no
// file's name can hold: one in a text shows as ␀), and their count.
function withTexts(texts, call) {
  const joined = texts.map((text) => `${text.replaceAll('\0', '\u2400')}\0`).join('');
  const size = words.lengthBytesUTF8(joined) + 1;
  const at = words._malloc(size);
  try {
    words.stringToUTF8(joined, at, size);
    return call(at, texts.length);
  } finally {
    words._free(at);
  }
}

// Returns the lines that follow each line break of the text at pointer: one for each of texts.
const linesOf = (pointer) => words.UTF8ToString(pointer).split('\n').slice(1);

// Returns names on one line each, from one call: thousands of calls held the page's thread.
export const onOneLineEach = (names) => withTexts(names, (at, count) => linesOf(words._OnOneLineEach(at, count)));

// Returns why each file given ({ name, folder }) is not opened, or null when it is, from one call.
export function whyNotOpenedEach(given) {
  const folders = words._malloc(Math.max(1, given.length));
  try {
    words.HEAPU8.set(given.map(({ folder }) => (folder ? 1 : 0)), folders);
    const reasons = withTexts(given.map(({ name }) => name), (at, count) => linesOf(words._WhyNotOpenedEach(at, folders, count)));
    return reasons.map((reason) => reason || null);
  } finally {
    words._free(folders);
  }
}

// Returns items (each with a name) in the order the list shows them.
export function inListOrder(items) {
  const rows = words._malloc(4 * items.length);
  try {
    withTexts(items.map(({ name }) => name), (at, count) => words._ListOrder(at, rows, count));
    return Array.from(words.HEAPU32.subarray(rows / 4, rows / 4 + items.length), (row) => items[row]);
  } finally {
    words._free(rows);
  }
}
