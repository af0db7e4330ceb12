'use strict';
// The web page in a real browser, driven by puppeteer-core: what it packs is compared byte for
// byte with what the real `tolvane pack` writes for the same files (the three date fields aside,
// which come from each one's clock), what it reads with `tolvane info --json` and `tolvane unpack`.
// Usage: node browser_test.js SITE_DIR TOLVANE chromium|firefox
// Prints one line per case and "N passed, N failed" at the end; exits non-zero on a failure.

const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const modules = path.join(__dirname, '..', '..', 'web', 'node_modules');
const { serveSite, launchBrowser } = require(path.join(__dirname, '..', 'lib', 'web_driver.js'));
const fflate = require(path.join(modules, 'fflate'));
const axeSource = fs.readFileSync(path.join(modules, 'axe-core', 'axe.min.js'), 'utf8');

const [siteDir, tolvane] = process.argv.slice(2, 4).map((p) => path.resolve(p));
const browserName = process.argv[4];
const work = fs.mkdtempSync(path.join(os.tmpdir(), `tolvane-web-${browserName}-`));
const corpus = path.join(__dirname, '..', 'read', 'corpus');

// --- The reference: the command line --------------------------------------------------------

// tolvane in `language`, 'en' or 'fr' (its catalogue, beside it in the build tree): LANGUAGE is
// honoured with any locale but C, and C.UTF-8 is built into glibc.
function run(args, cwd, language = 'en') {
  const env = { ...process.env, LANGUAGE: language === 'fr' ? 'fr' : '', LC_ALL: 'C.UTF-8' };
  return childProcess.spawnSync(tolvane, args, { cwd, env, encoding: 'buffer' });
}

// The image `tolvane pack` writes for each of `names` in `folder`, into a folder of its own.
function referenceImages(folder, names, language = 'en') {
  const out = fs.mkdtempSync(path.join(work, 'reference-'));
  const result = run(['pack', '-C', out, '--', ...names], folder, language);
  return { out, stderr: result.stderr.toString('utf8') };
}

function info(file, language = 'en') {
  const result = run(['info', '--json', file], path.dirname(file), language);
  return JSON.parse(result.stdout.toString('utf8'));
}

// The problem lines `tolvane info` prints ("    offset 52: ..."), without the count of the rest.
function problemLines(file, language) {
  return run(['info', file], path.dirname(file), language).stdout.toString('utf8').split('\n')
    .filter((l) => l.startsWith('    ')).map((l) => l.slice(4)).filter((l) => !l.startsWith('('));
}

// Offsets 36, 40 and 44 hold the creation, modification and backup dates, 4 bytes each.
const DATES = [36, 48];

function withoutDates(bytes) {
  const copy = Buffer.from(bytes);
  if (copy.length >= DATES[1]) {
    copy.fill(0, DATES[0], DATES[1]);
  }
  return copy;
}

// The Palm dates of an image, in seconds since 1970.
function datesOf(bytes) {
  return [36, 40].map((at) => bytes.readUInt32BE(at) - 2082844800);
}

// --- The site, served on 127.0.0.1 ----------------------------------------------------------

function serve() {
  return serveSite(siteDir);
}

// --- The browser ----------------------------------------------------------------------------

function launch() {
  return launchBrowser(browserName, fs.mkdtempSync(path.join(work, 'profile-')), { language: 'en-GB' });
}

// Switches the page's language with its button; the choice is kept for the next pages.
async function switchLanguage(page, language) {
  await page.click('#language');
  assert.strictEqual(await page.$eval('html', (h) => h.lang), language);
}

async function openPage(browser, url) {
  const page = await browser.newPage();
  page.errors = [];
  page.dialogs = [];
  page.on('pageerror', (error) => page.errors.push(String(error)));
  page.on('dialog', async (dialog) => {
    page.dialogs.push(dialog.message());
    await dialog.dismiss();
  });
  await page.goto(url);
  await page.waitForSelector('body[data-ready]', { timeout: 30000 });
  return page;
}

