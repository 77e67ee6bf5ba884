// The tree items' further actions: archive and unarchive by kind, delete after confirmation, new
// folder, rescan of a Space, and the path actions (copy, reveal, open in the default application).
import { invoke, invokeQuietly } from '../lib/bridge';
import { copyText } from './ItemMenu';
import type { WikiStore } from './store';
import { type TreeNode, itemKey, nodePath } from './tree';

const dirOf = (p: string) => (p.includes('/') ? p.slice(0, p.lastIndexOf('/')) : '');

// Archives (or brings back) an item through the command of its kind.
export async function setArchived(store: WikiStore, space: string, node: TreeNode, archived: boolean): Promise<void> {
  try {
    if (node.type === 'doc') await store.call('set_archived', { projectId: space, relPath: node.relPath, archived });
    else if (node.type === 'folder') await store.call('set_folder_archived', { projectId: space, dirRel: node.path, archived });
    else if (node.type === 'collection') await store.call('set_collection_archived', { projectId: space, collRel: node.relPath, archived });
    else await store.call('set_item_archived', { projectId: space, itemKey: itemKey(node), archived });
    await store.loadSpace(space);
  } catch (e) {
    store.fail(e);
  }
}

// Deletes a document, folder or collection (the caller has asked for confirmation); an open item
// at or below it closes and its parent folder's view opens.
export async function deleteItem(store: WikiStore, space: string, node: TreeNode): Promise<void> {
  const path = nodePath(node);
  try {
    if (node.type === 'doc') await store.call('delete_doc', { projectId: space, relPath: path });
    else if (node.type === 'folder') await store.call('delete_folder', { projectId: space, dirRel: path });
    else if (node.type === 'collection') await store.call('delete_collection', { projectId: space, collRel: path });
    else return;
    const s = store.get();
    const o = s.open;
    const openPath = o.kind === 'folder' ? o.path : o.kind === 'home' ? null : o.relPath;
    if (s.focused === space && openPath != null && (openPath === path || openPath.startsWith(`${path}/`))) store.openFolder(dirOf(path));
    await store.loadSpace(space);
  } catch (e) {
    store.fail(e);
  }
}

export async function createFolder(store: WikiStore, space: string, parent: string, name: string): Promise<void> {
  const clean = name.trim();
  if (!clean || /[/\\]/.test(clean) || clean === '.' || clean === '..') return;
  try {
    await store.call('create_folder', { projectId: space, dirRel: parent ? `${parent}/${clean}` : clean });
    await store.loadSpace(space);
  } catch (e) {
    store.fail(e);
  }
}

// A document's or folder's icon and colour (none for either clears it).
export async function setAppearance(store: WikiStore, space: string, node: TreeNode, icon: string | null, iconColor: string | null): Promise<void> {
  try {
    if (node.type === 'doc') await store.call('set_doc_appearance', { projectId: space, relPath: node.relPath, icon, iconColor });
    else if (node.type === 'folder') await store.call('set_folder_appearance', { projectId: space, dirRel: node.path, icon, iconColor });
    else return;
    await store.loadSpace(space);
  } catch (e) {
    store.fail(e);
  }
}

// A document's type ("doc" for none); the open document shows its new properties.
export async function changeDocType(store: WikiStore, space: string, relPath: string, typeSlug: string): Promise<void> {
  try {
    await store.call('change_doc_type', { projectId: space, relPath, typeSlug });
    await store.loadSpace(space, ['docs']);
    const s = store.get();
    if (s.focused === space && s.open.kind === 'doc' && s.open.relPath === relPath) await store.openDoc(relPath, false);
  } catch (e) {
    store.fail(e);
  }
}

// A document's full width (its tree-order row), then the order read afresh. Throws the failure so
// that the page can put the shown choice back; it is also shown as the action's error.
export async function setFullWidth(store: WikiStore, space: string, docId: string, fullWidth: boolean): Promise<void> {
  try {
    await store.call('set_full_width', { projectId: space, itemKey: `doc:${docId}`, fullWidth });
    await store.loadSpace(space, ['order']);
  } catch (e) {
    store.fail(e);
    throw e;
  }
}

// Builds the Space's index again from its folder, then reads it afresh.
export async function rescan(store: WikiStore, space: string): Promise<void> {
  try {
    await store.call('reindex_wiki', { projectId: space });
    await store.loadSpace(space);
  } catch (e) {
    store.fail(e);
  }
}

async function absolute(space: string, rel: string): Promise<string> {
  const root = await invoke<string>('project_root', { projectId: space });
  return rel ? `${root}/${rel}` : root;
}

export type PathAction = 'copy' | 'reveal' | 'open';
export async function pathAction(store: WikiStore, space: string, node: TreeNode, action: PathAction): Promise<void> {
  try {
    const path = await absolute(space, nodePath(node));
    if (action === 'copy') await copyText(path);
    else if (action === 'reveal') invokeQuietly('opener|reveal_item_in_dir', { path });
    else invokeQuietly('opener|open_path', { path });
  } catch (e) {
    store.fail(e);
  }
}
