import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { humanizeError, refusesDynamicRegistration, resetErrorMemory } from '../src/lib/errors';
import { chooseLocale, resetI18n } from '../src/lib/i18n';
import { setTransport, type Transport } from '../src/lib/bridge';

const quiet: Transport = { kind: 'none', invoke: async () => null, listen: async () => () => {} };

beforeEach(() => {
  setTransport(quiet);
  resetI18n();
  resetErrorMemory();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('humanizeError', () => {
  it.each([
    ['error sending request for url (http://x/y)', "Can't reach Kaddis right now. Check your connection and try again."],
    ['C:\\x\\y is a shortcut on this computer, not a file or folder. more', 'C:\\x\\y is a shortcut on this computer, not a file or folder. Remove the shortcut and try again.'],
    ['claude binary not found in PATH', "Claude Code isn't installed on this computer. Install it in Settings and try again."],
    ['OAuth token has expired', 'Claude Code is signed out on this computer. Sign in from Settings, then try again.'],
    ['codex login required', 'Codex is signed out on this computer. Sign in from Settings, then try again.'],
    ['Too many open files (os error 24)', 'Kaddis has too many files open. Restart Kaddis and try again.'],
    ['A property named "Status" already exists', '“Status” already exists.'],
    ['title too long (max 200 characters)', 'This is too long. Use up to 200 characters.'],
    ['Google token refresh failed: 400', 'Your Google account needs to be connected again. Reconnect it in Settings.'],
    ['WorkOS refresh failed: invalid_grant', "You're signed out. Sign in and try again."],
    ['auth: no session', "You're signed out. Sign in and try again."],
    ['pool timed out while waiting', 'Kaddis is still starting up. Try again in a moment.'],
    ['duplicate key value violates unique constraint "x_pkey"', 'Something went wrong on this computer. Restart Kaddis, and tell us if it keeps happening.'],
    ['release feed offers no newer build', "You're on the latest version."],
    ['Publish a version higher than 1.2.3', 'Publish a version higher than 1.2.3.'],
  ])('maps %s', (raw, shown) => {
    expect(humanizeError(raw)).toBe(shown);
  });

  it('tidies a plain English sentence and hides technical texts', () => {
    expect(humanizeError('the folder is read-only')).toBe('The folder is read-only.');
    expect(humanizeError('Error: that did not work')).toBe('That did not work.');
    expect(humanizeError('is this fine?')).toBe('Is this fine?');
    expect(humanizeError('list_docs: not available in this build')).toBe('Something went wrong. Try again.');
    expect(humanizeError('bad value {"a":1}', 'Could not save.')).toBe('Could not save.');
    expect(humanizeError('cloud returned 503: x')).toBe('Something went wrong. Try again.');
    expect(humanizeError('')).toBe('Something went wrong. Try again.');
    expect(humanizeError(new Error('doc not found'))).toBe('This document no longer exists.');
    expect(humanizeError({ message: 'view not found' })).toBe('This view no longer exists.');
  });

  it('shows its own earlier results unchanged', () => {
    const once = humanizeError('error sending request');
    expect(humanizeError(once)).toBe(once);
    const custom = humanizeError('x_y failed', 'Could not rename this_file.');
    expect(humanizeError(custom)).toBe('Could not rename this_file.');
  });

  it('forgets the oldest of more than 200 texts', () => {
    const first = humanizeError('a_b', 'first_fallback');
    expect(first).toBe('first_fallback');
    for (let i = 0; i < 200; i++) humanizeError(`n_${i}`, `fallback_${i}`);
    expect(humanizeError(first)).toBe('Something went wrong. Try again.');
  });

  it('shows the generic text for unmapped English in Portuguese', async () => {
    await chooseLocale('pt-BR', localStorage);
    expect(humanizeError('the folder is read-only')).toBe('Algo deu errado. Tente de novo.');
    expect(humanizeError('error sending request')).toBe(
      'Não foi possível falar com o Kaddis agora. Verifique sua conexão e tente de novo.',
    );
  });

  it('recognises a server that refuses dynamic registration', () => {
    expect(refusesDynamicRegistration("This server doesn't let apps register on their own")).toBe(true);
    expect(refusesDynamicRegistration('other')).toBe(false);
  });
});
