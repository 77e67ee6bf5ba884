// The frame's keyboard shortcuts: one table of chords and actions, and the matcher that turns a key
// event into an action ("Mod" is Command on macOS and Control elsewhere).

export type FrameAction =
  | 'openShortcuts'
  | 'openSettings'
  | 'goHome'
  | 'goWiki'
  | 'goEmail'
  | 'goCalendar'
  | 'toggleSidebar'
  | 'toggleOrb'
  | 'toggleInbox'
  | 'navBack'
  | 'navForward'
  | 'newDoc'
  | 'newProject'
  | 'newSession'
  | 'toggleHomeTab'
  | 'openPalette';

interface Chord {
  mod?: boolean;
  shift?: boolean;
  key?: string;
  code?: string;
  notWhenEditable?: boolean;
  ignoreShift?: boolean;
}

export const SHORTCUTS: { action: FrameAction; group: string; label: string; chords: Chord[] }[] = [
  { action: 'openShortcuts', group: 'Global', label: 'Keyboard shortcuts', chords: [{ key: '?', ignoreShift: true, notWhenEditable: true }] },
  { action: 'openPalette', group: 'Global', label: 'Command palette', chords: [{ mod: true, key: 'k' }] },
  { action: 'openSettings', group: 'Global', label: 'Settings', chords: [{ mod: true, key: ',' }] },
  { action: 'goHome', group: 'Navigation', label: 'Go to Home', chords: [{ mod: true, key: '1' }] },
  { action: 'goWiki', group: 'Navigation', label: 'Go to Wiki', chords: [{ mod: true, key: '2' }] },
  { action: 'goEmail', group: 'Navigation', label: 'Go to Email', chords: [{ mod: true, key: '3' }] },
  { action: 'goCalendar', group: 'Navigation', label: 'Go to Calendar', chords: [{ mod: true, key: '4' }] },
  { action: 'toggleSidebar', group: 'Window and layout', label: 'Hide or show the sidebar', chords: [{ mod: true, code: 'Backslash' }] },
  { action: 'toggleOrb', group: 'Window and layout', label: 'Open or close the agent panel', chords: [{ mod: true, key: 'l' }] },
  { action: 'toggleInbox', group: 'Navigation', label: 'Inbox', chords: [{ mod: true, key: 'i', notWhenEditable: true }] },
  { action: 'navBack', group: 'Navigation', label: 'Back', chords: [{ mod: true, key: 'ArrowLeft', notWhenEditable: true }, { mod: true, key: '[' }] },
  { action: 'navForward', group: 'Navigation', label: 'Forward', chords: [{ mod: true, key: 'ArrowRight', notWhenEditable: true }, { mod: true, key: ']' }] },
  { action: 'newDoc', group: 'Global', label: 'New document', chords: [{ mod: true, key: 'n' }] },
  { action: 'newProject', group: 'Global', label: 'New project', chords: [{ mod: true, shift: true, key: 'n' }] },
  { action: 'newSession', group: 'Global', label: 'New session', chords: [{ mod: true, key: 't' }] },
  { action: 'toggleHomeTab', group: 'Navigation', label: 'Projects or Sessions', chords: [{ mod: true, key: '/' }] },
];

export function isMac(): boolean {
  try {
    return /Mac/i.test(navigator.platform);
  } catch {
    return false;
  }
}

export function isEditable(el: Element | null): boolean {
  if (!el) return false;
  const tag = el.tagName;
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
  if (tag === 'INPUT') return !['button', 'checkbox', 'radio', 'submit'].includes((el as HTMLInputElement).type);
  return (el as HTMLElement).isContentEditable === true;
}

export interface KeyLike {
  key: string;
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  repeat?: boolean;
}

export function matchShortcut(e: KeyLike, editable: boolean, mac = isMac()): FrameAction | null {
  if (e.repeat) return null;
  const mod = mac ? e.metaKey : e.ctrlKey;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  for (const s of SHORTCUTS)
    for (const c of s.chords) {
      if (!!c.mod !== mod || e.altKey) continue;
      if (!c.ignoreShift && !!c.shift !== e.shiftKey) continue;
      if (c.code ? e.code !== c.code : c.key !== key) continue;
      if (c.notWhenEditable && editable) continue;
      return s.action;
    }
  return null;
}

// How a chord is written in the shortcut lists.
export function chordLabel(c: Chord, mac = isMac()): string {
  const mod = c.mod ? (mac ? '⌘' : 'Ctrl+') : '';
  return `${mod}${c.shift ? 'Shift+' : ''}${c.code === 'Backslash' ? '\\' : (c.key ?? '')}`;
}
