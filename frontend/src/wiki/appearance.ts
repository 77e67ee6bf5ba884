// An item's appearance in the tree and on cards: its icon (one of the frame's icons) and its colour
// (one of the nine icon colours by name, or a hexadecimal colour).
export const ICON_COLORS: ReadonlyArray<[string, string]> = [
  ['slate', '#64748b'],
  ['red', '#ef4444'],
  ['orange', '#f97316'],
  ['amber', '#f59e0b'],
  ['green', '#22c55e'],
  ['teal', '#14b8a6'],
  ['blue', '#3b82f6'],
  ['violet', '#8b5cf6'],
  ['pink', '#ec4899'],
];

export const ICON_CHOICES = ['doc', 'folder', 'star', 'Zap', 'calendar', 'email', 'org', 'lock', 'archive', 'collection'] as const;

// The colour to draw with; anything that is neither a known name nor a hexadecimal colour draws in
// the text colour (a stored value never reaches the style as it stands).
export function iconColor(value: string | null | undefined): string | undefined {
  if (!value) return undefined;
  const named = ICON_COLORS.find(([n]) => n === value.toLowerCase());
  if (named) return named[1];
  return /^#[0-9a-f]{3}([0-9a-f]{3})?$/i.test(value) ? value : undefined;
}
