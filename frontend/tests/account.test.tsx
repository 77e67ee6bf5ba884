// The account menu: the active workspace, switching, joining and restoring workspaces (each reloads
// the window), lists that fail read as empty, and the days left of a deleted workspace.
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AccountMenu, daysLeft } from '../src/frame/AccountMenu';
import { setTransport } from '../src/lib/bridge';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
const user = { id: 'u', email: 'ana@example.test', first_name: 'Ana', last_name: 'Lima' };

afterEach(() => {
  document.body.innerHTML = '';
  setTransport(null);
});

async function openMenu(answers: Record<string, () => unknown>) {
  const calls: [string, Record<string, unknown>][] = [];
  setTransport({
    kind: 'loopback',
    async invoke(cmd, args) {
      calls.push([cmd, args]);
      const a = answers[cmd];
      if (!a) throw `${cmd}: not available in this build`;
      return a();
    },
    async listen() {
      return () => {};
    },
  });
  const host = document.createElement('div');
  document.body.append(host);
  await act(async () => createRoot(host).render(<AccountMenu user={user} onSettings={() => {}} />));
  await act(async () => host.querySelector<HTMLButtonElement>('.account-btn')!.click());
  for (let i = 0; i < 5; i++) await act(async () => new Promise((r) => setTimeout(r, 0)));
  return { host, calls };
}

const item = (host: HTMLElement, text: string) => [...host.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === text);

describe('the account menu', () => {
  it('counts whole days left, never below none', () => {
    const now = Date.parse('2026-12-17T12:00:00Z');
    expect([daysLeft('2026-12-18T12:00:00Z', now), daysLeft('2026-12-18T13:00:00Z', now), daysLeft('2026-12-01T00:00:00Z', now), daysLeft('soon', now)]).toEqual([1, 2, 0, 0]);
  });

  it('shows only what this build can list, with the active workspace from the organisation', async () => {
    const { host } = await openMenu({ list_organizations: () => [{ id: 'o', name: 'Acme' }] });
    expect(host.querySelector('.menu-label')?.textContent).toBe('AnaActive workspace: Acme');
    expect(host.textContent).not.toContain('Workspaces');
    expect(item(host, 'Create workspace')).toBeDefined();
    expect(item(host, 'Log out')).toBeDefined();
  });

  it('switches, joins and restores through their commands, then reloads', async () => {
    const reload = vi.fn();
    const loc = window.location;
    Object.defineProperty(window, 'location', { configurable: true, value: { ...loc, reload } });
    try {
      const { host, calls } = await openMenu({
        list_my_organizations: () => [
          { id: 'org_a', name: 'Acme', active: true },
          { id: 'org_b', name: 'Beta', active: false },
        ],
        list_pending_invitations: () => [{ id: 'inv_1', organizationId: 'org_c', organizationName: 'Gamma', expiresAt: null }],
        list_deleted_workspaces: () => [{ id: 'org_d', name: 'Old', deletedAt: '2026-12-01T00:00:00Z', restorableUntil: '2999-01-01T00:00:00Z' }],
        list_organizations: () => [],
        switch_organization: () => null,
        accept_invitation: () => 'org_c',
        restore_workspace: () => null,
      });
      expect(host.textContent).toContain('Active workspace: Acme');
      expect(item(host, 'Acme')?.disabled).toBe(true);
      await act(async () => item(host, 'Beta')!.click());
      await act(async () => item(host, 'Join')!.click());
      await act(async () => item(host, 'Restore')!.click());
      expect(calls.filter(([c]) => !c.startsWith('list_'))).toEqual([
        ['switch_organization', { workosOrgId: 'org_b' }],
        ['accept_invitation', { invitationId: 'inv_1' }],
        ['restore_workspace', { workosOrgId: 'org_d' }],
      ]);
      expect(reload).toHaveBeenCalledTimes(3);
      expect(sessionStorage.getItem('kaddis:invitedFlow')).toBe('1');
    } finally {
      Object.defineProperty(window, 'location', { configurable: true, value: loc });
    }
  });
});
