// The settings dialog: its tabs and aliases, the shared in-flight fetch of its cache, the prefetch on
// opening, the dialog in place of the frame's sidebar and main area, and its Notifications, Updates
// and Storage tabs.
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it } from 'vitest';
import { SettingsDialog, UpdatesTab } from '../src/frame/SettingsDialog';
import { UpdateChecker } from '../src/lib/updates';
import { normalizeTab, PREFETCH, SettingsCache, SettingsStore, settingsTabs } from '../src/frame/settings';
import { setTransport } from '../src/lib/bridge';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(() => {
  document.body.innerHTML = '';
  setTransport(null);
});

describe('the settings tabs', () => {
  it('open voice for dictation and meetings, and general for nothing or an unknown name', () => {
    expect([normalizeTab('dictation'), normalizeTab('meetings'), normalizeTab(undefined), normalizeTab('nope'), normalizeTab('storage')]).toEqual([
      'voice',
      'voice',
      'general',
      'general',
      'storage',
    ]);
  });

  it('offer voice, calendar and email only where they can be used', () => {
    const none = settingsTabs({ dictation: false, meetings: false, calendar: false, email: false });
    expect(none.map((g) => g.tabs)).toEqual([
      ['general', 'notifications'],
      ['agent'],
      ['members', 'projects', 'security', 'shared'],
      ['usage', 'storage', 'shortcuts', 'updates'],
    ]);
    expect(settingsTabs({ dictation: false, meetings: true, calendar: true, email: false })[1].tabs).toEqual(['agent', 'voice', 'calendar']);
  });
});

describe('the settings cache', () => {
  it('joins a fetch in flight, keeps the data, bumps the version once per completion and keeps an error apart', async () => {
    const cache = new SettingsCache();
    let calls = 0;
    let release: (v: unknown) => void = () => {};
    const fetcher = () => {
      calls += 1;
      return new Promise((r) => (release = r));
    };
    let told = 0;
    cache.subscribe('k', () => (told += 1));
    const a = cache.fetch('k', fetcher);
    const b = cache.fetch('k', fetcher);
    expect(calls).toBe(1);
    release(['x']);
    expect(await a).toEqual(['x']);
    expect(await b).toEqual(['x']);
    expect(cache.read('k')).toMatchObject({ data: ['x'], hasData: true, error: null, version: 1 });
    expect(told).toBe(1);
    await cache.fetch('k', () => Promise.reject('offline'));
    expect(cache.read('k')).toMatchObject({ data: ['x'], hasData: true, error: 'offline', version: 2 });
  });

  it('prefetches the seven entries when the dialog opens, at the tab asked for', async () => {
    const asked: string[] = [];
    const store = new SettingsStore(async (cmd) => {
      asked.push(cmd);
      return [];
    });
    store.openAt('dictation', ['p1']);
    expect(store.get()).toEqual({ open: true, tab: 'voice', focusProjectIds: ['p1'] });
    expect(asked).toEqual(PREFETCH.map(([, cmd]) => cmd));
    // Opening again while those are in flight joins them; once they are done it fetches afresh.
    store.openAt();
    expect(asked.length).toBe(PREFETCH.length);
    await new Promise((r) => setTimeout(r, 0));
    store.openAt();
    expect(asked.length).toBe(PREFETCH.length * 2);
  });
});

describe('the settings dialog', () => {
  it('lists its groups, switches tabs and closes from its first item', async () => {
    const store = new SettingsStore(async () => null);
    store.openAt('voice');
    const host = document.createElement('div');
    document.body.append(host);
    await act(async () => createRoot(host).render(<SettingsDialog store={store} support={{ dictation: false, meetings: false, calendar: true, email: false }} />));
    // Voice is not offered on this machine: general shows instead.
    expect(host.querySelector('h1')?.textContent).toBe('General');
    expect([...host.querySelectorAll('.settings-nav .group-title')].map((h) => h.textContent)).toEqual(['Features', 'Workspace', 'Kaddis']);
    expect(host.querySelector('[data-settings-tab="voice"]')).toBeNull();
    expect(host.querySelector('[data-settings-tab="calendar"]')).not.toBeNull();
    expect(host.textContent).toContain("Subtle chimes when the Orb opens and when an agent replies while you're away.");
    await act(async () => host.querySelector<HTMLButtonElement>('[data-settings-tab="notifications"]')!.click());
    const dnd = host.querySelector<HTMLInputElement>('.settings-row input[type="checkbox"]')!;
    expect(dnd.checked).toBe(false);
    await act(async () => dnd.click());
    // Kept on this computer at once, even where the profile cannot take it.
    expect(localStorage.getItem('notify:dnd')).toBe('1');
    expect(host.querySelector<HTMLInputElement>('.settings-row input[type="checkbox"]')!.checked).toBe(true);
    await act(async () => host.querySelector<HTMLButtonElement>('[data-settings-tab="shortcuts"]')!.click());
    expect(host.querySelector('h1')?.textContent).toBe('Shortcuts');
    expect(host.querySelector('.shortcut-list dt')).not.toBeNull();
    const back = host.querySelector<HTMLButtonElement>('.settings-back')!;
    expect(back.textContent).toBe('Back to Kaddis');
    await act(async () => back.click());
    expect(store.get().open).toBe(false);
  });
});

