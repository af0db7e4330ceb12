'use strict';
// Keeps the whole site, so that after one visit the page works with no network. A new site has a
// new cache name (made from its files' bytes when the site is built), and replaces the old one.
const CACHE = '@CACHE_NAME@';
const FILES = @FILES@;
let shared = [];  // files shared with the installed app, until the page asks for them

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name !== CACHE) {
        await caches.delete(name);
      }
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (url.origin !== location.origin) {
    return;
  }
  if (event.request.method === 'POST' && url.searchParams.has('share-target')) {
    // The system's share sheet posts the files here: they wait for the page, which is opened.
    event.respondWith((async () => {
      const form = await event.request.formData();
      shared = form.getAll('files').filter((file) => file instanceof File);
      return Response.redirect('./?shared', 303);
    })());
    return;
  }
  if (event.request.method !== 'GET') {
    return;
  }
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const kept = await cache.match(event.request, { ignoreSearch: true });
    return kept || fetch(event.request);
  })());
});

self.addEventListener('message', (event) => {
  if (event.data === 'shared-files' && event.source) {
    event.source.postMessage({ sharedFiles: shared });
    shared = [];
  }
});
