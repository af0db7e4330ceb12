'use strict';
// The page's Worker: it holds the library compiled to WebAssembly and the files the page hands
// over, and does everything that reads or writes their bytes, so that the page stays smooth. The
// library decides every byte, name, verdict and refusal; this only carries bytes and answers.
//
// Served over http the Worker loads its parts from the site; from file:// the page starts it from
// worker-source.js, which holds them all already.
if (typeof TolvaneLibrary === 'undefined') {
  importScripts('tolvane-library.js', 'fflate.js');
}

// What the library's reads answer for the browser's own failures (web/src/browser_error.h).
const NOT_READABLE = -1;
const GONE = -2;
const CANCELLED = -3;

// A Blob read from the start, in chunks, into the views it is asked to fill. A byte stream is read
// with a BYOB reader into one buffer reused from read to read, the fastest way a browser gives a
// File's bytes; other streams chunk by chunk, keeping what a view had no room for.
class BlobReader {
  constructor(blob, start) {
    this.position = start;
    const stream = (start ? blob.slice(start) : blob).stream();
    try {
      this.reader = stream.getReader({ mode: 'byob' });
      this.buffer = new ArrayBuffer(1 << 20);
    } catch (e) {
      this.reader = stream.getReader();
      this.left = null;  // a chunk's bytes not yet given
    }
  }

  // Fills `view` up to the end of the blob; answers the bytes placed.
  async fill(view) {
    let placed = 0;
    while (placed < view.length) {
      const got = this.buffer ? await this.readByob(view.length - placed) : await this.readChunk();
      if (!got) {
        break;
      }
      const taken = Math.min(got.length, view.length - placed);
      view.set(taken === got.length ? got : got.subarray(0, taken), placed);
      placed += taken;
      if (taken < got.length) {
        this.left = got.subarray(taken);
      }
    }
    this.position += placed;
    return placed;
  }

  async readByob(wanted) {
    const size = Math.min(wanted, this.buffer.byteLength);
    const { value, done } = await this.reader.read(new Uint8Array(this.buffer, 0, size));
    if (value) {
      this.buffer = value.buffer;
    }
    return done || !value || value.length === 0 ? null : value;
  }

  async readChunk() {
    if (this.left) {
      const left = this.left;
      this.left = null;
      return left;
    }
    for (;;) {
      const { value, done } = await this.reader.read();
      if (done) {
        return null;
      }
      if (value.length) {
        return value;
      }
    }
  }

  close() {
    this.reader.cancel().catch(() => {});
  }
}

function readFailure(error) {
  return error && error.name === 'NotFoundError' ? GONE : NOT_READABLE;
}

const files = new Map();    // the page's files by number
const readers = new Map();  // by file number, while one is read
const outputs = new Map();  // the parts of each output being written
let nextOutput = 1;
let offered = null;         // what the library offered last: { name, blob }
let cancelled = false;
const images = [];          // every image of the page's list, for the zip
let current = null;         // the row being worked on: { row, done, posted }

function progress(bytes) {
  if (!current) {
    return;
  }
  current.done += bytes;
  const now = performance.now();
  if (now - current.posted >= 100) {
    current.posted = now;
    postMessage({ type: 'progress', row: current.row, done: current.done });
  }
}

const host = {
  fileSize(file) {
    const blob = files.get(file);
    return blob ? blob.size : -1;
  },

  async readInto(file, views) {
    if (cancelled) {
      return CANCELLED;
    }
    let reader = readers.get(file);
    if (!reader) {
      reader = new BlobReader(files.get(file), 0);
      readers.set(file, reader);
    }
    try {
      let total = 0;
      for (const view of views) {
        const placed = await reader.fill(view);
        total += placed;
        if (placed < view.length) {
          break;
        }
      }
      return cancelled ? CANCELLED : total;
    } catch (error) {
      return readFailure(error);
    }
  },

  async readAt(file, offset, view) {
    if (cancelled) {
      return CANCELLED;
    }
    let reader = readers.get(file);
    if (!reader || reader.position !== offset) {
      if (reader) {
        reader.close();
      }
      reader = new BlobReader(files.get(file), offset);
      readers.set(file, reader);
    }
    try {
      const placed = await reader.fill(view);
      progress(placed);
      return cancelled ? CANCELLED : placed;
    } catch (error) {
      return readFailure(error);
    }
  },

  copied: progress,

  openOutput() {
    outputs.set(nextOutput, []);
    return nextOutput++;
  },
  writeOutput(output, view) {
    outputs.get(output).push(view.slice());
  },
  offerOutput(output, name) {
    offered = { name, blob: new Blob(outputs.get(output), { type: 'application/octet-stream' }) };
    outputs.delete(output);
  },
  dropOutput(output) {
    outputs.delete(output);
  },
};

