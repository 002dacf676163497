// The .zip of a run's outputs, its entries stored as they are: the worker writes each entry's
// header before the entry's RTF, whose checksum it took as the RTF was made, and the page the
// directory at the end. Deflating a 20 MB batch's outputs took 1.8-2.2 s more.

const utf8 = new TextEncoder();
// Names are UTF-8 (flag 11), entries stored (method 0), as version 2.0 of the format reads them.
const version = 20;
const utf8Names = 1 << 11;
const limit = 2 ** 32;

class TooLarge extends Error {
  constructor() {
    super('a .zip holds less than 4 GB and fewer than 65536 documents');
  }
}

// Returns the MS-DOS time and date of when, in local time, as the zip records them.
export function dosTime(when) {
  return {
    time: (when.getHours() << 11) | (when.getMinutes() << 5) | (when.getSeconds() >> 1),
    date: ((when.getFullYear() - 1980) << 9) | ((when.getMonth() + 1) << 5) | when.getDate(),
  };
}

// Returns the bytes of a header: each field [bytes, value] little-endian, then the name.
function header(fields, name) {
  const size = fields.reduce((sum, [bytes]) => sum + bytes, 0);
  const bytes = new Uint8Array(size + name.length);
  const view = new DataView(bytes.buffer);
  let at = 0;
  for (const [width, value] of fields) {
    if (width === 2) view.setUint16(at, value, true);
    else view.setUint32(at, value, true);
    at += width;
  }
  bytes.set(name, at);
  return bytes;
}

// The fields that an entry's header and its directory record share.
const sharedFields = ({ crc, size, time, date }, name) => [
  [2, version], [2, utf8Names], [2, 0], [2, time], [2, date], [4, crc], [4, size], [4, size], [2, name.length],
  [2, 0],
];

// Returns the header of an entry: { name, crc, size, time, date, offset }.
export function entryHeader(entry) {
  if (entry.size >= limit || entry.offset >= limit) throw new TooLarge();
  const name = utf8.encode(entry.name);
  return header([[4, 0x04034b50], ...sharedFields(entry, name)], name);
}

// Returns the directory that ends a zip of entries ({ name, crc, size, time, date, offset }),
// which starts at offset.
export function directory(entries, offset) {
  if (entries.length >= 65536 || offset >= limit) throw new TooLarge();
  const records = entries.map((entry) => {
    const name = utf8.encode(entry.name);
    return header([[4, 0x02014b50], [2, version], ...sharedFields(entry, name), [2, 0], [2, 0], [2, 0], [4, 0],
      [4, entry.offset]], name);
  });
  const size = records.reduce((sum, record) => sum + record.length, 0);
  const end = header([[4, 0x06054b50], [2, 0], [2, 0], [2, entries.length], [2, entries.length], [4, size],
    [4, offset], [2, 0]], new Uint8Array(0));
  return [...records, end];
}