async function upload(page, files) {
  await page.evaluate(() => { delete document.body.dataset.idle; });
  const input = await page.$('#picker');
  await input.uploadFile(...files);
  await page.waitForSelector('body[data-idle]', { timeout: 120000 });
}

// Each row of the list: its cells' text and its link, once every link has its blob: URL (each gets
// it when first reached, or once the batch is done).
async function rowsOf(page) {
  await page.waitForFunction(() => [...document.querySelectorAll('#files a[download]')]
    .every((a) => a.href.startsWith('blob:')), { polling: 50, timeout: 30000 });
  return page.$$eval('#files tbody tr', (trs) => trs.map((tr) => {
    const a = tr.querySelector('a[download]');
    return { name: tr.querySelector('th').textContent,
             handheld: tr.querySelector('.handheld').textContent,
             state: tr.querySelector('.status').textContent,
             download: a ? a.getAttribute('download') : null,
             href: a ? a.href : null,
             button: tr.querySelector('button') ? tr.querySelector('button').textContent : null };
  }));
}

async function bytesOf(page, href) {
  const text = await page.evaluate((h) => window.tolvanePage.bytesOfLink(h), href);
  assert.ok(text !== null, `no bytes behind ${href}`);
  return Buffer.from(text, 'base64');
}

async function axeViolations(page, state) {
  await page.evaluate(axeSource);
  const result = await page.evaluate(async () => {
    const found = await window.axe.run(document);
    return found.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
  assert.deepStrictEqual(result, [], `axe in state '${state}'`);
}

// --- The cases ------------------------------------------------------------------------------

const sources = fs.mkdtempSync(path.join(work, 'sources-'));
function makeFile(name, size, fill = (i) => (i * 7 + 3) & 0xff) {
  const bytes = Buffer.alloc(size);
  for (let i = 0; i < size; ++i) {
    bytes[i] = fill(i);
  }
  fs.writeFileSync(path.join(sources, name), bytes);
  return name;
}

// A file of `size` zero bytes that takes no room on the disk, for the large ones.
function makeSparseFile(name, size) {
  fs.closeSync(fs.openSync(path.join(sources, name), 'w'));
  fs.truncateSync(path.join(sources, name), size);
  return name;
}

const cases = [];
const test = (name, body) => cases.push({ name, body });

let browser;
let site;

test('pack: sizes around the blocks, long names, accents and Cyrillic are tolvane\'s images', async () => {
  const names = [
    makeFile('empty.gif', 0), makeFile('a4095.gif', 4095), makeFile('a4096.gif', 4096),
    makeFile('a4097.gif', 4097), makeFile('a8192.gif', 8192), makeFile('mib.gif', 1 << 20),
    // Streamed rather than read whole, one after the other, each with bytes of its own: the
    // second is more than the reader's buffers hold at once, and ends in a short chunk.
    makeFile('mib-and-one.gif', (1 << 20) + 1, (i) => (i * 11 + 1) & 0xff),
    makeFile('nine-mib.gif', (9 << 20) + 4097, (i) => (i * 13 + 5) & 0xff),
    makeFile('x'.repeat(27) + '.gif', 10),               // 31 bytes: the whole Name field
    makeFile('Carte de la vallee du Rhone, 40.gif', 20),   // 35 bytes
    makeFile('Carte de la vallee du Rhone, nord 1234.gif', 30),  // 42 bytes: cut at 31
    makeFile('Région côtière été.inf', 40),
    makeFile('Москва карта.gif', 50),
  ];
  const reference = referenceImages(sources, names);
  const page = await openPage(browser, `${site.origin}/`);
  const before = Math.floor(Date.now() / 1000);
  await upload(page, names.map((n) => path.join(sources, n)));
  const after = Math.ceil(Date.now() / 1000);
  const rows = await rowsOf(page);
  assert.strictEqual(rows.length, names.length);
  for (const [i, name] of names.entries()) {
    const row = rows[i];
    assert.strictEqual(row.name, name);
    assert.strictEqual(row.download, `${name}.pdb`, name);
    assert.ok(row.href.startsWith('blob:'), row.href);
    const expected = fs.readFileSync(path.join(reference.out, `${name}.pdb`));
    const got = await bytesOf(page, row.href);
    assert.strictEqual(got.length, expected.length, name);
    assert.ok(withoutDates(got).equals(withoutDates(expected)), `${name}: not tolvane's bytes`);
    for (const date of datesOf(got)) {
      assert.ok(date >= before - 1 && date <= after + 1, `${name}: date ${date} not the browser's clock`);
    }
    assert.strictEqual(row.handheld, info(path.join(reference.out, `${name}.pdb`)).name, name);
  }
  // The WebAssembly memory is what it was made with, whatever the files.
  assert.strictEqual(await page.$eval('body', (b) => b.dataset.memory), String(16 << 20));
  await page.close();
});

test('pack: a file too large is refused in its row while the others pack', async () => {
  const big = makeSparseFile('trop-grande.gif', 268431360);
  const small = makeFile('petite.gif', 100);
  const reference = referenceImages(sources, [big, small]);
  const page = await openPage(browser, `${site.origin}/`);
  await upload(page, [path.join(sources, big), path.join(sources, small)]);
  const rows = await rowsOf(page);
  // tolvane: trop-grande.gif: file too large for an image: ...
  const line = reference.stderr.split('\n').find((l) => l.startsWith(`tolvane: ${big}: `));
  assert.strictEqual(rows[0].state, line.slice(`tolvane: ${big}: `.length));
  assert.strictEqual(rows[0].download, null);
  assert.strictEqual(rows[1].download, `${small}.pdb`);
  await axeViolations(page, 'refused');
  // In French, as tolvane says it in French: the library's words, from the same catalogue.
  const french = referenceImages(sources, [big, small], 'fr').stderr.split('\n')
    .find((l) => l.startsWith(`tolvane: ${big}\u00a0: `));
  await switchLanguage(page, 'fr');
  assert.strictEqual((await rowsOf(page))[0].state, french.slice(`tolvane: ${big}\u00a0: `.length));
  await switchLanguage(page, 'en');
  fs.unlinkSync(path.join(sources, big));
  await page.close();
});

test('pack: a streamed file gone from the disk after it was picked is refused as unreadable', async () => {
  // The first keeps the Worker busy while the second, not yet read, is deleted.
  const first = makeSparseFile('occupe.gif', 128 << 20);
  const gone = makeFile('disparue.gif', (3 << 20) + 5);
  const page = await openPage(browser, `${site.origin}/`);
  await page.evaluate(() => { delete document.body.dataset.idle; });
  await (await page.$('#picker')).uploadFile(path.join(sources, first), path.join(sources, gone));
  await page.waitForSelector('#cancel:not([hidden])');
  fs.unlinkSync(path.join(sources, gone));
  await page.waitForSelector('body[data-idle]', { timeout: 120000 });
  const rows = await rowsOf(page);
  assert.strictEqual(rows[0].download, `${first}.pdb`);
  assert.strictEqual(rows[1].state, 'cannot read the file: the browser cannot read the file');
  assert.strictEqual(rows[1].download, null);
  fs.unlinkSync(path.join(sources, first));
  await page.close();
});

test('pack: files sharing a handheld name get one warning, as tolvane words it', async () => {
  const names = [makeFile('Carte de la vallee du Rhone, nord (1).gif', 5),
                 makeFile('Carte de la vallee du Rhone, nord (2).gif', 6),
                 makeFile('Sud.gif', 7)];
  const reference = referenceImages(sources, names);
  const page = await openPage(browser, `${site.origin}/`);
  await upload(page, names.map((n) => path.join(sources, n)));
  const shown = async () => page.$$eval('#warnings li', (lis) => lis.map((li) => li.textContent));
  const expected = reference.stderr.trim().split('\n')
    .map((l) => l.replace(/^tolvane: (warning: )?/, ''));
  assert.deepStrictEqual(await shown(), expected);
  const french = referenceImages(sources, names, 'fr').stderr.trim().split('\n')
    .map((l) => l.replace(/^tolvane: (avertissement\u00a0: )?/, ''));
  assert.notDeepStrictEqual(french, expected);
  await switchLanguage(page, 'fr');
  assert.deepStrictEqual(await shown(), french);
  await switchLanguage(page, 'en');
  await page.close();
});

test('read: valid and hostile images get tolvane info\'s verdict, and valid ones unpack as tolvane unpack', async () => {
  const images = fs.readdirSync(corpus).sort().map((n) => path.join(corpus, n));
  const page = await openPage(browser, `${site.origin}/`);
  await upload(page, images);
  const rows = await rowsOf(page);
  const unpacked = fs.mkdtempSync(path.join(work, 'unpacked-'));
  for (const [i, image] of images.entries()) {
    const expected = info(image);
    const row = rows[i];
    const report = await page.evaluate((index) => {
      const details = document.querySelectorAll('#files tbody tr')[index].querySelector('dd');
      return details ? details.textContent : null;
    }, i);
    assert.strictEqual(report, expected.verdict_text, path.basename(image));
    // The name the image carries, not the one it would get if packed.
    assert.strictEqual(row.handheld, expected.name ?? '', path.basename(image));
    if (expected.verdict === 'valid') {
      run(['unpack', '-f', '-C', unpacked, image], corpus);
      const name = path.basename(image).replace(/\.pdb$/i, '');
      assert.strictEqual(row.download, name);
      assert.ok((await bytesOf(page, row.href)).equals(fs.readFileSync(path.join(unpacked, name))),
                path.basename(image));
    } else {
      assert.strictEqual(row.download, null, path.basename(image));
      assert.ok(row.button, `${path.basename(image)}: no way to pack it anyway`);
    }
  }
  // Each verdict and problem line as `tolvane info` gives it, in English and in French.
  for (const language of ['en', 'fr']) {
    if (language === 'fr') {
      await switchLanguage(page, 'fr');
    }
    for (const [i, image] of images.entries()) {
      const shown = await page.evaluate((index) => {
        const details = document.querySelectorAll('#files tbody tr')[index];
        return { verdict: details.querySelector('dd').textContent,
                 problems: [...details.querySelectorAll('dd li')].map((li) => li.textContent)
                   .filter((l) => !l.startsWith('(')) };
      }, i);
      const expected = info(image, language);
      assert.strictEqual(shown.verdict, expected.verdict_text, path.basename(image));
      // Each problem in the words of --json, in the line tolvane info prints where it prints them
      // (not for a file that is no Palm database).
      assert.deepStrictEqual(shown.problems.map((l, k) => l.endsWith(expected.problems[k].description)),
                             expected.problems.map(() => true), path.basename(image));
      const lines = problemLines(image, language);
      if (lines.length > 0) {
        assert.deepStrictEqual(shown.problems, lines, path.basename(image));
      }
    }
  }
  await switchLanguage(page, 'en');
  await axeViolations(page, 'an image read');
  await page.close();
});

test('read: an image is not packed again; an invalid .pdb packs when asked', async () => {
  const name = makeFile('Nord.gif', 5000);
  // An image large enough to be streamed, read at the offsets its reading asks for.
  const large = makeFile('Sud.gif', (3 << 20) + 77, (i) => (i * 17 + 9) & 0xff);
  const reference = referenceImages(sources, [name, large]);
  const image = path.join(reference.out, 'Nord.gif.pdb');
  const bad = path.join(corpus, 'bad-signature.pdb');
  const page = await openPage(browser, `${site.origin}/`);
  await upload(page, [image, bad, path.join(reference.out, 'Sud.gif.pdb')]);
  let rows = await rowsOf(page);
  assert.strictEqual(rows[0].download, 'Nord.gif');
  assert.strictEqual(rows[0].handheld, 'Nord.gif');  // its own Name field, not 'Nord.gif.pdb'
  assert.ok((await bytesOf(page, rows[0].href)).equals(fs.readFileSync(path.join(sources, name))));
  assert.strictEqual(rows[2].download, 'Sud.gif');
  assert.ok((await bytesOf(page, rows[2].href)).equals(fs.readFileSync(path.join(sources, large))));
  await page.evaluate(() => { delete document.body.dataset.idle; });
  await page.click('#files tbody tr:nth-child(2) button');
  await page.waitForSelector('body[data-idle]');
  rows = await rowsOf(page);
  assert.strictEqual(rows[1].download, 'bad-signature.pdb.pdb');
  const forced = referenceImages(corpus, ['bad-signature.pdb']);
  assert.strictEqual(forced.stderr, '');
  assert.ok(withoutDates(await bytesOf(page, rows[1].href))
    .equals(withoutDates(fs.readFileSync(path.join(forced.out, 'bad-signature.pdb.pdb')))));
  await page.close();
});

test('a file named as markup shows as its name and runs nothing', async () => {
  const name = makeFile('<img src=x onerror=alert(1)>.gif', 12);
  const page = await openPage(browser, `${site.origin}/`);
  await upload(page, [path.join(sources, name)]);
  const rows = await rowsOf(page);
  assert.strictEqual(rows[0].name, name);
  assert.strictEqual(rows[0].download, `${name}.pdb`);
  assert.strictEqual(await page.$$eval('main img', (imgs) => imgs.length), 0);
  assert.deepStrictEqual(page.dialogs, []);
  await page.close();
});

test('300 files go into one zip, each entry tolvane\'s image', async () => {
  const folder = fs.mkdtempSync(path.join(sources, 'many-'));
  const names = [];
  for (let i = 0; i < 300; ++i) {
    const name = `carte-${String(i).padStart(3, '0')}.gif`;
    fs.writeFileSync(path.join(folder, name), Buffer.alloc(3000, i & 0xff));
    names.push(name);
  }
  const reference = referenceImages(folder, names);
  const page = await openPage(browser, `${site.origin}/`);
  // The moment the page is done, three links are reached as a user reaches them: each must lead
  // to its image by the time the browser would follow it. The click is kept from saving a file.
  await page.evaluate(() => {
    new MutationObserver((changes, observer) => {
      if (!document.body.dataset.idle) {
        return;
      }
      observer.disconnect();
      const links = [...document.querySelectorAll('#files a[download]')];
      const reached = {};
      links[299].focus();
      reached[links[299].download] = links[299].href;
      links[150].dispatchEvent(new PointerEvent('pointerover', { bubbles: true }));
      reached[links[150].download] = links[150].href;
      document.addEventListener('click', (event) => {
        reached[links[7].download] = links[7].href;
        event.preventDefault();
      }, { once: true });
      links[7].dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
      window.reachedLinks = reached;
    }).observe(document.body, { attributes: true, attributeFilter: ['data-idle'] });
  });
  await upload(page, names.map((n) => path.join(folder, n)));
  const reached = await page.evaluate(() => window.reachedLinks);
  assert.deepStrictEqual(Object.keys(reached).sort(),
                         ['carte-007.gif.pdb', 'carte-150.gif.pdb', 'carte-299.gif.pdb']);
  for (const [image, href] of Object.entries(reached)) {
    assert.ok(href.startsWith('blob:'), `${image}: ${href}`);
    const expected = fs.readFileSync(path.join(reference.out, image));
    assert.ok(withoutDates(await bytesOf(page, href)).equals(withoutDates(expected)), image);
  }
  await page.waitForSelector('#zip:not([hidden])');
  const { download, href } = await page.$eval('#zip', (a) => ({ download: a.download, href: a.href }));
  assert.strictEqual(download, 'TolvaneDesktop-images.zip');
  const entries = fflate.unzipSync(new Uint8Array(await bytesOf(page, href)));
  assert.deepStrictEqual(Object.keys(entries).sort(), names.map((n) => `${n}.pdb`));
  for (const name of names) {
    const expected = fs.readFileSync(path.join(reference.out, `${name}.pdb`));
    assert.ok(withoutDates(Buffer.from(entries[`${name}.pdb`])).equals(withoutDates(expected)), name);
  }
  await axeViolations(page, 'done');
  await page.close();
});

test('the folder writer puts each image into an origin-private folder', async () => {
  const names = [makeFile('Ouest.gif', 9000), makeFile('Est.inf', 10)];
  const reference = referenceImages(sources, names);
  const page = await openPage(browser, `${site.origin}/`);
  await upload(page, names.map((n) => path.join(sources, n)));
  const written = await page.evaluate(async () => {
    const root = await navigator.storage.getDirectory();
    const folder = await root.getDirectoryHandle('images', { create: true });
    const count = await window.tolvanePage.writeImagesInto(folder);
    const files = {};
    for await (const [name, handle] of folder.entries()) {
      const bytes = new Uint8Array(await (await handle.getFile()).arrayBuffer());
      files[name] = btoa(String.fromCharCode(...bytes));
    }
    return { count, files };
  });
  assert.strictEqual(written.count, 2);
  assert.deepStrictEqual(Object.keys(written.files).sort(), names.map((n) => `${n}.pdb`).sort());
  for (const name of names) {
    assert.ok(withoutDates(Buffer.from(written.files[`${name}.pdb`], 'base64'))
      .equals(withoutDates(fs.readFileSync(path.join(reference.out, `${name}.pdb`)))), name);
  }
  await page.close();
});

test('the page in each state has no accessibility violation, in both languages', async () => {
  const page = await openPage(browser, `${site.origin}/`);
  await axeViolations(page, 'empty');
  assert.strictEqual(await page.$eval('html', (h) => h.lang), 'en');
  await page.click('#language');
  assert.strictEqual(await page.$eval('html', (h) => h.lang), 'fr');
  assert.strictEqual(await page.$eval('#drop .drop-title', (e) => e.textContent),
                     'Déposez vos fichiers ici, ou choisissez-les');
  await axeViolations(page, 'empty, in French');
  await page.click('#language');
  // Packing: the largest file, which takes long enough to be seen in its row.
  const name = makeSparseFile('grande.gif', 268431359);
  const input = await page.$('#picker');
  await input.uploadFile(path.join(sources, name));
  await page.waitForSelector('#cancel:not([hidden])');
  await axeViolations(page, 'packing');
  await page.click('#cancel');
  await page.waitForSelector('body[data-idle]');
  const rows = await rowsOf(page);
  assert.strictEqual(rows[0].state, 'Stopped');
  assert.strictEqual(await page.$eval('#announce', (e) => e.textContent), 'Done: 0 of 1.');
  fs.unlinkSync(path.join(sources, name));
  await page.close();
});

test('the whole flow by keyboard alone', async () => {
  const name = makeFile('Clavier.gif', 77);
  const page = await openPage(browser, `${site.origin}/`);
  const focused = () => page.evaluate(() => document.activeElement.id || document.activeElement.tagName);
  await page.keyboard.press('Tab');
  assert.strictEqual(await focused(), 'language');
  await page.keyboard.press('Tab');
  assert.strictEqual(await focused(), 'drop');
  // Enter on the zone opens the file chooser, which takes the file.
  await page.evaluate(() => { delete document.body.dataset.idle; });
  // The driver turns on its catching of choosers while the key is on its way, so the first press
  // may open one it never sees (headless, that one closes at once); a second press, with the
  // catching on, still shows whether Enter opens it.
  let chooser = null;
  for (let press = 0; !chooser && press < 2; ++press) {
    [chooser] = await Promise.all([page.waitForFileChooser({ timeout: 10000 }).catch(() => null),
                                   page.keyboard.press('Enter')]);
  }
  assert.ok(chooser, 'Enter on the drop zone opened no file chooser');
  await chooser.accept([path.join(sources, name)]);
  await page.waitForSelector('body[data-idle]');
  assert.strictEqual(await page.$eval('#announce', (e) => e.textContent), 'Done: 1 of 1.');
  // Tab goes on to the list's controls, then to the image's link.
  const stops = [];
  for (let i = 0; i < 6; ++i) {
    await page.keyboard.press('Tab');
    stops.push(await page.evaluate(() => (document.activeElement.getAttribute('download') || document.activeElement.id)));
  }
  assert.ok(stops.includes('clear'), stops.join(' '));
  assert.ok(stops.includes('Clavier.gif.pdb'), stops.join(' '));
  await page.close();
});

test('a file:// copy of the site packs as the served one does', async () => {
  // The second is streamed, by the reader Worker the page starts from a blob: URL.
  const names = [makeFile('Fichier local.gif', 4096),
                 makeFile('Fichier local grand.gif', (2 << 20) + 3, (i) => (i * 5 + 2) & 0xff)];
  const reference = referenceImages(sources, names);
  const page = await openPage(browser, `file://${path.join(siteDir, 'index.html')}`);
  await upload(page, names.map((n) => path.join(sources, n)));
  const rows = await rowsOf(page);
  for (const [i, name] of names.entries()) {
    assert.ok(withoutDates(await bytesOf(page, rows[i].href))
      .equals(withoutDates(fs.readFileSync(path.join(reference.out, `${name}.pdb`)))), name);
  }
  await page.close();
});

test('offline: with the server stopped a reload still packs; every request went to the site', async () => {
  const page = await openPage(browser, `${site.origin}/`);
  await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    if (!navigator.serviceWorker.controller) {
      await new Promise((resolve) => navigator.serviceWorker.addEventListener('controllerchange', resolve, { once: true }));
    }
  });
  const requested = [];
  page.on('request', (request) => requested.push(request.url()));
  await new Promise((resolve) => site.server.close(resolve));
  site.server.closeAllConnections?.();
  await page.reload();
  await page.waitForSelector('body[data-ready]', { timeout: 30000 });
  const name = makeFile('Hors-ligne.gif', 4097);
  const reference = referenceImages(sources, [name]);
  await upload(page, [path.join(sources, name)]);
  const rows = await rowsOf(page);
  assert.ok(withoutDates(await bytesOf(page, rows[0].href))
    .equals(withoutDates(fs.readFileSync(path.join(reference.out, `${name}.pdb`)))));
  for (const url of [...requested, ...site.requests.map((r) => site.origin + r)]) {
    assert.ok(url.startsWith(`${site.origin}/`) || url.startsWith('blob:') || url.startsWith('data:'), url);
  }
  await page.close();
});

(async () => {
  let passed = 0;
  let failed = 0;
  site = await serve();
  browser = await launch();
  try {
    // TOLVANE_WEB_TESTS=REGEX runs only the cases whose names match.
    const only = process.env.TOLVANE_WEB_TESTS ? new RegExp(process.env.TOLVANE_WEB_TESTS) : null;
    for (const c of cases.filter((c) => !only || only.test(c.name))) {
      try {
        await c.body();
        passed += 1;
        console.log(`ok   ${browserName}: ${c.name}`);
      } catch (error) {
        failed += 1;
        console.log(`FAIL ${browserName}: ${c.name}\n     ${String(error.stack || error).split('\n').slice(0, 6).join('\n     ')}`);
      }
    }
  } finally {
    await browser.close();
    site.server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
})();