const library = TolvaneLibrary({ host });

// Calls the library with a file's number and name; answers its JSON.
async function call(name, file, fileName) {
  const module = await library;
  const size = module.lengthBytesUTF8(fileName);
  const bytes = module._malloc(size + 1);
  try {
    module.stringToUTF8(fileName, bytes, size + 1);
    const args = file === null ? [bytes, size] : [file, bytes, size];
    const types = args.map(() => 'number');
    const answer = await module.ccall(name, 'string', types, args, { async: true });
    return JSON.parse(answer);
  } finally {
    module._free(bytes);
  }
}

async function work(item) {
  const { row, file, force } = item;
  files.set(row, file);
  current = { row, done: 0, posted: 0 };
  offered = null;
  try {
    const names = await call('tolvane_describe', null, file.name);
    const read = names.read_first && !force;
    // An image read has the name it carries, which only its reading tells.
    postMessage({ type: 'names', row, handheldName: read ? '' : names.handheld_name,
                  imageName: names.image_name });
    if (read) {
      const answer = await call('tolvane_inspect', row, file.name);
      postMessage({ type: 'read', row, answer, extract: answer.extract ? offered : null });
    } else {
      const answer = await call('tolvane_pack', row, file.name);
      if (answer.status === 'packed') {
        images.push(offered);
      }
      postMessage({ type: 'packed', row, answer, image: answer.status === 'packed' ? offered : null });
    }
  } finally {
    const reader = readers.get(row);
    if (reader) {
      reader.close();
    }
    readers.delete(row);
    files.delete(row);
    current = null;
  }
}

// One zip of every image, each stored as it is, so that each comes out byte for byte.
function zipImages() {
  return new Promise((resolve, reject) => {
    const parts = [];
    const zip = new fflate.Zip((error, chunk, final) => {
      if (error) {
        reject(error);
        return;
      }
      parts.push(chunk);
      if (final) {
        resolve(new Blob(parts, { type: 'application/zip' }));
      }
    });
    (async () => {
      for (const image of images) {
        const entry = new fflate.ZipPassThrough(image.name);
        zip.add(entry);
        const reader = image.blob.stream().getReader();
        for (;;) {
          const { value, done } = await reader.read();
          if (done) {
            break;
          }
          entry.push(value, false);
        }
        entry.push(new Uint8Array(0), true);
      }
      zip.end();
    })().catch(reject);
  });
}

const queue = [];
let running = false;

async function run() {
  running = true;
  while (queue.length) {
    const item = queue.shift();
    if (cancelled) {
      postMessage({ type: 'packed', row: item.row, answer: { status: 'cancelled' } });
      continue;
    }
    try {
      await work(item);
    } catch (error) {
      postMessage({ type: 'failed', row: item.row, message: String(error) });
    }
  }
  const module = await library;
  const warnings = JSON.parse(module.ccall('tolvane_warnings', 'string', [], []));
  cancelled = false;
  running = false;
  postMessage({ type: 'idle', warnings, images: images.length,
                memory: module.HEAPU8.buffer.byteLength });
}

onmessage = async (event) => {
  const message = event.data;
  if (message.type === 'add') {
    queue.push(...message.items);
    if (!running) {
      run();
    }
  } else if (message.type === 'cancel') {
    cancelled = running;
  } else if (message.type === 'clear') {
    images.length = 0;
    (await library).ccall('tolvane_clear', null, [], []);
  } else if (message.type === 'zip') {
    try {
      postMessage({ type: 'zip', blob: await zipImages(), count: images.length });
    } catch (error) {
      postMessage({ type: 'zip', error: String(error) });
    }
  }
};

library.then(
  () => postMessage({ type: 'ready' }),
  (error) => postMessage({ type: 'broken', message: String(error) }));
