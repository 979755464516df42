// The host keyboard as the PC's: each physical key (KeyboardEvent.code) as the set-1 scan code
// of the key in its place on a PC keyboard, 0xE000 | code for the keys with the E0h prefix.
// Letters follow the host's layout, as the native window's do: the letter the key types, where
// it types one from A to Z, picks the PC key.

const MAIN = [
  ['Escape', 0x01], ['Digit1', 0x02], ['Digit2', 0x03], ['Digit3', 0x04], ['Digit4', 0x05],
  ['Digit5', 0x06], ['Digit6', 0x07], ['Digit7', 0x08], ['Digit8', 0x09], ['Digit9', 0x0a],
  ['Digit0', 0x0b], ['Minus', 0x0c], ['Equal', 0x0d], ['Backspace', 0x0e], ['Tab', 0x0f],
  ['BracketLeft', 0x1a], ['BracketRight', 0x1b], ['Enter', 0x1c], ['ControlLeft', 0x1d],
  ['Semicolon', 0x27], ['Quote', 0x28], ['Backquote', 0x29], ['ShiftLeft', 0x2a],
  ['Backslash', 0x2b], ['Comma', 0x33], ['Period', 0x34], ['Slash', 0x35], ['ShiftRight', 0x36],
  ['NumpadMultiply', 0x37], ['AltLeft', 0x38], ['Space', 0x39], ['CapsLock', 0x3a],
  ['F1', 0x3b], ['F2', 0x3c], ['F3', 0x3d], ['F4', 0x3e], ['F5', 0x3f], ['F6', 0x40],
  ['F7', 0x41], ['F8', 0x42], ['F9', 0x43], ['F10', 0x44], ['NumLock', 0x45],
  ['ScrollLock', 0x46], ['Numpad7', 0x47], ['Numpad8', 0x48], ['Numpad9', 0x49],
  ['NumpadSubtract', 0x4a], ['Numpad4', 0x4b], ['Numpad5', 0x4c], ['Numpad6', 0x4d],
  ['NumpadAdd', 0x4e], ['Numpad1', 0x4f], ['Numpad2', 0x50], ['Numpad3', 0x51],
  ['Numpad0', 0x52], ['NumpadDecimal', 0x53], ['IntlBackslash', 0x56], ['F11', 0x57],
  ['F12', 0x58],
  ['NumpadEnter', 0xe01c], ['ControlRight', 0xe01d], ['NumpadDivide', 0xe035],
  ['AltRight', 0xe038], ['Home', 0xe047], ['ArrowUp', 0xe048], ['PageUp', 0xe049],
  ['ArrowLeft', 0xe04b], ['ArrowRight', 0xe04d], ['End', 0xe04f], ['ArrowDown', 0xe050],
  ['PageDown', 0xe051], ['Insert', 0xe052], ['Delete', 0xe053],
];
// The letters in their US places.
const LETTERS = 'QWERTYUIOP'.split('').map((c, i) => [c, 0x10 + i])
  .concat('ASDFGHJKL'.split('').map((c, i) => [c, 0x1e + i]))
  .concat('ZXCVBNM'.split('').map((c, i) => [c, 0x2c + i]));

export const SCAN_BY_CODE = new Map([
  ...MAIN,
  ...LETTERS.map(([c, scan]) => [`Key${c}`, scan]),
]);
const SCAN_BY_LETTER = new Map(LETTERS);

// The scan code for a key event's `code` and `key`, or undefined for a key the PC lacks.
export function scanCode(code, key) {
  if (typeof key === 'string' && key.length === 1) {
    const letter = SCAN_BY_LETTER.get(key.toUpperCase());
    if (letter !== undefined && /^[a-z]$/i.test(key)) return letter;
  }
  return SCAN_BY_CODE.get(code);
}

// What the page does with a key itself, so that it never reaches the PC: Alt+Enter switches
// full screen, F12 (alone) saves a screenshot, as in the native window.
export function pageKey(event) {
  const mods = event.altKey || event.ctrlKey || event.shiftKey || event.metaKey;
  if ((event.code === 'Enter' || event.code === 'NumpadEnter') && event.altKey) return 'fullscreen';
  if (event.code === 'PrintScreen' || (event.code === 'F12' && !mods)) return 'screenshot';
  return null;
}
