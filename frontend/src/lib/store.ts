// A small external store for React views: a state object replaced on every change, with
// subscribers, read through useSyncExternalStore.
import { useSyncExternalStore } from 'react';

export class Store<T> {
  private listeners = new Set<() => void>();
  constructor(protected state: T) {}
  get = (): T => this.state;
  subscribe = (fn: () => void): (() => void) => {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  };
  protected set(patch: Partial<T>): void {
    this.state = { ...this.state, ...patch };
    for (const fn of [...this.listeners]) fn();
  }
}

export function useStore<T>(store: Store<T>): T {
  return useSyncExternalStore(store.subscribe, store.get, store.get);
}

// True when a command failed only because this build does not carry it.
export function isUnavailable(e: unknown): boolean {
  return /not available in this build/i.test(String(e));
}
