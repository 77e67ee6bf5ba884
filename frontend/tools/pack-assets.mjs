#!/usr/bin/env node
// Packs the front end's built files into the asset store the executable embeds: every file as one
// Brotli stream keyed by its URL path, two perfect-hash tables (files, and pages with their own
// inline-script hashes), and the SHA-256 source of every script for the pages' policies.
// Usage: node pack-assets.mjs DIST_DIR OUT_FILE
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, statSync, writeFileSync, renameSync, mkdirSync } from 'node:fs';
import { dirname, join, relative, sep } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { buildPhf } from './phf.mjs';

const [dist, out] = process.argv.slice(2);
if (!dist || !out) {
  console.error('usage: pack-assets.mjs DIST_DIR OUT_FILE');
  process.exit(2);
}

function walk(dir) {
  const files = [];
  for (const name of readdirSync(dir).sort()) {
    const p = join(dir, name);
    if (statSync(p).isDirectory()) files.push(...walk(p));
    else files.push(p);
  }
  return files;
}

const sha256Source = (bytes) => `'sha256-${createHash('sha256').update(bytes).digest('base64')}'`;

// The exact text of each inline script (a <script> element without src) of a page.
function inlineScripts(html) {
  const out = [];
  const re = /<script\b([^>]*)>([\s\S]*?)<\/script\s*>/gi;
  for (let m = re.exec(html); m; m = re.exec(html)) {
    if (/\bsrc\s*=/i.test(m[1])) continue;
    out.push(m[2]);
  }
  return out;
}

const files = walk(dist).map((p) => ({ key: '/' + relative(dist, p).split(sep).join('/'), bytes: readFileSync(p) }));
if (!files.some((f) => f.key === '/index.html')) {
  console.error(`pack-assets: ${dist} has no index.html`);
  process.exit(1);
}

const scriptHashes = [];
const pages = [];
for (const f of files) {
  if (f.key.endsWith('.js')) scriptHashes.push(sha256Source(f.bytes));
  if (f.key.endsWith('.html')) {
    const sources = inlineScripts(f.bytes.toString('utf8')).map((s) => `script ${sha256Source(Buffer.from(s, 'utf8'))}`);
    pages.push({ key: f.key, bytes: Buffer.from(sources.join('\n'), 'utf8') });
  }
}
for (const f of files)
  f.stored = brotliCompressSync(f.bytes, {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: f.bytes.length },
  });

// Layout: header, then each table, then the blobs (keys and values).
const chunks = [];
let offset = 72;
const place = (buf) => {
  const at = offset;
  chunks.push(buf);
  offset += buf.length;
  return at;
};
const u32s = (values) => {
  const b = Buffer.alloc(values.length * 4);
  values.forEach((v, i) => b.writeUInt32LE(v >>> 0, i * 4));
  return b;
};

function placeMap(entries, valueOf) {
  const phf = buildPhf(entries.map((e) => e.key));
  const dispOff = place(u32s(phf.disps.flat()));
  const slots = new Array(entries.length);
  phf.map.forEach((entryIndex, slot) => (slots[slot] = entries[entryIndex]));
  const table = Buffer.alloc(entries.length * 16);
  const tableOff = place(table);
  slots.forEach((e, i) => {
    const key = Buffer.from(e.key, 'utf8');
    const value = valueOf(e);
    table.writeUInt32LE(place(key), i * 16);
    table.writeUInt32LE(key.length, i * 16 + 4);
    table.writeUInt32LE(place(value), i * 16 + 8);
    table.writeUInt32LE(value.length, i * 16 + 12);
  });
  return { key: phf.key, dispCount: phf.disps.length, dispOff, tableOff, count: entries.length };
}

const filesMap = placeMap(files, (f) => f.stored);
const pagesMap = placeMap(pages, (p) => p.bytes);
const hashTable = Buffer.alloc(scriptHashes.length * 8);
const hashOff = place(hashTable);
scriptHashes.forEach((h, i) => {
  const b = Buffer.from(h, 'utf8');
  hashTable.writeUInt32LE(place(b), i * 8);
  hashTable.writeUInt32LE(b.length, i * 8 + 4);
});

const header = Buffer.alloc(72);
header.write('HALVOPK1', 0, 'latin1');
header.writeUInt32LE(1, 8);
header.writeUInt32LE(filesMap.count, 12);
header.writeBigUInt64LE(filesMap.key, 16);
header.writeUInt32LE(filesMap.dispCount, 24);
header.writeUInt32LE(filesMap.dispOff, 28);
header.writeUInt32LE(filesMap.tableOff, 32);
header.writeUInt32LE(pagesMap.count, 36);
header.writeBigUInt64LE(pagesMap.key, 40);
header.writeUInt32LE(pagesMap.dispCount, 48);
header.writeUInt32LE(pagesMap.dispOff, 52);
header.writeUInt32LE(pagesMap.tableOff, 56);
header.writeUInt32LE(scriptHashes.length, 60);
header.writeUInt32LE(hashOff, 64);
header.writeUInt32LE(offset, 68);

const pack = Buffer.concat([header, ...chunks]);
mkdirSync(dirname(out), { recursive: true });
writeFileSync(out + '.tmp', pack);
renameSync(out + '.tmp', out);
const stored = files.reduce((n, f) => n + f.stored.length, 0);
const plain = files.reduce((n, f) => n + f.bytes.length, 0);
console.log(
  `pack-assets: ${files.length} files (${pages.length} pages, ${scriptHashes.length} scripts), ${stored} bytes stored for ${plain}, into ${out}`,
);
