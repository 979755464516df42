// Makes the web site from the page's files and the built module (vux.js, vux.wasm, already in
// the site folder):
//   node web/site.mjs PAGE-DIR SITE-DIR
// - the page's files copied in (and scripts it no longer has taken out);
// - sw.js, the service worker, with this build's version (a hash of every file it caches) and
//   the list of those files;
// - vux-offline.html: the whole page in one file (the module, the scripts and the sound's
//   worklet inside it), which runs opened from disk, where browsers load no module scripts.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

const [pageDir, siteDir] = process.argv.slice(2);
if (!siteDir) {
  console.error('usage: node web/site.mjs PAGE-DIR SITE-DIR');
  process.exit(2);
}
const OFFLINE = 'vux-offline.html';

// A file written whole or not at all.
function write(name, data) {
  const to = path.join(siteDir, name);
  const temp = path.join(siteDir, `.${name}.${process.pid}`);
  fs.writeFileSync(temp, data);
  fs.renameSync(temp, to);
}

const pageFiles = fs.readdirSync(pageDir);
for (const name of pageFiles) {
  if (name !== 'sw.js') write(name, fs.readFileSync(path.join(pageDir, name)));
}
// A script the page no longer has (from an earlier build of the site) goes, so that it is
// neither served nor cached.
for (const name of fs.readdirSync(siteDir)) {
  if (name.endsWith('.js') && name !== 'vux.js' && !pageFiles.includes(name)) fs.rmSync(path.join(siteDir, name));
}

// The service worker: every file of the site but itself and the one-file page.
const files = fs.readdirSync(siteDir)
  .filter((n) => !n.startsWith('.') && n !== 'sw.js' && n !== OFFLINE && fs.statSync(path.join(siteDir, n)).isFile())
  .sort();
const hash = crypto.createHash('sha256');
for (const n of files) hash.update(`${n}\0`).update(fs.readFileSync(path.join(siteDir, n)));
const version = hash.digest('hex').slice(0, 16);
const sw = fs.readFileSync(path.join(pageDir, 'sw.js'), 'utf8');
if (!sw.includes('@VERSION@') || !sw.includes('@FILES@')) throw new Error('sw.js: no @VERSION@ or @FILES@ to fill in');
write('sw.js', sw.replace('@VERSION@', version).replace('@FILES@', JSON.stringify(['./', ...files])));

// ES modules as one script: each imported module inside a function of its own that returns
// what it exports, the importer's imports taken from that; the entry's own code last, at the
// top level. Only the forms the page uses are understood, and anything else is an error.
function bundle(entry) {
  const done = new Map();  // file -> the name of its exports object
  const parts = [];
  const visit = (file, isEntry) => {
    let text = fs.readFileSync(file, 'utf8');
    const imports = [];
    text = text.replace(/^import\s*\{([^}]*)\}\s*from\s*'(\.\/[\w.-]+\.js)';[ \t]*$/gm, (_, names, from) => {
      imports.push({ names, file: path.join(path.dirname(file), from) });
      return '';
    });
    for (const imp of imports) {
      if (!done.has(imp.file)) visit(imp.file, false);
      const names = imp.names.split(',').map((n) => n.trim()).filter(Boolean).map((n) => n.replace(/\s+as\s+/, ': '));
      text = `const { ${names.join(', ')} } = ${done.get(imp.file)};\n${text}`;
    }
    const exported = [];
    text = text.replace(/^export ((?:async )?(?:function\*?|class|const|let) ([A-Za-z_$][\w$]*))/gm, (_, decl, name) => {
      exported.push(name);
      return decl;
    });
    const stray = /^\s*(import|export)\b.*$/m.exec(text);
    if (stray) throw new Error(`${file}: not understood: ${stray[0]}`);
    if (isEntry) {
      parts.push(text);
    } else {
      const name = `__vux_${path.basename(file, '.js').replace(/\W/g, '_')}`;
      done.set(file, name);
      parts.push(`const ${name} = (() => {\n${text}\nreturn { ${exported.join(', ')} };\n})();\n`);
    }
  };
  visit(entry, true);
  return parts.join('\n');
}

// Script text inside an HTML <script> element.
const inScript = (js) => js.replace(/<\/script/gi, '<\\/script');

let html = fs.readFileSync(path.join(pageDir, 'index.html'), 'utf8');
const loaderTag = '<script src="vux.js"></script>';
const pageTag = '<script type="module" src="page.js"></script>';
if (!html.includes(loaderTag) || !html.includes(pageTag)) throw new Error('index.html: its script elements are not the expected ones');
const inline = {
  wasm: fs.readFileSync(path.join(siteDir, 'vux.wasm')).toString('base64'),
  worklet: bundle(path.join(pageDir, 'sound.js')),
};
html = html
  .replace(loaderTag, () => `<script>globalThis.VUX_INLINE = ${inScript(JSON.stringify(inline))};</script>\n` +
                            `<script>${inScript(fs.readFileSync(path.join(siteDir, 'vux.js'), 'utf8'))}</script>`)
  .replace(pageTag, () => `<script type="module">${inScript(bundle(path.join(pageDir, 'page.js')))}</script>`);
write(OFFLINE, html);
