// The one road from a page to the back end: named commands (one camelCase argument record) and
// events by name. Two transports: the desktop shell's relay (window.__HALVO__) and, for tests, a
// loopback transport chosen when a harness set window.__HALVO_TEST__ before the page's scripts ran.

export type Unlisten = () => void;
export type EventHandler<T> = (payload: T) => void;

interface ShellRelay {
  invoke(command: string, args?: unknown, options?: { headers?: Record<string, string> }): Promise<unknown>;
  listen(event: string, callback: (ev: { event: string; payload: unknown }) => void): Unlisten;
}

export interface TestBridgeConfig {
  url: string;
  key: string;
  label: string;
}

declare global {
  interface Window {
    __HALVO__?: ShellRelay;
    __HALVO_TEST__?: TestBridgeConfig;
  }
}

export interface Transport {
  readonly kind: 'shell' | 'loopback' | 'none';
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten>;
}

// Rejections always carry the command's error text as a string, whatever the transport.
function errorText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

class ShellTransport implements Transport {
  readonly kind = 'shell' as const;
  constructor(private readonly relay: ShellRelay) {}
  async invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
    try {
      return await this.relay.invoke(command, args);
    } catch (e) {
      throw errorText(e);
    }
  }
  async listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten> {
    return this.relay.listen(event, (ev) => handler(ev.payload));
  }
}

// The test-only loopback transport: POST /invoke for commands and one WebSocket for events.
export class LoopbackTransport implements Transport {
  readonly kind = 'loopback' as const;
  private socket: WebSocket | null = null;
  private readonly handlers = new Map<string, Set<(payload: unknown) => void>>();
  private opened: Promise<void> | null = null;

  constructor(private readonly config: TestBridgeConfig) {}

  async invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
    let answer: { ok: boolean; value?: unknown; error?: string };
    try {
      const res = await fetch(`${this.config.url}/invoke`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ label: this.config.label, key: this.config.key, cmd: command, args }),
      });
      answer = await res.json();
    } catch (e) {
      throw `error sending request: ${errorText(e)}`;
    }
    if (!answer.ok) throw String(answer.error ?? 'unknown error');
    return answer.value ?? null;
  }

  async listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten> {
    let set = this.handlers.get(event);
    if (!set) this.handlers.set(event, (set = new Set()));
    const entry = (p: unknown) => handler(p);
    set.add(entry);
    await this.open();
    return () => {
      this.handlers.get(event)?.delete(entry);
    };
  }

  private open(): Promise<void> {
    if (this.opened) return this.opened;
    const ws = new URL(this.config.url);
    ws.protocol = ws.protocol === 'https:' ? 'wss:' : 'ws:';
    ws.pathname = '/events';
    ws.search = `?key=${encodeURIComponent(this.config.key)}&label=${encodeURIComponent(this.config.label)}`;
    this.opened = new Promise((resolve) => {
      const socket = new WebSocket(ws.toString());
      this.socket = socket;
      // A socket that fails still lets the page run; it just hears no events.
      socket.onopen = () => resolve();
      socket.onerror = () => resolve();
      socket.onmessage = (m) => {
        let msg: { event?: string; payload?: unknown };
        try {
          msg = JSON.parse(String(m.data));
        } catch {
          return;
        }
        const set = msg.event ? this.handlers.get(msg.event) : undefined;
        if (!set) return;
        for (const h of [...set]) {
          try {
            h(msg.payload ?? null);
          } catch (e) {
            console.error(e);
          }
        }
      };
    });
    return this.opened;
  }

  close(): void {
    this.socket?.close();
  }
}

class NoTransport implements Transport {
  readonly kind = 'none' as const;
  async invoke(command: string): Promise<unknown> {
    throw `${command}: App state is not available`;
  }
  async listen(): Promise<Unlisten> {
    return () => {};
  }
}

let current: Transport | null = null;

export function pickTransport(w: Window = window): Transport {
  const test = w.__HALVO_TEST__;
  if (test && typeof test.url === 'string' && typeof test.key === 'string')
    return new LoopbackTransport({ url: test.url.replace(/\/+$/, ''), key: test.key, label: test.label || 'main' });
  if (w.__HALVO__) return new ShellTransport(w.__HALVO__);
  return new NoTransport();
}

export function transport(): Transport {
  if (!current) current = pickTransport();
  return current;
}

// Tests put their own transport in place.
export function setTransport(t: Transport | null): void {
  current = t;
}

// Calls a back-end command; rejects with the command's error text.
export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return transport().invoke(command, args) as Promise<T>;
}

// Subscribes to an event; the promise gives the unsubscribe operation.
export function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<Unlisten> {
  return transport().listen(event, handler as (p: unknown) => void);
}

// For views that may be gone before the subscription arrives: the returned function may be
// called at once, and the late subscription is then dropped as soon as it comes.
export function subscribe<T = unknown>(event: string, handler: EventHandler<T>): Unlisten {
  let gone = false;
  let off: Unlisten | null = null;
  listen<T>(event, (p) => {
    if (!gone) handler(p);
  }).then(
    (u) => {
      if (gone) u();
      else off = u;
    },
    () => {},
  );
  return () => {
    gone = true;
    if (off) off();
  };
}

// Fire-and-forget: a failure is swallowed, so reporting can never raise a new error.
export function invokeQuietly(command: string, args: Record<string, unknown> = {}): void {
  try {
    transport()
      .invoke(command, args)
      .catch(() => {});
  } catch {
    /* ignored */
  }
}
