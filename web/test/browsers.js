// The browsers the page is tried in, and what they need around them: Debian's Chromium and
// Firefox ESR driven by puppeteer-core (Chromium through its DevTools protocol, Firefox through
// WebDriver BiDi), a static server for the site on 127.0.0.1, a sound server with a null sink
// for them to play into, and the CPU time of a browser's processes.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

import puppeteer from 'puppeteer-core';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function onPath(names, variable) {
  if (process.env[variable]) return process.env[variable];
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of names) {
      const p = path.join(dir, name);
      try {
        fs.accessSync(p, fs.constants.X_OK);
        return p;
      } catch {}
    }
  }
  throw new Error(`no ${names[0]} on PATH (or set ${variable})`);
}

export const ENGINES = ['chromium', 'firefox'];

// A headless browser. `dir`: a folder of the caller's for its profile and home (removed by the
// caller); `env`: more of its environment (the sound server); `prefs`: Firefox's preferences.
export async function launchBrowser(engine, { dir, env = {}, prefs = {}, args = [] } = {}) {
  // Everything a browser and its sound library keep goes under `dir`, none of it to /tmp.
  const home = dir ? { HOME: dir, XDG_CONFIG_HOME: dir, XDG_CACHE_HOME: dir, XDG_RUNTIME_DIR: dir, TMPDIR: dir } : {};
  const common = {
    headless: true,
    // A browser that stops answering is told apart from a slow page (see browser.test.js).
    protocolTimeout: 45000,
    env: { ...process.env, ...home, ...env },
    defaultViewport: { width: 1280, height: 1000 },
    ...(dir ? { userDataDir: path.join(dir, `${engine}-profile`) } : {}),
  };
  if (engine === 'firefox') {
    return puppeteer.launch({
      ...common,
      browser: 'firefox',
      executablePath: onPath(['firefox-esr', 'firefox'], 'VUX_FIREFOX'),
      extraPrefsFirefox: {
        // What a visitor's Firefox has, where puppeteer's profile differs: a file's page is of
        // an origin of its own; downloads go to a folder without asking.
        'security.fileuri.strict_origin_policy': true,
        'browser.download.dir': dir ?? '',
        'browser.download.folderList': 2,
        'media.autoplay.default': 0,
        ...prefs,
      },
    });
  }
  const chromeArgs = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                      '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required',
                      '--enable-unsafe-swiftshader', ...args];
  // Chromium will not start as root with its sandbox; nobody else needs it turned off.
  if (process.getuid?.() === 0) chromeArgs.push('--no-sandbox');
  return puppeteer.launch({ ...common, executablePath: onPath(['chromium', 'chromium-browser'], 'VUX_CHROMIUM'),
                            args: chromeArgs });
}

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.png': 'image/png', '.txt': 'text/plain; charset=utf-8', '.json': 'application/json' };

// The site's folder served on 127.0.0.1 at a free port, as a plain static host serves it.
// `hide`: files it answers 404 for; `slowMs`: how long vux.wasm takes to come, in pieces.
// close() stops it (and every connection), as a network that has gone away.
export async function serveSite(root, { hide = [], slowMs = 0 } = {}) {
  const sockets = new Set();
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, 'http://localhost');
    const name = decodeURIComponent(url.pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.join(root, name);
    if (hide.includes(name) || !file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404, 'Not Found', { 'Content-Type': 'text/plain' }).end('Not found');
      return;
    }
    const body = fs.readFileSync(file);
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(name)] ?? 'application/octet-stream',
                         'Content-Length': body.length, 'Cache-Control': 'no-cache' });
    if (req.method === 'HEAD') {
      res.end();
    } else if (slowMs && name === 'vux.wasm') {
      const pieces = 20;
      for (let i = 0; i < pieces && !res.destroyed; ++i) {
        res.write(body.subarray(Math.floor((i * body.length) / pieces), Math.floor(((i + 1) * body.length) / pieces)));
        await sleep(slowMs / pieces);
      }
      res.end();
    } else {
      res.end(body);
    }
  });
  server.on('connection', (s) => {
    sockets.add(s);
    s.on('close', () => sockets.delete(s));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    close() {
      server.close();
      for (const s of sockets) s.destroy();
    },
  };
}

// A PulseAudio server of the caller's own in `dir` with one null sink, which both browsers play
// into as into a sound card; stop() ends it. Null when there is no PulseAudio.
export async function startNullSink(dir) {
  let exe;
  try {
    exe = onPath(['pulseaudio'], 'VUX_PULSEAUDIO');
  } catch {
    return null;
  }
  fs.mkdirSync(dir, { recursive: true });
  const socket = path.join(dir, 'native');
  fs.writeFileSync(path.join(dir, 'default.pa'), [
    `load-module module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
    'load-module module-null-sink sink_name=vux_null rate=48000',
    'set-default-sink vux_null', ''].join('\n'));
  const env = { ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir, PULSE_RUNTIME_PATH: dir, PULSE_STATE_PATH: dir };
  const child = spawn(exe, ['-n', '-F', path.join(dir, 'default.pa'), '--daemonize=no', '--exit-idle-time=-1',
                            '--disable-shm=yes', '--use-pid-file=no', '--system=false', '--log-target=stderr'],
                      { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  child.stderr.on('data', (d) => (log += d));
  const exited = new Promise((resolve) => child.on('exit', resolve));
  for (let i = 0; i < 100 && !fs.existsSync(socket); ++i) {
    if (child.exitCode !== null) break;
    await sleep(50);
  }
  if (!fs.existsSync(socket)) {
    child.kill();
    throw new Error(`the sound server did not start: ${log}`);
  }
  return {
    env: { PULSE_SERVER: `unix:${socket}` },
    async stop() {
      child.kill();
      await exited;
    },
  };
}

// Process `root` and every process under it, from /proc: each one's id, state (R running, S
// sleeping, D waiting for a device...) and CPU time in seconds.
export function processTree(root) {
  const all = new Map();
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const tick = 100;  // USER_HZ
      all.set(Number(pid), { pid: Number(pid), state: fields[0], parent: Number(fields[1]),
                             cpu: (Number(fields[11]) + Number(fields[12])) / tick });
    } catch {}
  }
  const under = (p) => {
    for (; p > 1 && all.has(p); p = all.get(p).parent) if (p === root) return true;
    return false;
  };
  return [...all.values()].filter((p) => under(p.pid));
}

// The CPU time, in seconds, of process `root` and every process under it.
export function processTreeCpuSeconds(root) {
  return processTree(root).reduce((a, p) => a + p.cpu, 0);
}
