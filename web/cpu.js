// What the page costs the whole browser (every one of its processes, from /proc) while the
// intro runs, drawn as the page chooses, with WebGL and with the 2D canvas, in headless Chromium
// and Firefox ESR:
//   node web/cpu.js SITE-DIR [SECONDS] [chromium|firefox]...
// The page is served on 127.0.0.1 and shown in a 1280x1000 window; the intro runs for a few
// seconds before the measure starts. Figures only; nothing is asserted.
import path from 'node:path';

import { launchBrowser, processTreeCpuSeconds, serveSite, sleep } from './test/browsers.js';

const [siteArg, secondsArg, ...engineArgs] = process.argv.slice(2);
if (!siteArg) {
  console.error('usage: node web/cpu.js SITE-DIR [SECONDS] [chromium|firefox]...');
  process.exit(2);
}
const seconds = Number(secondsArg ?? 30);
const engines = engineArgs.length ? engineArgs : ['chromium', 'firefox'];
const server = await serveSite(path.resolve(siteArg));
try {
  for (const engine of engines) {
    for (const renderer of ['auto', 'webgl', '2d']) {
      const browser = await launchBrowser(engine);
      try {
        const page = await browser.newPage();
        await page.setViewport({ width: 1280, height: 1000 });
        await page.goto(`${server.origin}/index.html?time=0&renderer=${renderer}#intro`);
        await page.waitForSelector('#start:not([hidden])');
        await page.click('#start');
        await page.waitForFunction(() => window.vux.stats.running && window.vux.stats.frameNumber > 200, { timeout: 30000 });
        const used = await page.evaluate(() => window.vux.stats.renderer);
        const shown = renderer === 'auto' ? `${used} (the page's own choice)` : used === renderer ? used : `${used} (asked for ${renderer})`;
        const f0 = await page.evaluate(() => window.vux.stats.frameNumber);
        const m0 = engine === 'chromium' ? await page.metrics() : null;
        const c0 = processTreeCpuSeconds(browser.process().pid);
        const t0 = performance.now();
        await sleep(seconds * 1000);
        const c1 = processTreeCpuSeconds(browser.process().pid);
        const m1 = engine === 'chromium' ? await page.metrics() : null;
        const wall = (performance.now() - t0) / 1000;
        const f1 = await page.evaluate(() => window.vux.stats.frameNumber);
        console.log(`${engine}, ${shown}: ` +
                    `${((100 * (c1 - c0)) / wall).toFixed(1)}% of a core over ${wall.toFixed(1)} s, ` +
                    `${((f1 - f0) / wall).toFixed(2)} frames/s` +
                    (m1 ? `; the page's main thread ${((100 * (m1.TaskDuration - m0.TaskDuration)) / wall).toFixed(1)}%, ` +
                          `its scripts ${((100 * (m1.ScriptDuration - m0.ScriptDuration)) / wall).toFixed(1)}%` : ''));
      } finally {
        await browser.close();
      }
    }
  }
} finally {
  server.close();
}
