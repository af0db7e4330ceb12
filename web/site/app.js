'use strict';
// The page: it takes files, hands them to the Worker, and shows what the Worker tells of each,
// in French or English. It decides nothing about bytes, names or verdicts: the library does, in
// the Worker. Names are only ever shown as text.

const TEXTS = {
  fr: {
    intro: 'Transforme vos cartes (images GIF, fichiers d\u2019\u00e9talonnage .inf) en images '
      + '.pdb pour l\u2019ordinateur de poche, et lit les images .pdb. Tout se fait dans ce '
      + 'navigateur\u00a0: aucun fichier ne quitte votre machine.',
    dropTitle: 'D\u00e9posez vos fichiers ici, ou choisissez-les',
    dropHint: 'Cartes .gif et .inf \u00e0 transformer, images .pdb \u00e0 lire',
    loading: 'Chargement\u2026',
    workTitle: 'Fichiers',
    overall: 'Progression',
    cancel: 'Arr\u00eater',
    folder: 'Les \u00e9crire dans un dossier\u2026',
    clear: 'Vider la liste',
    colFile: 'Fichier',
    colHandheld: 'Nom sur l\u2019ordinateur de poche',
    colSize: 'Taille',
    colState: '\u00c9tat',
    colSave: 'Enregistrer',
    private: 'Rien n\u2019est envoy\u00e9\u00a0: tout reste sur cette machine.',
    switchTo: 'English',
    waiting: 'En attente',
    working: 'En cours',
    packed: 'Image pr\u00eate',
    cancelled: 'Arr\u00eat\u00e9',
    read: 'Image lue',
    invalid: 'Ce n\u2019est pas une image valide',
    invalidBecause: (verdict) => `Ce n\u2019est pas une image valide\u00a0: ${verdict}`,
    packAnyway: 'La transformer quand m\u00eame',
    progressOf: (name) => `Progression de ${name}`,
    bytes: (n) => `${n} octet${n === '0' || n === '1' ? '' : 's'}`,
    zip: (count) => `Les ${count} images en un .zip`,
    zipping: 'Pr\u00e9paration du .zip\u2026',
    details: 'D\u00e9tails',
    announcePacked: (name, image) => `${name}\u00a0: image pr\u00eate, ${image}.`,
    announceRead: (name) => `${name}\u00a0: image lue.`,
    announceInvalid: (name, verdict) => `${name}\u00a0: ${verdict}.`,
    announceCancelled: (name) => `${name}\u00a0: arr\u00eat\u00e9.`,
    announceDone: (done, total) => `Termin\u00e9\u00a0: ${done} sur ${total}.`,
    wroteFolder: (count, folder) => `${count} image(s) \u00e9crite(s) dans le dossier \u00ab\u00a0${folder}\u00a0\u00bb.`,
    folderFailed: (name, reason) => `Impossible d\u2019\u00e9crire \u00ab\u00a0${name}\u00a0\u00bb dans le dossier\u00a0: ${reason}`,
    broken: (reason) => `Cette page ne peut pas fonctionner dans ce navigateur\u00a0: ${reason}`,
    warnings: 'Avertissements',
    labels: {
      verdict: 'Verdict', name: 'Nom', type: 'Type', creator: 'Cr\u00e9ateur',
      attributes: 'Attributs', version: 'Version', created: 'Cr\u00e9\u00e9e', modified: 'Modifi\u00e9e',
      backed_up: 'Sauvegard\u00e9e', records: 'Enregistrements', data_size: 'Taille des donn\u00e9es',
      size: 'Taille', problems: 'Probl\u00e8mes', never: 'jamais',
    },
  },
  en: {
    intro: 'Turns your maps (GIF images, .inf calibration files) into .pdb images for the '
      + 'handheld, and reads .pdb images. Everything happens in this browser: no file leaves '
      + 'your machine.',
    dropTitle: 'Drop your files here, or choose them',
    dropHint: '.gif and .inf maps to pack, .pdb images to read',
    loading: 'Loading\u2026',
    workTitle: 'Files',
    overall: 'Progress',
    cancel: 'Stop',
    folder: 'Write them into a folder\u2026',
    clear: 'Clear the list',
    colFile: 'File',
    colHandheld: 'Name on the handheld',
    colSize: 'Size',
    colState: 'State',
    colSave: 'Save',
    private: 'Nothing is sent anywhere: everything stays on this machine.',
    switchTo: 'Fran\u00e7ais',
    waiting: 'Waiting',
    working: 'Working',
    packed: 'Image ready',
    cancelled: 'Stopped',
    read: 'Image read',
    invalid: 'Not a valid image',
    invalidBecause: (verdict) => `Not a valid image: ${verdict}`,
    packAnyway: 'Pack it anyway',
    progressOf: (name) => `Progress of ${name}`,
    bytes: (n) => `${n} byte${n === '1' ? '' : 's'}`,
    zip: (count) => `All ${count} images as one .zip`,
    zipping: 'Making the .zip\u2026',
    details: 'Details',
    announcePacked: (name, image) => `${name}: image ready, ${image}.`,
    announceRead: (name) => `${name}: image read.`,
    announceInvalid: (name, verdict) => `${name}: ${verdict}.`,
    announceCancelled: (name) => `${name}: stopped.`,
    announceDone: (done, total) => `Done: ${done} of ${total}.`,
    wroteFolder: (count, folder) => `${count} image(s) written into the folder '${folder}'.`,
    folderFailed: (name, reason) => `Cannot write '${name}' into the folder: ${reason}`,
    broken: (reason) => `This page cannot work in this browser: ${reason}`,
    warnings: 'Warnings',
    labels: {
      verdict: 'Verdict', name: 'Name', type: 'Type', creator: 'Creator', attributes: 'Attributes',
      version: 'Version', created: 'Created', modified: 'Modified', backed_up: 'Backed up',
      records: 'Records', data_size: 'Data size', size: 'Size', problems: 'Problems',
      never: 'never',
    },
  },
};

