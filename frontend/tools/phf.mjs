// SipHash-1-3 and the perfect-hash construction shared by the packer and its tests. The executable
// runs the same lookup: one hash, one displacement pair, one slot, one key comparison.
const MASK = (1n << 64n) - 1n;
const rotl = (x, b) => ((x << BigInt(b)) | (x >> BigInt(64 - b))) & MASK;

export function siphash13(bytes, k0, k1) {
  let v0 = 0x736f6d6570736575n ^ k0;
  let v1 = 0x646f72616e646f6dn ^ k1;
  let v2 = 0x6c7967656e657261n ^ k0;
  let v3 = 0x7465646279746573n ^ k1;
  const round = () => {
    v0 = (v0 + v1) & MASK; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 = (v2 + v3) & MASK; v3 = rotl(v3, 16); v3 ^= v2;
    v0 = (v0 + v3) & MASK; v3 = rotl(v3, 21); v3 ^= v0;
    v2 = (v2 + v1) & MASK; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  };
  const n = bytes.length;
  const end = n - (n % 8);
  for (let i = 0; i < end; i += 8) {
    let m = 0n;
    for (let j = 7; j >= 0; j--) m = (m << 8n) | BigInt(bytes[i + j]);
    v3 ^= m;
    round();
    v0 ^= m;
  }
  let b = BigInt(n & 0xff) << 56n;
  for (let j = n - end - 1; j >= 0; j--) b |= BigInt(bytes[end + j]) << BigInt(8 * j);
  v3 ^= b;
  round();
  v0 ^= b;
  v2 ^= 0xffn;
  round();
  round();
  round();
  return (v0 ^ v1 ^ v2 ^ v3) & MASK;
}

// The three parts of a key's hash: g picks the displacement pair, f1 and f2 place the key.
export function phfHash(key, hashKey) {
  const h = siphash13(Buffer.from(key, 'utf8'), 0n, hashKey);
  return { g: Number(h >> 42n), f1: Number((h >> 21n) & 0x1fffffn), f2: Number(h & 0x1fffffn) };
}

export const slotOf = (h, d1, d2, n) => (h.f2 + h.f1 * d1 + d2) % n;

// Finds a hash key and displacements that put every key in a slot of its own. Deterministic: the
// same keys always give the same tables.
export function buildPhf(keys) {
  const n = keys.length;
  if (n === 0) return { key: 0n, disps: [[0, 0]], map: [] };
  const dispCount = Math.max(1, Math.ceil(n / 5));
  for (let attempt = 0n; attempt < 1000n; attempt++) {
    const hashKey = (0x9e3779b97f4a7c15n * (attempt + 1n)) & MASK;
    const hashes = keys.map((k) => phfHash(k, hashKey));
    const buckets = Array.from({ length: dispCount }, (_, i) => ({ index: i, keys: [] }));
    hashes.forEach((h, i) => buckets[h.g % dispCount].keys.push(i));
    buckets.sort((a, b) => b.keys.length - a.keys.length || a.index - b.index);
    const disps = Array.from({ length: dispCount }, () => [0, 0]);
    const map = new Array(n).fill(-1);
    let ok = true;
    for (const bucket of buckets) {
      if (bucket.keys.length === 0) continue;
      let placed = false;
      search: for (let d1 = 0; d1 < n; d1++) {
        for (let d2 = 0; d2 < n; d2++) {
          const slots = [];
          for (const k of bucket.keys) {
            const s = slotOf(hashes[k], d1, d2, n);
            if (map[s] !== -1 || slots.includes(s)) {
              slots.length = 0;
              break;
            }
            slots.push(s);
          }
          if (slots.length === bucket.keys.length) {
            bucket.keys.forEach((k, i) => (map[slots[i]] = k));
            disps[bucket.index] = [d1, d2];
            placed = true;
            break search;
          }
        }
      }
      if (!placed) {
        ok = false;
        break;
      }
    }
    if (ok) return { key: hashKey, disps, map };
  }
  throw new Error('pack-assets: no perfect hash found');
}
