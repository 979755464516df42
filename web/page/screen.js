// The PC's screen in the page: the frame shown over the largest 4:3 area of its box, sharp
// (whole multiples of its pixels, then at most one linear step), as the native window shows it.
//
// Two ways to draw it, behind one interface (take a frame, draw it, read back what was drawn):
// WebGL, which is given the frame's indices and its DAC as they are and makes the colours and
// the scaling on the graphics processor, into a canvas of the area's own device pixels; and the
// 2D canvas where WebGL is missing, which puts the frame in colour at its own size, scales it by
// the whole multiples into the canvas and leaves the last, linear step to the browser. Where the
// picture goes, and the 2D canvas's colours, are the window's own code in the module.

// `pc()`: the PC (pc.js), there before the first frame is; `renderer`: 'auto' (WebGL where the
// graphics processor draws it, else 2D), 'webgl' (WebGL wherever there is one, else 2D) or '2d'.
export function createScreen(canvas, box, pc, renderer = 'auto') {
  if (renderer !== '2d') {
    // WebGL drawn by the CPU (a browser without a graphics processor, or one it will not use)
    // costs many times what the 2D canvas does: only where it is asked for by name.
    const gl = canvas.getContext('webgl', { alpha: false, antialias: false, depth: false, stencil: false,
                                            premultipliedAlpha: false, preserveDrawingBuffer: false,
                                            failIfMajorPerformanceCaveat: renderer !== 'webgl' });
    if (gl && (renderer === 'webgl' || !drawnByCPU(gl))) return new GLScreen(canvas, box, pc, gl);
    // The canvas keeps the kind of context it was first asked for: the 2D one needs another.
    if (gl) {
      const fresh = canvas.cloneNode();
      canvas.replaceWith(fresh);
      canvas = fresh;
    }
  }
  return new CanvasScreen(canvas, box, pc);
}

// Whether the WebGL context is a software renderer's.
function drawnByCPU(gl) {
  const info = gl.getExtension('WEBGL_debug_renderer_info');
  const name = info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER);
  return /swiftshader|llvmpipe|softpipe|software|basic render/i.test(String(name));
}

class Screen {
  constructor(canvas, box, pc) {
    this.canvas = canvas;
    this.box = box;
    this.pc = pc;
    this.size = null;  // the frame's [width, height] once there is one
    this.layoutFor = '';
    new ResizeObserver(() => this.relayout()).observe(box);
  }

  relayout() {
    this.layoutFor = '';
    if (this.size) this.draw();
  }

  // The area for the frame, in device pixels, and the canvas placed over it (CSS pixels).
  // `backing`: the canvas's own size for that area and its whole multiples. The area is the box,
  // or what `area(w, h)` leaves of it (the inside view beside the picture).
  place(backing) {
    const dpr = devicePixelRatio || 1;
    const [width, height] = this.size;
    const [w, h] = (this.area ?? ((bw, bh) => [bw, bh]))(this.box.clientWidth * dpr, this.box.clientHeight * dpr);
    const key = `${w}x${h}@${dpr}/${width}x${height}`;
    if (key === this.layoutFor) return false;
    this.layoutFor = key;
    const l = this.pc().layoutPicture(w, h, width, height);
    this.layout = l;
    [this.canvas.width, this.canvas.height] = backing(l);
    Object.assign(this.canvas.style, {
      left: `${l.x / dpr}px`, top: `${l.y / dpr}px`, width: `${l.w / dpr}px`, height: `${l.h / dpr}px`,
    });
    return true;
  }
}

class CanvasScreen extends Screen {
  constructor(canvas, box, pc) {
    super(canvas, box, pc);
    this.kind = '2d';
    this.frameCanvas = document.createElement('canvas');
    this.frameCtx = this.frameCanvas.getContext('2d');
    this.ctx = canvas.getContext('2d');
    this.image = null;
  }

  take(frame) {
    if (!this.image || this.image.width !== frame.width || this.image.height !== frame.height) {
      this.frameCanvas.width = frame.width;
      this.frameCanvas.height = frame.height;
      this.image = this.frameCtx.createImageData(frame.width, frame.height);
      this.size = [frame.width, frame.height];
    }
    this.image.data.set(this.pc().colours(frame));
  }

  // Where the area is the whole multiples themselves, the frame goes into the canvas at its own
  // size and the browser repeats its pixels: the same picture, without a scaled copy of it
  // every frame.
  draw() {
    const [width, height] = this.size;
    if (this.place((l) => (l.exact ? [width, height] : [width * l.scaleX, height * l.scaleY]))) {
      this.canvas.style.imageRendering = this.canvas.width === width ? 'pixelated' : 'auto';
    }
    if (this.canvas.width === width) {
      this.ctx.putImageData(this.image, 0, 0);
    } else {
      this.frameCtx.putImageData(this.image, 0, 0);
      this.ctx.imageSmoothingEnabled = false;
      this.ctx.drawImage(this.frameCanvas, 0, 0, this.canvas.width, this.canvas.height);
    }
  }