const $ = (id) => document.getElementById(id);
const rows = [];          // every file of the list, in the order given
let language = 'fr';
let worker = null;
let readerMessages = null;  // passes a message of the Worker's on to its reader Worker
let warnings = { en: [], fr: [] };
let zip = null;           // { url, count } of the zip of every image, once made
let busy = false;
let batchTotal = 0;       // rows given since the Worker was last idle
const ZIP_NAME = 'TolvaneDesktop-images.zip';

function t(key, ...args) {
  const text = TEXTS[language][key];
  return typeof text === 'function' ? text(...args) : text;
}

// One number format per language: making one costs more than drawing a row.
const numberFormats = {};

function formatBytes(n) {
  numberFormats[language] ||= new Intl.NumberFormat(language === 'fr' ? 'fr-FR' : 'en-GB');
  return t('bytes', numberFormats[language].format(n));
}

function element(tag, props = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (key === 'text') {
      node.textContent = value;
    } else if (key === 'class') {
      node.className = value;
    } else if (key.startsWith('on')) {
      node.addEventListener(key.slice(2), value);
    } else {
      node.setAttribute(key, value);
    }
  }
  node.append(...children);
  return node;
}

function announce(text) {
  $('announce').textContent = text;
}

// --- Language -------------------------------------------------------------------------------

function preferredLanguage() {
  const chosen = localStorage.getItem('tolvane-language');
  if (chosen === 'fr' || chosen === 'en') {
    return chosen;
  }
  for (const tag of navigator.languages || [navigator.language || '']) {
    const primary = tag.toLowerCase().split('-')[0];
    if (primary === 'fr' || primary === 'en') {
      return primary;
    }
  }
  return 'en';
}

function setLanguage(chosen) {
  language = chosen;
  document.documentElement.lang = chosen;
  for (const node of document.querySelectorAll('[data-text]')) {
    node.textContent = t(node.dataset.text);
  }
  const other = chosen === 'fr' ? 'en' : 'fr';
  $('language').textContent = TEXTS[other].switchTo;
  $('language').lang = other;
  $('warnings').setAttribute('aria-label', t('warnings'));
  if (!worker || $('drop').disabled) {
    $('drop').querySelector('.drop-hint').textContent = t('loading');
  }
  for (const row of rows) {
    renderRow(row);
  }
  renderWarnings();
  renderActions();
}

// --- Rows -----------------------------------------------------------------------------------

// A row's size comes from the Worker with its names: in Chromium the first look at a picked
// File's size asks the browser's own process, a synchronous trip per file that here would hold
// back the whole batch. The Worker is given the files before their rows are drawn.
function addFiles(fileList, force = false) {
  const items = [];
  const first = rows.length;
  for (const file of fileList) {
    const row = { id: rows.length, file, name: file.name, size: null, status: 'waiting',
                  done: 0, handheldName: '', message: null, image: null, report: null,
                  extract: null };
    rows.push(row);
    items.push({ row: row.id, file, force });
  }
  if (!items.length) {
    return;
  }
  worker.postMessage({ type: 'add', items });
  const added = document.createDocumentFragment();
  for (const row of rows.slice(first)) {
    row.tr = element('tr');
    added.append(row.tr);
    renderRow(row);
  }
  $('files').tBodies[0].append(added);
  $('work').hidden = false;
  batchTotal += items.length;
  busy = true;
  dropZip();
  renderActions();
}

