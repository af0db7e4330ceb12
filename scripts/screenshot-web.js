'use strict';
// Makes docs/screenshot-web.png: the page of the built site (build/web/site) in headless
// Chromium, served on 127.0.0.1, after two maps were packed and an image was read, as a user
// sees it in a window of 1000 by 760.
// Usage: node scripts/screenshot-web.js [SITE_DIR]     (after scripts/build-web.sh)
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');

const top = path.join(__dirname, '..');
const puppeteer = require(path.join(top, 'web', 'node_modules', 'puppeteer-core'));
const siteDir = path.resolve(process.argv[2] || path.join(top, 'build', 'web', 'site'));
const output = path.join(top, 'docs', 'screenshot-web.png');
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
                '.png': 'image/png', '.webmanifest': 'application/manifest+json' };

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvane-screenshot-'));
  const maps = [['Nord.gif', 184320], ['Vallee du Rhone.inf', 912]].map(([name, size]) => {
    fs.writeFileSync(path.join(work, name), Buffer.alloc(size, 0x47));
    return path.join(work, name);
  });
  const image = path.join(top, 'tests', 'read', 'corpus', 'valid-app-sort-info.pdb');
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).slice(1) || 'index.html';
    const file = path.join(siteDir, name);
    if (!file.startsWith(siteDir) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium', headless: true, userDataDir: path.join(work, 'profile'),
    args: [...(process.getuid() === 0 ? ['--no-sandbox'] : []), '--lang=en-GB'] });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1000, height: 760 });
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.waitForSelector('body[data-ready]');
    await page.evaluate(() => { delete document.body.dataset.idle; });
    await (await page.$('#picker')).uploadFile(...maps, image);
    await page.waitForSelector('body[data-idle]');
    await page.screenshot({ path: output });
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(output);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
