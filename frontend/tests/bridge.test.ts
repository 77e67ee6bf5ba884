import { afterEach, describe, expect, it, vi } from 'vitest';
import { LoopbackTransport, pickTransport, setTransport, subscribe, type Transport } from '../src/lib/bridge';

afterEach(() => {
  setTransport(null);
  vi.unstubAllGlobals();
});

describe('the bridge', () => {
  it('chooses the loopback transport when a harness set it, else the shell relay', () => {
    const w = { __HALVO_TEST__: { url: 'http://127.0.0.1:9/', key: 'k', label: 'main' } } as unknown as Window;
    expect(pickTransport(w).kind).toBe('loopback');
    const shell = { __HALVO__: { invoke: async () => 1, listen: () => () => {} } } as unknown as Window;
    expect(pickTransport(shell).kind).toBe('shell');
    expect(pickTransport({} as Window).kind).toBe('none');
  });

  it('posts a call to /invoke and answers as the shell would', async () => {
    const fetch = vi.fn(async (_url: string, init: RequestInit) => {
      const body = JSON.parse(String(init.body));
      const answer = body.cmd === 'ok' ? { ok: true, value: { n: 1 } } : { ok: false, error: 'x: failed' };
      return new Response(JSON.stringify(answer));
    });
    vi.stubGlobal('fetch', fetch);
    const t = new LoopbackTransport({ url: 'http://127.0.0.1:9', key: 'K', label: 'main' });
    await expect(t.invoke('ok', { a: 1 })).resolves.toEqual({ n: 1 });
    await expect(t.invoke('bad', {})).rejects.toBe('x: failed');
    expect(fetch.mock.calls[0][0]).toBe('http://127.0.0.1:9/invoke');
    expect(JSON.parse(String(fetch.mock.calls[0][1].body))).toEqual({ label: 'main', key: 'K', cmd: 'ok', args: { a: 1 } });
  });

  it('drops a subscription that arrives after its view went away', async () => {
    let resolveListen: (u: () => void) => void = () => {};
    const unlisten = vi.fn();
    const t: Transport = {
      kind: 'none',
      invoke: async () => null,
      listen: () => new Promise((r) => (resolveListen = r)),
    };
    setTransport(t);
    const off = subscribe('x://y', () => {});
    off();
    resolveListen(unlisten);
    await Promise.resolve();
    await Promise.resolve();
    expect(unlisten).toHaveBeenCalledTimes(1);
  });
});
