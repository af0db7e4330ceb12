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

// What the library's reads answer for the browser's own failures (web/src/browser_error.h), and,
// from a read that cannot be answered at once, that it must wait (web/src/browser_file_system.cpp).
const NOT_READABLE = -1;
const GONE = -2;
const CANCELLED = -3;
const NOT_YET = -4;

// Files up to this size are read whole, ahead of their turn, several in one read of a Blob made
// of them: the browser's cost is per read more than per byte (a read of a File goes through the
// browser's own process), so a batch of small files waits for it once per group. The library
// then reads them at once, without suspending. The groups are small, all read at once, so that
// packing starts with the first: Firefox takes about 0.1 s to read a Blob of 64 small files.
// Larger files are streamed.
const WHOLE = 1 << 20;
const GROUP_FILES = 8;        // files in one read at most
const GROUP_BYTES = 4 << 20;  // bytes in one read at most
const AHEAD_BYTES = 16 << 20; // bytes read ahead at most

// The views of the WebAssembly memory that a read fills: `count` address and length pairs at
// `spans`.
function viewsOf(heap8, heap32, spans, count) {
  const views = [];
  for (let i = 0; i < count; ++i) {
    const at = heap32[(spans >> 2) + 2 * i];
    views.push(heap8.subarray(at, at + heap32[(spans >> 2) + 2 * i + 1]));
  }
  return views;
}

// A Blob read from the start, in chunks, into the views it is asked to fill. A byte stream is read
// with a BYOB reader into one 1 MiB buffer reused from read to read, the fastest way a browser
// gives a File's bytes, and each chunk is spread over as many views as it fills (the library's
// blocks are 4 KiB: a read per block would cost a wait per block); other streams chunk by chunk.
class BlobReader {
  constructor(blob, start) {
    this.position = start;
    this.left = null;  // a chunk's bytes not yet given
    const stream = (start ? blob.slice(start) : blob).stream();
    try {
      this.reader = stream.getReader({ mode: 'byob' });
      this.buffer = new ArrayBuffer(1 << 20);
    } catch (e) {
      this.reader = stream.getReader();
    }
  }

