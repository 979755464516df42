// The host keyboard as the PC's: each physical key (KeyboardEvent.code) as the PC key in its
// place on a US keyboard, by the PC key's name. Letters follow the host's layout, as the native
// window's do: the letter the key types, where it types one from A to Z, picks the PC key. The
// lock keys are none: the PC's keyboard follows the host's lock states instead.

const BY_CODE = {
  Escape: 'Esc', Minus: 'Minus', Equal: 'Equals', Backspace: 'Backspace', Tab: 'Tab',
  BracketLeft: 'LeftBracket', BracketRight: 'RightBracket', Enter: 'Enter', Semicolon: 'Semicolon',
  Quote: 'Quote', Backquote: 'Backquote', Backslash: 'Backslash', IntlBackslash: 'Backslash',
  Comma: 'Comma', Period: 'Period', Slash: 'Slash', Space: 'Space',
  ShiftLeft: 'LeftShift', ShiftRight: 'RightShift', ControlLeft: 'LeftCtrl',
  ControlRight: 'RightCtrl', AltLeft: 'LeftAlt', AltRight: 'RightAlt',
  ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right', Home: 'Home',
  End: 'End', PageUp: 'PageUp', PageDown: 'PageDown', Insert: 'Insert', Delete: 'Delete',
  NumpadSubtract: 'KeypadMinus', NumpadAdd: 'KeypadPlus', NumpadDecimal: 'KeypadPeriod',
  NumpadMultiply: 'KeypadMultiply', NumpadDivide: 'KeypadDivide', NumpadEnter: 'KeypadEnter',
};
for (let d = 0; d <= 9; ++d) {
  BY_CODE[`Digit${d}`] = `${d}`;
  BY_CODE[`Numpad${d}`] = `Keypad${d}`;
}
for (let f = 1; f <= 12; ++f) BY_CODE[`F${f}`] = `F${f}`;
for (const c of 'ABCDEFGHIJKLMNOPQRSTUVWXYZ') BY_CODE[`Key${c}`] = c;

// The PC key's name for a key event's `code` and `key`, or undefined for a key the PC lacks.
export function pcKey(code, key) {
  if (typeof key === 'string' && /^[a-z]$/i.test(key)) return key.toUpperCase();
  return BY_CODE[code];
}

// Keys the browser keeps for itself, so that they never reach the PC and keep their usual meaning:
// reload, the address bar, the browser's full screen, closing and opening tabs and windows,
// going from tab to tab, back and forward; and everything with the Command or Windows key.
const BROWSER_PLAIN = new Set(['F5', 'F6', 'F11']);
const BROWSER_CTRL = new Set(['KeyR', 'KeyW', 'KeyT', 'KeyN', 'KeyL', 'KeyQ', 'KeyK', 'Tab', 'PageUp', 'PageDown',
                              'F4', 'F5', ...[...'123456789'].map((d) => `Digit${d}`)]);
const BROWSER_ALT = new Set(['KeyD', 'ArrowLeft', 'ArrowRight', 'Home', 'F4']);

// What the page does with a key itself, so that it never reaches the PC: Alt+Enter switches
// full screen and F12 (alone) saves a screenshot, as in the native window; Ctrl+Alt+G takes the
// keyboard away from the PC, to the page's controls ('leave'); 'browser' for the browser's own
// keys, which the page leaves alone.
export function pageKey(event) {
  const { code, altKey: alt, ctrlKey: ctrl, shiftKey: shift, metaKey: meta } = event;
  if ((code === 'Enter' || code === 'NumpadEnter') && alt && !ctrl) return 'fullscreen';
  if (code === 'PrintScreen' || (code === 'F12' && !(alt || ctrl || shift || meta))) return 'screenshot';
  if (code === 'KeyG' && ctrl && alt) return 'leave';
  if (meta) return 'browser';
  if (ctrl && !alt && BROWSER_CTRL.has(code)) return 'browser';
  if (alt && !ctrl && BROWSER_ALT.has(code)) return 'browser';
  if (!alt && BROWSER_PLAIN.has(code)) return 'browser';
  return null;
}
