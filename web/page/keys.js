// The keys the page keeps, so that they never reach the PC: those of the window's own keys that
// the page has (Alt+Enter for full screen, F12 or Print Screen for a screenshot), as the window
// tells them (the module's host key map); Ctrl+Alt+G, which takes the keyboard away from the PC
// to the page's controls; and the browser's own, which the page leaves alone. Which PC key any
// other key is, is the module's too (pc.js: pcKey).

// Keys the browser keeps for itself, so that they keep their usual meaning: reload, the address
// bar, the browser's full screen, closing and opening tabs and windows, going from tab to tab,
// back and forward; and everything with the Command or Windows key.
const BROWSER_PLAIN = new Set(['F5', 'F6', 'F11']);
const BROWSER_CTRL = new Set(['KeyR', 'KeyW', 'KeyT', 'KeyN', 'KeyL', 'KeyQ', 'KeyK', 'Tab', 'PageUp', 'PageDown',
                              'F4', 'F5', ...[...'123456789'].map((d) => `Digit${d}`)]);
const BROWSER_ALT = new Set(['KeyD', 'ArrowLeft', 'ArrowRight', 'Home', 'F4']);
// The window's keys that the page has.
const PAGE_HOST_KEYS = new Set(['fullscreen', 'screenshot']);

// What the page does with a key event itself: 'fullscreen', 'screenshot', 'leave' (Ctrl+Alt+G),
// 'browser' for the browser's own keys, or null for a key that is the PC's. `pc`: the PC once
// it has loaded (before that, only the browser's keys and Ctrl+Alt+G are known).
export function pageKey(pc, event) {
  const { code, altKey: alt, ctrlKey: ctrl, shiftKey: shift, metaKey: meta } = event;
  if (code === 'KeyG' && ctrl && alt) return 'leave';
  if (meta) return 'browser';
  if (ctrl && !alt && BROWSER_CTRL.has(code)) return 'browser';
  if (alt && !ctrl && BROWSER_ALT.has(code)) return 'browser';
  if (!alt && BROWSER_PLAIN.has(code)) return 'browser';
  const host = pc ? pc.hostKey(code, { shift, ctrl, alt }) : null;
  return PAGE_HOST_KEYS.has(host) ? host : null;
}