function packAnyway(row) {
  revoke(row);
  Object.assign(row, { status: 'waiting', done: 0, message: null, report: null, extract: null });
  renderRow(row, true);
  batchTotal += 1;
  busy = true;
  dropZip();
  renderActions();
  worker.postMessage({ type: 'add', items: [{ row: row.id, file: row.file, force: true }] });
}

function revoke(row) {
  for (const offered of [row.image, row.extract]) {
    if (offered && offered.url) {
      URL.revokeObjectURL(offered.url);
    }
  }
}

// A row's link gets its Blob and blob: URL when it is first reached (pointed at, focused,
// pressed, opened in a menu) or, for every link left, once the batch is done, a few at a time:
// in Chromium each Blob and each URL is a synchronous trip to the browser's own process, about
// 2 ms apiece, and made as the images came they held back the zip of many. Until then the link
// leads nowhere ("#"), and the first event that reaches it gives it its URL before the browser
// follows it.
const offeredOf = new WeakMap();  // each link's image

function blobOf(offered) {
  if (!offered.blob) {
    offered.blob = new Blob([offered.bytes], { type: 'application/octet-stream' });
    delete offered.bytes;
  }
  return offered.blob;
}

function urlOf(offered) {
  if (!offered.url) {
    offered.url = URL.createObjectURL(blobOf(offered));
  }
  return offered.url;
}

function link(offered) {
  const a = element('a', { download: offered.name, href: offered.url || '#', text: offered.name });
  offeredOf.set(a, offered);
  return a;
}

// Gives the link `event` reached its URL, before anything follows it.
function reachLink(event) {
  const a = event.target instanceof Element ? event.target.closest('a[download]') : null;
  const offered = a && offeredOf.get(a);
  if (!offered || offered.url) {
    return;
  }
  try {
    a.href = urlOf(offered);
  } catch (error) {
    // Never the page itself under the image's name.
    event.preventDefault();
    announce(String(error));
  }
}

let linking = 0;

// The links still without a URL get theirs, 20 ms of work at a time, the page staying free.
function linkAllSoon() {
  if (linking) {
    return;
  }
  linking = setTimeout(function linkSome() {
    const start = performance.now();
    for (const a of $('files').querySelectorAll('a[download][href="#"]')) {
      if (performance.now() - start >= 20) {
        linking = setTimeout(linkSome, 0);
        return;
      }
      a.href = urlOf(offeredOf.get(a));
    }
    linking = 0;
  }, 0);
}

function reportDetails(report) {
  const labels = TEXTS[language].labels;
  const list = element('dl');
  const add = (key, value) => list.append(element('dt', { text: labels[key] }),
                                          element('dd', { text: String(value) }));
  add('verdict', report.verdict_text[language]);
  if ('name' in report) {
    add('name', report.name);
    add('type', report.type);
    add('creator', report.creator);
    add('attributes', '0x' + report.attributes.toString(16).toUpperCase().padStart(4, '0'));
    add('version', report.version);
    add('created', report.created);
    add('modified', report.modified);
    add('backed_up', report.backed_up === null ? labels.never : report.backed_up);
    add('records', report.records);
    add('data_size', formatBytes(report.data_size));
  }
  add('size', formatBytes(report.size));
  if (report.problem_count > 0) {
    const problems = element('ul');
    for (const problem of report.problems) {
      problems.append(element('li', { text: problem.text[language] }));
    }
    if (report.problem_count > report.problems.length) {
      problems.append(element('li', {
        text: `(${report.problem_count - report.problems.length} \u2026)` }));
    }
    list.append(element('dt', { text: `${labels.problems} (${report.problem_count})` }),
                element('dd', {}, problems));
  }
  return element('details', {}, element('summary', { text: t('details') }), list);
}

