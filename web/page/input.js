// The visitor's keyboard, mouse and fingers as the PC's keyboard and mouse.
//
// Keys go to the PC only while the picture has focus and a program runs, by their place on the
// keyboard, as the window maps them; the page keeps a few for itself (keys.js), and the browser
// keeps its own. The pointer over the picture is the PC's mouse, over the driver's range. A
// finger is one too, without holding its button down: a tap is a click of the left button, a
// drag moves the pointer, a finger held still holds the left button down until it lifts, and the
// page's touch controls give the right button and the keys the programs ask for.
import { pageKey } from './keys.js';

// A finger that moves less than this (CSS pixels) and lifts within TAP_MS is a tap; one that
// stays longer without moving holds the left button down.
const TAP_SLOP = 10;
const TAP_MS = 500;

export class Input {
  // `loaded()`: the PC once it has loaded; `pc()`: the PC while a program runs on it (null
  // otherwise); `frame()`: the number of the frame the PC waits at; `record(entry)`: the input as
  // the PC takes it; `pageAction(name)`: what the page does with the keys it keeps.
  constructor({ box, canvas, loaded, pc, frame, record, pageAction }) {
    Object.assign(this, { box, canvas, loaded, pcNow: pc, frameNow: frame, record, pageAction });
    this.held = new Map();  // key code -> the PC key it went down as
    this.reset();
    box.addEventListener('keydown', (e) => this.keyDown(e));
    box.addEventListener('keyup', (e) => {
      if (this.keyUp(e.code)) e.preventDefault();
    });
    // Keys and buttons let go while the picture had no focus are never told: they go up when it
    // is lost.
    box.addEventListener('blur', () => this.letGo());
    canvas.addEventListener('pointerdown', (e) => this.pointerDown(e));
    canvas.addEventListener('pointermove', (e) => this.pointerMove(e));
    canvas.addEventListener('pointerup', (e) => this.pointerUp(e));
    canvas.addEventListener('pointercancel', (e) => this.pointerCancel(e));
    canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  }

  // A new machine: nothing held, the lock states told again.
  reset() {
    this.held.clear();
    this.buttons = 0;            // the PC's buttons down: bit 0 left, bit 1 right
    this.pressedAt = [-1, -1];   // the frame at whose retrace each button went down
    this.lateReleases = [];
    this.locks = '';
    this.endTouch();
    this.touch = null;           // the finger on the picture: where and when it came down
    this.rightHeld = false;      // the touch controls' right button
  }

  keyDown(e) {
    const action = pageKey(this.loaded(), e);
    if (action === 'browser') return;
    if (action) {
      e.preventDefault();
      if (!e.repeat) this.pageAction(action);
      return;
    }
    const pc = this.pcNow();
    if (!pc) return;
    const name = this.held.get(e.code) ?? pc.pcKey(e.code, e.key);
    if (name === undefined || !pc.hasKey(name)) return;
    e.preventDefault();
    this.followLocks(pc, e);
    this.held.set(e.code, name);
    pc.key(name, true);  // a repeat is the keyboard's typematic make code
    this.record({ type: 'key', name, down: true });
  }

  keyUp(code) {
    const name = this.held.get(code);
    if (name === undefined) return false;
    this.held.delete(code);
    const pc = this.pcNow();
    if (pc) {
      pc.key(name, false);
      this.record({ type: 'key', name, down: false });
    }
    return true;
  }

  // A key of the touch controls: down and up at the same retrace, which the PC's keyboard
  // takes as one stroke.
  tapKey(name) {
    const pc = this.pcNow();
    if (!pc || !pc.hasKey(name)) return;
    pc.key(name, true);
    pc.key(name, false);
    this.record({ type: 'key', name, down: true });
    this.record({ type: 'key', name, down: false });
  }

  // The host's Caps Lock and Num Lock, handed on when they change.
  followLocks(pc, e) {
    const caps = e.getModifierState('CapsLock');
    const num = e.getModifierState('NumLock');
    if (this.locks === `${caps}${num}`) return;
    this.locks = `${caps}${num}`;
    pc.setLocks(caps, num);
    this.record({ type: 'locks', caps, num });
  }

