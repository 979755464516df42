// The page's service worker: the whole site kept in a cache of this build's version, so that it
// opens and runs with no network after a first visit. A new build is a new version: it is
// fetched whole beside the old one, takes over when the visitor reloads from the page's notice
// (or when no page of the old version is open any more), and the old one's cache is deleted.
const VERSION = '@VERSION@';
const FILES = @FILES@;
const CACHE = `vux-${VERSION}`;

self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES.map((f) => new Request(f, { cache: 'reload' })))));
});

self.addEventListener('activate', (e) => {
  e.waitUntil((async () => {
    for (const name of await caches.keys()) if (name.startsWith('vux-') && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

self.addEventListener('message', (e) => {
  if (e.data === 'take over') self.skipWaiting();
});

// The site's files from the cache, whatever their query (the page's address carries its options),
// anything else from the network.
self.addEventListener('fetch', (e) => {
  const request = e.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  e.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const path = new URL(request.url).pathname;
    const page = path.endsWith('/') || path.endsWith('/index.html') ? await cache.match('index.html') : null;
    return page ?? (await cache.match(request, { ignoreSearch: true })) ?? fetch(request);
  })());
});