describe('the Updates tab', () => {
  const render = async (checker: UpdateChecker) => {
    const host = document.createElement('div');
    document.body.append(host);
    await act(async () => createRoot(host).render(<UpdatesTab checker={checker} />));
    return host;
  };
  const settle = () => act(async () => new Promise((r) => setTimeout(r, 0)));

  it('says up to date only after a check answered so, and offers a found update', async () => {
    let next: string | null = null;
    const checker = new UpdateChecker(async () => next, (async () => null) as never);
    const host = await render(checker);
    expect(host.querySelector('[role="status"]')?.textContent).toBe('');
    await act(async () => host.querySelector<HTMLButtonElement>('button')!.click());
    await settle();
    expect(host.querySelector('[role="status"]')?.textContent).toBe("You're on the latest version.");
    next = '1.2.0';
    await act(async () => host.querySelector<HTMLButtonElement>('button')!.click());
    await settle();
    expect(host.querySelector('[role="status"]')?.textContent).toBe('Version 1.2.0 is ready to install.');
    expect(host.querySelector('button')?.textContent).toBe('Update now');
  });

  it('says the check failed and tries again', async () => {
    let fail = true;
    const checker = new UpdateChecker(async () => {
      if (fail) throw 'offline';
      return null;
    });
    const host = await render(checker);
    await act(async () => host.querySelector<HTMLButtonElement>('button')!.click());
    await settle();
    expect(host.querySelector('[role="status"]')?.textContent).toBe("Couldn't reach the update.");
    fail = false;
    await act(async () => host.querySelector<HTMLButtonElement>('button')!.click());
    await settle();
    expect(host.querySelector('[role="status"]')?.textContent).toBe("You're on the latest version.");
  });
});

describe('the Storage tab', () => {
  it('shows the local index by category from what the dialog fetched, and cleans up', async () => {
    const calls: string[] = [];
    const breakdown = (total: number) => ({ database_bytes: total, categories: [{ key: 'documents', bytes: 2048 }, { key: 'messages', bytes: 512 }], last_cleanup: null });
    const store = new SettingsStore(async (cmd) => {
      calls.push(cmd);
      if (cmd === 'storage_breakdown') return breakdown(10 * 1024 * 1024);
      return null;
    });
    setTransport({
      kind: 'loopback',
      async invoke(cmd) {
        calls.push(cmd);
        return breakdown(5 * 1024 * 1024);
      },
      async listen() {
        return () => {};
      },
    });
    store.openAt('storage');
    const host = document.createElement('div');
    document.body.append(host);
    await act(async () => createRoot(host).render(<SettingsDialog store={store} support={{ dictation: false, meetings: false, calendar: false, email: false }} />));
    for (let i = 0; i < 3; i++) await act(async () => new Promise((r) => setTimeout(r, 0)));
    const rows = () => [...host.querySelectorAll('.settings-row')].map((r) => r.textContent);
    expect(rows().slice(0, 3)).toEqual(['Local index10.0 MB', 'documents2.0 KB', 'messages512 B']);
    await act(async () => [...host.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === 'Clean up now')!.click());
    for (let i = 0; i < 3; i++) await act(async () => new Promise((r) => setTimeout(r, 0)));
    expect(calls).toContain('storage_run_maintenance');
    expect(rows()[0]).toBe('Local index5.0 MB');
  });
});
