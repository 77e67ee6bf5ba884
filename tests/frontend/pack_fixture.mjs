// The packer is deterministic and its output is the pack the C++ store tests read: packing the
// fixture again gives the committed bytes.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const dir = mkdtempSync(join(tmpdir(), 'halvo-pack-'));
try {
  const out = join(dir, 'fixture.pack');
  execFileSync('node', [join(root, 'frontend/tools/pack-assets.mjs'), join(root, 'tests/assets/fixture'), out], { stdio: 'inherit' });
  const same = Buffer.compare(readFileSync(out), readFileSync(join(root, 'tests/assets/fixture.pack'))) === 0;
  const placeholder = join(dir, 'placeholder.pack');
  execFileSync('node', [join(root, 'frontend/tools/pack-assets.mjs'), join(root, 'src/assets/placeholder'), placeholder], { stdio: 'inherit' });
  const samePlaceholder = Buffer.compare(readFileSync(placeholder), readFileSync(join(root, 'src/assets/placeholder.pack'))) === 0;
  console.log(same ? 'ok - the fixture packs to the committed bytes' : 'not ok - the fixture packs to other bytes than tests/assets/fixture.pack');
  console.log(samePlaceholder ? 'ok - the placeholder packs to the committed bytes' : 'not ok - src/assets/placeholder.pack is stale');
  const passed = Number(same) + Number(samePlaceholder);
  console.log(`${passed} passed, ${2 - passed} failed`);
  process.exit(passed === 2 ? 0 : 1);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
