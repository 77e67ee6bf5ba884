import { describe, expect, it, vi } from 'vitest';
import { UpdateChecker } from '../src/lib/updates';

describe('update checks', () => {
  it('finds an update, installs it, and retries an install that failed', async () => {
    vi.spyOn(console, 'info').mockImplementation(() => {});
    const calls: string[] = [];
    let installFails = true;
    const checker = new UpdateChecker(async () => '0.6.0', (async (cmd: string) => {
      calls.push(cmd);
      if (installFails) throw 'disk full';
      return null;
    }) as never);
    await checker.runCheck();
    expect(checker.get()).toMatchObject({ status: 'available', version: '0.6.0' });
    await checker.install();
    expect(checker.get()).toMatchObject({ status: 'error', errorOrigin: 'install', error: 'disk full' });
    installFails = false;
    await checker.retry();
    expect(calls).toEqual(['update_install_and_relaunch', 'update_install_and_relaunch']);
  });

  it('ignores a second check while one runs and reports a failed check', async () => {
    let release: (v: string | null) => void = () => {};
    const check = vi.fn(() => new Promise<string | null>((r) => (release = r)));
    const checker = new UpdateChecker(check, (async () => null) as never);
    const first = checker.runCheck();
    await checker.runCheck();
    expect(check).toHaveBeenCalledTimes(1);
    release(null);
    await first;
    expect(checker.get().status).toBe('idle');
    await checker.install();
    expect(checker.get().status).toBe('idle');

    const failing = new UpdateChecker(async () => {
      throw 'feed down';
    }, (async () => null) as never);
    await failing.runCheck();
    expect(failing.get()).toMatchObject({ status: 'error', errorOrigin: 'check' });
  });
});
