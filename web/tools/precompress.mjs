// Writes a gzip and a Brotli copy beside each of the site's files, as the
// server sends them to browsers that take them (web/serve.mjs; any static
// server that serves precompressed files can do the same).
//   node precompress.mjs SITE-FOLDER
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const site = process.argv[2];
if (!site) {
  console.error('usage: node precompress.mjs SITE-FOLDER');
  process.exit(2);
}
for (const name of readdirSync(site)) {
  if (/\.(gz|br)$/.test(name)) continue;
  const body = readFileSync(join(site, name));
  writeFileSync(join(site, `${name}.gz`), gzipSync(body, { level: 9 }));
  writeFileSync(join(site, `${name}.br`), brotliCompressSync(body, {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: body.length },
  }));
}
