import { act, cleanup, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { App, SPINNER_DELAY_MS } from './app';
import { TICK_EVENT, type StateSnapshot } from './snapshot';
import { envelopes, installFakeBridge, removeFakeBridge, responder } from './test/fake_bridge';
import { signedIn, signedOut, tracking } from './test/snapshots';

afterEach(() => {
  cleanup();
  removeFakeBridge();
});

function tick(snapshot: StateSnapshot) {
  act(() => window.__quorvelEmit?.(TICK_EVENT, snapshot));
}

function loadedRoot(container: Element) {
  return container.querySelector('[data-state-loaded="true"]');
}

describe('App', () => {
  it('shows the first snapshot, then follows ticks', async () => {
    const requests = installFakeBridge(envelopes({ get_state: { ok: signedOut } }));
    const { container } = render(<App />);

    expect((await screen.findByTestId('signed-in-state')).textContent).toBe('Not signed in');
    expect(screen.getByTestId('agent-version').textContent).toBe('Quorvel Desktop Tracker v1.3.0');
    expect(loadedRoot(container)).not.toBeNull();
    expect(requests).toEqual([{ cmd: 'get_state', args: {} }]);

    tick(signedIn);
    expect(screen.getByTestId('signed-in-state').textContent).toBe('Signed in as Ada Lovelace (ada@example.com)');

    tick({ ...signedIn, agentVersion: '1.4.0' });
    expect(screen.getByTestId('agent-version').textContent).toBe('Quorvel Desktop Tracker v1.4.0');
    expect(screen.queryByTestId('error')).toBeNull();
  });

  it('is not marked loaded while get_state is still pending', async () => {
    let answer: (envelope: unknown) => void = () => {};
    installFakeBridge(() => new Promise((resolve) => (answer = resolve)));
    const { container } = render(<App />);

    expect(loadedRoot(container)).toBeNull();
    expect(screen.queryByTestId('signed-in-state')).toBeNull();
    // Still, then spinning once the answer is late.
    expect(screen.getByRole('status').className).toBe('spinner waiting');
    await waitFor(() => expect(screen.getByRole('status').className).toBe('spinner'), { timeout: SPINNER_DELAY_MS + 500 });

    answer({ ok: signedIn });
    await waitFor(() => expect(loadedRoot(container)).not.toBeNull());
  });

  it.each([
    { name: 'signed out', snapshot: signedOut, text: 'Not signed in' },
    { name: 'signed in without a user record', snapshot: { ...signedIn, user: null }, text: 'Not signed in' },
    { name: 'a user but signedIn false', snapshot: { ...signedIn, signedIn: false }, text: 'Not signed in' },
    { name: 'signed in', snapshot: signedIn, text: 'Signed in as Ada Lovelace (ada@example.com)' },
    {
      name: 'an expired session',
      snapshot: { ...signedIn, sync: { authExpired: true } },
      text: 'Your session expired. Sign in again to keep syncing.',
    },
    {
      name: 'an expired session with the timer running',
      snapshot: { ...signedIn, tracking: true, sync: { authExpired: true } },
      text: 'Your session expired. Sign in again to keep syncing — the timer is still running.',
    },
  ])('describes $name', async ({ snapshot, text }) => {
    installFakeBridge(envelopes({ get_state: { ok: snapshot } }));
    render(<App />);
    expect((await screen.findByTestId('signed-in-state')).textContent).toBe(text);
  });

  it.each([
    { name: "the shell's error string", error: 'bad arguments', message: 'bad arguments' },
    { name: 'a CommandError', error: { code: 'LOCAL_DB_ERROR', message: 'disk I/O error' }, message: 'disk I/O error' },
    { name: 'an unreadable error', error: 17, message: 'Unexpected error' },
  ])('shows the normalised message when get_state fails with $name', async ({ error, message }) => {
    installFakeBridge(envelopes({ get_state: { error } }));
    const { container } = render(<App />);

    expect((await screen.findByTestId('error')).textContent).toBe(message);
    expect(loadedRoot(container)).toBeNull();
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('keeps the thumbnail a tick leaves out, and fetches the state when it has none to keep', async () => {
    const at = '2027-01-15T09:04:00.000Z';
    const shot = { capturedAt: at, thumbnailDataUrl: 'data:image/webp;base64,AAAA', monitorCount: 1, activeAppName: null, blurred: false };
    const { thumbnailDataUrl: _, ...withoutThumbnail } = shot;
    const later = { ...shot, capturedAt: '2027-01-15T09:07:00.000Z', thumbnailDataUrl: 'data:image/webp;base64,BBBB' };
    const requests = installFakeBridge(responder({ get_state: () => ({ ok: { ...tracking, lastScreenshot: later } }) }));
    render(<App />);
    await screen.findByAltText('Last screenshot');
    const stateRequests = () => requests.filter((r) => r.cmd === 'get_state').length;
    expect(stateRequests()).toBe(1);

    tick({ ...tracking, lastScreenshot: shot });
    tick({ ...tracking, elapsedSessionSeconds: 700, lastScreenshot: withoutThumbnail } as StateSnapshot);
    expect(screen.getByAltText('Last screenshot').getAttribute('src')).toBe(shot.thumbnailDataUrl);
    expect(screen.getByTestId('clock').textContent).toBe('00:11:40');
    expect(stateRequests()).toBe(1);

    // A screenshot the page never got whole (its tick was lost): the page asks once.
    tick({ ...tracking, lastScreenshot: { ...withoutThumbnail, capturedAt: later.capturedAt } } as StateSnapshot);
    tick({ ...tracking, lastScreenshot: { ...withoutThumbnail, capturedAt: later.capturedAt } } as StateSnapshot);
    await waitFor(() => expect(screen.getByAltText('Last screenshot').getAttribute('src')).toBe(later.thumbnailDataUrl));
    expect(stateRequests()).toBe(2);
  });

  it('replaces a load error with the state once a tick arrives', async () => {
    installFakeBridge(envelopes({ get_state: { error: 'bad arguments' } }));
    const { container } = render(<App />);
    await screen.findByTestId('error');

    tick(signedIn);

    expect(screen.queryByTestId('error')).toBeNull();
    expect(screen.getByTestId('signed-in-state').textContent).toBe('Signed in as Ada Lovelace (ada@example.com)');
    expect(loadedRoot(container)).not.toBeNull();
  });
});
