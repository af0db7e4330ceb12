'use strict';
// The page's speed and memory goals, in a real browser driven by puppeteer-core, each beside the
// browser's own floor for the same work on the same files:
//   - pack of the largest source (268431359 bytes), from picking it to its image's link, against
//     reading the same File the same way in a Worker (a BYOB reader into one reused buffer) into a
//     Blob of the same size, with no packing;
//   - 300 files of 3000 bytes, from picking them to the zip's link, against reading them in a
//     Worker and zipping them stored with the same zip library;
//   - the WebAssembly memory after the large file;
//   - the time from loading the page to its ready mark, against a blank page's load event.
// Each round runs the work and its floor in turn, the two taking turns to go first; the best of
// each is kept, and the ratios of the rounds, each against its own floor, give the spread.
// Usage: node web_bench.js SITE_DIR chromium|firefox [ROUNDS]
const fs = require('fs');
const os = require('os');
const path = require('path');

const { serveSite, launchBrowser } = require(path.join(__dirname, '..', 'tests', 'lib', 'web_driver.js'));

const siteDir = path.resolve(process.argv[2]);
const browserName = process.argv[3];
const rounds = Number(process.argv[4] || 3);
const work = fs.mkdtempSync(path.join(os.tmpdir(), `tolvane-web-bench-${browserName}-`));
const kLargest = 268431359;

// The blank page the load is measured against, under the same policy as the site's page.
const kBlank = '<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>blank</title>' +
  '</head><body></body></html>';

function serve() {
  return serveSite(siteDir, { 'blank.html': kBlank });
}

// A round on a loaded machine may take minutes: no call of the driver's is cut short.
const kProtocolTimeout = 900000;

function launch() {
  return launchBrowser(browserName, fs.mkdtempSync(path.join(work, 'profile-')),
                       { protocolTimeout: kProtocolTimeout });
}

// A fresh page of the site, ready, that keeps the Files the picker is given.
async function openSite(browser, origin) {
  const page = await browser.newPage();
  await page.goto(`${origin}/`);
  await page.waitForSelector('body[data-ready]', { timeout: 60000 });
  await page.evaluate(() => {
    window.benchFiles = null;
    document.getElementById('picker').addEventListener('change', (event) => {
      window.benchStart = performance.now();
      window.benchFiles = [...event.target.files];
    }, { capture: true });
    // The moment the page is done with what it was given: its links are there.
    new MutationObserver(() => {
      if (document.body.dataset.idle && window.benchStart && !window.benchEnd) {
        window.benchEnd = performance.now();
      }
    }).observe(document.body, { attributes: true, attributeFilter: ['data-idle'] });
  });
  return page;
}

// Picks `files` and answers the milliseconds until the page is done with them.
async function pageWork(page, files) {
  await page.evaluate(() => {
    delete document.body.dataset.idle;
    window.benchStart = 0;
    window.benchEnd = 0;
  });
  const input = await page.$('#picker');
  await input.uploadFile(...files);
  await page.waitForFunction(() => window.benchEnd > 0, { timeout: 600000, polling: 100 });
  return page.evaluate(() => window.benchEnd - window.benchStart);
}

// The floor, in a Worker of the page, on the Files the page was given: `kind` 'read' reads each
// File as the page's Worker does, BYOB into one reused 1 MiB buffer, each chunk copied into the
// parts of a Blob; 'zip' reads each whole and zips them stored. It is timed on the page's thread,
// as the page's own work is, from handing the Files to the Worker to having its Blob back there:
// both sides then pay the same trips between the threads. The Worker is started, and has answered
// once, before the clock starts, as the page's Worker is ready before a file is picked.
async function floorWork(page, kind, origin) {
  return page.evaluate(async (kind, zipUrl) => {
    const source = `
      ${kind === 'zip' ? `importScripts(${JSON.stringify(zipUrl)});` : ''}
      async function readAll(file) {
        const reader = file.stream().getReader({ mode: 'byob' });
        let buffer = new ArrayBuffer(1 << 20);
        const parts = [];
        for (;;) {
          const { value, done } = await reader.read(new Uint8Array(buffer));
          if (done) break;
          parts.push(value.slice());
          buffer = value.buffer;
        }
        return new Blob(parts);
      }
      function zipAll(files) {
        return new Promise(async (resolve, reject) => {
          const parts = [];
          const zip = new fflate.Zip((error, chunk, final) => {
            if (error) { reject(error); return; }
            parts.push(chunk);
            if (final) resolve(new Blob(parts, { type: 'application/zip' }));
          });
          for (const file of files) {
            const entry = new fflate.ZipPassThrough(file.name);
            zip.add(entry);
            entry.push(new Uint8Array(await file.arrayBuffer()), true);
          }
          zip.end();
        });
      }
      onmessage = async (event) => {
        const files = event.data;
        if (!files) {
          postMessage(null);
          return;
        }
        const blob = ${JSON.stringify(kind)} === 'zip' ? await zipAll(files) : await readAll(files[0]);
        postMessage(blob);
      };`;
    const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
    const answer = (message) => new Promise((resolve, reject) => {
      worker.onmessage = (event) => resolve(event.data);
      worker.onerror = (event) => reject(new Error(event.message));
      worker.postMessage(message);
    });
    await answer(null);
    const start = performance.now();
    const blob = await answer(window.benchFiles);
    const ms = performance.now() - start;
    worker.terminate();
    // The read's Blob is the File's size; a zip of files is never empty.
    if (!blob || (kind === 'read' ? blob.size !== window.benchFiles[0].size : blob.size === 0)) {
      throw new Error(`the floor made a Blob of ${blob ? blob.size : 'no'} bytes`);
    }
    return ms;
  }, kind, `${origin}/fflate.js`);
}