// Rebuilds a row's cells; the focus, when it was in the row, goes to what the row now offers.
function renderRow(row, focus = false) {
  const hadFocus = focus || row.tr.contains(document.activeElement);
  const state = element('td', { class: 'state' });
  const save = element('td');
  const status = element('span', { class: `status ${row.status}` });
  state.append(status);
  switch (row.status) {
    case 'waiting':
    case 'working':
      status.textContent = t(row.status);
      row.progress = element('progress', { max: Math.max(row.size || 0, 1), value: row.done,
                                           'aria-label': t('progressOf', row.name) });
      state.append(' ', row.progress);
      break;
    case 'packed':
      status.textContent = t('packed');
      save.append(link(row.image));
      break;
    case 'refused':
      status.textContent = row.message[language];
      status.classList.add('refused');
      break;
    case 'cancelled':
      status.textContent = t('cancelled');
      break;
    case 'read':
    case 'invalid':
      status.textContent = row.status === 'read' ? t('read') : t('invalidBecause', row.report.verdict_text[language]);
      state.append(reportDetails(row.report));
      if (row.extract) {
        save.append(link(row.extract));
      } else if (row.status === 'invalid') {
        save.append(element('button', { type: 'button', text: t('packAnyway'),
                                        onclick: () => packAnyway(row) }));
      }
      break;
  }
  row.tr.replaceChildren(
    element('th', { scope: 'row', class: 'name', text: row.name }),
    element('td', { class: 'handheld', text: row.handheldName }),
    element('td', { class: 'size', text: row.size === null ? '' : formatBytes(row.size) }),
    state, save);
  if (hadFocus) {
    const target = row.tr.querySelector('a, button, summary');
    if (target) {
      target.focus();
    }
  }
}

function renderWarnings() {
  const list = $('warnings');
  list.replaceChildren(...warnings[language].map((text) => element('li', { text })));
  list.hidden = warnings[language].length === 0;
}

function renderActions() {
  $('cancel').hidden = !busy;
  const images = rows.filter((row) => row.status === 'packed');
  const zipLink = $('zip');
  if (zip && !busy) {
    zipLink.download = ZIP_NAME;
    zipLink.href = zip.url;
    zipLink.textContent = t('zip', zip.count);
    zipLink.hidden = false;
  } else {
    zipLink.hidden = true;
    zipLink.removeAttribute('href');
  }
  $('folder').hidden = busy || images.length === 0 || !('showDirectoryPicker' in window);
  const finished = rows.filter((row) => !['waiting', 'working'].includes(row.status)).length;
  $('overall').max = Math.max(rows.length, 1);
  $('overall').value = finished;
  $('overall-text').textContent = `${finished} / ${rows.length}`;
}

function dropZip() {
  if (zip) {
    URL.revokeObjectURL(zip.url);
    zip = null;
  }
}

// --- The Worker -----------------------------------------------------------------------------

// The Worker tells of many files at once; their rows are redrawn once a frame, not once a file,
// and the live region announces the last result of each batch (a screen reader would not read
// more of a burst anyway) and the total when the Worker is idle.
const dirty = new Set();
let drawing = 0;

function draw() {
  cancelAnimationFrame(drawing);
  drawing = 0;
  for (const row of dirty) {
    renderRow(row);
  }
  dirty.clear();
  renderActions();
}

function drawSoon(row) {
  if (row) {
    dirty.add(row);
  }
  if (!drawing) {
    drawing = requestAnimationFrame(draw);
  }
}

// Takes in one message of the Worker about a row; answers what to announce of it, if anything.
function heard(message, row) {
  if ('size' in message) {
    row.size = message.size;
  }
  switch (message.type) {
    case 'names':
      row.handheldName = message.handheldName;
      row.status = 'working';
      drawSoon(row);
      return null;
    case 'progress':
      row.done = message.done;
      if (row.progress && !dirty.has(row)) {
        row.progress.value = message.done;
      }
      return null;
    case 'packed': {
      const answer = message.answer;
      if (answer.status === 'packed') {
        // A small image comes as bytes, a large one as a Blob.
        row.image = message.image;
      }
      row.status = answer.status;
      drawSoon(row);
      if (answer.status === 'packed') {
        return t('announcePacked', row.name, row.image.name);
      }
      if (answer.status === 'refused') {
        row.message = { en: answer.en, fr: answer.fr };
        return answer[language];
      }
      return t('announceCancelled', row.name);
    }
    case 'read': {
      const answer = message.answer;
      row.status = answer.status;
      row.report = answer.report;
      row.extract = message.extract;
      // An image read shows the name it carries, as `tolvane info` reports it; one with no
      // header to tell it shows none.
      row.handheldName = answer.report && 'name' in answer.report ? answer.report.name : '';
      if (answer.status === 'refused') {
        // The file could not be opened: no report, only the reason.
        row.message = { en: answer.en, fr: answer.fr };
      }
      drawSoon(row);
      return answer.status === 'read' ? t('announceRead', row.name)
        : answer.status === 'cancelled' ? t('announceCancelled', row.name)
          : answer.status === 'refused' ? answer[language]
            : t('announceInvalid', row.name, answer.report.verdict_text[language]);
    }
    case 'failed':
      row.status = 'refused';
      row.message = { en: message.message, fr: message.message };
      drawSoon(row);
      return message.message;
  }
  return null;
}

