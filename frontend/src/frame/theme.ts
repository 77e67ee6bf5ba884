// The theme choice ("light", "dark" or "system", stored device-wide), its resolution against the
// system's preference and its application to the document (the `dark` class) and to the window.
import { invokeQuietly } from '../lib/bridge';
import { getItem, setItem } from '../lib/storage';

export type ThemeChoice = 'light' | 'dark' | 'system';
export const THEME_KEY = 'halvo.theme';

export function readTheme(): ThemeChoice {
  const v = getItem(THEME_KEY);
  return v === 'light' || v === 'dark' ? v : 'system';
}

function systemDark(): boolean {
  try {
    return window.matchMedia('(prefers-color-scheme: dark)').matches;
  } catch {
    return false;
  }
}

export function resolveTheme(choice: ThemeChoice, prefersDark = systemDark()): 'light' | 'dark' {
  return choice === 'system' ? (prefersDark ? 'dark' : 'light') : choice;
}

export function applyTheme(choice: ThemeChoice = readTheme()): 'light' | 'dark' {
  const resolved = resolveTheme(choice);
  document.documentElement.classList.toggle('dark', resolved === 'dark');
  invokeQuietly('window|set_theme', { label: 'main', value: choice === 'system' ? null : resolved });
  return resolved;
}

export function setTheme(choice: ThemeChoice): void {
  setItem(THEME_KEY, choice);
  applyTheme(choice);
}

// Follows the system's preference while the choice is "system".
export function watchSystemTheme(): () => void {
  try {
    const mq = window.matchMedia('(prefers-color-scheme: dark)');
    const on = () => readTheme() === 'system' && applyTheme('system');
    mq.addEventListener('change', on);
    return () => mq.removeEventListener('change', on);
  } catch {
    return () => {};
  }
}
