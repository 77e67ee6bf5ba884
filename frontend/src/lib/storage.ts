// The window's browser storage, always guarded (a failing read gives the default, a failing write is
// ignored), and the person switch that keeps one person's stored state away from the next person's.

export type StorageLike = Pick<Storage, 'getItem' | 'setItem' | 'removeItem' | 'key' | 'length' | 'clear'>;

function local(): StorageLike | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export function getItem(key: string, store: StorageLike | null = local()): string | null {
  try {
    return store ? store.getItem(key) : null;
  } catch {
    return null;
  }
}

export function setItem(key: string, value: string, store: StorageLike | null = local()): void {
  try {
    store?.setItem(key, value);
  } catch {
    /* a full or refused storage keeps the old value */
  }
}

export function removeItem(key: string, store: StorageLike | null = local()): void {
  try {
    store?.removeItem(key);
  } catch {
    /* ignored */
  }
}

export function getJson<T>(key: string, check: (v: unknown) => T | undefined, store?: StorageLike | null): T | undefined {
  const text = getItem(key, store === undefined ? local() : store);
  if (text == null) return undefined;
  try {
    return check(JSON.parse(text));
  } catch {
    return undefined;
  }
}

export const PERSON_KEY = 'kaddis.person.v1';
export const STASH_PREFIX = 'kaddis.person.stash.v1:';

// Keys that describe the computer rather than the person: they survive a change of person.
export const DEVICE_WIDE: ReadonlySet<string> = new Set([
  'halvo.theme',
  'wiki:sidebarWidth',
  'wiki:sidebarCollapsed',
  'agent:panelWidth',
  'agent:panelOpen',
  'halvo:recordPanelWidth',
  'halvo.email.pane-width',
  'halvo.email.labels-open',
  'halvo.calendar.weekStartsOn',
  'halvo.calendar.view',
  'composer-formatting-open',
  'agent:uiSounds',
  PERSON_KEY,
]);

function allKeys(store: StorageLike): string[] {
  const out: string[] = [];
  for (let i = 0; i < store.length; i++) {
    const k = store.key(i);
    if (k != null) out.push(k);
  }
  return out;
}

// Decides whether the signed-in user may use the stored state as it is ('accept') or whether the
// storage was handed over to them and the page must reload ('reload'). `isSole` asks the back end
// whether this computer's data belongs only to this person; a failure counts as false.
export async function personSwitch(
  userId: string | null | undefined,
  isSole: () => Promise<boolean>,
  store: StorageLike | null = local(),
  session: StorageLike | null = (() => {
    try {
      return typeof sessionStorage === 'undefined' ? null : sessionStorage;
    } catch {
      return null;
    }
  })(),
): Promise<'accept' | 'reload'> {
  if (!store || !userId) return 'accept';
  let previous: string | null;
  let keys: string[];
  try {
    previous = store.getItem(PERSON_KEY);
    if (previous === userId) return 'accept';
    keys = allKeys(store).filter((k) => k !== PERSON_KEY && !k.startsWith(STASH_PREFIX) && !DEVICE_WIDE.has(k));
  } catch {
    return 'accept';
  }
  if (previous == null) {
    let sole = false;
    if (keys.length > 0) {
      try {
        sole = (await isSole()) === true;
      } catch {
        sole = false;
      }
    }
    if (keys.length === 0 || sole) {
      setItem(PERSON_KEY, userId, store);
      return 'accept';
    }
  }
  const owner = previous ?? '?';
  for (const k of keys) {
    const v = getItem(k, store);
    if (v != null) setItem(`${STASH_PREFIX}${owner}|${k}`, v, store);
    removeItem(k, store);
  }
  const mine = `${STASH_PREFIX}${userId}|`;
  for (const k of allKeys(store).filter((k) => k.startsWith(mine))) {
    const v = getItem(k, store);
    if (v != null) setItem(k.slice(mine.length), v, store);
    removeItem(k, store);
  }
  setItem(PERSON_KEY, userId, store);
  try {
    session?.clear();
  } catch {
    /* ignored */
  }
  return 'reload';
}
