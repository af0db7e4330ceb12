'use strict';
// What the page's browser tests and its benchmark share: the site served on 127.0.0.1, and a
// headless Chromium or Firefox ESR driven by puppeteer-core (the system's browsers, none
// downloaded).
const fs = require('fs');
const http = require('http');
const path = require('path');

const puppeteer = require(path.join(__dirname, '..', '..', 'web', 'node_modules', 'puppeteer-core'));

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
                '.png': 'image/png', '.webmanifest': 'application/manifest+json' };

// Serves `siteDir`, uncached, and `extraPages` (name to HTML) beside it; keeps every request's
// URL in `requests`.
function serveSite(siteDir, extraPages = {}) {
  const root = path.resolve(siteDir);
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push(request.url);
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).slice(1) || 'index.html';
    if (Object.hasOwn(extraPages, name)) {
      response.writeHead(200, { 'Content-Type': 'text/html', 'Cache-Control': 'no-store' });
      response.end(extraPages[name]);
      return;
    }
    const file = path.join(root, name);
    if (!file.startsWith(root) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                              'Cache-Control': 'no-store' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    server, requests, origin: `http://127.0.0.1:${server.address().port}` })));
}

// `browserName` ('chromium' or 'firefox') with a fresh profile in `userDataDir`; `language`, when
// given, is the one the browser prefers, and `protocolTimeout` how long a call may take.
function launchBrowser(browserName, userDataDir, { language, protocolTimeout } = {}) {
  const common = { headless: true, userDataDir, ...(protocolTimeout ? { protocolTimeout } : {}) };
  if (browserName === 'firefox') {
    return puppeteer.launch({ ...common, browser: 'firefox', executablePath: '/usr/bin/firefox-esr',
                              ...(language ? { extraPrefsFirefox: { 'intl.accept_languages': `${language},en` } } : {}) });
  }
  // Chromium's sandbox works for an unprivileged user only.
  return puppeteer.launch({ ...common, executablePath: '/usr/bin/chromium',
                            args: [...(process.getuid() === 0 ? ['--no-sandbox'] : []),
                                   ...(language ? [`--lang=${language}`] : [])] });
}

module.exports = { serveSite, launchBrowser };