// The floor for `files`, picked in a blank page of the same origin.
async function floor(browser, origin, files, kind) {
  const page = await browser.newPage();
  await page.goto(`${origin}/blank.html`);
  await page.evaluate(() => {
    const input = document.createElement('input');
    input.type = 'file';
    input.multiple = true;
    input.id = 'picker';
    input.addEventListener('change', () => { window.benchFiles = [...input.files]; });
    document.body.append(input);
    window.benchFiles = null;
  });
  await (await page.$('#picker')).uploadFile(...files);
  await page.waitForFunction(() => window.benchFiles !== null, { polling: 50 });
  const ms = await floorWork(page, kind, origin);
  await page.close();
  return ms;
}

// Milliseconds from the start of a load of `url` to `moment` in it.
async function loadTime(browser, url, moment) {
  const page = await browser.newPage();
  await page.goto(url);
  if (moment === 'ready') {
    await page.waitForSelector('body[data-ready]', { timeout: 60000 });
  }
  await page.waitForFunction(() => document.readyState === 'complete');
  const ms = await page.evaluate((moment) => (moment === 'ready'
    ? performance.getEntriesByName('tolvane-ready')[0].startTime
    : performance.getEntriesByType('navigation')[0].loadEventEnd), moment);
  await page.close();
  return ms;
}

function makeFiles() {
  const large = path.join(work, 'largest.gif');
  const fd = fs.openSync(large, 'w');
  const chunk = Buffer.alloc(1 << 20);
  for (let written = 0; written < kLargest; written += chunk.length) {
    for (let i = 0; i < chunk.length; i += 4) {
      chunk.writeUInt32LE((written + i) * 2654435761 >>> 0, i);
    }
    fs.writeSync(fd, chunk, 0, Math.min(chunk.length, kLargest - written));
  }
  fs.closeSync(fd);
  const small = [];
  fs.mkdirSync(path.join(work, 'small'));
  for (let i = 0; i < 300; ++i) {
    const name = path.join(work, 'small', `tile-${String(i).padStart(3, '0')}.gif`);
    const bytes = Buffer.alloc(3000);
    for (let j = 0; j < bytes.length; ++j) {
      bytes[j] = (i * 31 + j * 7) & 0xFF;
    }
    fs.writeFileSync(name, bytes);
    small.push(name);
  }
  return { large, small };
}

// Keeps each of the work and its floor, round by round, with the two taking turns to go first.
async function measure(rounds, runWork, runFloor) {
  const works = [];
  const floors = [];
  for (let round = 0; round < rounds; ++round) {
    if (round % 2 === 0) {
      works.push(await runWork());
      floors.push(await runFloor());
    } else {
      floors.push(await runFloor());
      works.push(await runWork());
    }
  }
  const ratios = works.map((w, i) => w / floors[i]);
  return { work: Math.min(...works), floor: Math.min(...floors), ratios };
}

function line(what, result, floorName, bound) {
  const ratio = result.work / result.floor;
  const spread = `${Math.min(...result.ratios).toFixed(2)} to ${Math.max(...result.ratios).toFixed(2)}`;
  console.log(`| ${browserName} | ${what} | ${(result.work / 1000).toFixed(3)} s | ${floorName} | ` +
              `${(result.floor / 1000).toFixed(3)} s | ${ratio.toFixed(3)} | ${spread} | ${Number.isFinite(bound) ? bound.toFixed(2) : ''} |`);
  return ratio <= bound;
}

async function main() {
  const files = makeFiles();
  // Read once before the rounds, so that every run finds them in the page cache.
  for (const file of [files.large, ...files.small]) {
    fs.readFileSync(file);
  }
  const { server, origin } = await serve();
  const browser = await launch();
  let within = true;
  let memory = null;
  try {
    // A page for each round of each work: the library starts afresh, as for a user.
    const large = await measure(rounds, async () => {
      const page = await openSite(browser, origin);
      const ms = await pageWork(page, [files.large]);
      memory = await page.$eval('body', (b) => Number(b.dataset.memory));
      await page.close();
      return ms;
    }, () => floor(browser, origin, [files.large], 'read'));
    within = line('pack of the largest source (268431359 bytes)', large,
                  'read into a Blob in a Worker', 1.1) && within;
    const small = await measure(rounds, async () => {
      const page = await openSite(browser, origin);
      const ms = await pageWork(page, files.small);
      await page.close();
      return ms;
    }, () => floor(browser, origin, files.small, 'zip'));
    within = line('300 files of 3000 bytes to the zip', small,
                  'read and zipped stored in a Worker', 1.2) && within;
    const load = await measure(rounds, () => loadTime(browser, `${origin}/`, 'ready'),
                               () => loadTime(browser, `${origin}/blank.html`, 'load'));
    line('page load to ready', load, 'a blank page\'s load', Infinity);
    console.log(`| ${browserName} | WebAssembly memory after the largest source | ` +
                `${memory / (1 << 20)} MiB | | | | | 16 MiB |`);
    within = memory <= 16 << 20 && within;
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  if (!within) {
    console.log(`${browserName}: a goal is over its bound`);
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
