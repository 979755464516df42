// The inside view beside the picture: how the show is made, drawn by the module from the machine
// at the frame it waits at (the same drawing as the native window's and the videos'), shown at a
// whole multiple of its own pixels on the right of the picture's box. Drawn only while shown.
// The pointer over it names the DAC entry under it and is not the PC's mouse.
export class InsideView {
  // `pc()`: the PC once it is loaded; `box`: the picture's box, which the view shares.
  constructor(pc, box) {
    this.pc = pc;
    this.box = box;
    this.shown = false;
    this.pointer = [-1, -1];
    const canvas = document.createElement('canvas');
    canvas.id = 'inside';
    canvas.hidden = true;
    canvas.setAttribute('role', 'img');
    canvas.setAttribute('aria-label', 'The inside view: video memory, the DAC, the FM chip, the beam and the readings');
    Object.assign(canvas.style, { position: 'absolute', imageRendering: 'pixelated' });
    box.appendChild(canvas);
    this.canvas = canvas;
    this.ctx = canvas.getContext('2d');
    this.image = null;
    this.dirty = [0, 0];  // the rows of the image not yet on the canvas
    // The pointer is named with the next frame.
    canvas.addEventListener('pointermove', (e) => {
      const r = canvas.getBoundingClientRect();
      this.pointer = [((e.clientX - r.left) * canvas.width) / r.width, ((e.clientY - r.top) * canvas.height) / r.height];
    });
    canvas.addEventListener('pointerleave', () => (this.pointer = [-1, -1]));
    canvas.addEventListener('contextmenu', (e) => e.preventDefault());
    new ResizeObserver(() => this.place()).observe(box);
  }

  // On or off; shown, it takes the frame the machine waits at at once.
  toggle() {
    this.shown = !this.shown;
    this.canvas.hidden = !this.shown;
    this.image = null;  // all of it again when it comes back
    this.place();
    this.take();
    this.draw();
  }

  // The picture's area in a box of w x h device pixels: all of it, or what the view leaves.
  area(w, h) {
    const pc = this.pc();
    if (!this.shown || !pc) return [w, h];
    return [pc.insidePlace(w, h).left, h];
  }

  place() {
    const pc = this.pc();
    if (!this.shown || !pc) return;
    const dpr = devicePixelRatio || 1;
    const w = this.box.clientWidth * dpr;
    const h = this.box.clientHeight * dpr;
    const { scale, left } = pc.insidePlace(w, h);
    const vw = this.canvas.width * scale;
    const vh = this.canvas.height * scale;
    Object.assign(this.canvas.style, {
      left: `${left / dpr}px`, top: `${Math.max(0, Math.floor((h - vh) / 2)) / dpr}px`,
      width: `${vw / dpr}px`, height: `${vh / dpr}px`,
    });
  }

  // The view of the frame the machine waits at, taken with that frame: what changed of it is
  // kept for draw(), which puts it on the canvas.
  take() {
    const pc = this.pc();
    if (!this.shown || !pc) return;
    const view = pc.insideView(this.pointer[0], this.pointer[1]);
    if (!view) return;
    let { top, bottom } = view;
    if (!this.image) {
      this.canvas.width = view.width;
      this.canvas.height = view.height;
      this.image = this.ctx.createImageData(view.width, view.height);
      [top, bottom] = [0, view.height];
      this.dirty = [view.height, 0];
      this.place();
    }
    if (bottom <= top) return;
    const rowBytes = 4 * view.width;
    this.image.data.set(view.rgba.subarray(top * rowBytes, bottom * rowBytes), top * rowBytes);
    this.dirty = [Math.min(this.dirty[0], top), Math.max(this.dirty[1], bottom)];
  }

  draw() {
    if (!this.shown || !this.image) return;
    const [top, bottom] = this.dirty;
    if (bottom <= top) return;
    this.ctx.putImageData(this.image, 0, 0, 0, top, this.image.width, bottom - top);
    this.dirty = [this.image.height, 0];
  }
}
