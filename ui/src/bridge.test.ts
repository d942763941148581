import { afterEach, describe, expect, it, vi } from 'vitest';
import { BAD_REPLY, BRIDGE_UNAVAILABLE, invoke, listen, OPENER_UNAVAILABLE, openInBrowser } from './bridge';
import { envelopes, installFakeBridge, openedLinks, removeFakeBridge } from './test/fake_bridge';
import { signedOut } from './test/snapshots';

afterEach(removeFakeBridge);

describe('invoke', () => {
  it('posts the command name with its arguments, defaulting to an empty object', async () => {
    const requests = installFakeBridge(envelopes({ get_state: { ok: signedOut }, resolve_idle: { ok: signedOut } }));

    await invoke('get_state');
    await invoke('resolve_idle', { keep: true });

    expect(requests).toEqual([
      { cmd: 'get_state', args: {} },
      { cmd: 'resolve_idle', args: { keep: true } },
    ]);
  });

  it.each([
    { envelope: { ok: signedOut }, result: signedOut },
    { envelope: { ok: null }, result: null },
    { envelope: { ok: [] }, result: [] },
    { envelope: { ok: false }, result: false },
  ])('resolves with the ok member of $envelope', async ({ envelope, result }) => {
    installFakeBridge(async () => envelope);
    await expect(invoke('any')).resolves.toEqual(result);
  });

  it.each([
    { name: 'a CommandError', error: { code: 'NOT_TRACKING', message: 'The timer is not running.' } },
    { name: 'a CommandError with a settings page', error: { code: 'SCREEN_CAPTURE_BLOCKED', message: 'Allow it.', settingsUrl: 'x-settings://privacy' } },
    { name: "the shell's error string", error: 'bad arguments' },
  ])('rejects with the error member as it came: $name', async ({ error }) => {
    installFakeBridge(async () => ({ error }));
    await expect(invoke('any')).rejects.toEqual(error);
  });

  it.each([
    { name: 'nothing', reply: undefined },
    { name: 'null', reply: null },
    { name: 'a bare string', reply: 'ok' },
    { name: 'an object without ok or error', reply: { result: 1 } },
  ])('rejects with a readable string when the reply is $name', async ({ reply }) => {
    installFakeBridge(async () => reply);
    await expect(invoke('any')).rejects.toBe(BAD_REPLY);
  });

  it('rejects with the text of a post the web view itself refused', async () => {
    installFakeBridge(() => Promise.reject(new Error('the handler is gone')));
    await expect(invoke('any')).rejects.toBe('the handler is gone');
  });

  it('rejects with a clear string outside the Quorvel window', async () => {
    removeFakeBridge();
    await expect(invoke('get_state')).rejects.toBe(BRIDGE_UNAVAILABLE);
    await expect(invoke('get_state')).rejects.toMatch(/command bridge is not available/);
  });
});

describe('events', () => {
  const emit = (name: string, payload: unknown) => window.__quorvelEmit?.(name, payload);

  it('installs the global the shell calls', () => {
    expect(typeof window.__quorvelEmit).toBe('function');
  });

  it('delivers each payload to the listeners of its own event only', () => {
    const ticks = vi.fn();
    const idles = vi.fn();
    const stopTicks = listen('quorvel://tick', ticks);
    const stopIdles = listen('quorvel://idle', idles);

    emit('quorvel://tick', { n: 1 });
    emit('quorvel://tick', { n: 2 });

    expect(ticks.mock.calls).toEqual([[{ n: 1 }], [{ n: 2 }]]);
    expect(idles).not.toHaveBeenCalled();
    stopTicks();
    stopIdles();
  });

  it('drops events nobody listens to and stops delivering after unlisten', () => {
    const late = vi.fn();
    emit('quorvel://tick', { early: true });

    const stop = listen('quorvel://tick', late);
    emit('quorvel://tick', { during: true });
    stop();
    emit('quorvel://tick', { after: true });

    expect(late.mock.calls).toEqual([[{ during: true }]]);
  });

  it('keeps two subscriptions of one callback independent', () => {
    const callback = vi.fn();
    const stopFirst = listen('quorvel://tick', callback);
    const stopSecond = listen('quorvel://tick', callback);

    stopFirst();
    emit('quorvel://tick', 1);

    expect(callback).toHaveBeenCalledTimes(1);
    stopSecond();
  });

  it('still reaches the other listeners when one throws', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const after = vi.fn();
    const stopBroken = listen('quorvel://tick', () => {
      throw new Error('broken listener');
    });
    const stopAfter = listen('quorvel://tick', after);

    emit('quorvel://tick', 'payload');

    expect(after).toHaveBeenCalledWith('payload');
    stopBroken();
    stopAfter();
  });
});

describe('openInBrowser', () => {
  it('hands the address to the shell and resolves on ok', async () => {
    installFakeBridge(envelopes({}));
    await expect(openInBrowser('https://quorvel.example/me/tracking')).resolves.toBeUndefined();
    expect(openedLinks).toEqual(['https://quorvel.example/me/tracking']);
  });

  it("rejects with the shell's refusal text", async () => {
    installFakeBridge(envelopes({}), { error: 'only http and https links can be opened' });
    await expect(openInBrowser('file:///etc/passwd')).rejects.toBe('only http and https links can be opened');
  });

  it('rejects with a clear string outside the Quorvel window', async () => {
    removeFakeBridge();
    await expect(openInBrowser('https://quorvel.example')).rejects.toBe(OPENER_UNAVAILABLE);
  });
});
