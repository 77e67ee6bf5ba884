import { describe, expect, it } from 'vitest';
import { Nav } from '../src/nav/nav';
import { type Location, type Recent, mergeRecents, placeKey, pushRecent, readRecents } from '../src/nav/places';
import { personSwitch, STASH_PREFIX } from '../src/lib/storage';

const wiki = (path: string, kind = 'doc', spaceId = 's1'): Location => ({ section: 'wiki', loc: { kind, spaceId, path } });

describe('navigation history', () => {
  it('records one entry for two identical moves and drops forward entries after going back', () => {
    const nav = new Nav(() => 1);
    nav.register('wiki', { getLoc: () => null, applyLoc: () => {}, describe: () => undefined });
    nav.record(wiki('a.md'));
    nav.record(wiki('a.md'));
    expect(nav.snapshot().stack).toHaveLength(1);
    nav.record(wiki('b.md'));
    nav.record(wiki('c.md'));
    nav.goBack();
    nav.goBack();
    expect(nav.snapshot()).toMatchObject({ index: 0, canBack: false, canForward: true });
    nav.record(wiki('d.md'));
    expect(nav.snapshot().stack.map((l) => placeKey(l))).toEqual(['wiki:s1:doc:a.md', 'wiki:s1:doc:d.md']);
    expect(nav.snapshot().canForward).toBe(false);
  });

  it('applies a location opened before its section registered, and ignores records while applying', () => {
    const nav = new Nav();
    const active: string[] = [];
    nav.bindShell((s) => active.push(s));
    nav.open(wiki('x.md'));
    const applied: Location[] = [];
    nav.register('wiki', {
      getLoc: () => null,
      applyLoc: (l) => {
        applied.push(l);
        nav.record(wiki('ignored.md'));
      },
      describe: () => undefined,
    });
    expect(applied).toEqual([wiki('x.md')]);
    expect(active).toEqual(['wiki', 'wiki']);
    expect(nav.snapshot().stack).toHaveLength(1);
  });

  it('keeps recents per key, drops "gone" ones and lists no session without a thread id', () => {
    let gone = false;
    const nav = new Nav(() => 5);
    nav.register('wiki', { getLoc: () => null, applyLoc: () => {}, describe: () => (gone ? 'gone' : { title: 'Plan' }) });
    nav.register('home', { getLoc: () => null, applyLoc: () => {}, describe: () => undefined });
    nav.record(wiki('plan.md'));
    nav.record({ section: 'home', space: 'project', projectId: 'p', sessionKey: 'k' });
    expect(nav.getRecents().map((r) => [r.key, r.title, r.at])).toEqual([['wiki:s1:doc:plan.md', 'Plan', 5]]);
    gone = true;
    nav.record(wiki('plan.md'));
    expect(nav.getRecents()).toEqual([]);
  });

  it('never holds more than 20 recents or two with one key, also after merging stored ones', () => {
    let list: Recent[] = [];
    for (let i = 0; i < 25; i++)
      list = pushRecent(list, { key: `k${i % 22}`, loc: wiki(`${i}.md`), title: `${i}`, icon: { kind: 'page', page: 'wiki' }, at: i });
    expect(list).toHaveLength(20);
    expect(new Set(list.map((r) => r.key)).size).toBe(20);
    const stored = readRecents([{ loc: wiki('z.md'), icon: { kind: 'page', page: 'wiki' }, title: 'z', at: 'x' }, { title: 3 }]);
    expect(stored).toHaveLength(1);
    expect(stored[0].at).toBe(0);
    expect(mergeRecents(list, stored)).toHaveLength(20);
  });

  it('derives place keys of every section', () => {
    expect(placeKey({ section: 'wiki', loc: { kind: 'sections' } })).toBe('wiki:sections');
    expect(placeKey({ section: 'wiki', loc: { kind: 'record', spaceId: 's', collRel: 'c', recId: 'r' } })).toBe('wiki:s:record:c#r');
    expect(placeKey({ section: 'home', space: 'project', projectId: 'p', sessionKey: 'k', threadId: 't' })).toBe('session:t');
    expect(placeKey({ section: 'home', space: 'project', projectId: 'p', doc: { relPath: 'a.md' } })).toBe('doc:p:a.md');
    expect(placeKey({ section: 'home', space: 'threads' })).toBe('home:threads');
    expect(placeKey({ section: 'email', account: null, folderKey: 'x', threadId: 't' })).toBe('email::t');
  });
});

class MemStorage implements Storage {
  m = new Map<string, string>();
  get length() {
    return this.m.size;
  }
  key(i: number) {
    return [...this.m.keys()][i] ?? null;
  }
  getItem(k: string) {
    return this.m.get(k) ?? null;
  }
  setItem(k: string, v: string) {
    this.m.set(k, v);
  }
  removeItem(k: string) {
    this.m.delete(k);
  }
  clear() {
    this.m.clear();
  }
}

describe('person switch', () => {
  it('stores the previous person keys under "?" when none was stored and the data is not only theirs', async () => {
    const s = new MemStorage();
    s.setItem('wiki:recent', '[]');
    s.setItem('halvo.theme', 'dark');
    const session = new MemStorage();
    session.setItem('kaddis:invitedFlow', '1');
    expect(await personSwitch('u2', async () => false, s, session)).toBe('reload');
    expect(s.getItem(`${STASH_PREFIX}?|wiki:recent`)).toBe('[]');
    expect(s.getItem('wiki:recent')).toBeNull();
    expect(s.getItem('halvo.theme')).toBe('dark');
    expect(s.getItem('kaddis.person.v1')).toBe('u2');
    expect(session.length).toBe(0);
  });

  it('accepts the same person, and a first person who owns all the data', async () => {
    const s = new MemStorage();
    s.setItem('wiki:recent', '[]');
    expect(await personSwitch('u1', async () => true, s, null)).toBe('accept');
    expect(await personSwitch('u1', async () => false, s, null)).toBe('accept');
    expect(s.getItem('wiki:recent')).toBe('[]');
  });

  it('brings back the stashed keys of the person who returns', async () => {
    const s = new MemStorage();
    s.setItem('kaddis.person.v1', 'a');
    s.setItem('wiki:recent', 'A');
    s.setItem(`${STASH_PREFIX}b|wiki:recent`, 'B');
    expect(await personSwitch('b', async () => true, s, null)).toBe('reload');
    expect(s.getItem('wiki:recent')).toBe('B');
    expect(s.getItem(`${STASH_PREFIX}a|wiki:recent`)).toBe('A');
    expect(s.getItem(`${STASH_PREFIX}b|wiki:recent`)).toBeNull();
  });
});