  // The colours of the frame last taken, at its own size (RGBA).
  readback() {
    return this.image ? new Uint8Array(this.image.data) : null;
  }
}

const VERTEX = `
attribute vec2 a_corner;
void main() { gl_Position = vec4(a_corner, 0.0, 1.0); }`;

// Each output pixel: its centre in the image of whole multiples, linear between the two nearest
// pixels of that image in each direction, each of which is one frame pixel; a frame pixel's
// colour is its index looked up in the DAC of its row's band, 6 bits each made 8 as the DAC's
// converters do (the top bits repeated into the low ones). Where the area is the image of whole
// multiples itself, each output pixel is one frame pixel.
const FRAGMENT = `
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D u_indices;  // the frame's indices, one byte a pixel
uniform sampler2D u_dacs;     // 256 x bands: the DACs, 6-bit red, green, blue
uniform sampler2D u_rows;     // frame height x 1: each row's band, low and high byte
uniform vec2 u_frame;         // the frame's size
uniform vec2 u_whole;         // the image of whole multiples
uniform vec2 u_out;           // the area drawn into
uniform float u_bands;

vec3 colour(vec2 p) {
  float index = floor(texture2D(u_indices, (p + 0.5) / u_frame).r * 255.0 + 0.5);
  vec2 b = floor(texture2D(u_rows, vec2((p.y + 0.5) / u_frame.y, 0.5)).ra * 255.0 + 0.5);
  float band = b.x + 256.0 * b.y;
  vec3 dac = floor(texture2D(u_dacs, vec2((index + 0.5) / 256.0, (band + 0.5) / u_bands)).rgb * 255.0 + 0.5);
  return (dac * 4.0 + floor(dac / 16.0)) / 255.0;
}

void main() {
  vec2 at = vec2(gl_FragCoord.x, u_out.y - gl_FragCoord.y);
  vec2 q = at * u_whole / u_out - 0.5;
  vec2 q0 = floor(q);
  vec2 f = q - q0;
  vec2 scale = u_whole / u_frame;
  vec2 a = clamp(floor(q0 / scale), vec2(0.0), u_frame - 1.0);
  vec2 c = clamp(floor((q0 + 1.0) / scale), vec2(0.0), u_frame - 1.0);
  vec3 top = colour(a);
  if (c.x != a.x) top = mix(top, colour(vec2(c.x, a.y)), f.x);
  if (c.y != a.y) {
    vec3 bottom = colour(vec2(a.x, c.y));
    if (c.x != a.x) bottom = mix(bottom, colour(c), f.x);
    top = mix(top, bottom, f.y);
  }
  gl_FragColor = vec4(top, 1.0);
}`;

class GLScreen extends Screen {
  constructor(canvas, box, pc, gl) {
    super(canvas, box, pc);
    this.kind = 'webgl';
    this.gl = gl;
    this.frame = null;
    canvas.addEventListener('webglcontextlost', (e) => e.preventDefault());
    canvas.addEventListener('webglcontextrestored', () => {
      this.setUp();
      if (this.frame) this.upload(this.frame);
      this.relayout();
    });
    this.setUp();
  }

  setUp() {
    const gl = this.gl;
    const shader = (type, source) => {
      const s = gl.createShader(type);
      gl.shaderSource(s, source);
      gl.compileShader(s);
      if (!gl.getShaderParameter(s, gl.COMPILE_STATUS) && !gl.isContextLost()) {
        throw new Error(`the screen's shader: ${gl.getShaderInfoLog(s)}`);
      }
      return s;
    };
    const program = gl.createProgram();
    gl.attachShader(program, shader(gl.VERTEX_SHADER, VERTEX));
    gl.attachShader(program, shader(gl.FRAGMENT_SHADER, FRAGMENT));
    gl.linkProgram(program);
    gl.useProgram(program);
    this.uniform = {};
    for (const name of ['u_indices', 'u_dacs', 'u_rows', 'u_frame', 'u_whole', 'u_out', 'u_bands']) {
      this.uniform[name] = gl.getUniformLocation(program, name);
    }
    gl.uniform1i(this.uniform.u_indices, 0);
    gl.uniform1i(this.uniform.u_dacs, 1);
    gl.uniform1i(this.uniform.u_rows, 2);
    // One triangle that covers the whole viewport.
    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
    const corner = gl.getAttribLocation(program, 'a_corner');
    gl.enableVertexAttribArray(corner);
    gl.vertexAttribPointer(corner, 2, gl.FLOAT, false, 0, 0);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    this.textures = [0, 1, 2].map((unit) => {
      const t = gl.createTexture();
      gl.activeTexture(gl.TEXTURE0 + unit);
      gl.bindTexture(gl.TEXTURE_2D, t);
      for (const [p, v] of [[gl.TEXTURE_MIN_FILTER, gl.NEAREST], [gl.TEXTURE_MAG_FILTER, gl.NEAREST],
                            [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]]) {
        gl.texParameteri(gl.TEXTURE_2D, p, v);
      }
      return t;
    });
    this.allocated = { indices: '', dacs: 0, rows: 0 };
    this.rowsBanded = true;  // so that the first frame writes its rows' bands
  }

