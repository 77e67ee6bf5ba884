import { beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport, type Transport } from '../src/lib/bridge';
import { bootLocale, initialLocale, LOCALE_KEY, locale, relativeTime, resetI18n, t, translate } from '../src/lib/i18n';

function recorder(answers: Record<string, unknown> = {}) {
  const calls: Array<[string, Record<string, unknown>]> = [];
  const tr: Transport = {
    kind: 'none',
    invoke: async (cmd, args) => {
      calls.push([cmd, args]);
      if (cmd in answers) {
        const v = answers[cmd];
        if (v instanceof Error) throw v.message;
        return v;
      }
      return null;
    },
    listen: async () => () => {},
  };
  return { tr, calls };
}

beforeEach(() => {
  resetI18n();
  localStorage.clear();
});

describe('language', () => {
  it.each([
    [null, ['pt-PT', 'en'], 'pt-BR'],
    [null, ['PT'], 'pt-BR'],
    [null, ['en-US', 'de'], 'en'],
    ['en', ['pt-BR'], 'en'],
    ['pt-BR', ['en'], 'pt-BR'],
    ['fr', ['fr'], 'en'],
  ] as const)('stored %s with %j chooses %s', (stored, langs, chosen) => {
    expect(initialLocale(stored, langs)).toBe(chosen);
  });

  it('fills placeholders, picks plurals and shows the last segment of a missing key', () => {
    expect(translate('en', 'home.documents', { count: 1 })).toBe('1 document');
    expect(translate('en', 'home.documents', { count: 3 })).toBe('3 documents');
    expect(translate('en', 'errors.fieldTooLong', { max: 5 })).toBe('This is too long. Use up to 5 characters.');
    expect(t('nowhere.to.be.found')).toBe('found');
  });

  it('boots in Portuguese, tells the back end, then follows the profile', async () => {
    const { tr, calls } = recorder({ get_locale: 'en' });
    setTransport(tr);
    await bootLocale({ storage: localStorage, languages: ['pt-BR'] });
    expect(calls[0]).toEqual(['set_ui_locale', { locale: 'pt-BR' }]);
    expect(locale()).toBe('en');
    expect(calls).toContainEqual(['set_ui_locale', { locale: 'en' }]);
    expect(localStorage.getItem(LOCALE_KEY)).toBe('en');
  });

  it('stays in English when the Portuguese catalogue cannot load', async () => {
    const { tr } = recorder({ get_locale: new Error('no') });
    setTransport(tr);
    const failure = vi.fn();
    await bootLocale({
      storage: localStorage,
      languages: ['pt'],
      loader: async () => {
        throw new Error('chunk failed');
      },
      onCatalogFailure: failure,
    });
    expect(locale()).toBe('en');
    expect(failure).toHaveBeenCalledWith('i18n catalog pt-BR', expect.any(Error));
  });

  it('writes relative times in the current language', () => {
    const now = Date.parse('2026-01-10T12:00:00Z');
    expect(relativeTime(now - 20_000, now, 'en')).toBe('now');
    expect(relativeTime(now - 5 * 60_000, now, 'en')).toBe('5 minutes ago');
    expect(relativeTime(now - 3 * 3600_000, now, 'en')).toBe('3 hours ago');
    expect(relativeTime(now - 45 * 86400_000, now, 'en')).toBe('last month');
    expect(relativeTime('not a date', now, 'en')).toBe('');
  });
});
