// Loading the emulated PC: the WebAssembly module, with its progress, and the loader script
// (vux.js) that the page has already run. The page made into one file carries both inside it
// (globalThis.VUX_INLINE) and loads nothing.
import { PC } from './pc.js';

// `onProgress(loaded, total)`: bytes so far and in all (total 0 while unknown).
export async function loadPC(onProgress = () => {}) {
  if (typeof WebAssembly !== 'object') throw new Error('this browser runs no WebAssembly');
  const factory = globalThis.createVuxModule;
  if (typeof factory !== 'function') throw new Error('vux.js could not be loaded');
  const inline = globalThis.VUX_INLINE;
  const wasmBinary = inline ? decodeBase64(inline.wasm) : await fetchWithProgress('vux.wasm', onProgress);
  onProgress(wasmBinary.length, wasmBinary.length);
  try {
    return await PC.load(factory, { wasmBinary });
  } catch (e) {
    throw new Error(`vux.wasm could not be started: ${e.message || e}`);
  }
}

// Where the sound's worklet module is: beside the page, or inside the page itself (a page
// opened from disk has no origin that a blob's address could share).
export function workletURL() {
  const inline = globalThis.VUX_INLINE;
  if (!inline) return 'sound.js';
  return `data:text/javascript;charset=utf-8,${encodeURIComponent(inline.worklet)}`;
}

async function fetchWithProgress(url, onProgress) {
  let response;
  try {
    response = await fetch(url);
  } catch (e) {
    throw new Error(`${url} could not be fetched: ${e.message}`);
  }
  if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`.trim());
  // The length is the file's own unless the server compressed it on the way.
  const length = response.headers.get('Content-Encoding') ? 0 : Number(response.headers.get('Content-Length')) || 0;
  if (!response.body) return new Uint8Array(await response.arrayBuffer());
  const reader = response.body.getReader();
  const chunks = [];
  let loaded = 0;
  onProgress(0, length);
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks.push(value);
    loaded += value.length;
    onProgress(loaded, Math.max(length, loaded));
  }
  const all = new Uint8Array(loaded);
  let at = 0;
  for (const c of chunks) {
    all.set(c, at);
    at += c.length;
  }
  return all;
}

function decodeBase64(text) {
  const s = atob(text);
  const out = new Uint8Array(s.length);
  for (let i = 0; i < s.length; ++i) out[i] = s.charCodeAt(i);
  return out;
}