  take(frame) {
    // The frame's views are the machine's memory: what the screen keeps of them is uploaded now.
    this.frame = { width: frame.width, height: frame.height };
    this.size = [frame.width, frame.height];
    this.upload(frame);
  }

  upload(frame) {
    const gl = this.gl;
    const { width, height, bands } = frame;
    if (!frame.pixels) return;  // after a lost context: nothing kept to upload again
    gl.activeTexture(gl.TEXTURE0);
    const sizeKey = `${width}x${height}`;
    if (this.allocated.indices !== sizeKey) {
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.LUMINANCE, width, height, 0, gl.LUMINANCE, gl.UNSIGNED_BYTE, frame.pixels);
      this.allocated.indices = sizeKey;
      this.allocated.rows = 0;
    } else {
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, gl.LUMINANCE, gl.UNSIGNED_BYTE, frame.pixels);
    }
    // The DACs: each band's, then the frame's own for the rows below the last band.
    const count = bands.length + 1;
    let dacs = frame.dac;
    if (bands.length) {
      dacs = new Uint8Array(768 * count);
      bands.forEach((b, i) => dacs.set(b.dac, 768 * i));
      dacs.set(frame.dac, 768 * bands.length);
    }
    gl.activeTexture(gl.TEXTURE1);
    if (this.allocated.dacs !== count) {
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGB, 256, count, 0, gl.RGB, gl.UNSIGNED_BYTE, dacs);
      this.allocated.dacs = count;
    } else {
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 256, count, gl.RGB, gl.UNSIGNED_BYTE, dacs);
    }
    gl.uniform1f(this.uniform.u_bands, count);
    // Each row's band (written only while there are bands, and once more when they end).
    if (bands.length || this.rowsBanded || this.allocated.rows !== height) {
      const rows = new Uint8Array(2 * height);
      let row = 0;
      bands.forEach((b, i) => {
        for (const end = Math.min(b.endRow, height); row < end; ++row) [rows[2 * row], rows[2 * row + 1]] = [i & 255, i >> 8];
      });
      for (const last = bands.length; row < height; ++row) [rows[2 * row], rows[2 * row + 1]] = [last & 255, last >> 8];
      gl.activeTexture(gl.TEXTURE2);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.LUMINANCE_ALPHA, height, 1, 0, gl.LUMINANCE_ALPHA, gl.UNSIGNED_BYTE, rows);
      this.allocated.rows = height;
      this.rowsBanded = bands.length > 0;
    }
  }

  render(outW, outH, wholeW, wholeH) {
    const gl = this.gl;
    const [width, height] = this.size;
    gl.viewport(0, 0, outW, outH);
    gl.uniform2f(this.uniform.u_frame, width, height);
    gl.uniform2f(this.uniform.u_whole, wholeW, wholeH);
    gl.uniform2f(this.uniform.u_out, outW, outH);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
  }

  draw() {
    if (!this.size || this.gl.isContextLost()) return;
    this.place((l) => [l.w, l.h]);
    const l = this.layout;
    this.render(l.w, l.h, this.size[0] * l.scaleX, this.size[1] * l.scaleY);
  }

  // The colours of the frame last taken, at its own size (RGBA), as the shader makes them.
  readback() {
    const gl = this.gl;
    if (!this.size || gl.isContextLost()) return null;
    const [width, height] = this.size;
    const target = gl.createTexture();
    gl.activeTexture(gl.TEXTURE3);
    gl.bindTexture(gl.TEXTURE_2D, target);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
    const fb = gl.createFramebuffer();
    gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, target, 0);
    this.render(width, height, width, height);
    const flipped = new Uint8Array(4 * width * height);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, flipped);
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    gl.deleteFramebuffer(fb);
    gl.deleteTexture(target);
    const out = new Uint8Array(flipped.length);
    const row = 4 * width;
    for (let y = 0; y < height; ++y) out.set(flipped.subarray((height - 1 - y) * row, (height - y) * row), y * row);
    this.layoutFor = '';
    this.draw();
    return out;
  }
}
