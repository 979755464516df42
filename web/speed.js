// How fast the wasm module runs in node, unpaced, against the native build on the same runs:
//   node web/speed.js WEB-BUILD NATIVE-BUILD
// Every frame drawn on both sides (the page draws them all): the native side is its frame
// dumper writing to /dev/null. Figures only; nothing is asserted.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const [webBuild, nativeBuild] = process.argv.slice(2).map((p) => path.resolve(p));
if (!nativeBuild) {
  console.error('usage: node web/speed.js WEB-BUILD NATIVE-BUILD');
  process.exit(2);
}
process.env.VUX_WEB_BUILD = webBuild;
process.env.VUX_NATIVE_BUILD = nativeBuild;
const { loadPC, parseScript } = await import('./test/helpers.js');

const patternScript = ['10 type y', '20 mouse 100 50', '30 press left', '31 release left']
  .concat([...Array(12).keys()].flatMap((k) => [`${180 + 150 * k} press left`, `${181 + 150 * k} release left`,
                                                `${100 + 150 * k} mouse ${50 * k} ${15 * k}`]))
  .join('\n');
const runs = [
  { name: 'intro with sound', program: 'intro', frames: 3000, sound: true, script: '' },
  { name: 'intro without sound', program: 'intro', frames: 3000, sound: false, script: '' },
  { name: 'pattern through its pairs', program: 'pattern', frames: 2000, sound: true, script: patternScript },
];

const pc = await loadPC();
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vux-speed-'));
for (const run of runs) {
  const events = parseScript(run.script);
  // Best of three.
  let best = Infinity;
  for (let i = 0; i < 3; ++i) {
    pc.powerOn(run.program, { timeOfDay: 0, sound: run.sound });
    let next = 0;
    const t0 = performance.now();
    while (pc.runFrame()) {
      const n = pc.frame().number;
      while (next < events.length && events[next].frame <= n) for (const act of events[next++].acts) act(pc);
      if (n >= run.frames) pc.powerOff();
    }
    best = Math.min(best, performance.now() - t0);
  }
  const script = path.join(dir, 'script.txt');
  fs.writeFileSync(script, `${run.script}\n`);
  let native = Infinity;
  for (let i = 0; i < 3; ++i) {
    const t0 = performance.now();
    execFileSync(path.join(nativeBuild, 'web', 'vux_frame_dump'),
                 [run.program, script, String(run.frames), ...(run.sound ? [] : ['silent'])],
                 { stdio: ['ignore', fs.openSync('/dev/null', 'w'), 'inherit'] });
    native = Math.min(native, performance.now() - t0);
  }
  const rate = (ms) => (run.frames / ms) * 1000;
  console.log(`${run.name}: wasm ${rate(best).toFixed(0)} frames/s, native ${rate(native).toFixed(0)} frames/s, ` +
              `wasm at ${((100 * native) / best).toFixed(0)}% of native's speed`);
}
fs.rmSync(dir, { recursive: true });