function idle(message) {
  busy = false;
  draw();
  warnings = message.warnings;
  renderWarnings();
  const done = rows.slice(rows.length - batchTotal)
    .filter((r) => r.status === 'packed' || r.status === 'read').length;
  announce(t('announceDone', done, batchTotal));
  batchTotal = 0;
  document.body.dataset.memory = String(message.memory);
  // With two images or more, the Worker makes their zip and tells of it next.
  if (message.images < 2) {
    document.body.dataset.idle = 'true';
    linkAllSoon();
  }
  renderActions();
}

function onWorkerMessage(event) {
  const message = event.data;
  switch (message.type) {
    case 'ready':
      startReaderWorker(message.readerScript);
      $('drop').disabled = false;
      setLanguage(language);
      document.body.dataset.ready = 'true';
      // When the page could first take a file, for the benchmark (bench/web_bench.js).
      performance.mark('tolvane-ready');
      return;
    case 'broken':
      showBroken(message.message);
      return;
    case 'to-reader':
      readerMessages(message.message);
      return;
    case 'zip':
      // One made before more files came, or before the list was cleared, is of no use.
      if (busy) {
        return;
      }
      if (message.blob && rows.length) {
        dropZip();
        zip = { url: URL.createObjectURL(message.blob), zipBlob: message.blob, count: message.count };
      }
      document.body.dataset.idle = 'true';
      renderActions();
      linkAllSoon();
      return;
    case 'batch':
      break;
    default:
      return;
  }
  delete document.body.dataset.idle;
  let said = null;
  let last = null;
  for (const told of message.messages) {
    if (told.type === 'idle') {
      last = told;
    } else {
      said = heard(told, rows[told.row]) || said;
    }
  }
  if (said) {
    announce(said);
  }
  if (last) {
    idle(last);
  }
}

function showBroken(reason) {
  const text = t('broken', reason);
  $('broken').textContent = text;
  $('broken').hidden = false;
  announce(text);
}

// The Worker's helper that reads large files ahead for it (web/site/worker.js); their messages to
// each other go by way of this page, the buffers moved, not copied. Without it the Worker reads
// them itself: nothing is shown if it cannot start.
function startReaderWorker(script) {
  let reader;
  try {
    reader = new Worker(URL.createObjectURL(new Blob([script], { type: 'text/javascript' })));
  } catch (e) {
    return;
  }
  const moved = (message) => (message.buffer ? [message.buffer] : []);
  reader.onmessage = (event) => {
    worker.postMessage({ type: 'from-reader', message: event.data }, moved(event.data));
  };
  reader.onerror = () => worker.postMessage({ type: 'reader-broken' });
  readerMessages = (message) => reader.postMessage(message, moved(message));
}

// Over http the Worker is the site's own script; from file:// no page may start a Worker from a
// file, so it starts from the same script, kept as text in worker-source.js.
function startWorker() {
  const started = (w) => {
    worker = w;
    worker.onmessage = onWorkerMessage;
    worker.onerror = (event) => showBroken(event.message || 'Worker');
  };
  if (location.protocol !== 'file:') {
    started(new Worker('worker.js'));
    return;
  }
  const script = document.createElement('script');
  script.src = 'worker-source.js';
  script.onload = () => {
    const source = new Blob([self.TolvaneWorkerSource], { type: 'text/javascript' });
    started(new Worker(URL.createObjectURL(source)));
  };
  script.onerror = () => showBroken('worker-source.js');
  document.head.append(script);
}

// --- Writing into a folder ------------------------------------------------------------------

