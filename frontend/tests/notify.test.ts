import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  DND_KEY,
  dndActive,
  effectiveLevel,
  mergePrefs,
  minuteOfDay,
  NotifyStore,
  popupAllowed,
  quietHoursEnd,
  readDnd,
} from '../src/lib/notify';

const at = (hh: number, mm: number) => new Date(2026, 0, 10, hh, mm);

afterEach(() => {
  localStorage.clear();
  vi.useRealTimers();
});

describe('quiet hours', () => {
  const q = { enabled: true, start: '22:00', end: '08:00' };
  it.each([
    [23, 30, '08:00'],
    [7, 59, '08:00'],
    [8, 0, null],
    [21, 59, null],
    [22, 0, '08:00'],
  ])('at %d:%d gives %s', (h, m, end) => {
    expect(quietHoursEnd(q, at(h, m))).toBe(end);
  });
  it('is never on with equal ends or when disabled, and reads bad times as 00:00', () => {
    expect(quietHoursEnd({ enabled: true, start: '09:00', end: '09:00' }, at(9, 0))).toBeNull();
    expect(quietHoursEnd({ ...q, enabled: false }, at(23, 0))).toBeNull();
    expect(quietHoursEnd({ enabled: true, start: '10:00', end: '12:00' }, at(11, 0))).toBe('12:00');
    expect(minuteOfDay('99:99')).toBe(23 * 60 + 59);
    expect(minuteOfDay('noon')).toBe(0);
  });
});

describe('do not disturb', () => {
  const now = Date.parse('2026-01-10T12:00:00Z');
  it.each([
    ['1', true],
    ['0', false],
    [null, false],
    ['garbage{', false],
    [JSON.stringify({ on: true, until: '2026-01-10T11:00:00Z' }), false],
    [JSON.stringify({ on: true, until: '2026-01-10T13:00:00Z' }), true],
    [JSON.stringify({ on: true, until: 'whenever' }), true],
  ])('stored %s is active: %s', (stored, active) => {
    expect(dndActive(readDnd(stored), now)).toBe(active);
  });
  it('allows popups only without dnd and without the caller’s own mute', () => {
    expect(popupAllowed({ on: false, until: null }, false, now)).toBe(true);
    expect(popupAllowed({ on: false, until: null }, true, now)).toBe(false);
    expect(popupAllowed({ on: true, until: null }, false, now)).toBe(false);
  });
  it('gives a channel its level until its mute passes', () => {
    expect(effectiveLevel(undefined, now)).toBe('all');
    expect(effectiveLevel({ level: 'mentions' }, now)).toBe('mentions');
    expect(effectiveLevel({ level: 'none', mutedUntil: '2026-01-10T11:00:00Z' }, now)).toBe('all');
    expect(effectiveLevel({ level: 'none', mutedUntil: '2026-01-10T13:00:00Z' }, now)).toBe('none');
  });
  it('merges preferences over their defaults field by field', () => {
    const p = mergePrefs({ sounds: false, quietHours: { enabled: true }, types: { dm: 'badge' } });
    expect(p.popups).toBe(true);
    expect(p.sounds).toBe(false);
    expect(p.quietHours).toEqual({ enabled: true, start: '22:00', end: '08:00' });
    expect(p.types.dm).toBe('badge');
    expect(p.types.threadReply).toBe('badge');
    expect(mergePrefs(null)).toEqual(mergePrefs({}));
  });
});

describe('the notification store', () => {
  it('takes the profile’s dnd once, unless switched here, and restores prefs on a failed save', async () => {
    const calls: string[] = [];
    let failSave = false;
    const call = (async (cmd: string) => {
      calls.push(cmd);
      if (cmd === 'get_notification_prefs') return { dnd: { on: true, until: null } };
      if (cmd === 'save_notification_prefs' && failSave) throw 'cloud down';
      return null;
    }) as never;
    const store = new NotifyStore(localStorage, call);
    const [a, b] = await Promise.all([store.load(), store.load()]);
    expect(a).toBe(b);
    expect(calls.filter((c) => c === 'get_notification_prefs')).toHaveLength(1);
    expect(store.isDndActive()).toBe(true);
    expect(localStorage.getItem(DND_KEY)).toBe('1');

    await store.setDnd(false);
    expect(localStorage.getItem(DND_KEY)).toBe('0');
    failSave = true;
    const before = await store.load();
    await expect(store.save({ ...before, sounds: false })).rejects.toBe('cloud down');
    expect((await store.load()).sounds).toBe(before.sounds);
    store.dispose();
  });

  it('recomputes 50 ms after the end of a timed dnd', async () => {
    vi.useFakeTimers();
    vi.setSystemTime(Date.parse('2026-01-10T12:00:00Z'));
    localStorage.setItem(DND_KEY, JSON.stringify({ on: true, until: '2026-01-10T12:01:00Z' }));
    const store = new NotifyStore(localStorage, (async () => null) as never);
    const heard = vi.fn();
    store.subscribe(heard);
    expect(store.isDndActive()).toBe(true);
    vi.advanceTimersByTime(60_049);
    expect(heard).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(heard).toHaveBeenCalledTimes(1);
    expect(store.isDndActive()).toBe(false);
    store.dispose();
  });
});