  // Fills `view` up to the end of the blob; answers the bytes placed.
  async fill(view) {
    let placed = 0;
    while (placed < view.length) {
      const got = this.left || (this.buffer ? await this.readByob() : await this.readChunk());
      this.left = null;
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

  // The buffer is only read into again once all it held was given.
  async readByob() {
    const { value, done } = await this.reader.read(new Uint8Array(this.buffer));
    if (value) {
      this.buffer = value.buffer;
    }
    return done || !value || value.length === 0 ? null : value;
  }

  async readChunk() {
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

  // Fills the views in order, up to the end of the blob; answers the bytes placed, or the
  // browser's refusal.
  async read(views) {
    try {
      let total = 0;
      for (const view of views) {
        const placed = await this.fill(view);
        total += placed;
        if (placed < view.length) {
          break;
        }
      }
      return total;
    } catch (error) {
      return readFailure(error);
    }
  }

  readNow() {
    return NOT_YET;
  }

  close() {
    this.reader.cancel().catch(() => {});
  }
}

function readFailure(error) {
  return error && error.name === 'NotFoundError' ? GONE : NOT_READABLE;
}

// The script of the reader Worker, which the page starts from this function's own text (a blob:
// URL, which its policy allows for Workers), so that it starts alike from file:// and when served;
// the page passes the messages between the two (Firefox, asked for a Worker by a Worker, at times
// never answers, and moves buffers over a MessageChannel between Workers slowly). It reads one
// stream at a time into buffers of 1 MiB, each sent full (or with the stream's last bytes) and
// moved, not copied, at most `pool` of them not yet taken: it reads on while fewer are out, and
// hears of each once its bytes are taken, with the buffer to read into again or without it (the
// packing Worker keeps some, see `spares`, and a new one is made here). A stream stopped, or one
// whose end or failure was told, lets its buffers go. Its script is sent with `nextTurn`, which it
// calls between the buffers it makes ready.
function readerWorkerScript() {
  'use strict';
  const CHUNK = 1 << 20;
  let current = null;  // { stream, pool, reader, byob, left, out, free, ready, wake }
  postMessage({ ready: true });

  onmessage = ({ data }) => {
    if (data.type === 'start') {
      stop();
      const stream = (data.start ? data.blob.slice(data.start) : data.blob).stream();
      current = { stream: data.stream, pool: data.pool, left: null, out: 0, free: [], ready: [],
                  wake: null };
      try {
        current.reader = stream.getReader({ mode: 'byob' });
        current.byob = true;
      } catch (e) {
        current.reader = stream.getReader();
      }
      pump(current);
    } else if (current && data.stream === current.stream) {
      if (data.type === 'taken') {
        current.out -= 1;
        if (data.buffer) {
          current.free.push(data.buffer);
        }
        wake(current);
      } else {
        stop();
      }
    }
  };

  function wake(s) {
    if (s.wake) {
      s.wake();
      s.wake = null;
    }
  }

  function stop() {
    if (current) {
      current.reader.cancel().catch(() => {});
      wake(current);
      current = null;
    }
  }

  // Once fewer than the pool are out: a new buffer made ready while this thread waited, which the
  // packing Worker may keep (`keep`), else one sent back, else a new one. Memory touched for the
  // first time costs more than a copy into it, so a new buffer is touched while there is time.
  async function bufferFor(s) {
    while (s.out === s.pool) {
      if (s.ready.length < s.pool) {
        const buffer = new ArrayBuffer(CHUNK);
        new Uint8Array(buffer).fill(0);
        s.ready.push(buffer);
        await nextTurn();
      } else {
        await new Promise((resolve) => { s.wake = resolve; });
      }
      if (s !== current) {
        return null;
      }
    }
    s.out += 1;
    if (s.ready.length) {
      return { buffer: s.ready.pop(), keep: true };
    }
    return { buffer: s.free.pop() || new ArrayBuffer(CHUNK), keep: false };
  }

  // Fills `buffer` from the stream up to its end; a BYOB read moves the buffer, so the one filled
  // is answered.
  async function fill(s, buffer) {
    let length = 0;
    while (length < CHUNK) {
      if (s.byob) {
        const { value, done } = await s.reader.read(new Uint8Array(buffer, length));
        if (value) {
          buffer = value.buffer;
          length += value.length;
        }
        if (done) {
          return { buffer, length, done };
        }
        continue;
      }
      const { value, done } = s.left ? { value: s.left } : await s.reader.read();
      s.left = null;
      if (done) {
        return { buffer, length, done };
      }
      const taken = Math.min(value.length, CHUNK - length);
      new Uint8Array(buffer, length, taken).set(value.subarray(0, taken));
      length += taken;
      if (taken < value.length) {
        s.left = value.subarray(taken);
      }
    }
    return { buffer, length, done: false };
  }

  async function pump(s) {
    try {
      for (;;) {
        const free = await bufferFor(s);
        if (!free) {
          return;
        }
        const { buffer, length, done } = await fill(s, free.buffer);
        if (s !== current) {
          return;
        }
        if (length) {
          postMessage({ stream: s.stream, buffer, length, keep: free.keep }, [buffer]);
        }
        if (done) {
          postMessage({ stream: s.stream, done: true });
          current = null;
          return;
        }
      }
    } catch (error) {
      if (s === current) {
        postMessage({ stream: s.stream, error: error && error.name });
        current = null;
      }
    }
  }
}

// A large file is streamed by the reader Worker, ahead of the library's reads. A File's stream
// moves on only while the reading thread's event loop is free (Firefox gives it 64 KiB at a
// time, a task each), and this thread is busy running the library between its reads; the reader
// Worker's is free. Most reads then find their bytes here and are answered at once, without
// suspending the library. A file is given to the reader Worker only once it has said it is ready:
// until then, or where it cannot start, this Worker streams the file itself (BlobReader).

// What this Worker sends the reader Worker goes by way of the page.
const readerWorker = {
  postMessage(message, transfer = []) {
    postMessage({ type: 'to-reader', message }, transfer);
  },
};
let readerReady = false;
const POOL = 8;
const streams = new Map();  // each AheadReader by its stream's number
let nextStream = 1;

function heardFromReader(message) {
  readerReady = readerReady || message.ready === true;
  const reader = streams.get(message.stream);
  if (reader) {
    reader.take(message);
  }
}

// Nothing in it throws uncaught: a broken one fails its stream, and the next files are streamed
// here.
function readerWorkerBroke() {
  readerReady = false;
  for (const reader of streams.values()) {
    reader.take({ error: 'broken' });
  }
}

// Buffers of the reader Worker's whose bytes were all taken, a pool's worth at most until the file
// is done: the outputs' bytes are copied into them rather than into new buffers. Memory touched
// for the first time costs more than any copy into it (some 3.5 ms per MiB here), and an image
// needs as much new memory as its file. This Worker pays for what it makes on top of packing; a
// reader Worker with time to spare (Chromium's reads are quick) makes new buffers while it waits
// and lets this Worker keep those, so that the two share the cost. One busy reading (Firefox's
// reads are slow) makes few, and has each buffer back to read into again.
const spares = [];
// The buffers the reader Worker made ready and lets this Worker keep (`keep` in its message).
const keepable = new WeakSet();

// A Blob read from `start` by the reader Worker: the bytes it sent, not yet given, and then the
// stream's end or failure.
class AheadReader {
  constructor(blob, start) {
    this.position = start;
    this.chunks = [];  // views of the buffers sent, each returned once all of it is given
    this.held = 0;
    this.ended = false;
    this.failure = 0;
    this.wake = null;
    this.stream = nextStream++;
    streams.set(this.stream, this);
    readerWorker.postMessage({ type: 'start', stream: this.stream, pool: POOL, blob, start });
  }

  take(message) {
    if (message.buffer) {
      this.chunks.push(new Uint8Array(message.buffer, 0, message.length));
      if (message.keep) {
        keepable.add(message.buffer);
      }
      this.held += message.length;
    } else if (message.done) {
      this.ended = true;
    } else {
      this.failure = readFailure({ name: message.error });
    }
    if (this.wake) {
      this.wake();
      this.wake = null;
    }
  }

  // Fills the views in order, up to the end of the blob, from the bytes here; answers the bytes
  // placed, the browser's refusal, or NOT_YET while too few are here.
  readNow(views) {
    const wanted = views.reduce((sum, view) => sum + view.length, 0);
    if (this.held < wanted && !this.ended) {
      return this.failure || NOT_YET;
    }
    return this.place(views);
  }

  // Places the bytes here into the views, in order, as far as they go; answers how many.
  place(views) {
    let placed = 0;
    for (const view of views) {
      let at = 0;
      while (at < view.length && this.chunks.length) {
        const chunk = this.chunks[0];
        const taken = Math.min(chunk.length, view.length - at);
        view.set(taken === chunk.length ? chunk : chunk.subarray(0, taken), at);
        at += taken;
        if (taken === chunk.length) {
          this.chunks.shift();
          if (keepable.has(chunk.buffer) && spares.length < POOL) {
            spares.push(chunk.buffer);
            readerWorker.postMessage({ type: 'taken', stream: this.stream });
          } else {
            readerWorker.postMessage({ type: 'taken', stream: this.stream, buffer: chunk.buffer },
                                     [chunk.buffer]);
          }
        } else {
          this.chunks[0] = chunk.subarray(taken);
        }
      }
      placed += at;
      if (at < view.length) {
        break;
      }
    }
    this.held -= placed;
    this.position += placed;
    return placed;
  }

  // This Worker takes in what the reader Worker sent only while the library waits, suspended, and
  // each suspension is costly: a read that waits waits until nearly the whole pool is here, so
  // that the reads after it are answered at once while the reader Worker reads on.
  async read(views) {
    let placed = 0;
    for (;;) {
      if (this.chunks.length >= POOL - 1 || this.ended || this.failure) {
        const answer = this.readNow(views);
        if (answer !== NOT_YET) {
          return answer < 0 ? answer : placed + answer;
        }
        // A read larger than the pool: what is here is placed, and it waits for the rest.
        const some = this.place(views);
        placed += some;
        views = viewsAfter(views, some);
      }
      await new Promise((resolve) => { this.wake = resolve; });
    }
  }

  close() {
    streams.delete(this.stream);
    this.chunks = [];
    readerWorker.postMessage({ type: 'stop', stream: this.stream });
  }
}

// The views left to fill once `count` bytes of them are filled.
function viewsAfter(views, count) {
  const left = [];
  for (const view of views) {
    if (count < view.length) {
      left.push(count ? view.subarray(count) : view);
    }
    count = Math.max(0, count - view.length);
  }
  return left;
}

// The reader of a streamed file, at `offset`: the one it has if it is there, else a new one.
function readerAt(file, offset) {
  let reader = readers.get(file);
  if (!reader || reader.position !== offset) {
    if (reader) {
      reader.close();
    }
    const blob = files.get(file).blob;
    reader = readerReady ? new AheadReader(blob, offset) : new BlobReader(blob, offset);
    readers.set(file, reader);
  }
  return reader;
}

// The page's files by number: { blob, whole, bytes, error }. A file read whole has `whole`, the
// promise of its read, then `bytes` or `error`.
const files = new Map();
const readers = new Map();  // by file number, while one is streamed
const outputs = new Map();  // the parts of each output being written
let nextOutput = 1;
let offered = null;         // what the library offered last: { name, blob, bytes }
let cancelled = false;
const images = [];          // every image of the page's list, for the zip
let current = null;         // the row being worked on: { row, done, posted }

// Starts the reads of the small files next in the queue, in groups. When a group's read fails,
// each of its files is read on its own, so that only the one the browser cannot read is refused.
function readAhead() {
  if (cancelled) {
    return;
  }
  let ahead = 0;
  let group = [];
  let groupBytes = 0;
  const start = () => {
    if (group.length) {
      readGroup(group);
    }
    group = [];
    groupBytes = 0;
  };
  for (const item of [current, ...queue]) {
    const entry = item && files.get(item.row);
    if (!entry || entry.blob.size > WHOLE) {
      continue;
    }
    ahead += entry.blob.size;
    if (ahead > AHEAD_BYTES) {
      break;
    }
    if (entry.whole) {
      continue;
    }
    if (group.length === GROUP_FILES || groupBytes + entry.blob.size > GROUP_BYTES) {
      start();
    }
    group.push(entry);
    groupBytes += entry.blob.size;
  }
  start();
}

function readGroup(group) {
  const read = (group.length === 1 ? group[0].blob : new Blob(group.map((e) => e.blob)))
    .arrayBuffer();
  const whole = read.then((buffer) => {
    let at = 0;
    for (const entry of group) {
      entry.bytes = new Uint8Array(buffer, at, entry.blob.size);
      at += entry.blob.size;
    }
  }, (error) => {
    if (group.length === 1) {
      group[0].error = readFailure(error);
      return null;
    }
    return Promise.all(group.map((entry) => readGroup([entry])));
  });
  for (const entry of group) {
    entry.whole = whole;
  }
  return whole;
}

// Each file's first progress comes after a moment: a small file is done before it matters.
function progress(bytes) {
  if (!current) {
    return;
  }
  current.done += bytes;
  const now = performance.now();
  if (now - current.posted >= 100) {
    current.posted = now;
    send({ type: 'progress', row: current.row, done: current.done });
  }
}

// Serves a read of a file held whole from its bytes, from `offset` on.
function fromBytes(entry, offset, views) {
  if (entry.error) {
    return entry.error;
  }
  let at = offset;
  for (const view of views) {
    const taken = Math.max(0, Math.min(view.length, entry.bytes.length - at));
    view.set(entry.bytes.subarray(at, at + taken));
    at += taken;
    if (taken < view.length) {
      break;
    }
  }
  return at - offset;
}

function held(entry) {
  return entry.bytes || entry.error;
}

// The part of a spare buffer an output filled, as one of its parts.
function closeStore(out) {
  if (out.store && out.stored) {
    out.parts.push(out.store.subarray(0, out.stored));
  }
  out.store = null;
}

const host = {
  viewsOf,

  fileSize(file) {
    const entry = files.get(file);
    return entry ? entry.blob.size : -1;
  },

  // A read answered at once, or NOT_YET when it must wait for the browser.
  readIntoNow(file, views) {
    const entry = files.get(file);
    if (cancelled) {
      return CANCELLED;
    }
    if (!held(entry)) {
      const reader = readers.get(file);
      return reader ? reader.readNow(views) : NOT_YET;
    }
    const placed = fromBytes(entry, entry.position || 0, views);
    entry.position = (entry.position || 0) + Math.max(placed, 0);
    return placed;
  },

  async readInto(file, views) {
    const entry = files.get(file);
    if (entry.whole) {
      await entry.whole;
      return this.readIntoNow(file, views);
    }
    if (cancelled) {
      return CANCELLED;
    }
    const answer = await (readers.get(file) || readerAt(file, 0)).read(views);
    return cancelled ? CANCELLED : answer;
  },

  readAtNow(file, offset, view) {
    const entry = files.get(file);
    if (cancelled) {
      return CANCELLED;
    }
    if (held(entry)) {
      return fromBytes(entry, offset, [view]);
    }
    const reader = readers.get(file);
    const placed = reader && reader.position === offset ? reader.readNow([view]) : NOT_YET;
    if (placed > 0) {
      progress(placed);
    }
    return placed;
  },

  async readAt(file, offset, view) {
    const entry = files.get(file);
    if (entry.whole) {
      await entry.whole;
      return this.readAtNow(file, offset, view);
    }
    if (cancelled) {
      return CANCELLED;
    }
    const placed = await readerAt(file, offset).read([view]);
    if (placed > 0) {
      progress(placed);
    }
    return cancelled ? CANCELLED : placed;
  },

  copied: progress,

  openOutput() {
    outputs.set(nextOutput, { parts: [], store: null, stored: 0 });
    return nextOutput++;
  },
  // The view is of the WebAssembly memory, which the library reuses: its bytes are copied out,
  // into the spare buffers while there are some.
  writeOutput(output, view) {
    const out = outputs.get(output);
    for (let at = 0; at < view.length;) {
      if (!out.store) {
        const spare = spares.pop();
        if (!spare) {
          out.parts.push(view.slice(at));
          return;
        }
        out.store = new Uint8Array(spare);
        out.stored = 0;
      }
      const taken = Math.min(view.length - at, out.store.length - out.stored);
      out.store.set(view.subarray(at, at + taken), out.stored);
      out.stored += taken;
      at += taken;
      if (out.stored === out.store.length) {
        closeStore(out);
      }
    }
  },
  // A small image stays bytes here, for the zip, and the page makes its Blob: making a Blob
  // waits for the browser's own process, a wait per image that the page's thread then spends
  // while this one packs the next files. A large one is a Blob of its parts (making one Blob of
  // each part, or of each few MiB, is slower in Chromium).
  offerOutput(output, name) {
    const out = outputs.get(output);
    closeStore(out);
    const parts = out.parts;
    const size = parts.reduce((sum, part) => sum + part.length, 0);
    if (parts.length === 1 && size <= WHOLE) {
      // Its own buffer, which the page is sent whole.
      const bytes = parts[0];
      offered = { name, bytes: bytes.length === bytes.buffer.byteLength ? bytes : bytes.slice() };
    } else {
      offered = { name, blob: new Blob(parts, { type: 'application/octet-stream' }) };
    }
    outputs.delete(output);
  },
  dropOutput(output) {
    outputs.delete(output);
  },
};

// The page hears from the Worker in batches, at most every 100 ms and when the Worker is idle: a
// message per file would cost the page a task and a redraw per file.
let outbox = [];
let sent = 0;
let sendTimer = 0;

function flush() {
  clearTimeout(sendTimer);
  sendTimer = 0;
  sent = performance.now();
  if (outbox.length) {
    postMessage({ type: 'batch', messages: outbox });
    outbox = [];
  }
}

function send(message) {
  outbox.push(message);
  if (performance.now() - sent >= 100) {
    flush();
  } else if (!sendTimer) {
    sendTimer = setTimeout(flush, 100);
  }
}

// What the page is told of an image: its name, and its Blob or a copy of its bytes.
function shown(image) {
  return image ? { name: image.name, blob: image.blob, bytes: image.bytes } : null;
}

const library = TolvaneLibrary({ host });

// Calls the library with a file's number and name; answers its JSON. A call that reads a file
// may have to wait for it (`async`); one that does not answers at once.
function call(module, name, file, fileName, async) {
  const size = module.lengthBytesUTF8(fileName);
  const bytes = module._malloc(size + 1);
  const args = file === null ? [bytes, size] : [file, bytes, size];
  const types = args.map(() => 'number');
  const done = () => module._free(bytes);
  module.stringToUTF8(fileName, bytes, size + 1);
  if (!async) {
    try {
      return JSON.parse(module.ccall(name, 'string', types, args));
    } finally {
      done();
    }
  }
  return module.ccall(name, 'string', types, args, { async: true })
    .then((answer) => JSON.parse(answer))
    .finally(done);
}

async function work(module, item) {
  const { row, force } = item;
  const entry = files.get(row);
  const file = entry.blob;
  current = { row, done: 0, posted: performance.now() };
  offered = null;
  readAhead();
  try {
    const names = call(module, 'tolvane_describe', null, file.name, false);
    const read = names.read_first && !force;
    // An image read has the name it carries, which only its reading tells.
    send({ type: 'names', row, size: file.size, handheldName: read ? '' : names.handheld_name,
           imageName: names.image_name });
    if (read) {
      const answer = await call(module, 'tolvane_inspect', row, file.name, true);
      send({ type: 'read', row, answer, extract: answer.extract ? shown(offered) : null });
    } else {
      const answer = await call(module, 'tolvane_pack', row, file.name, true);
      if (answer.status === 'packed') {
        images.push(offered);
      }
      send({ type: 'packed', row, answer,
             image: answer.status === 'packed' ? shown(offered) : null });
    }
  } finally {
    const reader = readers.get(row);
    if (reader) {
      reader.close();
    }
    readers.delete(row);
    files.delete(row);
    spares.length = 0;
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
        if (image.bytes) {
          entry.push(image.bytes, true);
          continue;
        }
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

// A turn of a Worker's event loop, so that the messages that came in are heard: here a cancel of
// the page's between files even when every file is read already, in the reader Worker its
// buffers' coming back while it makes new ones ready.
function nextTurn() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = resolve;
    channel.port2.postMessage(null);
  });
}

async function run() {
  running = true;
  const module = await library;
  let turn = performance.now();
  while (queue.length) {
    if (performance.now() - turn >= 200) {
      await nextTurn();
      turn = performance.now();
    }
    const item = queue.shift();
    if (cancelled) {
      send({ type: 'packed', row: item.row, size: files.get(item.row).blob.size,
             answer: { status: 'cancelled' } });
      files.delete(item.row);
      continue;
    }
    try {
      await work(module, item);
    } catch (error) {
      send({ type: 'failed', row: item.row, message: String(error) });
    }
  }
  const warnings = JSON.parse(module.ccall('tolvane_warnings', 'string', [], []));
  cancelled = false;
  running = false;
  send({ type: 'idle', warnings, images: images.length, memory: module.HEAPU8.buffer.byteLength });
  flush();
  // The zip of many is made at once, not when the page asks for it on hearing that this Worker
  // is idle: that would wait for the page's thread, busy then drawing the last rows.
  if (images.length >= 2) {
    try {
      postMessage({ type: 'zip', blob: await zipImages(), count: images.length });
    } catch (error) {
      postMessage({ type: 'zip', error: String(error) });
    }
  }
}

onmessage = async (event) => {
  const message = event.data;
  if (message.type === 'add') {
    for (const item of message.items) {
      files.set(item.row, { blob: item.file });
      queue.push({ row: item.row, force: item.force });
    }
    readAhead();
    if (!running) {
      run();
    }
  } else if (message.type === 'from-reader') {
    heardFromReader(message.message);
  } else if (message.type === 'reader-broken') {
    readerWorkerBroke();
  } else if (message.type === 'cancel') {
    cancelled = running;
  } else if (message.type === 'clear') {
    images.length = 0;
    (await library).ccall('tolvane_clear', null, [], []);
  }
};

library.then(
  () => postMessage({ type: 'ready', readerScript: `${nextTurn}\n(${readerWorkerScript})();` }),
  (error) => postMessage({ type: 'broken', message: String(error) }));
