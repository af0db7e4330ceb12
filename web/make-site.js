// Writes the site: the page's files with the version put in, the library, the zip library and
// the icons; the list of files the service worker keeps, under a cache named after their bytes
// (so that a new site replaces the old one); and, for file:// (where a page may not start a Worker
// from a file), the Worker's whole script as text, which the page starts it from.
// Usage: node make-site.js SITE VERSION SOURCE_DIR LIBRARY_JS ZIP_LIBRARY_JS ICON...
'use strict';
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');

const [site, version, sourceDir, library, zipLibrary, ...icons] = process.argv.slice(2);
fs.rmSync(site, { recursive: true, force: true });
fs.mkdirSync(path.join(site, 'icons'), { recursive: true });

const write = (name, text) => fs.writeFileSync(path.join(site, name), text);
for (const name of fs.readdirSync(sourceDir)) {
  if (name !== 'service-worker.js') {
    write(name, fs.readFileSync(path.join(sourceDir, name), 'utf8').replaceAll('@VERSION@', version));
  }
}
fs.copyFileSync(library, path.join(site, 'tolvane-library.js'));
fs.copyFileSync(zipLibrary, path.join(site, 'fflate.js'));
for (const icon of icons) {
  fs.copyFileSync(icon, path.join(site, 'icons', path.basename(icon)));
}
const read = (name) => fs.readFileSync(path.join(site, name), 'utf8');
write('worker-source.js', `self.TolvaneWorkerSource = ${JSON.stringify(
  [read('tolvane-library.js'), read('fflate.js'), read('worker.js')].join('\n;\n'))};\n`);

const files = [];
const walk = (dir) => {
  for (const entry of fs.readdirSync(path.join(site, dir), { withFileTypes: true })) {
    const name = dir ? `${dir}/${entry.name}` : entry.name;
    entry.isDirectory() ? walk(name) : files.push(name);
  }
};
walk('');
files.sort();
const hash = crypto.createHash('sha256');
for (const name of files) {
  hash.update(name).update('\0').update(fs.readFileSync(path.join(site, name)));
}
const worker = fs.readFileSync(path.join(sourceDir, 'service-worker.js'), 'utf8')
  .replace('@CACHE_NAME@', `tolvane-${version}-${hash.digest('hex').slice(0, 16)}`)
  .replace('@FILES@', JSON.stringify(['./', ...files.map((name) => `./${name}`)], null, 2));
write('service-worker.js', worker);