// Writes every image into `folder` (a FileSystemDirectoryHandle), each with createWritable, which
// puts it in place only when it is closed; an entry this made for an image that then failed is
// taken away again. Answers how many were written; stops at the first failure.
async function writeImagesInto(folder) {
  const images = rows.filter((row) => row.status === 'packed').map((row) => row.image);
  let written = 0;
  for (const image of images) {
    let existed = true;
    try {
      await folder.getFileHandle(image.name);
    } catch (e) {
      existed = false;
    }
    let writable = null;
    try {
      const handle = await folder.getFileHandle(image.name, { create: true });
      writable = await handle.createWritable();
      await writable.write(image.blob || image.bytes);
      await writable.close();
      writable = null;
      written += 1;
    } catch (error) {
      if (writable) {
        await writable.abort().catch(() => {});
      }
      if (!existed) {
        await folder.removeEntry(image.name).catch(() => {});
      }
      throw Object.assign(new Error(t('folderFailed', image.name, error.message || error.name)),
                          { written });
    }
  }
  return written;
}

async function chooseFolder() {
  let folder;
  try {
    folder = await window.showDirectoryPicker({ id: 'tolvane-images', mode: 'readwrite' });
  } catch (e) {
    return;  // the user closed the chooser
  }
  try {
    const written = await writeImagesInto(folder);
    announce(t('wroteFolder', written, folder.name));
  } catch (error) {
    announce(error.message);
  }
}

// --- Start ----------------------------------------------------------------------------------

function start() {
  setLanguage(preferredLanguage());
  const picker = $('picker');
  const drop = $('drop');
  drop.addEventListener('click', () => picker.click());
  for (const type of ['pointerover', 'pointerdown', 'focusin', 'contextmenu', 'click']) {
    $('files').addEventListener(type, reachLink, true);
  }
  picker.addEventListener('change', () => {
    addFiles(picker.files);
    picker.value = '';
  });
  drop.addEventListener('dragover', (event) => {
    event.preventDefault();
    drop.classList.add('dragging');
  });
  drop.addEventListener('dragleave', () => drop.classList.remove('dragging'));
  drop.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('dragging');
    if (!drop.disabled) {
      addFiles(event.dataTransfer.files);
    }
  });
  // A file dropped beside the zone is not opened by the browser in place of the page.
  window.addEventListener('dragover', (event) => event.preventDefault());
  window.addEventListener('drop', (event) => event.preventDefault());
  $('language').addEventListener('click', () => {
    const other = language === 'fr' ? 'en' : 'fr';
    localStorage.setItem('tolvane-language', other);
    setLanguage(other);
  });
  $('cancel').addEventListener('click', () => worker.postMessage({ type: 'cancel' }));
  $('folder').addEventListener('click', chooseFolder);
  $('clear').addEventListener('click', () => {
    for (const row of rows) {
      revoke(row);
    }
    rows.length = 0;
    dirty.clear();
    $('files').tBodies[0].replaceChildren();
    warnings = { en: [], fr: [] };
    dropZip();
    renderWarnings();
    worker.postMessage({ type: 'clear' });
    $('work').hidden = true;
    drop.focus();
  });
  startWorker();

  // Files the system opens with the installed app ("Open with"), and files shared with it.
  if ('launchQueue' in window) {
    window.launchQueue.setConsumer(async (params) => {
      const files = await Promise.all(params.files.map((handle) => handle.getFile()));
      whenReady(() => addFiles(files));
    });
  }
  if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    navigator.serviceWorker.register('service-worker.js').catch(() => {});
    if (new URLSearchParams(location.search).has('shared')) {
      navigator.serviceWorker.addEventListener('message', (event) => {
        if (event.data && event.data.sharedFiles) {
          whenReady(() => addFiles(event.data.sharedFiles));
        }
      });
      navigator.serviceWorker.ready.then((registration) => {
        registration.active.postMessage('shared-files');
      });
    }
  }
}

function whenReady(action) {
  if (!$('drop').disabled) {
    action();
    return;
  }
  const wait = setInterval(() => {
    if (!$('drop').disabled) {
      clearInterval(wait);
      action();
    }
  }, 50);
}

// For the tests, which cannot drive a folder chooser and may not fetch a blob: URL under this
// page's policy: the writer itself, given any folder, and the bytes a link of the page offers.
async function bytesOfLink(href) {
  const offered = [zip, ...rows.flatMap((row) => [row.image, row.extract])]
    .find((o) => o && o.url === href);
  const blob = offered && (offered.zipBlob || blobOf(offered));
  if (!blob) {
    return null;
  }
  const bytes = new Uint8Array(await blob.arrayBuffer());
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(text);
}
window.tolvanePage = { writeImagesInto, bytesOfLink };
start();
