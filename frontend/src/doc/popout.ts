// Pop-out windows of the main page: a label that makes each one unique (an existing one is focused
// instead of opening a second), and its address, title and size.
import { invoke } from '../lib/bridge';

// 32-bit FNV-1a over UTF-16 code units, lower-case hexadecimal, 8 digits.
export function fnv1a(text: string): string {
  let h = 2166136261;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 16777619) >>> 0;
  }
  return h.toString(16).padStart(8, '0');
}

export function tabLabel(kind: string, homeProjectId: string, spaceId: string, path: string): string {
  return `tab-${kind}-${fnv1a(`${homeProjectId}\n${spaceId}\n${path}`)}`;
}

export async function openWindow(label: string, url: string, title: string, width: number, height: number): Promise<void> {
  try {
    const all = await invoke<{ label?: string }[] | string[]>('window|get_all_windows');
    if (Array.isArray(all) && all.some((w) => (typeof w === 'string' ? w : w?.label) === label)) {
      await invoke('window|set_focus', { label });
      return;
    }
  } catch {
    /* a shell that cannot list windows just opens one */
  }
  try {
    await invoke('webview|create_webview_window', { options: { label, url, title, width, height } });
  } catch {
    /* window operations fail quietly */
  }
}

export function openDocWindow(projectId: string, relPath: string, docId: string, title: string): void {
  const q = new URLSearchParams({ window: 'doc', project: projectId, path: relPath });
  void openWindow(`doc-${docId}`, `/?${q.toString()}`, title || 'Untitled', 980, 720);
}
