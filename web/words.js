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

// Returns why a file given to the page is not opened (a folder when folder), or null when it is.
export const whyNotOpened = (name, folder) => text('WhyNotOpened', name, folder ? 1 : 0) || null;

// Returns text on one line with nothing invisible in it.
export const onOneLine = (line) => text('OnOneLine', line);

// Returns items (each with a name) in the order the list shows them.
export function inListOrder(items) {
  // Each name ends with a NUL, which a name of a file on disk cannot hold.
  const names = items.map(({ name }) => `${name.replaceAll('\0', '\u2400')}\0`).join('');
  const size = words.lengthBytesUTF8(names) + 1;
  const at = words._malloc(size);
  const rows = words._malloc(4 * items.length);
  try {
    words.stringToUTF8(names, at, size);
    words._ListOrder(at, rows, items.length);
    return Array.from(words.HEAPU32.subarray(rows / 4, rows / 4 + items.length), (row) => items[row]);
  } finally {
    words._free(rows);
    words._free(at);
  }
}