  letGo() {
    for (const code of [...this.held.keys()]) this.keyUp(code);
    this.setButtons(this.rightHeld ? 2 : 0);
    this.endTouch();
  }

  moveTo(e) {
    const pc = this.pcNow();
    if (!pc) return;
    // In device pixels, as the window's pointer is in its own.
    const r = this.canvas.getBoundingClientRect();
    const dpr = devicePixelRatio || 1;
    const [x, y] = pc.pictureToDriver(Math.floor((e.clientX - r.left) * dpr), Math.floor((e.clientY - r.top) * dpr),
                                      Math.round(r.width * dpr), Math.round(r.height * dpr));
    pc.mouseMove(x, y);
    this.record({ type: 'mouse', x, y });
  }

  pointerDown(e) {
    this.box.focus();
    if (e.pointerType === 'touch') {
      if (!e.isPrimary) return;
      const t = { id: e.pointerId, x: e.clientX, y: e.clientY, t: performance.now(), dragging: false, holding: false };
      this.touch = t;
      t.timer = setTimeout(() => {
        if (this.touch !== t || t.dragging) return;
        t.holding = true;
        this.moveTo({ clientX: t.x, clientY: t.y });
        this.setButtons(this.buttons | 1);
      }, TAP_MS);
      return;
    }
    this.canvas.setPointerCapture(e.pointerId);
    this.mouse(e);
  }

  // A mouse (or a pen): the pointer there, and its buttons as the event has them (a second button
  // pressed while another is held comes as a move), with the touch controls' right button.
  mouse(e) {
    this.moveTo(e);
    this.setButtons((e.buttons & 3) | (this.rightHeld ? 2 : 0));
  }

  pointerMove(e) {
    if (e.pointerType !== 'touch') {
      this.mouse(e);
      return;
    }
    const t = this.touch;
    if (!t || t.id !== e.pointerId) return;
    if (!t.dragging && !t.holding && Math.hypot(e.clientX - t.x, e.clientY - t.y) < TAP_SLOP) return;
    t.dragging = !t.holding;
    this.moveTo(e);
  }

  pointerUp(e) {
    if (e.pointerType !== 'touch') {
      this.mouse(e);
      return;
    }
    const t = this.touch;
    if (!t || t.id !== e.pointerId) return;
    this.endTouch();
    if (t.holding) {
      this.setButtons(this.buttons & ~1);
      return;
    }
    if (t.dragging || performance.now() - t.t > TAP_MS) return;
    // A tap: the pointer there, and the left button down at this retrace and up at the next.
    this.moveTo(e);
    this.setButtons(this.buttons | 1);
    this.setButtons(this.buttons & ~1);
  }

  // The browser took the pointer away (a scroll, a gesture of its own): let go of what it held.
  pointerCancel(e) {
    if (e.pointerType === 'touch' && this.touch?.id !== e.pointerId) return;
    this.endTouch();
    this.setButtons(this.rightHeld ? 2 : 0);
  }

  endTouch() {
    if (this.touch) clearTimeout(this.touch.timer);
    this.touch = null;
  }

  // The touch controls' right button, held down until it is touched again.
  setRightHeld(held) {
    this.rightHeld = held;
    this.setButtons(held ? this.buttons | 2 : this.buttons & ~2);
  }

  // The PC's buttons as `now` has them. A button let go at the same retrace as it went down (a
  // quick click) is let go one frame later, so that the program sees the click.
  setButtons(now) {
    const pc = this.pcNow();
    if (!pc) {
      this.buttons = 0;
      return;
    }
    const frame = this.frameNow();
    for (const [bit, button] of [[1, 0], [2, 1]]) {
      if ((now & bit) === (this.buttons & bit)) continue;
      const down = (now & bit) !== 0;
      if (down) this.pressedAt[button] = frame;
      if (!down && this.pressedAt[button] === frame) this.lateReleases.push(button);
      else this.mouseButton(pc, button, down);
    }
    this.buttons = now;
  }

  mouseButton(pc, button, down) {
    pc.mouseButton(button, down);
    this.record({ type: 'button', button, down });
  }

  // After the machine has gone on by a frame.
  releaseLate() {
    const pc = this.pcNow();
    for (const button of this.lateReleases) if (pc) this.mouseButton(pc, button, false);
    this.lateReleases = [];
  }
}
